#include "edit/pipeline/pixel.h"

#include <cmath>

#include "edit/calibration.h"
#include "edit/curve_table.h"
#include "edit/effects.h"
#include "edit/grading.h"
#include "edit/lightroom_mixer.h"
#include "edit/params.h"
#include "edit/pipeline/colour.h"
#include "edit/pipeline/film_light.h"
#include "edit/pipeline/mixer.h"
#include "edit/pipeline/noise.h"
#include "edit/pipeline/tone.h"
#include "edit/point_color.h"
#include "edit/profile.h"
#include "edit/tone_curve.h"
#include "edit/white_balance.h"
#include "film/film.h"
#include "film/grain.h"
#include "support/numeric.h"

namespace orvan::pipeline {

Rgb scene_light_at(const Rgb& rgb, float ev, float y, const Frame& frame, const EditParams& params,
                   const ColourFilter& filter) {
    Rgb light = exposure(rgb, ev, params);
    light = calibration::calibrate(light, params);
    if (white_balance::uses_lightroom_white_balance(params))
        light = white_balance::lightroom_white_balance(light, params.temperature, params.tint);
    else
        light = white_balance(light, params);
    light = grad_nd(light, y, frame, params);
    return colour_filter(filter, light, y, frame, params);
}

Rgb scene_light(const Rgb& rgb, float y, const Frame& frame, const EditParams& params,
                const ColourFilter& filter) {
    return scene_light_at(rgb, params.exposure_ev, y, frame, params, filter);
}

Rgb light_on_film(const Rgb& input, float x, float y, const Frame& frame, const EditParams& params,
                  const ColourFilter& filter, const profile::Ready* profile, const HaloChange& halo,
                  const CurveTable* curves) {
    // Lightroom's Exposure is part of a basic tone row that comes first, so
    // the slider is not applied twice (the metering still is).
    Rgb light;
    if (curves && curves->place() == CurveTable::TONE_FIRST)
        light = curves->basic_tone(scene_light_at(input, 0.0f, y, frame, params, filter),
                                   CurveTable::TONE_FIRST);
    else
        light = scene_light(input, y, frame, params, filter);
    light = diffuse(light, halo[3], params);
    if (profile) light = profile->apply_early(light);
    light = mixer_or_black_and_white(light, params);
    light = color_chrome(light, params.color_chrome);
    const Rgb leak = light_leak(x, y, frame, params.leak_amount, params.leak_seed);
    for (int c = 0; c < 3; ++c) light[c] = (light[c] + halo[c]) + leak[c];
    return light;
}

Rgb lightroom_colour_mixer(const Rgb& rgb, const EditParams& params) {
    const float a = numeric::clampf(params.lightroom_mixer, 0.0f, 1.0f);
    if (a == 0.0f) return rgb;
    const auto bands = bands_of(params);
    const Rgb mixed = lightroom_mixer::lightroom_mixer(rgb, bands);
    Rgb out;
    for (int c = 0; c < 3; ++c) out[c] = rgb[c] * (1.0f - a) + mixed[c] * a;
    return out;
}

namespace {

// The film grain of one pixel: noise per layer and its spread, scaled by
// twice the grain amount; all 0 unless the film and the grain are on.
Vec4 film_grain(float x, float y, const Frame& frame, const EditParams& params, const Film& film) {
    Vec4 grain{0, 0, 0, 0};
    if (params.grain_amount == 0.0f) return grain;
    const float cloud = film.stock.grain_cloud;
    const float colour = film.stock.grain_color;
    if (cloud > 0.0f) {
        grain = film::grain::Grain::counted(x, y, frame.grain_scale, cloud, params.grain_size,
                                            params.grain_roughness, colour);
    } else {
        const Rgb n = film_grain_noise(x, y, frame, params.grain_size, params.grain_roughness, colour);
        grain = {n[0], n[1], n[2], 0.0f};
    }
    const float k = 2.0f * params.grain_amount;
    for (float& g : grain) g *= k;
    return grain;
}

}  // namespace

Rgb process_pixel(const Rgb& input, float x, float y, const Frame& frame, const EditParams& params,
                  const ColourFilter& filter, const Lut3d* lut, const profile::Ready* profile,
                  const Film& film, const HaloChange& halo, const std::optional<Rgb>& layer,
                  const CurveTable* curves) {
    return process_light(light_on_film(input, x, y, frame, params, filter, profile, halo, curves), x,
                         y, frame, params, lut, profile, film, layer, curves);
}

Rgb process_light(Rgb light, float x, float y, const Frame& frame, const EditParams& params,
                  const Lut3d* lut, const profile::Ready* profile, const Film& film,
                  const std::optional<Rgb>& layer, const CurveTable* curves) {
    const bool film_on = params.film_amount != 0.0f;
    if (film_on) {
        const Vec4 grain = film_grain(x, y, frame, params, film);
        const Rgb stage = film::film_stage_among(light, film, grain, layer);
        const float a = params.film_amount;
        for (int c = 0; c < 3; ++c) light[c] = light[c] * (1.0f - a) + stage[c] * a;
        // With the film off these live in the curve table and the detail
        // stage, as Lightroom's.
        light = contrast(light, params.contrast);
        light = shadows_highlights(light, params.shadows, params.highlights);
    }
    light = vibrance(light, params.vibrance);
    light = saturation(light, params.saturation);
    light = lightroom_colour_mixer(light, params);
    light = point_color::point_color(light, params.point_colors);
    light = highlight_rolloff(light, params.white_point);
    light = lights(light, params.lights);
    light = apply_lut(light, lut, params.lut_strength);
    light = split_tone(light, params.shadow_hue, params.shadow_strength, params.highlight_hue,
                       params.highlight_strength);
    light = fade(light, params.fade);
    light = tone_curve(light, params.tone_curve);
    if (curves) light = curves->apply(curves->basic_tone(light, CurveTable::TONE_AFTER_FILM));
    if (profile) light = profile->apply_rgb(light);
    light = grading::colour_grade(light, params);
    light = effects::vignette(light, x, y, frame, params);
    if (!film_on) light = effects::grain(light, x, y, frame, params);
    return light;
}

}  // namespace orvan::pipeline
