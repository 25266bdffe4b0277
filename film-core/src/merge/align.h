#pragma once
// Lining up one exposure with another although their brightness differs by
// several stops: each luminance map becomes bitmaps at a common percentile
// of its own values (which pixels lie above it, which lie clearly away from
// it), so that exposures of one scene give the same bit patterns, and the
// whole-pixel shift is searched coarse to fine over a pyramid of them by
// counting differing bits. Shifts only: no rotation, no scale.

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvan::align {

// A luminance map (`merge::luma_map`) with its size.
struct LumaView {
    std::span<const float> values;  // width × height, row-major
    std::size_t width = 0;
    std::size_t height = 0;
};

// The other photo's pixel (x − dx, y − dy) shows what the reference shows
// at (x, y).
struct Offset {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    bool operator==(const Offset&) const = default;
};

// How well two maps agree at a shift, at full resolution: of the pixels
// both hold clearly away from their thresholds, the share on different
// sides, against the share that two unrelated maps with as many pixels
// above their thresholds would differ by.
struct Agreement {
    std::uint64_t compared = 0;
    double differing = 0;
    double chance = 0;

    // Whether they differ about as much as unrelated maps: not one scene.
    // Too few compared pixels tell nothing, and count as agreeing.
    bool none() const noexcept;
};

struct Alignment {
    Offset offset;
    Agreement agreement;  // at that offset
};

// The shift of `other` against `reference` (both of one size: the caller
// compares them), over at most `levels` pyramid levels. Never fails: a map
// with nothing to compare gives (0, 0).
Alignment line_up(const LumaView& reference, const LumaView& other, std::size_t levels);
Offset offset(const LumaView& reference, const LumaView& other, std::size_t levels);

// The agreement of two maps at a given shift, without searching.
Agreement agreement(const LumaView& reference, const LumaView& other, Offset shift);

}  // namespace orvan::align
