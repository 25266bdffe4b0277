/*
 * Prepares the film light and the diffusion filter, and mixes the diffused light into single
 * pixels. lit_for_film returns a shifted copy of the settings. For diffusion, diffusion_map blurs
 * the light once per picture; its values must be multiplied by diffusion_gain before they go to
 * diffuse as the glow. DiffusionKind::of supplies the threshold that decides whether the map is
 * made before or after the exposure, and diffusion_map and diffusion_gain share one test for this
 * so that they agree.
 */
#include "edit/pipeline/film_light.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "edit/pipeline/halation_maps.h"
#include "edit/pipeline/pixel.h"
#include "edit/settings/params.h"
#include "film/halation.h"
#include "film/stock.h"
#include "linear_image.h"
#include "parallel.h"
#include "support/numeric.h"

namespace orvan::pipeline {

DiffusionKind DiffusionKind::of(float code) {
    // The values returned are the threshold, the radius factor and the strength, in that order.
    switch (numeric::saturate<std::int32_t>(numeric::round_half_away(code))) {
        case 1:
            return {0.36f, 1.0f, 1.0f};  // black mist: 2 × middle grey
        case 2:
            return {0.72f, 0.35f, 1.5f};  // glimmer: 4 × middle grey
        case 3:
            return {0.18f, 2.5f, 1.0f};  // bloom: middle grey
        default:
            return {0.0f, 1.0f, 1.0f};  // mist
    }
}

std::optional<EditParams> lit_for_film(const EditParams& params, const FilmStock* stock) {
    // Written as a negated comparison so that NaN also counts as off.
    if (!(params.film_light > 0.0f) || params.film_amount == 0.0f) return std::nullopt;
    const Vec3 light = stock ? stock->light_balance(params.film_light)
                             : FilmStock::built_in_slide().light_balance(params.film_light);
    // The balance is split in log2 units: red against blue moves the temperature, green against
    // their mean moves the tint, and the exposure takes out the light's own luma. For a light of
    // {2, 1, 0.5} the logs are 1, 0 and −1, so the temperature rises by 2 and the tint stays. Each
    // channel must be above 0 for the logs to be finite.
    const float lr = std::log2(light[0]), lg = std::log2(light[1]), lb = std::log2(light[2]);
    const float ll = std::log2(luma(light));
    const float mid = (lr + lb) / 2.0f;
    EditParams lit = params;
    lit.exposure_ev = params.exposure_ev + (mid - ll);
    lit.temperature = params.temperature + (lr - lb);
    lit.tint = params.tint - (lg - mid);
    return lit;
}

Rgb diffusion_tint(const EditParams& params) {
    const float w = numeric::clampf(params.diffusion_warmth, -1.0f, 1.0f) * 0.25f;
    // Dividing by the tint's own luma lets the warmth change the colour of the glow but not its
    // brightness. At warmth 1 the channels stand as 1.25 : 1 : 0.75.
    const float norm = LUMA_R * (1.0f + w) + LUMA_G + LUMA_B * (1.0f - w);
    return {(1.0f + w) / norm, 1.0f / norm, (1.0f - w) / norm};
}

bool diffuses(const EditParams& params) {
    return params.diffusion_amount != 0.0f && params.diffusion_radius > 0.0f;
}

Rgb diffuse(const Rgb& rgb, float diffused, const EditParams& params) {
    if (!diffuses(params)) return rgb;
    const DiffusionKind kind = DiffusionKind::of(params.diffusion_kind);
    const float k =
        numeric::clampf(params.diffusion_amount * DIFFUSION_SCATTER * kind.strength, 0.0f, 1.0f);
    const Rgb tint = diffusion_tint(params);
    const float scattered = diffused * k;
    float keep = 1.0f - k;
    // With a threshold the map holds only the light above it, so the pixel gives up only that
    // part. At luma 0.72, threshold 0.36 and k = 0.25 the part is 0.5 and keep is 0.875; a pixel
    // below the threshold keeps all its light.
    if (kind.threshold != 0.0f) {
        const float lum = luma(rgb);
        const float part = lum > 0.0f ? std::max(lum - kind.threshold, 0.0f) / lum : 0.0f;
        keep = 1.0f - k * part;
    }
    return {rgb[0] * keep + tint[0] * scattered, rgb[1] * keep + tint[1] * scattered,
            rgb[2] * keep + tint[2] * scattered};
}

float diffusion_sigma(const EditParams& params, const Frame& frame) {
    return params.diffusion_radius * DiffusionKind::of(params.diffusion_kind).radius_factor /
           frame.grain_scale;
}

bool diffusion_before_exposure(const StageContext& ctx) {
    // A cut at a threshold does not scale with the exposure: luma 0.3 under a gain of 2 is 0.24
    // above 0.36, but before the gain nothing is above it.
    return ctx.scene_plain && DiffusionKind::of(ctx.params->diffusion_kind).threshold == 0.0f;
}

std::optional<big::Vector<float>> diffusion_map(const LinearImage& image, const StageContext& ctx) {
    const EditParams& params = *ctx.params;
    if (!diffuses(params)) return std::nullopt;
    const DiffusionKind kind = DiffusionKind::of(params.diffusion_kind);
    const float sigma = diffusion_sigma(params, ctx.frame);
    if (!diffusion_before_exposure(ctx))
        return blurred_luminance(image, ctx, kind.threshold, sigma);
    // The scene light is the picture times the exposure's gain, and so is
    // its luminance above a threshold of 0 (the gain is above 0).
    const std::size_t w = image.width, h = image.height, n = w * h;
    // The buffer starts with undefined contents, so the loop has to write each value before the
    // blur reads it.
    auto values = big::uninitialised<float>(n);
    const float* px = image.pixels.data();
    parallel::each(n, [&](std::size_t i) {
        const float* p = px + 4 * i;
        values[i] = std::max(luma({p[0], p[1], p[2]}), 0.0f);
    });
    halation::box_blur(values, w, h, sigma);
    return values;
}

float diffusion_gain(const StageContext& ctx) {
    // This must use the same test as diffusion_map, or the exposure would be applied twice or left
    // out.
    return diffusion_before_exposure(ctx) ? exposure_gain(*ctx.params) : 1.0f;
}

bool maps_read_exposure(const EditParams& params, bool halo) {
    const bool glows = halates(params) && !halo;
    const bool cuts =
        diffuses(params) && DiffusionKind::of(params.diffusion_kind).threshold != 0.0f;
    // With a halo map, Mist and a plain scene light this is false, so maps already made stay valid
    // while the exposure moves.
    return (halates(params) || diffuses(params)) && (glows || cuts || !scene_plain(params));
}

}  // namespace orvan::pipeline
