#pragma once
// The scan stage: what happens when the finished print or slide is scanned.
// Scan sharpness (an unsharp mask, a softening when negative) and enlarger
// mist (light scattered in the enlarger that lifts the shadows of a print)
// both work on the shown brightness of each pixel, so hue and saturation are
// untouched: every channel moves by the same amount in the encoded domain,
// and every channel leaves the stage within 0..1.

#include <cstddef>
#include <optional>
#include <span>

#include "support/big_buffer.h"

namespace orvan {

struct LinearImage;

namespace scan {

// Stops of paper light between white and black.
inline constexpr float PRINT_STOPS = 4.0f;

struct ScanPlan {
    float sharpness_radius = 0;  // pixels; 0 = off
    float sharpness_weight = 0;
    float mist_radius = 0;  // pixels; 0 = off
    float mist_share = 0;   // 0..0.3

    bool operator==(const ScanPlan&) const = default;
};

// The Rec.709 brightness of the clamped, sRGB-encoded colour.
float shown_brightness(float r, float g, float b);
// The light the paper needed to print brightness m: 2^(4 (1 − m)).
float paper_light(float m);

// The shown brightness of every pixel blurred by the three box passes of
// `radius` pixels and divided by the share of the kernel inside the picture;
// none for a radius ≤ 0 (or NaN). `source` maps a brightness to the value
// blurred. Throws std::bad_alloc.
std::optional<big::Vector<float>> scan_map(std::span<const float> brightness, std::size_t width,
                                           std::size_t height, float (*source)(float),
                                           float radius);

// Changes red, green and blue in place; alpha stays.
void apply(LinearImage& image, const ScanPlan& plan);

}  // namespace scan
}  // namespace orvan
