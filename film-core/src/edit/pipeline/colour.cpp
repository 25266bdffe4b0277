/*
 * Changes one pixel's colour at a time and keeps no state between pixels. Vibrance and split
 * toning measure the pixel on a perceptual or gamma-like scale, but apply their gains to the
 * channels as given. split_tone makes both tints with hue_tint and passes them to
 * split_tone_tinted, which a caller can use directly to make the tints once for many pixels.
 */
#include "edit/pipeline/colour.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "edit/pipeline/mixer.h"
#include "edit/stages/colour_math.h"
#include "interchange/lut.h"
#include "support/numeric.h"

namespace orvan::pipeline {

float by_hue(const BandTable& table, float hue) {
    const BandPair pair = bands_around(hue);
    const float a = table[pair.first], b = table[pair.second];
    // Halfway from red to orange, VIBRANCE_UP_GREY gives 0.42 + (0.27 − 0.42) · 0.5 = 0.345.
    return a + (b - a) * pair.t;
}

Rgb vibrance(const Rgb& rgb, float v) {
    if (v == 0.0f) return rgb;
    const Rgb looks = to_perceptual(rgb);
    const float hue = color::rgb_to_hsv(looks).hue;
    const float top = std::max({looks[0], looks[1], looks[2]});
    const float chroma = top - std::min({looks[0], looks[1], looks[2]});
    float place, gain;
    if (v < 0.0f) {
        const float bright = colour_math::smoothstep(VIBRANCE_DOWN_BRIGHT_FROM, 1.0f, top);
        place = VIBRANCE_DOWN_GREY +
                (by_hue(VIBRANCE_DOWN_GREY_BRIGHT, hue) - VIBRANCE_DOWN_GREY) * bright;
        // The kept share fades to 0 near grey, so faint colours lose the most. At chroma 1 and a
        // hue factor of 0.98 it is (0.26 + 0.32) · 0.98 = 0.57, which is also the gain at v = −1.
        const float keep = colour_math::smoothstep(0.0f, VIBRANCE_DOWN_KEEP_FADE, chroma) *
                           (VIBRANCE_DOWN_KEEP + VIBRANCE_DOWN_KEEP_PER_CHROMA * chroma) *
                           by_hue(VIBRANCE_DOWN_KEEP_BY_HUE, hue);
        gain = 1.0f + v * (1.0f - numeric::clampf(keep, 0.0f, 1.0f));
    } else {
        // The boost dies out as chroma nears 1, so full colours are not pushed further. The fmax
        // keeps pow from a negative base, which would give NaN.
        const float extra = VIBRANCE_UP_GAIN * std::pow(v, VIBRANCE_UP_CURVE) *
                            std::pow(std::fmax(1.0f - chroma, 0.0f), VIBRANCE_UP_SPARE) *
                            by_hue(VIBRANCE_UP_BY_HUE, hue);
        place = by_hue(VIBRANCE_UP_GREY, hue);
        gain = 1.0f + extra;
    }
    const float low = std::min({rgb[0], rgb[1], rgb[2]});
    const float high = std::max({rgb[0], rgb[1], rgb[2]});
    const float grey = low + place * (high - low);
    return {grey + (rgb[0] - grey) * gain, grey + (rgb[1] - grey) * gain,
            grey + (rgb[2] - grey) * gain};
}

Rgb apply_lut(const Rgb& rgb, const Lut3d* lut, float strength) {
    if (lut == nullptr || lut->profile() || strength == 0.0f) return rgb;
    Rgb encoded;
    for (int c = 0; c < 3; ++c)
        encoded[c] = color::linear_to_srgb(numeric::clampf(rgb[c], 0.0f, 1.0f));
    const Rgb looked = lut->sample(encoded);
    Rgb out;
    // The mix takes the unclamped colour: a channel of 3.0 that the table maps to 1.0 becomes 2.0
    // at strength 0.5.
    for (int c = 0; c < 3; ++c)
        out[c] = color::srgb_to_linear(looked[c]) * strength + rgb[c] * (1.0f - strength);
    return out;
}

Rgb hue_tint(float hue) {
    Rgb soft = color::hsv_to_rgb(hue, 1.0f, 1.0f);
    // Halfway to white, each channel is at least 0.5, which keeps the luma divided by below well
    // above 0.
    for (float& c : soft) c = 0.5f + 0.5f * c;
    const float l = colour_math::luma(soft);
    return {soft[0] / l, soft[1] / l, soft[2] / l};
}

Rgb split_tone(const Rgb& rgb, float shadow_hue, float shadow_strength, float highlight_hue,
               float highlight_strength) {
    if (shadow_strength == 0.0f && highlight_strength == 0.0f) return rgb;
    return split_tone_tinted(rgb, hue_tint(shadow_hue), shadow_strength, hue_tint(highlight_hue),
                             highlight_strength);
}

Rgb split_tone_tinted(const Rgb& rgb, const Rgb& shadow, float shadow_strength, const Rgb& highlight,
                      float highlight_strength) {
    if (shadow_strength == 0.0f && highlight_strength == 0.0f) return rgb;
    // The cap at 1 holds the shadow weight at 0 for brighter light, where (1 − l)² would rise
    // again. At l = 0.5 each tint gets a quarter of its strength.
    const float l = std::fmin(std::pow(std::fmax(colour_math::luma(rgb), 0.0f), 1.0f / 2.2f), 1.0f);
    const float ws = (1.0f - l) * (1.0f - l) * shadow_strength;
    const float wh = l * l * highlight_strength;
    Rgb out;
    for (int c = 0; c < 3; ++c)
        out[c] = rgb[c] * (1.0f + (shadow[c] - 1.0f) * ws) * (1.0f + (highlight[c] - 1.0f) * wh);
    return out;
}

}  // namespace orvan::pipeline
