#include "edit/pipeline/stages.h"

#include "edit/lightroom/mixer.h"
#include "edit/pipeline/colour.h"
#include "edit/pipeline/mixer.h"
#include "edit/pipeline/noise.h"
#include "edit/pipeline/tone.h"
#include "edit/settings/params.h"
#include "edit/stages/calibration.h"
#include "edit/stages/effects.h"
#include "edit/stages/grading.h"
#include "edit/stages/point_color.h"
#include "edit/stages/tone_curve.h"
#include "edit/stages/white_balance.h"
#include "interchange/lut.h"
#include "support/numeric.h"

namespace orvan::pipeline {

StageContext StageContext::prepare(const EditParams& p, const Frame& frame, const Lut3d* lut) {
    StageContext c;
    c.params = &p;
    c.frame = frame;
    c.filter = prepare_colour_filter(p);
    c.curves = CurveTable::from(p);
    if (lut != nullptr && lut->profile()) c.profile = lut->profile()->ready(p.lut_strength);
    c.lut = lut;
    c.calibration = calibration::Calibration::of(p);
    c.wheels = grading::Wheels::of(p);
    c.shadow_tint = hue_tint(p.shadow_hue);
    c.highlight_tint = hue_tint(p.highlight_hue);
    c.grain = effects::LightroomGrain::of(p, frame);
    c.bands_on = any_band_set(bands_of(p));
    c.point_colours_on = !p.point_colors.is_empty();
    return c;
}

Rgb scene_light_at(const Rgb& rgb, float ev, float y, const StageContext& c) {
    const EditParams& p = *c.params;
    Rgb light = exposure(rgb, ev, p);
    light = calibration::calibrate(light, c.calibration);
    if (white_balance::uses_lightroom_white_balance(p))
        light = white_balance::lightroom_white_balance(light, p.temperature, p.tint);
    else
        light = white_balance(light, p);
    light = grad_nd(light, y, c.frame, p);
    return colour_filter(c.filter, light, y, c.frame, p);
}

Rgb light_stages(const Rgb& rgb, float x, float y, const StageContext& c) {
    const EditParams& p = *c.params;
    Rgb light;
    if (c.curves && c.curves->place() == CurveTable::TONE_FIRST)
        light = c.curves->basic_tone(scene_light_at(rgb, 0.0f, y, c), CurveTable::TONE_FIRST);
    else
        light = scene_light_at(rgb, p.exposure_ev, y, c);
    light = c.profile.apply_early(light);
    if (c.bands_on || p.monochrome != 0.0f) light = mixer_or_black_and_white(light, p);
    light = color_chrome(light, p.color_chrome);
    if (p.leak_amount != 0.0f) {
        const Rgb leak = light_leak(x, y, c.frame, p.leak_amount, p.leak_seed);
        for (int k = 0; k < 3; ++k) light[k] += leak[k];
    }
    return light;
}

Rgb colour_and_tone(const Rgb& rgb, float x, float y, const StageContext& c) {
    const EditParams& p = *c.params;
    const bool film_on = p.film_amount != 0.0f;
    Rgb v = rgb;
    if (film_on) {
        v = contrast(v, p.contrast);
        v = shadows_highlights(v, p.shadows, p.highlights);
    }
    v = vibrance(v, p.vibrance);
    v = saturation(v, p.saturation);
    const float a = numeric::clampf(p.lightroom_mixer, 0.0f, 1.0f);
    if (a != 0.0f && c.bands_on) {
        const Rgb mixed = lightroom_mixer::lightroom_mixer(v, bands_of(p));
        for (int k = 0; k < 3; ++k) v[k] = v[k] * (1.0f - a) + mixed[k] * a;
    }
    if (c.point_colours_on) v = point_color::point_color(v, p.point_colors);
    v = highlight_rolloff(v, p.white_point);
    v = lights(v, p.lights);
    v = apply_lut(v, c.lut, p.lut_strength);
    v = split_tone_tinted(v, c.shadow_tint, p.shadow_strength, c.highlight_tint, p.highlight_strength);
    v = fade(v, p.fade);
    v = tone_curve(v, p.tone_curve);
    if (c.curves) v = c.curves->apply(c.curves->basic_tone(v, CurveTable::TONE_AFTER_FILM));
    v = c.profile.apply_rgb(v);
    v = grading::colour_grade(v, c.wheels);
    v = effects::vignette(v, x, y, c.frame, p);
    if (!film_on) v = effects::grain(v, x, y, c.grain);
    return v;
}

}  // namespace orvan::pipeline
