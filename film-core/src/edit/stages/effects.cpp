/*
 * Applies two position-dependent effects to a linear colour, the vignette and the grain. The
 * vignette turns a pixel position into a distance, then a mask, and picks one of several ways to
 * darken or lighten by it, depending on style and film amount. Grain is prepared once per picture
 * size as two noise kernels with their gains, then sampled per pixel and added in encoded
 * ProPhoto. Nothing is kept between pixels, so they can be computed in any order.
 */
#include "edit/stages/effects.h"

#include <algorithm>
#include <cmath>

#include "edit/settings/params.h"
#include "edit/stages/colour_math.h"
#include "edit/stages/scene_light.h"
#include "support/numeric.h"

namespace orvan::effects {
namespace {

using numeric::clampf;

using colour_math::luma;
using colour_math::smoothstep;

// A power of a value at or below 0 is 0.
float power(float v, float e) { return v > 0.0f ? std::pow(v, e) : 0.0f; }

}  // namespace

int vignette_style(const EditParams& p) {
    return numeric::saturate<int>(numeric::round_half_away(p.vignette_style));
}

float vignette_distance(float x, float y, const Frame& f, const EditParams& p) {
    const float half_w = f.width / 2.0f, half_h = f.height / 2.0f;
    const float roundness = clampf(p.vignette_roundness, -1.0f, 1.0f);
    const float circle = f.half_diagonal / std::sqrt(2.0f);
    const float k = std::fmax(roundness, 0.0f);
    // Positive roundness slides both half axes toward one common radius, so the ellipse of the
    // picture becomes a circle at 1.
    const float ax = half_w + (circle - half_w) * k;
    const float ay = half_h + (circle - half_h) * k;
    const float u = std::fabs(x - half_w) / ax;
    const float v = std::fabs(y - half_h) / ay;
    // Negative roundness raises the exponent from 2 to at most 10, which makes the contours
    // boxier. The middle of a side (u = 1, v = 0) then moves from 0.71 to 0.93, while a corner
    // with u = v = 1 stays at 1.
    const float e = 2.0f + std::fmax(-roundness, 0.0f) * VIGNETTE_SQUARE_POWER;
    return power((power(u, e) + power(v, e)) / 2.0f, 1.0f / e);
}

float vignette_reach(float x, float y, const Frame& f, const EditParams& p) {
    const float r = vignette_distance(x, y, f, p);
    // The cap at 0.99 keeps 1 - mid above 0, so a spread of 0 can come only from the feather.
    const float mid = clampf(p.vignette_midpoint, 0.0f, 0.99f);
    const float centre = (mid + 1.0f) / 2.0f;
    // The ramp is centred halfway between the midpoint and 1. Midpoint 0.5 with feather 0.5 gives
    // centre 0.75 and spread 0.25, a ramp from 0.5 to 1.
    const float spread = (1.0f - mid) * clampf(p.vignette_feather, 0.0f, 1.0f);
    // Without a spread both ends of the ramp coincide, so the step is made here instead of by
    // smoothstep.
    if (spread == 0.0f) return r >= centre ? 1.0f : 0.0f;
    return smoothstep(centre - spread, centre + spread, r);
}

float lightroom_vignette_spread(float r, const EditParams& p) {
    const float radius =
        LR_VIGNETTE_RADIUS * (1.0f + clampf(p.vignette_midpoint, 0.0f, 0.99f)) / 2.0f;
    const float feather = clampf(p.vignette_feather, 0.0f, 1.0f);
    if (feather == 0.0f) return r < radius ? 0.0f : LR_HARD_EDGE_MASK;
    return power(r / radius, LR_VIGNETTE_HARDNESS / feather);
}

Rgb lightroom_vignette(const Rgb& rgb, float x, float y, const Frame& f, const EditParams& p,
                       int style) {
    const float amount = clampf(p.vignette_amount, -1.0f, 1.0f);
    const float mask = lightroom_vignette_spread(vignette_distance(x, y, f, p), p);
    // Returning here keeps the colour exact, with no trip to scene light and back.
    if (mask == 0.0f) return rgb;
    // Maps the slider's size to 0..1 with a faster start: 0.5 gives about 0.63 and 1 gives 1.
    const float k = 1.0f - std::pow(1.0f - std::fabs(amount), LR_VIGNETTE_AMOUNT_POWER);
    const float keep = clampf(p.vignette_highlights, 0.0f, 1.0f);

    // The change of a scene-light colour, each channel protected by bright[c].
    auto change = [&](Rgb s, const Rgb& bright) {
        if (amount < 0.0f) {
            const float factor =
                power(std::fmax(1.0f - k * (1.0f - std::exp(-mask)), 0.0f), LR_VIGNETTE_DARK_POWER);
            // A fully protected channel keeps its light even where the factor
            // reaches 0 (0 to the power 0 is 1).
            for (int c = 0; c < 3; ++c) s[c] *= std::pow(factor, 1.0f - bright[c]);
        } else {
            // Lightening moves each channel a fraction w of its remaining way to scene white, at
            // most 9.6 percent. Channels at or above white stay put, and bright plays no part
            // here.
            const float w =
                k * LR_VIGNETTE_LIGHT * (1.0f - std::exp(-LR_VIGNETTE_LIGHT_SPREAD * mask * mask));
            for (float& v : s) v += std::fmax(scene_light::scene_white() - v, 0.0f) * w;
        }
        return s;
    };

    if (style == 2) {
        const float l = luma(rgb);
        // A luma of 0, below 0 or NaN can't serve as the divisor of the gain below.
        if (!(l > 0.0f)) return rgb;
        const float b = keep * smoothstep(0.5f, 1.0f, std::pow(l, 1.0f / 2.2f));
        // Colour priority runs the change on a grey of the same luma and applies the resulting
        // gain to all three channels, so their ratios, and with them the hue, survive.
        const Rgb grey =
            scene_light::from_scene(change(scene_light::to_scene({l, l, l}), {b, b, b}));
        const float gain = luma(grey) / l;
        return {rgb[0] * gain, rgb[1] * gain, rgb[2] * gain};
    }
    Rgb bright;
    // Here each channel earns its own protection, starting above display level 0.5 (about 0.22
    // linear), so a bright channel can darken less than its neighbours and the hue may shift.
    for (int c = 0; c < 3; ++c)
        bright[c] = keep * smoothstep(0.5f, 1.0f, power(std::fmax(rgb[c], 0.0f), 1.0f / 2.2f));
    return scene_light::from_scene(change(scene_light::to_scene(rgb), bright));
}

Rgb vignette(const Rgb& rgb, float x, float y, const Frame& f, const EditParams& p) {
    const float amount = p.vignette_amount;
    if (amount == 0.0f) return rgb;
    const int style = vignette_style(p);
    if (p.film_amount == 0.0f && style != 3) return lightroom_vignette(rgb, x, y, f, p, style);
    const float t = vignette_reach(x, y, f, p);
    if (t == 0.0f) return rgb;
    if (style == 3) {
        const float paint = amount < 0.0f ? 0.0f : 1.0f;
        // The cap keeps the blend from overshooting the paint when the amount lies beyond -1..1.
        const float cover = std::fmin(std::fabs(amount) * t, 1.0f);
        Rgb out;
        for (int c = 0; c < 3; ++c) {
            // The blend runs in display values: half cover of black over white gives 0.5, which is
            // about 0.22 linear.
            const float q = power(std::fmax(rgb[c], 0.0f), 1.0f / 2.2f);
            out[c] = power(q + (paint - q) * cover, 2.2f);
        }
        return out;
    }
    // The fall-off is counted in stops, so amount -1 at full reach is -2 stops, a quarter of the
    // light.
    const float stops = amount * VIGNETTE_STOPS * t;
    const float keep = clampf(p.vignette_highlights, 0.0f, 1.0f);
    // Highlight protection acts only on darkening; otherwise one gain serves all channels.
    if (amount > 0.0f || keep == 0.0f) {
        const float g = std::exp2(stops);
        return {rgb[0] * g, rgb[1] * g, rgb[2] * g};
    }
    if (style == 2) {
        const float l = power(std::fmax(luma(rgb), 0.0f), 1.0f / 2.2f);
        // Protection shrinks the stops, not the result: with keep 1 and a display luma of 1 the
        // exponent is 0 and the colour is unchanged.
        const float g = std::exp2(stops * (1.0f - keep * smoothstep(0.5f, 1.0f, l)));
        return {rgb[0] * g, rgb[1] * g, rgb[2] * g};
    }
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        const float l = power(std::fmax(rgb[c], 0.0f), 1.0f / 2.2f);
        out[c] = rgb[c] * std::exp2(stops * (1.0f - keep * smoothstep(0.5f, 1.0f, l)));
    }
    return out;
}

