/*
 * Turns the filter settings into three numbers once, then applies them to each pixel.
 * prepare_colour_filter works out the light passed per channel, and the kind it stores decides
 * whether colour_filter uses the numbers as gains, as a partial cover or as the weights of a grey
 * sum. The graduated kind also reads its edge from the settings passed with each pixel, so those
 * must belong to the same render as the prepared filter.
 */
#include "edit/pipeline/colour_filter.h"

#include <cmath>

#include "color.h"
#include "edit/settings/params.h"
#include "edit/stages/colour_math.h"
#include "support/numeric.h"

namespace orvan::pipeline {
namespace {

// light · (1 + (g − 1) · share) per channel.
Rgb toward(const Rgb& rgb, const Rgb& g, float share) {
    return {rgb[0] * (1.0f + (g[0] - 1.0f) * share), rgb[1] * (1.0f + (g[1] - 1.0f) * share),
            rgb[2] * (1.0f + (g[2] - 1.0f) * share)};
}

}  // namespace

FilterKind filter_kind(float code) {
    const int k = numeric::saturate<int>(numeric::round_half_away(code));
    return k >= 1 && k <= 3 ? static_cast<FilterKind>(k) : FilterKind::lens;
}

ColourFilter prepare_colour_filter(const EditParams& p) {
    const FilterKind kind = filter_kind(p.filter_kind);
    const float strength = p.filter_strength;
    if (strength == 0.0f) {
        // A grey filter of strength 0 still has to turn the picture grey, so it keeps plain luma
        // weights while the other kinds become none.
        if (kind == FilterKind::grey) return {ColourFilter::Kind::grey, {0.2126f, 0.7152f, 0.0722f}};
        return {};
    }
    const float stops = strength * (kind == FilterKind::grey ? BW_FILTER_STOPS : FILTER_STOPS);
    const Rgb own = color::hsv_to_rgb(p.filter_hue, 1.0f, 1.0f);
    Rgb passed;
    // The filter's own colour passes whole and the rest loses up to `stops`: a pure red lens
    // filter at strength 1 passes {1, 0.25, 0.25}.
    for (int c = 0; c < 3; ++c) passed[c] = std::exp2(-(1.0f - own[c]) * stops);
    const float l = colour_math::luma(passed);
    const Rgb even = {passed[0] / l, passed[1] / l, passed[2] / l};
    switch (kind) {
        case FilterKind::gel: return {ColourFilter::Kind::gel, even};
        // The passed light is not divided by its luma here, so this kind darkens what it covers,
        // while lens and gel keep the luma of a grey.
        case FilterKind::graduated: return {ColourFilter::Kind::graduated, passed};
        case FilterKind::grey:
            return {ColourFilter::Kind::grey,
                    {0.2126f * passed[0] / l, 0.7152f * passed[1] / l, 0.0722f * passed[2] / l}};
        default: return {ColourFilter::Kind::lens, even};
    }
}

float grad_nd_cover(float v, const EditParams& p) {
    const float half = std::fmax(p.grad_nd_softness, 0.0f) * 0.5f;
    const float at = p.grad_nd_position;
    // Without a width the two ends of the smooth step would coincide, so the hard edge is chosen
    // directly. With softness 0.2 at position 0.5 the cover falls from 1 at v = 0.4 to 0 at 0.6.
    if (half == 0.0f) return v < at ? 1.0f : 0.0f;
    return 1.0f - colour_math::smoothstep(at - half, at + half, v);
}

Rgb colour_filter(const ColourFilter& f, const Rgb& rgb, float y, const Frame& frame,
                  const EditParams& p) {
    const Rgb& g = f.values;
    switch (f.kind) {
        case ColourFilter::Kind::none: return rgb;
        case ColourFilter::Kind::lens: return {rgb[0] * g[0], rgb[1] * g[1], rgb[2] * g[2]};
        case ColourFilter::Kind::gel: {
            const float l = colour_math::luma(rgb);
            // The tint starts three stops below 0.18 and is full two stops above it. Luma 0.18
            // gives t = 3/5 and a share of 0.36 · 1.8 = 0.648. The floor of 1e-6 keeps log2 finite
            // for black.
            const float t =
                numeric::clampf((std::log2(std::fmax(l, 1e-6f) / 0.18f) + 3.0f) / 5.0f, 0.0f, 1.0f);
            return toward(rgb, g, t * t * (3.0f - 2.0f * t));
        }
        case ColourFilter::Kind::graduated: {
            return toward(rgb, g, grad_nd_cover(y / frame.height, p));
        }
        case ColourFilter::Kind::grey: {
            const float v = g[0] * rgb[0] + g[1] * rgb[1] + g[2] * rgb[2];
            return {v, v, v};
        }
    }
    return rgb;
}

}  // namespace orvan::pipeline
