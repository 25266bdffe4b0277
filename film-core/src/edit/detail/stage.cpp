/*
 * Runs the detail passes over a picture's red, green and blue. The first half, sharpened, splits
 * the pixels into a brightness plane and colour ratios, filters those and joins them into RGB
 * again; the second, presence, works on that RGB in place and writes it to the image at the very
 * end. Each half builds its own plan from the settings and the photo's measures, and a pass runs
 * when its radius or amount in the plan is set. Small per-pixel functions hold the arithmetic,
 * while the passes in the unnamed namespace prepare the blurred or guided planes they read.
 */
#include "edit/detail/stage.h"

#include <algorithm>
#include <cmath>

#include "edit/analysis/measures.h"
#include "edit/analysis/plan.h"
#include "edit/detail/presence.h"
#include "edit/settings/params.h"
#include "edit/stages/scene_light.h"
#include "edit/stages/tone_ranges.h"
#include "linear_image.h"
#include "parallel.h"
#include "support/big_buffer.h"
#include "support/numeric.h"

namespace orvan::detail {

float scene_luma(const Rgb& rgb) noexcept {
    // Luma below zero, possible with out-of-range colours, is cut before encoding; the second
    // floor, 2^−8, keeps log2 finite on black.
    const float y = std::max(0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2], 0.0f);
    const float level = scene_light::encode(y);
    return std::log2(std::max(scene_light::level_to_scene(level), std::exp2(SCENE_FLOOR)));
}

Rgb chroma_output(const Rgb& ratio, float v, const Texel& a, const Texel& b, float mix) noexcept {
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        const float filtered = a[c] * v + b[c];
        out[c] = ratio[c] + (filtered - ratio[c]) * mix;
    }
    return out;
}

// At an end one neighbour is the pixel itself, so i = 0 gives half of line[1] − line[0]. A line of
// one value gives 0; n must be at least 1, since n − 1 would wrap.
float edge_slope(const float* line, std::size_t i, std::size_t n, std::size_t stride) noexcept {
    const std::size_t lo = i > 0 ? i - 1 : 0, hi = i + 1 < n ? i + 1 : n - 1;
    return (line[hi * stride] - line[lo * stride]) * 0.5f;
}

float sharpen(float v, std::span<const float> blurred, std::size_t x, std::size_t y,
              std::size_t width, std::size_t height, const DetailPlan& plan) noexcept {
    const float b = blurred[y * width + x];
    float mask = 1.0f;
    const float t = plan.sharpen_threshold;
    // A threshold of 0 sharpens everywhere and skips the division, which would be 0/0 on flat
    // areas. Otherwise the mask rises with the edge: with t = 0.3, a scaled slope of 0.3 gives
    // 0.09 / 0.18 = 0.5, and a flat area gives 0. The slope is taken from the blurred plane, so
    // fine grain counts less as an edge.
    if (t > 0.0f) {
        const float gx = edge_slope(blurred.data() + y * width, x, width, 1);
        const float gy = edge_slope(blurred.data() + x, y, height, width);
        const float slope2 = (gx * gx + gy * gy) * (plan.slope_scale * plan.slope_scale);
        mask = slope2 / (slope2 + t * t);
    }
    return std::max(v + plan.sharpen_amount * (v - b) * mask, 0.0f);
}

Rgb clarity(const Rgb& rgb, float u, const Pair& moments, const Pair& coeffs,
            const DetailPlan& plan) noexcept {
    // Rounding can push the mean of squares slightly under the squared mean, so the variance is
    // held at 0 or more.
    const float variance = std::max(moments[1] - moments[0] * moments[0], 0.0f);
    // Falls from 1 on even areas towards 0 across strong edges, which limits halos: with
    // clarity_eps 2.25, a variance of 2.25 halves the effect.
    const float flat = 1.0f - variance / (variance + plan.clarity_eps);
    const float texture = numeric::clampf((u - (coeffs[0] * u + coeffs[1])) * flat, -2.0f, 2.0f);
    // The bell peaks where u lies 3.5 stops below clarity_mid; two stops to either side its weight
    // is exp(−0.5), about 0.61.
    const float from_mid = (u - plan.clarity_mid - CLARITY_CENTRE) / CLARITY_MIDTONES;
    const float stops =
        numeric::clampf(plan.clarity_amount * texture * std::exp(-0.5f * from_mid * from_mid),
                        -CLARITY_MAX_STOPS, CLARITY_MAX_STOPS);
    const float gain = std::exp2(stops);
    return {rgb[0] * gain, rgb[1] * gain, rgb[2] * gain};
}

