/*
 * Mixes a colour down to grey. A weighted sum sets the level, the hue in gamma-encoded ProPhoto
 * chooses the bands, and their summed stops, scaled by saturation, move that level. Band weights
 * are not normalised, so overlapping bands add up.
 */
#include "edit/stages/black_white.h"

#include <cmath>

#include "color.h"
#include "edit/settings/params.h"
#include "edit/stages/scene_light.h"
#include "support/numeric.h"

namespace orvan::black_white {

float band_weight(const GrayBand& b, float hue) {
    // Wraps the distance into −180..180: hue 350 against centre 1 gives 889 mod 360 − 180 = −11,
    // so `left` applies.
    const float from_centre = std::fmod(hue - b.centre + 540.0f, 360.0f) - 180.0f;
    const float reach = from_centre >= 0.0f ? b.right : b.left;
    const float t = numeric::clampf((std::fabs(from_centre) - b.flat) / (reach - b.flat), 0.0f, 1.0f);
    const float c = std::cos(t * 1.5707964f);
    return c * c;
}

float saturation_pull(float s) {
    // Both branches meet at the knee; the straight line avoids the power's unbounded slope at 0.
    if (s < GRAY_SAT_KNEE) return s * std::pow(GRAY_SAT_KNEE, GRAY_SAT_POWER - 1.0f);
    return std::pow(s, GRAY_SAT_POWER);
}

float lighten_or_darken(float grey, float stops) {
    if (stops >= 0.0f)
        return grey * (1.0f + (std::exp2(stops) - 1.0f) *
                                  std::pow(1.0f - numeric::clampf(grey, 0.0f, 1.0f), GRAY_ROLLOFF));
    // The floor of 0 keeps pow from a negative base, which would give NaN. One stop down gives
    // about 0.369, not 0.5.
    return grey * std::pow(std::fmax(1.0f + stops * 0.6931472f / GRAY_DARKEN_POWER, 0.0f),
                           GRAY_DARKEN_POWER);
}

Rgb black_and_white(const Rgb& rgb, const EditParams& p) {
    const float grey = GRAY_LUMA[0] * rgb[0] + GRAY_LUMA[1] * rgb[1] + GRAY_LUMA[2] * rgb[2];
    Rgb pro = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    for (float& c : pro) c = std::pow(std::fmax(c, 0.0f), 1.0f / GRAY_HUE_GAMMA);
    const color::Hsv hsv = color::rgb_to_hsv(pro);
    // A neutral colour has no hue to weigh.
    if (!(hsv.saturation > 0.0f)) return {grey, grey, grey};
    const float mix[8] = {p.gray_red,  p.gray_orange, p.gray_yellow, p.gray_green,
                          p.gray_aqua, p.gray_blue,   p.gray_purple, p.gray_magenta};
    float stops = 0.0f;
    for (std::size_t i = 0; i < GRAY_BANDS.size(); ++i) {
        const GrayBand& b = GRAY_BANDS[i];
        stops += (mix[i] * b.gain + b.style) * band_weight(b, hsv.hue);
    }
    stops *= saturation_pull(hsv.saturation);
    const float out = lighten_or_darken(grey, stops);
    return {out, out, out};
}

}  // namespace orvan::black_white
