/*
 * Turns the tone, clarity and dehaze sliders into a per-render plan, then applies it pixel by
 * pixel. Making the plan reads the photo map's curves and air light once and scales them by the
 * sliders; copies are scaled, as the map is shared. For each pixel, the four surrounding map cells
 * are found and blended, the plan's curves give an exposure change in stops, and haze is removed
 * by inverting a mix of scene and air light. The pixel functions must get the same map the plan
 * was made from.
 */
#include "edit/analysis/plan.h"

#include <algorithm>
#include <cmath>

#include "edit/analysis/tone_smoothing.h"
#include "edit/settings/params.h"
#include "support/numeric.h"

namespace orvan {
namespace {

using photo_rules::Curve;
using photo_rules::CurvePair;

float luminance(const Rgb& c) {
    return c[0] * photo_map::LUMINANCE[0] + c[1] * photo_map::LUMINANCE[1] +
           c[2] * photo_map::LUMINANCE[2];
}

void scale(Curve& c, float by) {
    for (float& v : c.values) v *= by;
}

// Starts at 0, rises steeply and flattens out, so small inputs already have a clear effect.
float soft_step(float x) { return (1.0f - std::exp(-2.4f * x)) / photo_map::SOFT_STEP; }

}  // namespace

PhotoPlan PhotoPlan::new_plan(const EditParams& p, const PhotoMap* map) {
    const float S = p.shadows, H = p.highlights, C = p.clarity, D = p.dehaze;
    PhotoPlan plan;
    // Without a map, with film on or with no tool active, the plan is returned as constructed and
    // no map member gets computed.
    if (!map || p.film_amount != 0.0f || !(H != 0.0f || S != 0.0f || C > 0.0f || D > 0.0f))
        return plan;
    plan.tones_on = H != 0.0f || S != 0.0f;
    if (plan.tones_on) {
        plan.tone_curves = photo_map::tone_curves(map->tone_map().curves, S, H);
        // The other part, 1 - TONE_SHARE, is applied to the incoming stops in apply_gains; the two
        // belong together.
        scale(plan.tone_curves.base, photo_map::TONE_SHARE);
        scale(plan.tone_curves.tone, photo_map::TONE_SHARE);
    }
    plan.clarity_on = C > 0.0f;
    if (plan.clarity_on) {
        plan.clarity_curves = map->clarity_map().curves;
        scale(plan.clarity_curves.base, C);
        scale(plan.clarity_curves.tone, C);
    }
    if (D > 0.0f) {
        // Four equal segments between five table entries: Dehaze 0.6 gives x = 2.4, so i = 2 and
        // the share lies 0.4 of the way from steps[2] to steps[3]. Full strength gives x = 4 with
        // i held at 3, which lands on steps[4] without reading past it.
        const float x = std::fmin(D, 1.0f) * 4.0f;
        const std::size_t i = std::min<std::size_t>(numeric::index_in(x, 3), 3);
        const auto& steps = photo_map::DEHAZE_STEPS;
        plan.haze_share = steps[i] + (x - static_cast<float>(i)) * (steps[i + 1] - steps[i]);
        plan.air = map->haze_map().air;
    } else {
        plan.air = {1, 1, 1};
    }
    plan.metering = p.metered_ev;
    return plan;
}

float PhotoPlan::stops_at(const PhotoMap& map, const photo_map::Corners& c, float t) const {
    float stops = 0.0f;
    if (tones_on) {
        const auto& cells = map.tone_map().cells;
        float b = 0.0f;
        // Each corner's base is evaluated at the pixel's own tone and the results are blended, not
        // the cell coefficients, because the Gaussian window is not linear in them.
        for (std::size_t k = 0; k < 4; ++k)
            b += c.weights[k] * photo_map::base(cells[c.cells[k]], t);
        stops += tone_curves.base.at(b) + tone_curves.tone.at(t);
    }
    if (clarity_on) {
        const auto& cells = map.clarity_map().cells;
        float centre = 0.0f, smoothed = 0.0f;
        for (std::size_t k = 0; k < 4; ++k) {
            centre += c.weights[k] * cells[c.cells[k]][0];
            smoothed += c.weights[k] * cells[c.cells[k]][1];
        }
        // A pixel whose tone is far from the blended centre, such as one across an edge, keeps its
        // own tone as base, which limits halos.
        const float off = (t - centre) / photo_map::SIGMA;
        const float b = t + std::exp(-0.5f * (off * off)) * (smoothed - t);
        stops += clarity_curves.base.at(b) + clarity_curves.tone.at(t);
    }
    return stops;
}

namespace photo_map {

OpposedWeights opposed_weights(const photo_rules::RuleCurves& r, float S, float H) {
    // Only Shadows raised with Highlights lowered (NaN sliders never).
    if (!(S > 0.0f && H < 0.0f)) return {};
    const CurvePair& raised = r.pairs[photo_rules::SHADOWS_RAISED];
    const CurvePair& lowered = r.pairs[photo_rules::HIGHLIGHTS_LOWERED];
    double a = 0, b = 0, cs = 0;
    for (float q : r.base_quantiles) {
        // The stops each slider alone would give at this quantile; their overlap decides how much
        // both are held back.
        const double s = std::fabs((raised.base.at(q) + raised.tone.at(q)) * S);
        const double h = std::fabs((lowered.base.at(q) + lowered.tone.at(q)) * H);
        a += std::sqrt(s * h);
        b += std::min(s, h);
        cs += s;
    }
    const auto n = static_cast<double>(r.base_quantiles.size());
    OpposedWeights w;
    w.on = true;
    // The smaller of s and h never exceeds s, so b / cs lies between 0 and 1 and the weight
    // between 0.425 and 1. Equal effects at every quantile give 0.425. The floor covers curves
    // that are 0 throughout.
    w.shadows = static_cast<float>(1.0 - 0.575 * b / std::max(cs, 1e-6));
    const float c = std::fmin(S / -H, 1.0f);
    w.highlights = 1.0f - 0.676f * static_cast<float>(std::min(a / n, 0.8)) - 0.067f * soft_step(c);
    return w;
}

CurvePair tone_curves(const photo_rules::RuleCurves& r, float S, float H) {
    // A slider at 0 picks the lowered pair, but its factor is then 0 and the pair adds nothing.
    const CurvePair& p =
        r.pairs[S > 0.0f ? photo_rules::SHADOWS_RAISED : photo_rules::SHADOWS_LOWERED];
    const CurvePair& q =
        r.pairs[H > 0.0f ? photo_rules::HIGHLIGHTS_RAISED : photo_rules::HIGHLIGHTS_LOWERED];
    const OpposedWeights w = opposed_weights(r, S, H);
    const float as = std::fabs(S), ah = std::fabs(H);
    const float ks = w.on ? w.shadows * as : as, kh = w.on ? w.highlights * ah : ah;
    CurvePair out;
    // Range ends come from the Shadows pair while the values are summed level by level, so both
    // pairs must span the same range.
    out.base.lo = p.base.lo;
    out.base.hi = p.base.hi;
    out.tone.lo = p.tone.lo;
    out.tone.hi = p.tone.hi;
    for (std::size_t k = 0; k < photo_rules::LEVELS; ++k) {
        out.base.values[k] = ks * p.base.values[k] + kh * q.base.values[k];
        out.tone.values[k] = ks * p.tone.values[k] + kh * q.tone.values[k];
    }
    // Leaving when either slider is 0 also keeps the ratios below from dividing by 0.
    if (w.on || S == 0.0f || H == 0.0f) return out;
    // Both moved the same way, or Shadows lowered with Highlights raised.
    std::size_t mix;
    if (S > 0.0f && H > 0.0f)
        mix = 0;
    else if (S < 0.0f && H < 0.0f)
        mix = 1;
    else if (S < 0.0f && H > 0.0f)
        mix = 3;
    else
        return out;  // a NaN slider
    const photo_rules::PairMix& m = r.mixes[mix];
    const float sc = std::fmin(as, 1.0f), hc = std::fmin(ah, 1.0f);
    const bool same = mix != 3;
    const auto f = [&](float x) { return same ? std::pow(x, 1.7f) : soft_step(x); };
    // Each correction fades as the other slider gets weaker. For Shadows 0.5 and Highlights 0.25,
    // m0 is 0.5^1.7, about 0.31, and m1 is 1.
    const float m0 = f(std::fmin(1.0f, hc / sc)), m1 = f(std::fmin(1.0f, sc / hc));
    const float both = std::fmin(sc, hc);
    const float shift = m.shift * both * f(std::fmin(1.0f, both / std::fmax(sc, hc)));
    // Moves each slider's plain contribution towards its reference level: if share times m were 1,
    // `as` times the curve would be replaced entirely by `sc` times the reference. Only the base
    // curve is corrected; the tone curve stays the plain sum.
    for (std::size_t k = 0; k < photo_rules::LEVELS; ++k)
        out.base.values[k] +=
            (sc * m.shadows_reference - as * p.base.values[k]) * m.shadows_share * m0 +
            (hc * m.highlights_reference - ah * q.base.values[k]) * m.highlights_share * m1 + shift;
    return out;
}

Corners corners(std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                std::size_t map_width, std::size_t map_height) {
    // Aligns pixel centres with cell centres. With 100 pixels on 10 cells, pixel 50 lands at 50.5
    // · 0.1 - 0.5 = 4.55, between cells 4 and 5 with fraction 0.55. Past the outer cell centres
    // the position is clamped, so the border cell is used alone.
    const auto axis = [](std::size_t pos, std::size_t size, std::size_t cells) {
        const float last_cell = static_cast<float>(cells - 1);
        const float at =
            numeric::clampf((static_cast<float>(pos) + 0.5f) *
                                    (static_cast<float>(cells) / static_cast<float>(size)) -
                                0.5f,
                            0.0f, last_cell);
        const std::size_t first = numeric::index_in(at, cells - 1);
        return std::array<float, 3>{static_cast<float>(first),
                                    static_cast<float>(std::min(first + 1, cells - 1)),
                                    at - static_cast<float>(first)};
    };
    const auto [x0, x1, tx] = axis(x, width, map_width);
    const auto [y0, y1, ty] = axis(y, height, map_height);
    const auto index = [&](float cx, float cy) {
        return static_cast<std::size_t>(cy) * map_width + static_cast<std::size_t>(cx);
    };
    return {{index(x0, y0), index(x1, y0), index(x0, y1), index(x1, y1)},
            {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty}};
}

void apply_gains(const PhotoPlan& plan, const PhotoMap& map, std::size_t index, std::size_t width,
                 std::size_t height, Rgb& colour, float& stops) {
    const Rgb light = to_photo(colour);
    const float t = tone_of(light, plan.metering);
    const Corners c =
        corners(index % width, index / width, width, height, map.width(), map.height());
    // `stops` is both input and output: it arrives with the change found elsewhere and leaves with
    // the total applied. The tone is read before the gain, so the curves see the original pixel.
    const float total = plan.stops_at(map, c, t) + (1.0f - TONE_SHARE) * stops;
    stops = total;
    const float gain = std::exp2(total);
    colour = from_photo({light[0] * gain, light[1] * gain, light[2] * gain});
}

Rgb clear(const PhotoPlan& plan, const PhotoMap& map, const Corners& c, const Rgb& l, float g) {
    const auto& cells = map.haze_map().cells;
    float slope = 0.0f, offset = 0.0f;
    for (std::size_t k = 0; k < 4; ++k) {
        slope += c.weights[k] * cells[c.cells[k]][0];
        offset += c.weights[k] * cells[c.cells[k]][1];
    }
    Rgb air;
    // The air light is scaled by g, so it stays comparable to a colour that has had the same gain.
    for (std::size_t k = 0; k < 3; ++k) air[k] = std::fmax(plan.air[k] * g, 1e-9f);
    const float y = luminance(l);
    const float guide = numeric::clampf(y / std::fmax(luminance(air), 1e-9f), 0.0f, 2.0f);
    const float weakest =
        std::fmax(std::fmin(std::fmin(l[0] / air[0], l[1] / air[1]), l[2] / air[2]), 0.0f);
    // Capped by the weakest channel's ratio to the air, so the estimated haze cannot hold more
    // light than that channel has.
    const float haze = std::fmin(numeric::clampf(slope * guide + offset, 0.0f, 1.0f), weakest);
    const float seen = numeric::clampf(
        (std::fmax(y, 0.0f) * std::exp2(plan.metering) - HAZE_FROM) / (HAZE_FULL - HAZE_FROM), 0.0f,
        1.0f);
    // A smooth step that leaves pixels below HAZE_FROM uncleared and starts without a visible
    // edge: seen = 0.25 gives about 0.16, and 0.5 gives 0.5.
    const float fade = seen * seen * (3.0f - 2.0f * seen);
    const float part = std::fmin(plan.haze_share * haze * fade, MOST_HAZE);
    Rgb cleared;
    // Solves l = part · air + (1 - part) · cleared for the scene colour: l = 0.6, air = 0.8 and
    // part = 0.5 give 0.4. The cap on part limits how much the division amplifies.
    for (std::size_t k = 0; k < 3; ++k) cleared[k] = (l[k] - part * air[k]) / (1.0f - part);
    // The overall luminance ratio sets a floor for each channel, so a strongly coloured pixel
    // cannot lose one channel completely while the others remain.
    const float change = std::fmax(luminance(cleared), 0.0f) / std::fmax(y, 1e-9f);
    Rgb out;
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = std::fmax(cleared[k], CHANNEL_FLOOR * l[k] * change);
    return out;
}

}  // namespace photo_map
}  // namespace orvan