// Unlike clarity, this has no variance term; the guided base alone protects edges. The metered
// offset moves only the bell, not the difference u − base. With amount −0.5, a pixel one stop
// above its base and a tone of −1, the change is −0.5 · 0.46 · 1 = −0.23 stops.
Rgb scene_clarity(const Rgb& rgb, float u, const Pair& coeffs, const DetailPlan& plan) noexcept {
    const float base = coeffs[0] * u + coeffs[1];
    const float tone = u + plan.clarity_metered;
    const float from_mid = (tone - SCENE_SOFT_CENTRE) / SCENE_SOFT_WIDTH;
    const float stops = numeric::clampf(
        plan.clarity_amount * SCENE_SOFTEN * (u - base) * std::exp(-0.5f * from_mid * from_mid),
        -CLARITY_MAX_STOPS, CLARITY_MAX_STOPS);
    return tone_ranges::with_gain(rgb, std::exp2(stops));
}

namespace {

// A guided filter with the brightness as guide. The first two box means gather the statistics,
// chroma_coeffs turns them in place into a and b, and the second two average those coefficients;
// from there on g.mean holds a and g.product holds b.
void colour_noise(Split& s, std::size_t w, std::size_t h, const DetailPlan& plan) {
    const std::size_t r = plan.chroma_radius;
    ChromaGuides g = chroma_guides(s.ratios, s.v);
    box_mean(g.mean, w, h, r);
    box_mean(g.product, w, h, r);
    chroma_coeffs(g.mean, g.product, plan.chroma_eps);
    box_mean(g.mean, w, h, r);
    box_mean(g.product, w, h, r);
    parallel::each(s.v.size(), [&](std::size_t i) {
        s.ratios[i] = chroma_output(s.ratios[i], s.v[i], g.mean[i], g.product[i], plan.chroma_mix);
    });
}

// The same two-step filter with the brightness as its own guide, so one plane of pairs carries
// first the means of v and v², then the coefficients.
void brightness_noise(Split& s, std::size_t w, std::size_t h, const DetailPlan& plan) {
    big::Vector<Pair> means = square(s.v);
    box_mean(means, w, h, plan.luma_radius);
    luma_coeffs(means, plan.luma_eps);
    box_mean(means, w, h, plan.luma_radius);
    denoise(s.v, means);
}

void sharpening(std::span<float> v, std::size_t w, std::size_t h, const DetailPlan& plan) {
    // The blur needs its own copy: sharpen reads neighbours from this plane only, so rows can
    // overwrite v in parallel without seeing each other's results.
    big::Vector<float> blurred = parallel::big_map(v.size(), [&](std::size_t i) { return v[i]; });
    gaussian_plane(blurred, w, h, plan.sharpen_sigma, plan.sharpen_kernel);
    parallel::rows(h, [&](std::size_t y) {
        for (std::size_t x = 0; x < w; ++x) {
            float& value = v[y * w + x];
            value = sharpen(value, blurred, x, y, w, h, plan);
        }
    });
}

// Highlights, Shadows and Clarity + of the photo map: the tone stops of
// every pixel, applied by the map's gains together with Clarity +. The
// stops plane then holds each pixel's total, which Lightroom's dehaze reads.
std::vector<float> photo_gains(std::span<Rgb> rgb, std::size_t w, std::size_t h,
                               const DetailPlan& plan, const PhotoMap& map) {
    std::vector<float> stops = tone_ranges::apply(rgb, w, h, plan.tone_sets);
    // Guarantees one entry per pixel, 0 stops where none came back, because the loop below indexes
    // the plane by pixel.
    stops.resize(rgb.size(), 0.0f);
    parallel::rows(h, [&](std::size_t y) {
        for (std::size_t i = y * w; i < (y + 1) * w; ++i)
            photo_map::apply_gains(plan.photo_plan, map, i, w, h, rgb[i], stops[i]);
    });
    return stops;
}

// The brightness measure and the per-pixel formula must switch together, as the coefficients are
// fitted to the u that the formula then reads. Coefficients arrive in blocks, with `first` the
// pixel index of the block's first entry.
void clarity_pass(std::span<Rgb> rgb, std::size_t w, std::size_t h, const DetailPlan& plan) {
    const bool scene = plan.film_off;
    Guided g;
    guided_log_luma(g, rgb, w, h, plan.clarity_radius, plan.clarity_eps,
                    scene ? scene_luma : log_luma,
                    [&](std::span<const Pair> coeffs, std::size_t first) {
                        for (std::size_t k = 0; k < coeffs.size(); ++k) {
                            const std::size_t i = first + k;
                            rgb[i] = scene ? scene_clarity(rgb[i], g.u[i], coeffs[k], plan)
                                           : clarity(rgb[i], g.u[i], g.moments[i], coeffs[k], plan);
                        }
                    });
}

}  // namespace

