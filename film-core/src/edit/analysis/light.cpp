/*
 * Carries colours between linear sRGB and the photo's light, reads tones from that light and mixes
 * colours on display levels. Going in, the primaries change first and the tone curve follows;
 * coming back, the two steps are undone in reverse order. The curve reads one shared table of
 * levels, by position going forward and by search going back.
 */
#include "edit/analysis/light.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "edit/analysis/rules.h"
#include "edit/stages/scene_light.h"
#include "support/numeric.h"

namespace orvan::photo_map {

float light(float v) {
    if (v >= 1.0f) return v;
    const auto levels = photo_rules::scene_levels();
    const float pos = color::srgb_encode(std::fmax(v, 0.0f)) * 255.0f;
    // The limit of 254 leaves a level after i to interpolate towards.
    const std::size_t i = numeric::index_in(pos, 254);
    return levels[i] + (levels[i + 1] - levels[i]) * (pos - static_cast<float>(i));
}

float from_light(float l) {
    if (l >= 1.0f) return l;
    const auto levels = photo_rules::scene_levels();
    const float x = std::fmax(l, 0.0f);
    // The number of levels at or below x, clamped to 1..255, less one: the
    // last level at or below x that has a level after it.
    const auto count = static_cast<std::size_t>(std::upper_bound(levels.begin(), levels.end(), x) -
                                                levels.begin());
    // A count of 0 gives i = 0 and a count of 256 gives i = 254, so i and i + 1 both stay inside
    // the table. The search needs the levels in ascending order.
    const std::size_t i = std::clamp<std::size_t>(count, 1, 255) - 1;
    const float at = (x - levels[i]) / (levels[i + 1] - levels[i]);
    return color::srgb_decode((static_cast<float>(i) + at) / 255.0f);
}

float curve(float v, Direction direction) {
    return direction == Direction::back ? from_light(v) : light(v);
}

Rgb hue_tone(const Rgb& colour, Direction direction) {
    const Rgb c = {std::fmax(colour[0], 0.0f), std::fmax(colour[1], 0.0f),
                   std::fmax(colour[2], 0.0f)};
    const float lo = std::fmin(std::fmin(c[0], c[1]), c[2]);
    const float hi = std::fmax(std::fmax(c[0], c[1]), c[2]);
    const float span = hi - lo;
    // A near-grey has no usable hue and the divisions by span would blow up, so one curve value
    // serves all three channels.
    if (span <= 1e-8f) {
        const float y = curve(hi, direction);
        return {y, y, y};
    }
    const float mid = std::fmax(std::fmin(c[0], c[1]), std::fmin(std::fmax(c[0], c[1]), c[2]));
    const float q = numeric::clampf((mid - lo) / span, 0.0f, 1.0f);
    // a and b say how far the two samples move inwards. Their sum is 0.5 q (1 − q), at most 0.125,
    // so the divisor `both` stays near or above 0.875. At q = 0.5 each is 0.0625; at q = 0 or 1
    // both are 0.
    const float a = 0.5f * (q * q) * (1.0f - q);
    const float b = 0.5f * q * ((1.0f - q) * (1.0f - q));
    const float y_hi = curve((1.0f - a) * hi + a * lo, direction);
    const float y_lo = curve(b * hi + (1.0f - b) * lo, direction);
    const float both = 1.0f - a - b;
    // Solves y_hi = (1 − a) out_hi + a out_lo and y_lo = b out_hi + (1 − b) out_lo. Since q
    // survives, the way back finds the same a and b and recovers the input, apart from rounding
    // and the clamps at 0.
    const float out_hi = std::fmax(((1.0f - b) * y_hi - a * y_lo) / both, 0.0f);
    const float out_lo = std::fmax(((1.0f - a) * y_lo - b * y_hi) / both, 0.0f);
    Rgb out;
    for (std::size_t k = 0; k < 3; ++k) out[k] = out_lo + (out_hi - out_lo) * (c[k] - lo) / span;
    return out;
}

Rgb to_photo(const Rgb& srgb) {
    return hue_tone(scene_light::mul(scene_light::SRGB_TO_PROPHOTO, srgb), Direction::forward);
}

Rgb from_photo(const Rgb& light) {
    return scene_light::mul(scene_light::PROPHOTO_TO_SRGB_ROUNDED,
                            hue_tone(light, Direction::back));
}

float tone_of(const Rgb& light, float metered) {
    const float y = light[0] * LUMINANCE[0] + light[1] * LUMINANCE[1] + light[2] * LUMINANCE[2];
    return std::fmax(std::log2(std::fmax(y, 1e-12f)) + metered, DARKEST);
}

Rgb blend(const Rgb& a, const Rgb& b, float share) {
    Rgb out;
    for (int k = 0; k < 3; ++k) {
        const float ea = scene_light::encode(std::max(a[k], 0.0f));
        const float eb = scene_light::encode(std::max(b[k], 0.0f));
        out[k] = scene_light::decode(ea * (1 - share) + eb * share);
    }
    return out;
}

}  // namespace orvan::photo_map
