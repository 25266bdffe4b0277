/*
 * Grades a colour by first turning the sliders into per-channel tints and luminance shifts, then
 * applying them to each ProPhoto channel. Each channel derives its own weights from its display
 * value, is multiplied by tint and global lift, and is last moved in display levels by the tonal
 * luminance shifts. The prepared wheels don't depend on the pixel, so one set can serve a whole
 * picture.
 */
#include "edit/stages/grading.h"

#include <cmath>

#include "color.h"
#include "edit/settings/params.h"
#include "edit/stages/colour_math.h"
#include "edit/stages/scene_light.h"
#include "support/numeric.h"

namespace orvan::grading {

using colour_math::smoothstep;

Rgb wheel_tint(float hue, float saturation) {
    const Rgb c = color::hsv_to_rgb(hue, 1.0f, 1.0f);
    // The balance weights sum to 1, so subtracting n leaves a tint whose weighted sum is 0: pure
    // red becomes (0.57, -0.43, -0.43) before scaling. Strength grows with the square of
    // saturation, so 0.5 gives a quarter of the full tint.
    const float n = c[0] * GRADE_TINT_BALANCE[0] + c[1] * GRADE_TINT_BALANCE[1] +
                    c[2] * GRADE_TINT_BALANCE[2];
    const float k = GRADE_TINT_STRENGTH * saturation * saturation;
    return {(c[0] - n) * k, (c[1] - n) * k, (c[2] - n) * k};
}

float range(float u, float softness) {
    const float hard = 1.0f - smoothstep(GRADE_HARD_START, GRADE_HARD_END, u);
    const float wide = GRADE_SOFT_PEAK * (1.0f - smoothstep(0.0f, GRADE_SOFT_END, u));
    // Softness 0 gives a plateau of 1 that ends by 0.47; softness 1 gives a broad slope that
    // starts at 1.46, so a weight can exceed 1.
    return hard + (wide - hard) * softness;
}

Weights grade_weights(float l, float blending, float balance) {
    const float b = numeric::clampf(blending, 0.0f, 1.0f);
    const float softness = b * b;
    // Positive balance narrows the shadows and widens the highlights by the same factor. At
    // balance 1 it is about 2.77, so l = 0.2 is looked up at 0.55, outside the hard shadow range.
    // Midtones ignore balance.
    const float narrowing =
        std::exp2(numeric::clampf(balance, -1.0f, 1.0f) * GRADE_BALANCE_STOPS);
    const float reach = GRADE_MID_REACH + GRADE_MID_REACH_BLEND * b;
    const float peak = GRADE_MID_PEAK + GRADE_MID_PEAK_BLEND * b;
    return {range(l * narrowing, softness),
            peak * (1.0f - smoothstep(0.0f, reach, std::fabs(l - GRADE_MID_CENTRE))),
            range((1.0f - l) / narrowing, softness)};
}

float shift_display(float v, float shift) {
    if (shift == 0.0f) return v;
    const float e = color::linear_to_srgb(std::fmax(v, 0.0f));
    // Room is the distance to the end being approached. Raising 0.9 leaves 0.1, which lets through
    // about 74 percent of the shift; at or above 1 nothing is added.
    const float room = shift > 0.0f ? 1.0f - e : e;
    return color::srgb_to_linear(std::fmax(e + shift * smoothstep(0.0f, GRADE_LUM_ROOM, room), 0.0f));
}

Wheels Wheels::of(const EditParams& p) {
    Wheels w;
    if (p.grade_shadow_sat == 0.0f && p.grade_shadow_lum == 0.0f && p.grade_midtone_sat == 0.0f &&
        p.grade_midtone_lum == 0.0f && p.grade_highlight_sat == 0.0f &&
        p.grade_highlight_lum == 0.0f && p.grade_global_sat == 0.0f && p.grade_global_lum == 0.0f)
        return w;
    w.on = true;
    w.shadow = wheel_tint(p.grade_shadow_hue, p.grade_shadow_sat);
    w.midtone = wheel_tint(p.grade_midtone_hue, p.grade_midtone_sat);
    w.highlight = wheel_tint(p.grade_highlight_hue, p.grade_highlight_sat);
    w.global = wheel_tint(p.grade_global_hue, p.grade_global_sat);
    w.lums = {p.grade_shadow_lum * GRADE_LUM_SHIFT, p.grade_midtone_lum * GRADE_LUM_SHIFT,
              p.grade_highlight_lum * GRADE_LUM_SHIFT};
    w.global_lum = p.grade_global_lum;
    w.blending = p.grade_blending;
    w.balance = p.grade_balance;
    return w;
}

Rgb colour_grade(const Rgb& rgb, const Wheels& wheels) {
    if (!wheels.on) return rgb;
    const Rgb pro = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        const float v = pro[c];
        // The clamped copy only steers the weights and fades; v itself keeps values outside 0..1.
        const float x = numeric::clampf(v, 0.0f, 1.0f);
        const float l = std::pow(x, 1.0f / 2.2f);
        const Weights w = grade_weights(l, wheels.blending, wheels.balance);
        const float tint = wheels.shadow[c] * w.shadows + wheels.midtone[c] * w.midtones +
                           wheels.highlight[c] * w.highlights + wheels.global[c];
        const float t = (1.0f - x) * tint;
        // The exponential keeps the factor positive for strong negative tints: t = -2 gives 0.14,
        // where 1 + t would flip the sign. Both branches meet at 1 with equal slope.
        const float tinted = t > 0.0f ? 1.0f + t : std::exp(t);
        const float lift = 1.0f + (1.0f - x) * wheels.global_lum * GRADE_GLOBAL_LUM;
        const float shift =
            wheels.lums[0] * w.shadows + wheels.lums[1] * w.midtones + wheels.lums[2] * w.highlights;
        out[c] = shift_display(v * tinted * lift, shift);
    }
    return scene_light::mul(scene_light::PROPHOTO_TO_SRGB, out);
}

}  // namespace orvan::grading
