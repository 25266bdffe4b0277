/*
 * Turns pages and sections into stored names and back. Each name's table index is its enum value,
 * so tables and enums must keep the same order.
 */
#include "app/develop/pages.h"

#include "glue/names.h"

namespace orvan::develop {

std::string_view page_name(InspectorPage page) {
    const auto i = static_cast<std::size_t>(page);
    // An out-of-range value gets index 2, "LIGHT", instead of reading past the table.
    return i < PAGE_NAMES.size() ? PAGE_NAMES[i] : PAGE_NAMES[2];
}

std::optional<InspectorPage> page_named(std::string_view name) {
    for (std::size_t i = 0; i < PAGE_NAMES.size(); ++i)
        if (PAGE_NAMES[i] == name) return static_cast<InspectorPage>(i);
    return std::nullopt;
}

SectionFlags open_from_names(std::span<const std::string> names) {
    SectionFlags open{};
    // Starts all closed; a repeated name just sets its flag again.
    for (const std::string& n : names)
        for (std::size_t i = 0; i < SECTION_COUNT; ++i)
            if (names::equal_ignoring_ascii_case(n, SECTION_NAMES[i])) open[i] = true;
    return open;
}

std::vector<std::string> open_section_names(const SectionFlags& open) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < SECTION_COUNT; ++i)
        if (open[i]) out.emplace_back(SECTION_NAMES[i]);
    return out;
}

}  // namespace orvan::develop
