#pragma once
// Lightroom's basic tone sliders (Exposure, Contrast, Whites, Blacks,
// Shadows, Highlights) on display levels, through the fitted tables of
// edit/tone_tables.h and the scene table of edit/scene_light.h.
//
// Common rules of the lookups: a level is an sRGB-encoded value (0 black,
// 1 white); the column pair is the last column key at or below level × 255
// (at most the last but one) and the next, the fraction between them clamped
// to 0..1, so levels above 1 use the last two columns; the slider is clamped
// to the table's first and last row keys. They are pure and allocate nothing.

#include <array>
#include <functional>

#include "edit/tone_tables.h"

namespace orvan {

struct LinearImage;

using Rgb = std::array<float, 3>;

namespace curves {

// A row's value at a level (linear between its two columns).
float row_at(const FittedTable& table, std::size_t row, float level);

// Bilinear in a level table (Whites, Blacks, Contrast).
float fitted_table_at(float level, float slider, const FittedTable& table);

// Scene stops to a level: 1 at or above SCENE_LOG2[255], 0 at or below
// SCENE_LOG2[0], linear between the entries around it.
float stops_to_level(float stops);

// Lightroom's Exposure: the level's scene stops plus the fitted change,
// exposure clamped to −5..5; a level at or below 0 gives 0.
float lightroom_exposure(float level, float exposure);

// Lightroom's Shadows and Highlights; a slider of exactly 0 returns the level.
float lightroom_shadows(float level, float slider);
float lightroom_highlights(float level, float slider);
inline float shadows_level(float level, float slider) { return lightroom_shadows(level, slider); }
inline float highlights_level(float level, float slider) {
    return lightroom_highlights(level, slider);
}

// Exposure, Whites and Blacks on one level: a brightening exposure comes
// before Whites and Blacks, a darkening one (or NaN) after them; Whites and
// Blacks never touch a level of 1 or more.
float basic_level(float level, float exposure, float whites, float blacks);

}  // namespace curves

namespace tone_ranges {

// A photo's brightness in scene stops, measured once: the mean, the 1st and
// 5th percentiles, the median, and the kurtosis (fourth moment over the
// squared variance, divided by 3). The defaults stand for an unmeasured photo.
struct ToneMeasures {
    float mean = -2.93f;
    float p1 = -8.0f;
    float p5 = -6.24f;
    float median = -3.67f;
    float kurtosis = 0.95f;

    bool operator==(const ToneMeasures&) const = default;
};

// One pass over the pixels in chunks of 65,536 (per-chunk histograms of 1024
// bins of the encoded brightness, merged in chunk order), so the result does
// not depend on the number of threads.
ToneMeasures measure(const LinearImage& image);

// How many stops of scene light `response(c, slider)` adds at level c
// (c = clamp(level, floor, 1), the response floored at `floor`).
float response_stops(float floor, float (*response)(float, float), float slider, float level);

// The brightness the tone ranges follow: the encoded luminance and the
// encoded brightest channel (both clamped to 0..1 first), mixed
// geometrically by `share` (0 luminance only, 1 brightest channel only).
float brightness(const Rgb& rgb, float share);

// A colour's brightness multiplied by `gain` in scene light, its hue kept.
Rgb with_gain(const Rgb& rgb, float gain);

}  // namespace tone_ranges
}  // namespace orvan