float grid_noise(std::int32_t ix, std::int32_t iy) {
    return (film::grain::byte_sum(film::grain::hash_bits(ix, iy)) - 510.0f) / 147.8f;
}

GrainShape GrainShape::of(float blur, float wide, float cut) {
    const float n1 = std::exp(-1.0f / (2.0f * blur)), n2 = std::exp(-4.0f / (2.0f * blur));
    const float w1 = std::exp(-1.0f / (2.0f * wide)), w2 = std::exp(-4.0f / (2.0f * wide));
    // Sums a Gaussian over the 5 × 5 grid from its values one and two cells away. The Gaussian is
    // separable, so the sum is the square of the one-dimensional sum.
    auto grid_sum = [](float a, float b) {
        const float s = 1.0f + 2.0f * (a + b);
        return s * s;
    };
    GrainShape g;
    g.blur = blur;
    g.wide = wide;
    g.narrow_top = 1.0f / grid_sum(n1, n2);
    g.wide_top = cut / grid_sum(w1, w2);
    // Expands the squared difference of the two Gaussians. Products of Gaussians are separable
    // too, so grid_sum serves all three terms. With cut 0 the wide terms drop out.
    const float power = g.narrow_top * g.narrow_top * grid_sum(n1 * n1, n2 * n2) -
                        2.0f * g.narrow_top * g.wide_top * grid_sum(n1 * w1, n2 * w2) +
                        g.wide_top * g.wide_top * grid_sum(w1 * w1, w2 * w2);
    g.gain = std::sqrt(power);
    return g;
}

