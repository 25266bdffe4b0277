#pragma once
// The inspector's pages and sections as the application object and the
// session know them: the nine pages of the page-by-page inspector (stored in
// the session by their upper-case names) and the twelve sections (the open
// flags and the copy-settings ticks use their ids).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::develop {

enum class InspectorPage : std::uint8_t {
    CAMERA,
    FRAME,
    LIGHT,
    COLOUR,
    FILM,
    FILTERS,
    EFFECTS,
    DETAIL,
    LOOKS
};

inline constexpr std::array<std::string_view, 9> PAGE_NAMES = {
    "CAMERA", "FRAME", "LIGHT", "COLOUR", "FILM", "FILTERS", "EFFECTS", "DETAIL", "LOOKS",
};

std::string_view page_name(InspectorPage page);
// The page of an exact, case-sensitive name.
std::optional<InspectorPage> page_named(std::string_view name);

inline constexpr std::size_t SECTION_COUNT = 12;
enum class Section : std::uint8_t {
    film,
    light,
    colour,
    masks,
    spot_removal,
    lens_filters,
    grain_halation,
    print_toning,
    detail,
    lens_corrections,
    frame,
    look_tools,
};
inline constexpr std::array<std::string_view, SECTION_COUNT> SECTION_NAMES = {
    "Film",
    "Light",
    "Colour",
    "Masks",
    "Spot removal",
    "Lens & filters",
    "Grain & halation",
    "Print & toning",
    "Detail",
    "Lens corrections",
    "Frame",
    "Look tools",
};
using SectionFlags = std::array<bool, SECTION_COUNT>;

// The open flags of a list of section names, matched ignoring ASCII case;
// unknown names are ignored.
SectionFlags open_from_names(std::span<const std::string> names);
// The names of the open sections in section order.
std::vector<std::string> open_section_names(const SectionFlags& open);

}  // namespace orvan::develop
