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

// The shift of `other` against `reference` (both of one size: the caller
// compares them), over at most `levels` pyramid levels. Never fails: a map
// with nothing to compare gives (0, 0).
Offset offset(const LumaView& reference, const LumaView& other, std::size_t levels);

}  // namespace orvan::align
