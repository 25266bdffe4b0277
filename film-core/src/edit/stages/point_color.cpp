/*
 * Shifts colours that resemble picked ones. Each slot in use gets a likeness from hue, saturation
 * and luminance, and that weight scales its hue turn, its saturation and value changes, and its
 * variance terms. The slots' effects are gathered first and applied once, all measured against the
 * original colour, so no slot sees another's result. The outcome is added to the input as a
 * difference.
 */
#include "edit/stages/point_color.h"

#include <cmath>

#include "color.h"
#include "edit/settings/params.h"
#include "edit/stages/scene_light.h"

namespace orvan::point_color {

// The signed shortest turn in degrees from a to b, from -180 up to but not including 180. From 350
// to 10, fmod leaves -160, which wraps to 200 and gives 20.
float turn_between(float a, float b) {
    float t = std::fmod(b - a + 180.0f, 360.0f);
    if (t < 0.0f) t += 360.0f;
    return t - 180.0f;
}

float shift_factor(float shift, float gain) {
    // The reciprocal makes opposite shifts undo each other: with gain 1, a shift of 1 doubles and
    // -1 halves. It also keeps the factor above 0 for a gain that isn't negative.
    return shift < 0.0f ? 1.0f / (1.0f - shift * gain) : 1.0f + shift * gain;
}

float reach_plateau(const Reach& reach, float r) { return reach.plateau[0] + reach.plateau[1] * r; }

float reach_skirt(const Reach& reach, float r) {
    const auto& s = reach.skirt;
    // Two straight pieces through the three skirt values at r = 0, 0.5 and 1.
    if (r < 0.5f) return s[0] + (s[1] - s[0]) * (2.0f * r);
    return s[1] + (s[2] - s[1]) * (2.0f * r - 1.0f);
}

float fall_off(float x, float skirt) {
    // Anything inside the plateau has x at or below 0 and scores 1; one skirt beyond it the score
    // is about 0.37. The skirt must not be 0.
    const float q = std::fmax(x, 0.0f) / skirt;
    return std::exp(-(q * q));
}

float level_likeness(float level, float pick, const std::array<float, 4>& points,
                     const Reach& reach, float r) {
    float full, none, extra;
    if (level < pick) {
        // A full range that reaches the end of the scale has no edge on this side, so each level
        // there counts fully.
        if (points[1] <= 0.0f) return 1.0f;
        full = pick - points[1];
        none = pick - points[0];
        extra = 0.0f;
    } else {
        if (points[2] >= 1.0f) return 1.0f;
        full = points[2] - pick;
        none = points[3] - pick;
        extra = PLATEAU_ABOVE;
    }
    const float plateau = reach_plateau(reach, r) * full / OWN_PLATEAU + extra;
    const float skirt = SKIRT_FLOOR + reach_skirt(reach, r) * std::fmax(none - full, 0.0f);
    return fall_off(std::fabs(level - pick) - plateau, skirt);
}

float likeness(const PointColor& sw, float h, float s, float v) {
    const float r = sw.range;
    const float away = turn_between(sw.hue, h);
    float full, none;
    // The hue range is stored with the pick at 0.5, so each side subtracts that to get its own
    // distances.
    if (away >= 0.0f) {
        full = sw.hue_range[2] - 0.5f;
        none = sw.hue_range[3] - 0.5f;
    } else {
        full = 0.5f - sw.hue_range[1];
        none = 0.5f - sw.hue_range[0];
    }
    const float plateau = reach_plateau(HUE_REACH, r) * full / OWN_HUE_PLATEAU;
    const float skirt = reach_skirt(HUE_REACH, r) * (none - full) / OWN_HUE_SKIRT;
    // The parts multiply, so one poor match is enough to rule a colour out. The first fades
    // near-greys, whose hue means little.
    return std::fmin(s / GREY_FADE, 1.0f) *
           fall_off(std::fabs(away) - plateau, std::fmax(skirt, HUE_SKIRT_FLOOR)) *
           level_likeness(s, sw.saturation, sw.saturation_range, SATURATION_REACH, r) *
           level_likeness(color::linear_to_srgb(v), color::linear_to_srgb(sw.luminance),
                          sw.luminance_range, LUMINANCE_REACH, r);
}

Rgb point_color(const Rgb& rgb, const PointColors& colours) {
    if (colours.is_empty()) return rgb;
    Rgb pro = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    // Only this working copy loses its negative channels; the input keeps them, because just the
    // difference is added back at the end.
    for (float& c : pro) c = std::fmax(c, 0.0f);
    const color::Hsv hsv = color::rgb_to_hsv(pro);
    const float h = hsv.hue, s = hsv.saturation, v = hsv.value;
    if (s == 0.0f) return rgb;
    const float encoded = std::pow(v, 1.0f / POINT_LUMINANCE_GAMMA);
    // Moves start at 0 and add up, while factors start at 1 and multiply.
    float touched = 0, turn = 0, sat_move = 0, value_move = 0, sat_factor = 1, value_factor = 1;
    for (const PointColor& sw : colours.slots) {
        if (!sw.in_use()) continue;
        const float w = likeness(sw, h, s, v);
        const float spread = w * sw.variance;
        touched += w;
        turn += w * POINT_HUE_DEGREES * sw.hue_shift +
                spread * VARIANCE_HUE * turn_between(sw.hue, h);
        sat_move += spread * VARIANCE_SATURATION * (s - sw.saturation);
        value_move += spread * VARIANCE_LUMINANCE *
                      (encoded - std::pow(sw.luminance, 1.0f / POINT_LUMINANCE_GAMMA));
        // Variance bends the weight only between the extremes: w = 0 stays 0 and w = 1 stays 1.
        const float reach = w + VARIANCE_REACH * spread * (1.0f - w);
        sat_factor *= 1.0f + (shift_factor(sw.saturation_shift, POINT_SATURATION_GAIN) - 1.0f) * reach;
        value_factor *= 1.0f + (shift_factor(sw.luminance_shift, POINT_LUMINANCE_GAIN) - 1.0f) * w;
    }
    if (touched < LEAST_LIKENESS) return rgb;
    const float saturation = std::fmin(std::fmax(s + sat_move, 0.0f) * sat_factor, 1.0f);
    // A value up to 1 can't be pushed past 1, and a brighter one can't rise above where it
    // started.
    const float value = std::fmin(
        std::pow(std::fmax(encoded + value_move, 0.0f) * value_factor, POINT_LUMINANCE_GAMMA),
        std::fmax(v, 1.0f));
    const Rgb moved = color::hsv_to_rgb(h + turn, saturation, value);
    const Rgb change = scene_light::mul(scene_light::PROPHOTO_TO_SRGB_ROUNDED,
                                        {moved[0] - pro[0], moved[1] - pro[1], moved[2] - pro[2]});
    return {rgb[0] + change[0], rgb[1] + change[1], rgb[2] + change[2]};
}

}  // namespace orvan::point_color
