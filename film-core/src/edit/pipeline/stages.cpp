/*
 * Splits the colour work of a render into one preparation and two per-pixel chains. The
 * preparation turns the settings into tables, tints and on/off tests; the chains then only read
 * that context, so nothing is carried from one pixel to the next. The first chain makes the light
 * that goes to the film, the second takes the colour that comes back and finishes it. The order of
 * the steps is part of the result, since each works on what the one before it returned.
 */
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
    // A LUT that carries a profile acts through c.profile, with its strength already worked in.
    // The plain table's flag below stays false for it, or the same LUT would be applied twice.
    if (lut != nullptr && lut->profile()) c.profile = lut->profile()->ready(p.lut_strength);
    c.lut = lut;
    c.calibration = calibration::Calibration::of(p);
    c.wheels = grading::Wheels::of(p);
    c.shadow_tint = hue_tint(p.shadow_hue);
    c.highlight_tint = hue_tint(p.highlight_hue);
    c.grain = effects::LightroomGrain::of(p, frame);
    c.bands_on = any_band_set(bands_of(p));
    c.point_colours_on = !p.point_colors.is_empty();
    c.scene_plain = pipeline::scene_plain(p);
    // The tests with which each stage returns its colour untouched.
    const bool film_on = p.film_amount != 0.0f;
    // These flags read bands_on, curves, profile, wheels and grain, so they must be set after
    // those. A flag left false drops its stage from colour_and_tone without any message.
    After& a = c.after;
    // Any film_amount but zero, even 0.1, turns contrast and shadows / highlights on here and
    // Lightroom's grain off.
    a.contrast = film_on && p.contrast != 1.0f;
    a.shadows_highlights = film_on && !(p.shadows == 0.0f && p.highlights == 0.0f);
    a.vibrance = p.vibrance != 0.0f;
    a.saturation = p.saturation != 1.0f;
    a.mixer = numeric::clampf(p.lightroom_mixer, 0.0f, 1.0f) != 0.0f && c.bands_on;
    a.rolloff = p.white_point > 0.0f;
    a.lights = p.lights != 0.0f;
    a.lut = !(lut == nullptr || lut->profile() || p.lut_strength == 0.0f);
    a.split_tone = !(p.shadow_strength == 0.0f && p.highlight_strength == 0.0f);
    a.fade = p.fade != 0.0f;
    a.tone_curve = p.tone_curve != std::array<float, 5>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    a.curves = c.curves.has_value();
    a.profile = c.profile.rgb != nullptr;
    a.grading = c.wheels.on;
    a.vignette = p.vignette_amount != 0.0f;
    a.grain = !film_on && c.grain.on;
    return c;
}

bool scene_plain(const EditParams& p) {
    // Has to test every step that scene_light_at runs after the exposure: a step added there but
    // not here would be skipped whenever the others are neutral.
    return p.temperature == 0.0f && p.tint == 0.0f && p.grad_nd_stops == 0.0f &&
           !calibration::Calibration::of(p).on &&
           prepare_colour_filter(p).kind == ColourFilter::Kind::none;
}

// The exposure comes in as an argument so that light_stages can hold it back; y matters only to
// the graduated ND and the colour filter.
Rgb scene_light_at(const Rgb& rgb, float ev, float y, const StageContext& c) {
    const EditParams& p = *c.params;
    Rgb light = exposure(rgb, ev, p);
    if (c.scene_plain) return light;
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
    // In the tone-first case p.exposure_ev is not passed on: with +1 EV set, the scene light is
    // still made at 0 EV and then goes through the basic tone.
    if (c.curves && c.curves->place() == CurveTable::TONE_FIRST)
        light = c.curves->basic_tone(scene_light_at(rgb, 0.0f, y, c), CurveTable::TONE_FIRST);
    else
        light = scene_light_at(rgb, p.exposure_ev, y, c);
    light = c.profile.apply_early(light);
    // Black and white needs no band set, so monochrome alone is enough to enter.
    if (c.bands_on || p.monochrome != 0.0f) light = mixer_or_black_and_white(light, p);
    light = color_chrome(light, p.color_chrome);
    if (p.leak_amount != 0.0f) {
        const Rgb leak = light_leak(x, y, c.frame, p.leak_amount, p.leak_seed);
        // The leak is added as light and depends on position, not on the pixel, so it also
        // brightens black.
        for (int k = 0; k < 3; ++k) light[k] += leak[k];
    }
    return light;
}

Rgb colour_and_tone(const Rgb& rgb, float x, float y, const StageContext& c) {
    const EditParams& p = *c.params;
    const StageContext::After& on = c.after;
    Rgb v = rgb;
    if (on.contrast) v = contrast(v, p.contrast);
    if (on.shadows_highlights) v = shadows_highlights(v, p.shadows, p.highlights);
    if (on.vibrance) v = vibrance(v, p.vibrance);
    if (on.saturation) v = saturation(v, p.saturation);
    if (on.mixer) {
        const float a = numeric::clampf(p.lightroom_mixer, 0.0f, 1.0f);
        const Rgb mixed = lightroom_mixer::lightroom_mixer(v, bands_of(p));
        // A linear mix whose weights sum to one because the amount is clamped: at 0.25, a channel
        // of 0.4 mixed to 0.8 becomes 0.4 · 0.75 + 0.8 · 0.25 = 0.5.
        for (int k = 0; k < 3; ++k) v[k] = v[k] * (1.0f - a) + mixed[k] * a;
    }
    if (c.point_colours_on) v = point_color::point_color(v, p.point_colors);
    if (on.rolloff) v = highlight_rolloff(v, p.white_point);
    if (on.lights) v = lights(v, p.lights);
    if (on.lut) v = apply_lut(v, c.lut, p.lut_strength);
    if (on.split_tone)
        v = split_tone_tinted(v, c.shadow_tint, p.shadow_strength, c.highlight_tint,
                              p.highlight_strength);
    if (on.fade) v = fade(v, p.fade);
    if (on.tone_curve) v = tone_curve(v, p.tone_curve);
    // Basic tone runs first and the curves on its result. The flag guarantees that the optional
    // holds a table.
    if (on.curves) v = c.curves->apply(c.curves->basic_tone(v, CurveTable::TONE_AFTER_FILM));
    if (on.profile) v = c.profile.apply_rgb(v);
    if (on.grading) v = grading::colour_grade(v, c.wheels);
    if (on.vignette) v = effects::vignette(v, x, y, c.frame, p);
    // Grain comes after the vignette, so darkened corners do not darken the grain with them.
    if (on.grain) v = effects::grain(v, x, y, c.grain);
    return v;
}

}  // namespace orvan::pipeline