void apply(LinearImage& image, const EditParams& params, const Frame& frame,
           const pipeline::PhotoMeasures& measures) {
    std::optional<big::Vector<Rgb>> rgb = sharpened(image, params, frame, measures);
    if (rgb) presence(std::move(*rgb), image, params, frame, measures);
}

bool presence_apart(const EditParams& p) {
    // Sharpening counts with any non-zero amount, negative included, but needs a radius above 0.
    return p.film_amount != 0.0f && (p.noise_chroma > 0.0f || p.noise_luma > 0.0f ||
                                     (p.sharpen_amount != 0.0f && p.sharpen_radius > 0.0f));
}

std::optional<big::Vector<Rgb>> sharpened(const LinearImage& image, const EditParams& params,
                                          const Frame& frame,
                                          const pipeline::PhotoMeasures& measures) {
    const std::size_t w = image.width, h = image.height;
    const std::optional<DetailPlan> planned =
        DetailPlan::new_plan(params, frame, measures.tone_ranges, measures.map.get());
    if (!planned || w == 0 || h == 0) return std::nullopt;
    const DetailPlan& plan = *planned;

    Split s = split(image.pixels, 4);
    // The order matters: colour noise is guided by the brightness before smoothing, and sharpening
    // comes last so that it works on the denoised brightness rather than raising the noise.
    if (plan.chroma_radius > 0) colour_noise(s, w, h, plan);
    if (plan.luma_radius > 0) brightness_noise(s, w, h, plan);
    if (plan.sharpen_kernel > 0) sharpening(s.v, w, h, plan);
    return join(s.ratios, s.v);
}

void presence(big::Vector<Rgb> rgb, LinearImage& image, const EditParams& params,
              const Frame& frame, const pipeline::PhotoMeasures& measures) {
    const std::size_t w = image.width, h = image.height;
    const PhotoMap* map = measures.map.get();
    // Planned afresh, so that this half can run on kept colours with other Dehaze, Texture or
    // Clarity settings. Without a plan the image is left untouched and the colours passed in are
    // dropped.
    const std::optional<DetailPlan> planned =
        DetailPlan::new_plan(params, frame, measures.tone_ranges, map);
    if (!planned || w == 0 || h == 0) return;
    const DetailPlan& plan = *planned;

    // Declared out here because PhotoHaze holds only a span of it, which must stay valid through
    // apply_dehaze. It stays empty when the photo gains are off.
    std::vector<float> gains;
    if (map && plan.photo_gains_on()) gains = photo_gains(rgb, w, h, plan, *map);
    if (plan.dehaze_amount != 0.0f && plan.dehaze_radius > 0) {
        std::optional<presence::PhotoHaze> haze;
        if (map && plan.lightroom_dehaze) {
            const PhotoPlan& photo = plan.photo_plan;
            haze = presence::PhotoHaze{
                map->width(), map->height(), photo.haze_share, gains,
                [&](const Rgb& light, const photo_map::Corners& corners, float gain) {
                    return photo_map::clear(photo, *map, corners, light, gain);
                }};
        }
        presence::apply_dehaze(rgb, w, h, plan.dehaze(), measures.air, haze ? &*haze : nullptr);
    }
    if (plan.texture_radius > 0) presence::texture(rgb, w, h, plan.texture());
    if (plan.clarity_radius > 0) clarity_pass(rgb, w, h, plan);
    // The only write to the image; the stride of 4 steps over alpha.
    parallel::rgb_back(image.pixels, 4, rgb);
}

}  // namespace orvan::detail
