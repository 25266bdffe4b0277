/*
 * Carries one pixel from scene light to its finished colour. First the light on the film is built:
 * exposure, filtering steps, then halation and leak light added. Next the film stage, given grain,
 * is mixed with that light by the film amount, and the colour and tone stages follow. The entry
 * points let a caller join part-way, with scene light, light on the film or developed layers
 * already at hand. Eight-pixel forms must keep the one-pixel order of operations, because both are
 * to give the same bits.
 */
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

// Applies the settings' own exposure; light_on_film instead calls scene_light_at with 0 when the
// basic tone comes first.
Rgb scene_light(const Rgb& rgb, float y, const StageContext& ctx) {
    return scene_light_at(rgb, ctx.params->exposure_ev, y, ctx);
}

namespace {

Rgb lane(const RgbLanes& t, std::size_t k) { return {t[0][k], t[1][k], t[2][k]}; }
void put(RgbLanes& t, std::size_t k, const Rgb& c) {
    for (std::size_t ch = 0; ch < 3; ++ch) t[ch][k] = c[ch];
}

}  // namespace

RgbLanes scene_light_lanes(const RgbLanes& rgb, float y, const StageContext& ctx) {
    // The exposure alone is one scale for all eight.
    if (ctx.scene_plain) return exposure_lanes(rgb, ctx.params->exposure_ev, *ctx.params);
    // Any other scene light goes through the one-pixel function lane by lane, so both forms share
    // one definition.
    RgbLanes out;
    for (std::size_t k = 0; k < vector_math::LANES; ++k)
        put(out, k, scene_light(lane(rgb, k), y, ctx));
    return out;
}

