/*
 * Shifts the hue, saturation and luminance of one linear colour by the two bands nearest its hue.
 * The colour is taken to ProPhoto RGB and its HSV hue picks a blend of neighbouring bands. The hue
 * turn, saturate and lighten then follow in that order, each working on the result of the one
 * before, and the colour returns to sRGB. Nothing is kept between calls.
 */
#include "edit/lightroom/mixer.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "edit/pipeline/mixer.h"
#include "edit/settings/params.h"
#include "edit/stages/scene_light.h"

namespace orvan::lightroom_mixer {

BandPair lightroom_bands_around(float hue) {
    // Hue 2 becomes 362 and falls in the last span, 324.6 to 363.9, giving bands 7 and 0 with t =
    // 37.4 / 39.3 = 0.95.
    const float h = hue < LIGHTROOM_BAND_HUES[0] ? hue + 360.0f : hue;
    for (std::size_t i = 0; i < 8; ++i) {
        const float centre = LIGHTROOM_BAND_HUES[i];
        const float end = i + 1 < 8 ? LIGHTROOM_BAND_HUES[i + 1] : LIGHTROOM_BAND_HUES[0] + 360.0f;
        if (end > h) return {i, (i + 1) % 8, (h - centre) / (end - centre)};
    }
    return {0, 1, 0.0f};
}

Rgb saturate(const Rgb& pro, float s) {
    if (s == 0.0f) return pro;
    const float high = std::max({pro[0], pro[1], pro[2]});
    const float low = std::min({pro[0], pro[1], pro[2]});
    // At s = -1 the gain is 0 and every channel lands on the grey. Upward, the gain shrinks as the
    // colour nears full saturation and is 1 when the lowest channel is 0. That branch divides by
    // high, which must be above 0.
    const float gain =
        s < 0.0f ? 1.0f + s
                 : 1.0f + s * SATURATION_UP_GAIN *
                              std::pow(std::fmax(1.0f - (high - low) / high, 0.0f), SATURATION_UP_SPARE);
    const float grey = (high + low) / 2.0f + SATURATION_GREY_TOWARD_MAX * (high - low) / 2.0f;
    Rgb out;
    // A gain above 1 can push the lowest channel below zero, hence the floor.
    for (int c = 0; c < 3; ++c) out[c] = std::fmax(grey + (pro[c] - grey) * gain, 0.0f);
    return out;
}

Rgb lighten(const Rgb& pro, float l) {
    const float high = std::max({pro[0], pro[1], pro[2]});
    const float low = std::min({pro[0], pro[1], pro[2]});
    // Greys have no saturation to weigh the move by. The negated test also turns back NaN and, for
    // channels not below zero, guarantees high > 0 for the division below.
    if (l == 0.0f || !(high > low)) return pro;
    const bool up = l > 0.0f;
    const float strength = up ? LUMINANCE_UP_STRENGTH : LUMINANCE_DOWN_STRENGTH;
    const float sat_power = up ? LUMINANCE_UP_SAT_POWER : LUMINANCE_DOWN_SAT_POWER;
    const float value_power = up ? LUMINANCE_UP_VALUE_POWER : LUMINANCE_DOWN_VALUE_POWER;
    const float saturation = (high - low) / high;
    Rgb e;
    for (int c = 0; c < 3; ++c)
        e[c] = pro[c] > 0.0f ? std::pow(pro[c], 0.49019608f) : 0.0f;
    const float e_high = std::max({e[0], e[1], e[2]});
    const float e_low = std::min({e[0], e[1], e[2]});
    const float lightness = (e_high + e_low) / 2.0f;
    const float chroma = e_high - e_low;
    if (!(chroma > 0.0f)) return pro;
    // The factor is an exponential, so lightness is multiplied and cannot turn negative. Pale and
    // dark colours move less.
    const float moved =
        lightness * std::exp(l * strength * std::pow(saturation, sat_power) * std::pow(high, value_power));
    // The widest chroma a lightness can hold: 1 at 0.5, falling to 0 at 0 and 1. Moving from 0.5
    // to 0.75 halves the chroma, and at 1 or beyond the colour turns grey.
    auto room = [](float v) { return 1.0f - std::fabs(2.0f * v - 1.0f); };
    // Above lightness 1 the room falls below the chroma or under zero; taking the larger keeps the
    // divisor positive.
    const float scale = std::fmax(room(moved), 0.0f) / std::fmax(room(lightness), chroma);
    Rgb out;
    for (int c = 0; c < 3; ++c)
        out[c] = std::pow(std::fmax(moved + (e[c] - lightness) * scale, 0.0f), LUMINANCE_GAMMA);
    return out;
}

Rgb lightroom_mixer(const Rgb& rgb, std::span<const ColorBand, 8> bands) {
    if (!pipeline::any_band_set(bands)) return rgb;
    // A grey is told on the input: through the ProPhoto matrix its channels
    // part in the last bits, and a grey must pass unchanged.
    if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) return rgb;
    Rgb pro = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    // The powers and the HSV step need channels that are not negative.
    for (float& c : pro) c = std::fmax(c, 0.0f);
    const color::Hsv hsv = color::rgb_to_hsv(pro);
    if (hsv.value <= 0.0f || hsv.saturation == 0.0f) return rgb;
    const BandPair pair = lightroom_bands_around(hsv.hue);
    const ColorBand band = pipeline::blend_bands(bands[pair.first], bands[pair.second], pair.t);
    pro = color::hsv_to_rgb(hsv.hue + band.hue, hsv.saturation, hsv.value);
    pro = saturate(pro, band.saturation);
    pro = lighten(pro, band.luminance);
    return scene_light::mul(scene_light::PROPHOTO_TO_SRGB_ROUNDED, pro);
}

}  // namespace orvan::lightroom_mixer
