#pragma once
// The names the rows, the history list and the comparison views give the
// settings of `EditParams`, with the colour stops of their tracks. A
// setting is named by its slot: the index of its float in the record seen
// as 460 floats (byte offset / 4). 106 settings are in the table; the
// colour mixer's 32 slots are named from their band and channel ("Red Hue",
// "Magenta Hue, light vs dark"); the rest have no name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sliders/track.h"

namespace orvan::rows {

struct SettingLabel {
    std::string name;
    std::span<const sliders::ColourStop> stops;  // possibly empty
};

// One entry of the table.
struct LabelEntry {
    std::string_view name;
    std::size_t offset;  // byte offset of the setting in EditParams
    std::span<const sliders::ColourStop> stops;
};
std::span<const LabelEntry> label_table();

// The stops of a hue track (red round to red), which every hue setting and
// the mixer's Hue channels share.
std::span<const sliders::ColourStop> hue_stops();

std::optional<SettingLabel> setting_label_at(std::uint32_t slot);

}  // namespace orvan::rows
