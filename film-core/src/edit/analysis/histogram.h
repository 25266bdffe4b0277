#pragma once
// The histogram of a rendered picture, with the shares of clipped pixels,
// and the clipping overlay. Bins are equal steps of the display (sRGB
// encoded) value, not of linear light. The GPU display pass fills the same
// record with the same bins and thresholds.

#include <array>
#include <cstdint>

#include "linear_image.h"

namespace orvan::histogram {

// A pixel is clipped where the screen shows it as its white or its black:
// CLIP_HIGH is the smallest linear value whose 8-bit display code
// (color::linear_to_srgb8) is 255, CLIP_LOW the largest whose code is 0. A
// film's shoulder stops short of 1.0 but still reaches code 255, so a
// threshold of 1.0 would never see it.
inline constexpr float CLIP_HIGH = 0x1.fdbbf6p-1f;  // 0.99557465
inline constexpr float CLIP_LOW = 0x1.4004fep-13f;  // 0.00015259719
inline constexpr std::size_t BINS = 128;

// The bin of one channel value: one table read (NaN and negatives 0,
// above 1 the last bin).
std::size_t bin(float v) noexcept;

struct Histogram {
    std::array<std::array<std::uint32_t, BINS>, 3> bars{};  // red, green, blue
    float clipped_white = 0;  // any channel ≥ CLIP_HIGH
    float clipped_black = 0;  // every channel ≤ CLIP_LOW

    bool operator==(const Histogram&) const = default;

    // Every step-th pixel of every step-th row (a step of 0 counts as 1).
    static Histogram of(const LinearImage& image, std::size_t step);
    // The largest of the 384 bar counts.
    static std::uint32_t tallest(const Histogram& histogram) noexcept;
};

// A copy with white-clipped pixels painted (1, 0, 0) and black-clipped ones
// (0, 0.1, 1); alpha and every other pixel unchanged.
LinearImage mark_clipping(const LinearImage& image);

}  // namespace orvan::histogram

namespace orvan {
using histogram::Histogram;
}
