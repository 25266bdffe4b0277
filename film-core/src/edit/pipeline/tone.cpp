/*
 * Applies the edit's tone and colour steps to one colour at a time, without shared state. Most
 * steps reduce to one gain for all three channels, which keeps their ratios; contrast and the
 * roll-off bend each channel by itself. Checks for neutral settings come first, so that rounding
 * in exp2 or pow cannot disturb an untouched colour.
 */
#include "edit/pipeline/tone.h"

#include <algorithm>
#include <cmath>

#include "edit/pipeline/colour_filter.h"
#include "edit/settings/params.h"
#include "edit/stages/colour_math.h"
#include "support/numeric.h"

namespace orvan::pipeline {
namespace {

template <class V>
std::array<V, 3> scaled(const std::array<V, 3>& rgb, float g) {
    return {rgb[0] * g, rgb[1] * g, rgb[2] * g};
}

template <class V>
std::array<V, 3> exposure_in(const std::array<V, 3>& rgb, float ev, const EditParams& p) {
    // The test is on the sum: ev 1 with metered_ev −1 returns the colour untouched.
    const float e = ev + p.metered_ev;
    if (e == 0.0f) return rgb;
    return scaled(rgb, std::exp2(e));
}

}  // namespace

Rgb exposure(const Rgb& rgb, float ev, const EditParams& p) { return exposure_in(rgb, ev, p); }

std::array<vector_math::Lanes, 3> exposure_lanes(const std::array<vector_math::Lanes, 3>& rgb,
                                                 float ev, const EditParams& p) {
    return exposure_in(rgb, ev, p);
}

Rgb white_balance(const Rgb& rgb, const EditParams& p) {
    if (p.temperature == 0.0f && p.tint == 0.0f) return rgb;
    // Temperature 1 takes red up by about 1.41 and blue down to about 0.71; tint 1 halves green.
    return {rgb[0] * std::exp2(0.5f * p.temperature), rgb[1] * std::exp2(-p.tint),
            rgb[2] * std::exp2(-0.5f * p.temperature)};
}

Rgb grad_nd(const Rgb& rgb, float y, const Frame& frame, const EditParams& p) {
    if (p.grad_nd_stops == 0.0f) return rgb;
    return scaled(rgb, std::exp2(-p.grad_nd_stops * grad_nd_cover(y / frame.height, p)));
}

Rgb color_chrome(const Rgb& rgb, float amount) {
    if (amount == 0.0f) return rgb;
    Rgb q;
    // Negative channels are raised to 0 first, since a fractional power of a negative number is
    // NaN.
    for (int c = 0; c < 3; ++c) q[c] = std::pow(std::fmax(rgb[c], 0.0f), 0.45454544f);
    const float top = std::max({q[0], q[1], q[2]});
    // Black would divide 0 by 0, so it counts as unsaturated. A colour with one channel at 0 has s
    // = 1, and amount 1 then halves it.
    const float s = top > 0.0f ? (top - std::min({q[0], q[1], q[2]})) / top : 0.0f;
    return scaled(rgb, std::exp2(-amount * s * s));
}

Rgb contrast(const Rgb& rgb, float c) {
    if (c == 1.0f) return rgb;
    Rgb out = rgb;
    for (float& v : out)
        if (v > 0.0f) v = MIDDLE_GREY * std::pow(v / MIDDLE_GREY, c);
    return out;
}

Rgb shadows_highlights(const Rgb& rgb, float shadows, float highlights) {
    if (shadows == 0.0f && highlights == 0.0f) return rgb;
    const float l = colour_math::luma(rgb);
    // Zero, negative or NaN luma has no usable logarithm, so the colour passes through.
    if (!(l > 0.0f)) return rgb;
    const float s = std::log2(l / MIDDLE_GREY);
    // At most one weight is above 0. Luma 0.72 is two stops up, so wh is about 0.74 and ws is 0.
    const float ws = colour_math::smoothstep(0.0f, 3.0f, -s);
    const float wh = colour_math::smoothstep(0.0f, 3.0f, s);
    return scaled(rgb, std::exp2(highlights * wh + shadows * ws));
}

Rgb saturation(const Rgb& rgb, float s) {
    if (s == 1.0f) return rgb;
    const float l = colour_math::luma(rgb);
    // Nothing is clamped: s above 1 can take a channel below 0.
    return {l + (rgb[0] - l) * s, l + (rgb[1] - l) * s, l + (rgb[2] - l) * s};
}

Rgb highlight_rolloff(const Rgb& rgb, float white_point) {
    if (!(white_point > 0.0f)) return rgb;
    const float w2 = white_point * white_point;
    Rgb out = rgb;
    for (float& v : out)
        if (v > 0.0f) v = v * (1.0f + v / w2) / (1.0f + v);
    return out;
}

Rgb lights(const Rgb& rgb, float amount) {
    if (amount == 0.0f) return rgb;
    const float luma = colour_math::luma(rgb);
    if (!(luma > 0.0f)) return rgb;
    const float l = std::pow(luma, 0.45454544f);
    constexpr float grey = 0.45865646f;  // 0.18^(1/2.2)
    if (!(l > grey && l < 1.0f)) return rgb;
    // The bump is 0 at both ends and 1 halfway, at l about 0.73. Amount 1 moves that to 0.83, a
    // linear gain of about 1.33.
    const float bump = 4.0f * (l - grey) * (1.0f - l) / 0.29305285f;  // (1 − grey)²
    const float shifted = l + numeric::clampf(amount, -1.0f, 1.0f) * LIGHTS_MAX_SHIFT * bump;
    return scaled(rgb, std::pow(shifted / l, 2.2f));
}

Rgb fade(const Rgb& rgb, float amount) {
    if (amount == 0.0f) return rgb;
    const float lift = amount * FADE_MAX_LIFT;
    // White stays at 1 while black rises to the lift.
    return {rgb[0] * (1.0f - lift) + lift, rgb[1] * (1.0f - lift) + lift,
            rgb[2] * (1.0f - lift) + lift};
}

}  // namespace orvan::pipeline
