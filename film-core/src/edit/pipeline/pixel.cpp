#include "edit/pipeline/pixel.h"

#include <cmath>

#include "edit/pipeline/film_light.h"
#include "edit/pipeline/mixer.h"
#include "edit/pipeline/noise.h"
#include "edit/pipeline/tone.h"
#include "edit/settings/params.h"
#include "film/film.h"
#include "film/grain.h"

namespace orvan::pipeline {

Rgb scene_light(const Rgb& rgb, float y, const StageContext& ctx) {
    return scene_light_at(rgb, ctx.params->exposure_ev, y, ctx);
}

bool tone_first(const StageContext& ctx) {
    return ctx.curves && ctx.curves->place() == CurveTable::TONE_FIRST;
}

Rgb light_on_film(const Rgb& input, float x, float y, const StageContext& ctx,
                  const HaloChange& halo) {
    // Lightroom's Exposure is part of a basic tone row that comes first, so
    // the slider is not applied twice (the metering still is).
    const Rgb scene = tone_first(ctx) ? ctx.curves->basic_tone(scene_light_at(input, 0.0f, y, ctx),
                                                               CurveTable::TONE_FIRST)
                                      : scene_light(input, y, ctx);
    return light_on_film_from(scene, x, y, ctx, halo);
}

Rgb light_on_film_from(const Rgb& scene, float x, float y, const StageContext& ctx,
                       const HaloChange& halo) {
    const EditParams& params = *ctx.params;
    Rgb light = diffuse(scene, halo[3], params);
    light = ctx.profile.apply_early(light);
    if (ctx.bands_on || params.monochrome != 0.0f) light = mixer_or_black_and_white(light, params);
    light = color_chrome(light, params.color_chrome);
    const Rgb leak = light_leak(x, y, ctx.frame, params.leak_amount, params.leak_seed);
    for (int c = 0; c < 3; ++c) light[c] = (light[c] + halo[c]) + leak[c];
    return light;
}

Vec4 film_grain(float x, float y, const Frame& frame, const EditParams& params, const Film& film) {
    Vec4 grain{0, 0, 0, 0};
    if (params.grain_amount == 0.0f) return grain;
    const float cloud = film.stock.grain_cloud;
    const float colour = film.stock.grain_color;
    if (cloud > 0.0f) {
        grain = film::grain::Grain::counted(x, y, frame.grain_scale, cloud, params.grain_size,
                                            params.grain_roughness, colour);
    } else {
        const Rgb n =
            film_grain_noise(x, y, frame, params.grain_size, params.grain_roughness, colour);
        grain = {n[0], n[1], n[2], 0.0f};
    }
    const float k = 2.0f * params.grain_amount;
    for (float& g : grain) g *= k;
    return grain;
}

std::array<vector_math::Lanes, 4> film_grain(const vector_math::Lanes& x, float y,
                                             const Frame& frame, const EditParams& params,
                                             const Film& film, film::grain::RowBells* row) {
    using vector_math::Lanes;
    std::array<Lanes, 4> grain{};
    if (params.grain_amount == 0.0f) return grain;
    const float cloud = film.stock.grain_cloud;
    const float colour = film.stock.grain_color;
    if (cloud > 0.0f) {
        for (std::size_t k = 0; k < vector_math::LANES; ++k) {
            const Vec4 g = row ? film::grain::Grain::counted(x[k], y, frame.grain_scale, cloud,
                                                             params.grain_size,
                                                             params.grain_roughness, colour, *row)
                               : film::grain::Grain::counted(x[k], y, frame.grain_scale, cloud,
                                                             params.grain_size,
                                                             params.grain_roughness, colour);
            for (std::size_t c = 0; c < 4; ++c) grain[c][k] = g[c];
        }
    } else {
        const auto n = film_grain_noise(x, Lanes::all(y), frame, params.grain_size,
                                        params.grain_roughness, colour);
        grain = {n[0], n[1], n[2], Lanes::all(0.0f)};
    }
    const float k = 2.0f * params.grain_amount;
    for (Lanes& g : grain) g = g * k;
    return grain;
}

Rgb after_developed(const Rgb& light, const Rgb& developed, float x, float y,
                    const StageContext& ctx) {
    const float a = ctx.params->film_amount;
    Rgb mixed;
    for (int c = 0; c < 3; ++c) mixed[c] = light[c] * (1.0f - a) + developed[c] * a;
    return colour_and_tone(mixed, x, y, ctx);
}

namespace {

// The film stage mixed in by the film amount, then the colour and tone
// stages; `stage(grain)` is the film stage of the pixel.
template <class Stage>
Rgb after_film(const Rgb& light, float x, float y, const StageContext& ctx, const Film& film,
               Stage&& stage) {
    const EditParams& params = *ctx.params;
    if (params.film_amount == 0.0f) return colour_and_tone(light, x, y, ctx);
    return after_developed(light, stage(film_grain(x, y, ctx.frame, params, film)), x, y, ctx);
}

}  // namespace

Rgb process_light(Rgb light, float x, float y, const StageContext& ctx, const Film& film,
                  const std::optional<Rgb>& layer) {
    return after_film(light, x, y, ctx, film, [&](const Vec4& grain) {
        return film::film_stage_among(light, film, grain, layer);
    });
}

Rgb process_developed(Rgb light, const Developed& layers, float x, float y, const StageContext& ctx,
                      const Film& film) {
    return after_film(light, x, y, ctx, film, [&](const Vec4& grain) {
        return film::film_stage_developed(layers.own, film, grain, layers.around);
    });
}

Rgb process_pixel(const Rgb& input, float x, float y, const StageContext& ctx, const Film& film,
                  const HaloChange& halo, const std::optional<Rgb>& layer) {
    return process_light(light_on_film(input, x, y, ctx, halo), x, y, ctx, film, layer);
}

}  // namespace orvan::pipeline
