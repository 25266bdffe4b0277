/*
 * Builds a colour matrix from the settings once and applies it to each pixel. Calibration::of
 * moves the three primaries, solves the scales that keep white in place and prepares the tint
 * gains; calibrate multiplies by them and then tints by the new luminance. With all settings 0,
 * `on` stays false and the primaries stay zero, so calibrate must return before using them.
 */
#include "edit/stages/calibration.h"

#include <cmath>

#include "edit/settings/params.h"
#include "edit/stages/colour_math.h"

namespace orvan::calibration {
namespace {

Rgb cross(const Rgb& a, const Rgb& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float dot(const Rgb& a, const Rgb& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float sum(const Rgb& a) { return a[0] + a[1] + a[2]; }

}  // namespace

Rgb primary(const Rgb& pure, float hue, float saturation) {
    const float third = 1.0f / 3.0f;
    const float a = 1.0f / std::sqrt(3.0f);
    const Rgb axis = {a, a, a};
    // The offset of a pure primary sums to 0, so it is perpendicular to the grey axis and the
    // rotation needs only its cosine and sine terms. The result still sums to 1.
    const Rgb off = {pure[0] - third, pure[1] - third, pure[2] - third};
    const float angle = hue * CALIB_HUE_DEGREES * 3.14159265f / 180.0f;
    const Rgb turn = cross(axis, off);
    const float c = std::cos(angle), s = std::sin(angle);
    const float scale = 1.0f + saturation * CALIB_SATURATION;
    Rgb out;
    for (int k = 0; k < 3; ++k) out[k] = third + (off[k] * c + turn[k] * s) * scale;
    return out;
}

Calibration Calibration::of(const EditParams& p) {
    Calibration c;
    if (p.calib_shadow_tint == 0.0f && p.calib_red_hue == 0.0f && p.calib_red_sat == 0.0f &&
        p.calib_green_hue == 0.0f && p.calib_green_sat == 0.0f && p.calib_blue_hue == 0.0f &&
        p.calib_blue_sat == 0.0f)
        return c;
    c.on = true;
    c.red = primary({1, 0, 0}, p.calib_red_hue, p.calib_red_sat);
    c.green = primary({0, 1, 0}, p.calib_green_hue, p.calib_green_sat);
    c.blue = primary({0, 0, 1}, p.calib_blue_hue, p.calib_blue_sat);
    const Rgb gb = cross(c.green, c.blue), br = cross(c.blue, c.red), rg = cross(c.red, c.green);
    const float det = dot(c.red, gb);
    // Cramer's rule for red × k0 + green × k1 + blue × k2 = (1, 1, 1); a dot product with white is
    // just the sum.
    c.scale = {sum(gb) / det, sum(br) / det, sum(rg) / det};
    if (p.calib_shadow_tint != 0.0f) {
        c.shadow_tint = true;
        c.gains = {1.0f, std::exp2(-p.calib_shadow_tint * CALIB_SHADOW_TINT_STOPS), 1.0f};
        // Dividing by the luminance lets a grey keep its brightness: tint 1 gives gains of about
        // 1.265, 0.894 and 1.265.
        const float l = colour_math::luma(c.gains);
        for (float& v : c.gains) v /= l;
    }
    return c;
}

Rgb calibrate(const Rgb& rgb, const Calibration& c) {
    if (!c.on) return rgb;
    const Rgb& k = c.scale;
    Rgb out;
    for (int i = 0; i < 3; ++i)
        out[i] = c.red[i] * (rgb[0] * k[0]) + c.green[i] * (rgb[1] * k[1]) + c.blue[i] * (rgb[2] * k[2]);
    if (c.shadow_tint) {
        // Full tint at black, half at luminance 0.09, none from 0.18 up.
        const float weight =
            1.0f - colour_math::smoothstep(0.0f, CALIB_SHADOW_REACH, std::fmax(colour_math::luma(out), 0.0f));
        for (int i = 0; i < 3; ++i) out[i] *= 1.0f + (c.gains[i] - 1.0f) * weight;
    }
    return out;
}

}  // namespace orvan::calibration
