#pragma once
// Lightroom's basic tone sliders (Exposure, Contrast, Whites, Blacks,
// Shadows, Highlights) on display levels, through the fitted tables of
// edit/stages/tone_tables.h and the scene table of edit/stages/scene_light.h.
//
// Common rules of the lookups: a level is an sRGB-encoded value (0 black,
// 1 white); the column pair is the last column key at or below level × 255
// (at most the last but one) and the next, the fraction between them clamped
// to 0..1, so levels above 1 use the last two columns; the slider is clamped
// to the table's first and last row keys. They are pure and allocate nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "edit/frame.h"

#include "edit/stages/tone_tables.h"

namespace orvan {

struct EditParams;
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

// ---- Local Highlights and Shadows ----

inline constexpr std::size_t GAIN_STEPS = 128;

// A slider's fixed table: box radius at a 2048-pixel long side, √ε, the
// brightest channel's share of the brightness, and the base brightness at
// display levels k / 16.
struct SliderTable {
    float radius;
    float root_epsilon;
    float share;
    std::array<float, 17> breakpoints;
};
inline constexpr SliderTable HIGHLIGHTS_TABLE = {
    384, 0.22f, 0.3f,
    {0.0992f, 0.1445f, 0.1914f, 0.2388f, 0.2917f, 0.3445f, 0.3961f, 0.4453f, 0.4912f, 0.534f,
     0.5755f, 0.6168f, 0.6586f, 0.7012f, 0.7386f, 0.7772f, 0.8152f}};
inline constexpr SliderTable SHADOWS_TABLE = {
    160, 0.15f, 0.0f,
    {0.0415f, 0.0624f, 0.1026f, 0.1563f, 0.2127f, 0.2704f, 0.3291f, 0.3888f, 0.4491f, 0.51f,
     0.5723f, 0.6351f, 0.6982f, 0.7615f, 0.8245f, 0.8821f, 0.9319f}};

// One slider's plan: gains in stops by base brightness 0..1, the box radius
// in pixels (0: off), ε and the brightest share.
struct ToneRangePlan {
    std::array<float, GAIN_STEPS> gains{};
    std::uint64_t radius = 0;
    float epsilon = 0;
    float share = 0;
};

// The gain at a base brightness l (clamped to 0..1), linear between steps.
float gain_at(const ToneRangePlan& plan, float l);

// stops[i] += gain_at(a · brightness + b) with (a, b) the box-meaned guided
// coefficients of pixel i.
void add_stops(std::span<float> stops, std::span<const std::array<float, 2>> coeffs,
               std::span<const float> brightness, const ToneRangePlan& plan);

// Lightroom's Highlights and Shadows: the tone stops of every pixel, the sum
// of both plans (Highlights, then Shadows; a plan of radius 0 is skipped).
std::vector<float> apply(std::span<const Rgb> pixels, std::size_t width, std::size_t height,
                         const std::array<ToneRangePlan, 2>& plans);

}  // namespace tone_ranges

namespace detail {

// The photo's fit of a slider's response: a shift in stops, a scale of the
// response and a share of the slider value added evenly.
struct PhotoFit {
    float shift = 0;
    float scale = 1;
    float even = 0;
};

// The gain table of one slider (value `slider`, damping `damping`, fitted
// response curve `response`); off with the film on, at slider 0, or when
// neither Highlights nor Shadows is set.
tone_ranges::ToneRangePlan gain_curve(const EditParams& settings, const Frame& frame,
                                      const tone_ranges::SliderTable& table, const PhotoFit& fit,
                                      float slider, float damping, float (*response)(float, float));

}  // namespace detail

namespace tone_ranges {

}  // namespace tone_ranges
}  // namespace orvan
