#pragma once
// One row of a look list: the favourite star and the preset's name, chosen
// when its file is the look in use.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::library {

struct LookRowClick {
    std::optional<std::string> star;              // the id whose star was clicked
    std::optional<std::filesystem::path> preset;  // the preset whose name was clicked
};

// "★" in the accent colour for a favourite, "☆" otherwise (hover "Favourite:
// first in the lists"), then the preset's display name, selected when its
// file name is `look_name`. Clicks are added to `click`.
void look_rows(bool favourite, std::string_view id, const std::filesystem::path& preset,
               std::string_view look_name, LookRowClick& click);

}  // namespace orvan::library