bool tone_first(const StageContext& ctx) {
    // The curve table is optional, and without one the basic tone cannot come first; light_on_film
    // relies on this test before it dereferences ctx.curves.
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

namespace {

// The steps of the light on the film between the scene light and the
// halation light: the diffusion filter (`diffused`: the map's value), the
// profile's early table, the mixer or black and white, colour chrome.
Rgb filtered(const Rgb& scene, float diffused, const StageContext& ctx) {
    const EditParams& params = *ctx.params;
    Rgb light = diffuse(scene, diffused, params);
    light = ctx.profile.apply_early(light);
    // Monochrome is tested beside the bands because black and white has to act even when every
    // band is at 0.
    if (ctx.bands_on || params.monochrome != 0.0f) light = mixer_or_black_and_white(light, params);
    return color_chrome(light, params.color_chrome);
}

// Whether any of those steps can change a colour (else each returns it).
bool filters(const StageContext& ctx) {
    // This list has to match the steps in filtered: a step added there but not here would be
    // skipped by the eight-pixel form whenever it is the only one on, while the one-pixel form
    // still applied it.
    const EditParams& params = *ctx.params;
    return diffuses(params) || ctx.profile.early || ctx.bands_on || params.monochrome != 0.0f ||
           params.color_chrome != 0.0f;
}

}  // namespace

Rgb light_on_film_from(const Rgb& scene, float x, float y, const StageContext& ctx,
                       const HaloChange& halo) {
    const EditParams& params = *ctx.params;
    // The fourth halo value feeds the diffusion filter here; the first three are light, added
    // below.
    Rgb light = filtered(scene, halo[3], ctx);
    const Rgb leak = light_leak(x, y, ctx.frame, params.leak_amount, params.leak_seed);
    // Halation and leak come after the filtering, so the mixer, black and white and colour chrome
    // do not recolour them. The brackets fix the order of the sums, since float addition rounds
    // differently in another order and light_on_film_lanes adds in this one.
    for (int c = 0; c < 3; ++c) light[c] = (light[c] + halo[c]) + leak[c];
    return light;
}

RgbLanes light_on_film_lanes(const RgbLanes& scene, const vector_math::Lanes& x, float y,
                             const StageContext& ctx, const HaloChangeLanes& halo) {
    const EditParams& params = *ctx.params;
    constexpr std::size_t L = vector_math::LANES;
    // When no filtering step is on, the scene light passes on as it is and the lane loop is saved.
    RgbLanes light = scene;
    if (filters(ctx))
        for (std::size_t k = 0; k < L; ++k)
            put(light, k, filtered(lane(scene, k), halo[3][k], ctx));
    if (params.leak_amount == 0.0f) {
        // No leak is 0 in every channel, still added (it makes a −0 +0).
        for (std::size_t c = 0; c < 3; ++c) light[c] = (light[c] + halo[c]) + 0.0f;
        return light;
    }
    RgbLanes leak;
    for (std::size_t k = 0; k < L; ++k)
        put(leak, k, light_leak(x[k], y, ctx.frame, params.leak_amount, params.leak_seed));
    for (std::size_t c = 0; c < 3; ++c) light[c] = (light[c] + halo[c]) + leak[c];
    return light;
}

Vec4 film_grain(float x, float y, const Frame& frame, const EditParams& params, const Film& film) {
    Vec4 grain{0, 0, 0, 0};
    // Without grain the film stage still takes four values, so zeros are returned before any noise
    // is made.
    if (params.grain_amount == 0.0f) return grain;
    const float cloud = film.stock.grain_cloud;
    const float colour = film.stock.grain_color;
    // The stock chooses the grain: a positive grain_cloud takes the counted grain, which fills all
    // four values, and anything else takes the value noise, whose fourth value is 0.
    if (cloud > 0.0f) {
        grain = film::grain::Grain::counted(x, y, frame.grain_scale, cloud, params.grain_size,
                                            params.grain_roughness, colour);
    } else {
        const Rgb n =
            film_grain_noise(x, y, frame, params.grain_size, params.grain_roughness, colour);
        grain = {n[0], n[1], n[2], 0.0f};
    }
    // An amount of 0.5 gives a factor of 1 and leaves the noise at its own strength; 1 doubles it.
    // The fourth value is scaled with the rest.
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
        // The counted grain is taken pixel by pixel even here. When `row` is given it is passed
        // from one pixel to the next, so the lanes must run in rising x, and the caller needs a
        // fresh one for each row, as process_row does.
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
        // The eight pixels share a row, so its one y is repeated in every lane.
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
    // The amount is used unclamped: at 0.25, light 0.4 and developed 0.8 give 0.3 + 0.2 = 0.5. The
    // row loop of the render driver writes out this same mix for eight pixels, so a change here
    // has to be made there too.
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
    // With the film off neither the grain nor `stage` is evaluated, and the light goes straight to
    // the colour and tone stages.
    if (params.film_amount == 0.0f) return colour_and_tone(light, x, y, ctx);
    return after_developed(light, stage(film_grain(x, y, ctx.frame, params, film)), x, y, ctx);
}

}  // namespace

Rgb process_light(Rgb light, float x, float y, const StageContext& ctx, const Film& film,
                  const std::optional<Rgb>& layer) {
    // The lambda borrows `light` and `layer` by reference, which holds because after_film calls it
    // before returning. An empty `layer` means that the layers do not spread.
    return after_film(light, x, y, ctx, film, [&](const Vec4& grain) {
        return film::film_stage_among(light, film, grain, layer);
    });
}

Rgb process_developed(Rgb light, const Developed& layers, float x, float y, const StageContext& ctx,
                      const Film& film) {
    // The light is still needed beside the developed layers, as the other side of the film
    // amount's mix, so it must be the light that layers.own was developed from.
    return after_film(light, x, y, ctx, film, [&](const Vec4& grain) {
        return film::film_stage_developed(layers.own, film, grain, layers.around);
    });
}

Rgb process_pixel(const Rgb& input, float x, float y, const StageContext& ctx, const Film& film,
                  const HaloChange& halo, const std::optional<Rgb>& layer) {
    // A caller without halation or diffusion passes zeros in `halo`, which add no light.
    return process_light(light_on_film(input, x, y, ctx, halo), x, y, ctx, film, layer);
}

}  // namespace orvan::pipeline
