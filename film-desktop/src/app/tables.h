#pragma once
// Small tables several pages share: the expiry steps' year labels, the
// toner dial's short codes, the snapshot keys of a frame, and the tone-curve
// channels drawn behind the one being edited.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "edit/settings/params.h"
#include "platform/frame.h"

namespace orvan::tables {

// Years past the date by expiry index; an index above 5 reads as 5.
inline constexpr std::uint8_t EXPIRED_YEARS[6] = {0, 2, 5, 10, 20, 40};
// Toner codes by toner option 0..4.
inline constexpr std::string_view TONER_CODES[5] = {"—", "SEP", "SEL", "AU", "CYAN"};

// The years of each expiry index first..last (inclusive) as text.
std::vector<std::string> expired_year_labels(std::uint8_t first, std::uint8_t last);
// The code of each toner index, in order (an index above 4 reads as 4).
std::vector<std::string> toner_codes(std::span<const std::uint8_t> toners);

// A digit key 1..8 pressed for a snapshot: the slot 0..7, and Shift.
struct SnapshotKey {
    std::uint8_t slot = 0;
    bool shift = false;
    bool operator==(const SnapshotKey&) const = default;
};
// The frame's presses of 1..8 (no auto-repeat, no Alt, Ctrl or Super;
// Shift allowed), in order; the key by its place when the event gives one,
// else by its logical key.
std::vector<SnapshotKey> snapshot_key_presses(const platform::Frame& frame);

// The three tone curves not being edited (master, red, green, blue order)
// with their colours.
template <class Colour>
std::vector<std::pair<const PointCurve*, Colour>> other_curve_channels(
    std::span<const PointCurve* const, 4> curves, std::span<const Colour, 4> colours,
    std::size_t selected) {
    std::vector<std::pair<const PointCurve*, Colour>> out;
    for (std::size_t i = 0; i < 4; ++i)
        if (i != selected) out.emplace_back(curves[i], colours[i]);
    return out;
}

}  // namespace orvan::tables
