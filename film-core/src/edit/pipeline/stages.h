#pragma once
// The colour and tone stages of one render chained in the order of the
// per-pixel edit, with what they read prepared once per render. The film
// stage and the maps around it (halation, diffusion, layer spread) belong to
// the render driver, which calls these around it.

#include <array>
#include <optional>

#include "edit/frame.h"
#include "edit/lightroom/profile.h"
#include "edit/pipeline/colour_filter.h"
#include "edit/stages/calibration.h"
#include "edit/stages/curve_table.h"
#include "edit/stages/effects.h"
#include "edit/stages/grading.h"

namespace orvan {

class Lut3d;
struct EditParams;
using Rgb = std::array<float, 3>;

namespace pipeline {

// Read-only during the render; one per render, shared by every worker.
struct StageContext {
    const EditParams* params = nullptr;
    Frame frame;
    ColourFilter filter;
    std::optional<CurveTable> curves;
    // The Lightroom profile a LUT carries, prepared for lut_strength (empty
    // otherwise); the LUT itself when it is a plain table.
    profile::Ready profile;
    const Lut3d* lut = nullptr;
    calibration::Calibration calibration;
    grading::Wheels wheels;
    Rgb shadow_tint{}, highlight_tint{};
    effects::LightroomGrain grain;
    // Whether any colour band or Point Color slot is set (tested once).
    bool bands_on = false;
    bool point_colours_on = false;
    // Whether the scene light is the exposure alone: no calibration, white
    // balance, graduated ND or colour filter acts (each one's own test).
    bool scene_plain = false;
    // Which of the stages after the film can change a colour under these
    // settings: each stage's own test for leaving a colour as it is, made
    // once, so the per-pixel chain calls only those that act.
    struct After {
        bool contrast = false, shadows_highlights = false, vibrance = false, saturation = false,
             mixer = false, rolloff = false, lights = false, lut = false, split_tone = false,
             fade = false, tone_curve = false, curves = false, profile = false, grading = false,
             vignette = false, grain = false;

        // Whether any of them acts (else the chain is the colour itself).
        bool any(bool point_colours) const {
            return point_colours || contrast || shadows_highlights || vibrance || saturation ||
                   mixer || rolloff || lights || lut || split_tone || fade || tone_curve ||
                   curves || profile || grading || vignette || grain;
        }
    } after;

    // `params` and `lut` must outlive the context.
    static StageContext prepare(const EditParams& params, const Frame& frame, const Lut3d* lut);
};

// StageContext::scene_plain of these settings.
bool scene_plain(const EditParams& params);

// The light through the lens with exposure `ev` in place of exposure_ev:
// exposure, calibration (the context's, made once per render), white
// balance (Lightroom's when the film is off and nothing is metered),
// graduated ND, colour filter.
Rgb scene_light_at(const Rgb& rgb, float ev, float y, const StageContext& ctx);

// The light that reaches the film without the maps of the driver (no
// diffusion, halation or layer spread): the scene light (through the basic
// tone when it comes first), the profile's early table, the mixer or black
// and white, colour chrome and the light leak.
Rgb light_stages(const Rgb& rgb, float x, float y, const StageContext& ctx);

// Everything after the film stage: with the film on contrast and shadows /
// highlights, then vibrance, saturation, Lightroom's mixer, Point Color,
// roll-off, Lights, LUT, split toning, fade, tone curve, the curve table,
// the profile's RGB table, grading, vignette, and with the film off
// Lightroom's grain.
Rgb colour_and_tone(const Rgb& rgb, float x, float y, const StageContext& ctx);

}  // namespace pipeline
}  // namespace orvan
