/*
 * Turns the edit settings, the frame's grain scale and the tone measures into the radii and
 * strengths of the detail passes. The Highlights and Shadows sets are built early, because their
 * radii help decide whether there is a plan at all. After that decision each effect fills its own
 * fields, and a radius left at 0 keeps its pass off. The two small methods at the end hand the
 * finished values to the presence passes.
 */
#include "edit/detail/plan.h"

#include <algorithm>
#include <cmath>

#include "edit/settings/params.h"
#include "support/numeric.h"

namespace orvan {

namespace detail {

std::array<tone_ranges::ToneRangePlan, 2> photo_gains(const EditParams& p,
                                                      const tone_ranges::ToneMeasures& m,
                                                      const photo_map::OpposedWeights& opposed,
                                                      const Frame& frame) {
    const float S = p.shadows, H = p.highlights;
    float f = 1.0f;
    // Sliders of opposite sign damp each other by up to a tenth, led by the weaker one: shadows
    // 0.5 with highlights -0.3 give 1 - 0.1 × 0.3 = 0.97. The opposed weights replace this factor
    // when they are on.
    if (S * H < 0.0f) f = 1.0f - 0.1f * std::fmin(std::fmin(std::fabs(S), std::fabs(H)), 1.0f);
    const float highlights_factor = opposed.on ? opposed.highlights : f;
    const float shadows_factor = opposed.on ? opposed.shadows : f;
    using numeric::clampf;
    const PhotoFit highlights_fit{clampf(1.7785f - 0.3641f * (m.median - m.p1), -1.0f, 2.5f),
                                  clampf(-0.5327f - 0.5229f * m.mean, 0.1f, 1.4f),
                                  std::fmin(std::fmax(0.2435f * m.kurtosis - 0.2332f, 0.0f), 0.6f)};
    const PhotoFit shadows_fit{clampf(3.6419f + 1.2518f * m.mean, -1.0f, 2.5f),
                               clampf(0.1494f - 0.1321f * m.p5, 0.1f, 1.4f),
                               std::fmin(std::fmax(0.3215f * m.kurtosis - 0.3672f, 0.0f), 0.6f)};
    return {gain_curve(p, frame, tone_ranges::HIGHLIGHTS_TABLE, highlights_fit, H,
                       highlights_factor, curves::lightroom_highlights),
            gain_curve(p, frame, tone_ranges::SHADOWS_TABLE, shadows_fit, S, shadows_factor,
                       curves::lightroom_shadows)};
}

}  // namespace detail

std::optional<DetailPlan> DetailPlan::new_plan(const EditParams& p, const Frame& frame,
                                               const tone_ranges::ToneMeasures& tone_ranges,
                                               const PhotoMap* map) {
    const float g = frame.grain_scale;
    // A size given for a 2048-pixel long side, in pixels of this render.
    const auto radius = [&](float size) {
        // The lower limit of 1 matters because 0 would switch the pass off: at a grain scale of 4,
        // size 1 rounds to 0 and becomes 1, while size 6 becomes 2.
        return std::max<std::size_t>(numeric::saturate<std::size_t>(std::round(size / g)), 1);
    };
    DetailPlan d;
    d.film_off = p.film_amount == 0.0f;
    d.lightroom_dehaze = d.film_off && p.dehaze > 0.0f;
    d.photo_plan = PhotoPlan::new_plan(p, map);
    photo_map::OpposedWeights opposed;
    if (map && d.film_off && (p.highlights != 0.0f || p.shadows != 0.0f))
        opposed = photo_map::opposed_weights(map->tone_map().curves, p.shadows, p.highlights);
    // Must come before the test below, which reads the radii of both sets.
    d.tone_sets = detail::photo_gains(p, tone_ranges, opposed, frame);

    const bool sharpening = p.sharpen_amount != 0.0f && p.sharpen_radius > 0.0f;
    if (p.noise_chroma > 0.0f) {
        d.chroma_radius = radius(6);
        d.luma_radius = p.noise_luma > 0.0f ? radius(1) : 0;
    } else if (p.noise_luma > 0.0f) {
        d.luma_radius = radius(1);
    } else if (!(d.tone_sets[0].radius > 0 || d.tone_sets[1].radius > 0 || p.dehaze != 0.0f ||
                 p.texture != 0.0f || p.clarity != 0.0f || sharpening)) {
        return std::nullopt;
    }
    d.chroma_mix = std::fmin(p.noise_chroma, 1.0f);
    d.luma_eps = (0.04f * p.noise_luma) * (0.04f * p.noise_luma);

    d.sharpen_sigma = p.sharpen_radius / g;
    // The kernel reaches three sigmas, so a sigma of 1.2 gives ceil(3.6) = 4. It stays 0 when
    // sharpening is off, though sigma and amount are still stored.
    if (sharpening)
        d.sharpen_kernel = std::clamp<std::size_t>(
            numeric::saturate<std::size_t>(std::ceil(3.0f * d.sharpen_sigma)), 1, 96);
    d.sharpen_amount = p.sharpen_amount;
    d.sharpen_threshold = std::fmax(p.sharpen_masking, 0.0f) * 0.01f;
    d.slope_scale = 1.0f / g;

    // With the film off, only negative clarity gets a radius here.
    if (p.clarity < 0.0f || (!d.film_off && p.clarity != 0.0f))
        d.clarity_radius = radius(d.film_off ? 32 : 128);
    d.clarity_eps = d.film_off ? 9.0f : 2.25f;
    // With film on, the two directions scale differently: 0.4 becomes 1.0, but -0.4 becomes -0.12.
    d.clarity_amount = d.film_off ? p.clarity : p.clarity * (p.clarity > 0.0f ? 2.5f : 0.3f);
    d.clarity_metered = p.metered_ev;
    d.clarity_mid = -2.4739311f - p.exposure_ev;

    if (p.texture != 0.0f) d.texture_radius = radius(4);
    d.texture_amount = p.texture;

    if (d.lightroom_dehaze) {
        d.dehaze_amount = 0.82f * std::pow(p.dehaze, 0.866f);
        d.dehaze_mean = radius(2);
        d.dehaze_patch = radius(20);
    } else {
        // Negative dehaze stays linear, since a fractional power of a negative number is NaN; -0.5
        // gives -4.5.
        d.dehaze_amount = p.dehaze > 0.0f ? 0.87f * std::pow(p.dehaze, 0.83f) : 9.0f * p.dehaze;
    }
    if (p.dehaze != 0.0f) d.dehaze_radius = radius(d.lightroom_dehaze ? 160 : 128);
    d.dehaze_eps = d.lightroom_dehaze ? 0.01f : 0.04f;
    return d;
}

presence::DehazePlan DetailPlan::dehaze() const {
    return {lightroom_dehaze, dehaze_amount, dehaze_eps, dehaze_radius, dehaze_mean, dehaze_patch};
}

// Texture shares Clarity's brightness centre, so its midtone weighting moves with the exposure
// setting.
presence::TexturePlan DetailPlan::texture() const {
    return {texture_radius, texture_eps, texture_amount, clarity_mid};
}

}  // namespace orvan
