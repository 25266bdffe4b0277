/*
 * Recolours one pixel's linear light before the film. The mixer takes the colour through a 2.2
 * power curve into hue, saturation and value, blends the two bands around its hue, and returns to
 * linear light, where the luminance change acts as a gain. Two blends wrap it: one fades the mixer
 * out as lightroom_mixer rises, the other fades black and white in as monochrome rises. The
 * functions share no state, and the ends of each blend skip the side that would count for nothing.
 */
#include "edit/pipeline/mixer.h"

#include <cmath>

#include "color.h"
#include "edit/settings/params.h"
#include "edit/stages/black_white.h"
#include "edit/stages/colour_math.h"
#include "support/numeric.h"

namespace orvan::pipeline {

Rgb to_perceptual(const Rgb& rgb) {
    Rgb p;
    // fmax returns its other argument when one is NaN, so a NaN channel becomes 0 here, as a
    // negative one does; pow would give NaN for either.
    for (int c = 0; c < 3; ++c) p[c] = std::pow(std::fmax(rgb[c], 0.0f), 0.45454544f);
    return p;
}

Rgb from_perceptual(const Rgb& rgb) {
    Rgb p;
    for (int c = 0; c < 3; ++c) p[c] = std::pow(std::fmax(rgb[c], 0.0f), 2.2f);
    return p;
}

BandPair bands_around(float hue) {
    for (std::size_t i = 0; i < COLOR_BAND_HUES.size(); ++i) {
        const float start = COLOR_BAND_HUES[i];
        const float end = i + 1 < COLOR_BAND_HUES.size() ? COLOR_BAND_HUES[i + 1] : 360.0f;
        // Hue 45 gives bands 1 and 2 with t = (45 − 30) / 30 = 0.5; hue 330 gives band 7 and,
        // through the remainder, band 0, again with t = 0.5.
        if (hue >= start && hue < end) return {i, (i + 1) % 8, (hue - start) / (end - start)};
    }
    return {0, 1, 0.0f};
}

std::array<ColorBand, 8> bands_of(const EditParams& p) {
    return {p.red, p.orange, p.yellow, p.green, p.aqua, p.blue, p.purple, p.magenta};
}

ColorBand band_at(float hue, std::span<const ColorBand, 8> bands) {
    const BandPair pair = bands_around(hue);
    return blend_bands(bands[pair.first], bands[pair.second], pair.t);
}

ColorBand blend_bands(const ColorBand& a, const ColorBand& b, float t) {
    return {a.hue + (b.hue - a.hue) * t, a.saturation + (b.saturation - a.saturation) * t,
            a.luminance + (b.luminance - a.luminance) * t,
            a.hue_by_lightness + (b.hue_by_lightness - a.hue_by_lightness) * t};
}

bool any_band_set(std::span<const ColorBand, 8> bands) {
    for (const ColorBand& b : bands)
        if (b.hue != 0.0f || b.saturation != 0.0f || b.luminance != 0.0f ||
            b.hue_by_lightness != 0.0f)
            return true;
    return false;
}

Rgb color_mixer(const Rgb& rgb, std::span<const ColorBand, 8> bands) {
    // The early return keeps the input's exact bits, which the trip through the two powers and HSV
    // would not.
    if (!any_band_set(bands)) return rgb;
    const color::Hsv hsv = color::rgb_to_hsv(to_perceptual(rgb));
    if (hsv.value <= 0.0f || hsv.saturation == 0.0f) return rgb;
    const ColorBand band = band_at(hsv.hue, bands);
    // Weak colours have an unsteady hue, so the bands fade in with saturation and act in full from
    // 0.25 on.
    const float w = colour_math::smoothstep(0.0f, 0.25f, hsv.saturation);
    // Value 0.5 is the neutral point: 0.25 gives −0.5 and 1 gives 1. The clamp holds light
    // brighter than 1 to the full shift.
    const float lightness = numeric::clampf((hsv.value - 0.5f) * 2.0f, -1.0f, 1.0f);
    const float hue = hsv.hue + (band.hue + band.hue_by_lightness * lightness) * w;
    const float sat = numeric::clampf(hsv.saturation * (1.0f + band.saturation * w), 0.0f, 1.0f);
    const Rgb out = from_perceptual(color::hsv_to_rgb(hue, sat, hsv.value));
    // The gain takes the saturation from before the change: luminance 1 doubles a fully saturated
    // colour, while at saturation 0.5 it gives 2^0.5, about 1.41.
    const float gain = std::exp2(band.luminance * w * hsv.saturation);
    return {out[0] * gain, out[1] * gain, out[2] * gain};
}

Rgb orvan_mixer(const Rgb& rgb, const EditParams& p) {
    const float lr = numeric::clampf(p.lightroom_mixer, 0.0f, 1.0f);
    const std::array<ColorBand, 8> bands = bands_of(p);
    if (lr == 0.0f) return color_mixer(rgb, bands);
    if (lr == 1.0f) return rgb;
    const Rgb mixed = color_mixer(rgb, bands);
    return {mixed[0] * (1.0f - lr) + rgb[0] * lr, mixed[1] * (1.0f - lr) + rgb[1] * lr,
            mixed[2] * (1.0f - lr) + rgb[2] * lr};
}

Rgb mixer_or_black_and_white(const Rgb& rgb, const EditParams& p) {
    const float a = numeric::clampf(p.monochrome, 0.0f, 1.0f);
    // At either end one of the two conversions is not run at all; a blend between them pays for
    // both.
    if (a == 0.0f) return orvan_mixer(rgb, p);
    const Rgb grey = black_white::black_and_white(rgb, p);
    if (a == 1.0f) return grey;
    const Rgb mixed = orvan_mixer(rgb, p);
    return {grey[0] * a + mixed[0] * (1.0f - a), grey[1] * a + mixed[1] * (1.0f - a),
            grey[2] * a + mixed[2] * (1.0f - a)};
}

}  // namespace orvan::pipeline