float gaussian_noise(float gx, float gy, const GrainShape& shape) {
    const float fx = std::floor(gx), fy = std::floor(gy);
    const std::int32_t cx = numeric::saturate<std::int32_t>(fx);
    const std::int32_t cy = numeric::saturate<std::int32_t>(fy);
    float sum = 0.0f, power = 0.0f;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            const float dx = fx + static_cast<float>(i) + 0.5f - gx;
            const float dy = fy + static_cast<float>(j) + 0.5f - gy;
            const float d = dx * dx + dy * dy;
            const float w = shape.narrow_top * std::exp(-d / (2.0f * shape.blur)) -
                            shape.wide_top * std::exp(-d / (2.0f * shape.wide));
            // Adding as unsigned wraps at the ends of the range, where a signed sum would overflow
            // after cx or cy was saturated.
            const std::int32_t ix = static_cast<std::int32_t>(static_cast<std::uint32_t>(cx) +
                                                              static_cast<std::uint32_t>(i));
            const std::int32_t iy = static_cast<std::int32_t>(static_cast<std::uint32_t>(cy) +
                                                              static_cast<std::uint32_t>(j));
            sum += w * grid_noise(ix, iy);
            power += w * w;
        }
    }
    // Dividing by the weights used at this very offset keeps the variance even wherever the point
    // lies between cell centres. Strength is therefore applied separately, through the gains.
    return sum / std::sqrt(power);
}

LightroomGrain LightroomGrain::of(const EditParams& p, const Frame& f) {
    LightroomGrain g;
    if (p.grain_amount == 0.0f || !(p.grain_size > 0.0f)) return g;
    g.on = true;
    g.amount = p.grain_amount;
    // Sizes up to 0.5 count as 0, and 1 counts as 25.
    const float size = std::fmax((p.grain_size - GRAIN_SIZE_AT_ZERO) * 50.0f, 0.0f);
    g.scale = f.grain_scale;
    // When a pixel spans less than one noise cell, the kernels get a minimum width so that cells
    // don't show as blocks. Scale 0.75 gives 0.25, and 0.5 or less gives the full 0.5.
    const float smooth_by = clampf(2.0f * (1.0f - g.scale), 0.0f, 1.0f) * 0.5f;
    const float least = smooth_by * smooth_by;
    g.roughness = clampf(p.grain_roughness, 0.0f, 1.0f);
    const float fine_blur = LR_FINE_BLUR + LR_FINE_BLUR_PER_SIZE * size;
    const float fine_wide = LR_FINE_WIDE + LR_FINE_WIDE_PER_SIZE * size;
    // The gain comes from the kernel before widening, so smoothing softens the grain without
    // changing its strength.
    g.fine_gain = GrainShape::of(fine_blur, fine_wide, 1.0f).gain * LR_FINE_STRENGTH;
    // The wide floor is twice the narrow one, so the two Gaussians stay distinct and their
    // difference doesn't cancel out.
    g.fine = GrainShape::of(std::fmax(fine_blur, least), std::fmax(fine_wide, 2.0f * least), 1.0f);
    const float coarse_blur = LR_COARSE_BLUR + LR_COARSE_BLUR_PER_SIZE * size;
    g.coarse_gain = GrainShape::of(coarse_blur, 1.0f, 0.0f).gain *
                    (LR_COARSE_STRENGTH + LR_COARSE_STRENGTH_PER_SIZE * size) / 255.0f;
    g.coarse = GrainShape::of(std::fmax(coarse_blur, least), 1.0f, 0.0f);
    return g;
}

Rgb grain(const Rgb& rgb, float x, float y, const LightroomGrain& g) {
    if (!g.on) return rgb;
    const float gx = x * g.scale, gy = y * g.scale;
    float n = 0.0f;
    if (g.roughness < 1.0f)
        n += gaussian_noise(gx, gy, g.fine) * g.fine_gain * (1.0f - g.roughness);
    // The offsets read a distant part of the noise field, so the coarse grain doesn't reuse the
    // cells of the fine grain at this pixel.
    if (g.roughness > 0.0f)
        n += gaussian_noise(gx + 7919.0f, gy + 6271.0f, g.coarse) * g.coarse_gain * g.roughness;
    const float strength = n * g.amount;
    Rgb pro = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    for (float& c : pro) {
        const float v = scene_light::encode(std::fmax(c, 0.0f));
        const float ends =
            smoothstep(0.0f, LR_GRAIN_ENDS, v) * smoothstep(0.0f, LR_GRAIN_ENDS, 1.0f - v);
        // The upper limit rises with v, so a value already above 1 isn't cut down to 1.
        c = scene_light::decode(clampf(v + strength * ends, 0.0f, std::fmax(v, 1.0f)));
    }
    return scene_light::mul(scene_light::PROPHOTO_TO_SRGB, pro);
}

}  // namespace orvan::effects
