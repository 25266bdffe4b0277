#pragma once
// Bodies that draw one cell or one row of a list for the page that owns the
// list: the start page's recent photos, the phone layout's photo and folder
// list, a menu of files, a snapshot version's age and one row of a keys
// table. A choice is written into a slot the caller passed; the caller acts
// on it after the frame's drawing.

#include <imgui.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvan {
class App;
}

namespace orvan::list_cells {

// One recent photo of the start page: its thumbnail fitted in the top
// `size` of the cell, its file name (cut with "…") in the 18 points under
// it, the whole path on hover; a click stores the path in `chosen`.
void recent_cell(App& app, const std::filesystem::path& photo, ImVec2 size,
                 std::optional<std::filesystem::path>& chosen);

// One row of a keys table: the action, then its keys at the row's right.
void keys_row(std::string_view action, std::string_view keys);

// A button per path, labelled with its file name; a click stores the path.
void file_menu_rows(std::span<const std::filesystem::path> paths,
                    std::optional<std::filesystem::path>& chosen);

// The phone layout's list of folders ("▸ {}") and photos, rows first..last
// of `entries` (the ones the scroll area shows), each a button as wide as
// the row and 4 less than `row_height`. A folder's click chooses the folder;
// a photo's chooses the photo with the list's source.
struct PhoneEntry {
    std::filesystem::path path;
    std::string name;
    bool folder = false;
};
struct PhonePick {
    std::optional<std::filesystem::path> folder;
    std::optional<std::pair<std::filesystem::path, std::size_t>> photo;  // with its source
};
void phone_list_rows(std::span<const PhoneEntry> entries, std::size_t first, std::size_t last,
                     float row_height, std::size_t source, PhonePick& pick);

// A snapshot version's age ("3 min ago"), one line at 11 points.
void version_time_label(std::string_view age);

// The text cut with "…" so it fits `width` at the current font.
std::string fitted(std::string_view text, float width);

}  // namespace orvan::list_cells
