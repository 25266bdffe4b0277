#pragma once
// The upgrade of looks written in format 1. With the film stage off, those
// looks meant plain channel gains for exposure and white balance, a power
// around middle grey for contrast, a luminance-weighted exposure change for
// shadows and highlights and a smooth exposure fall-off for the vignette;
// today's film-off path uses operations fitted to Lightroom instead. The
// upgrade maps clarity, grain and the vignette's shape by formula and finds
// the rest by small searches that compare the old and the new rendering of
// grey levels. Every function is pure and cannot fail.

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "controls.h"
#include "edit/settings/params.h"

namespace orvan::upgrade {

using Rgb = std::array<float, 3>;

inline constexpr std::size_t TONE_LEVELS = 161;    // tenth stops, −10 to +6 around grey
inline constexpr std::size_t CURVE_SAMPLES = 101;  // x = k / 100
inline constexpr std::size_t VIGNETTE_SAMPLES = 24;

// Format-1 settings to format-2 settings; the camera controls (or the
// default ones) are folded into copies for the comparisons only.
EditParams from_format_1(const EditParams& old, const std::optional<CameraControls>& camera);

// 0.18 × 2^(k/10 − 10) for k = 0..160.
const std::array<float, TONE_LEVELS>& tone_levels();

// The colour the format-1 film-off path makes of a grey of scene level x.
Rgb format_1_tone(float x, const EditParams& s);
// The colour today's film-off path makes of it.
Rgb format_2_tone(float x, const EditParams& s);
// The displayed brightness (0..1, sRGB-encoded) after what both share.
float display_value(const Rgb& colour, const EditParams& s);
// display_value(format_2_tone(level)) for each level, both with the reference
// form of the settings.
std::vector<float> display_values(std::span<const float> levels, const EditParams& s,
                                  const CameraControls& camera);

// The settings folded with the controls; when that gives a film stage or a
// metered exposure, white balance and metering are set to 0.
EditParams reference_form(const EditParams& s, const CameraControls& camera);
// The reference form with contrast, shadows and highlights neutral.
EditParams probe_form(const EditParams& s, const CameraControls& camera);

struct VignetteSample {
    float radius;  // 1 at the frame's corner
    float grey;
    float target;  // the format-1 result, sRGB-encoded
};
std::array<VignetteSample, VIGNETTE_SAMPLES> vignette_samples(const EditParams& old);

struct VignetteFit {
    EditParams settings;
    float error;
};
// `base` with vignette amount, midpoint and feather searched for the samples
// and the style set (1 highlight priority or 3 paint overlay).
VignetteFit fit_vignette(const EditParams& base,
                         std::span<const VignetteSample, VIGNETTE_SAMPLES> samples, int style);

struct CurveSample {
    float x, y;
};
// What the new settings show mapped to what the old ones showed.
std::array<CurveSample, CURVE_SAMPLES> curve_samples(std::span<const float> new_values,
                                                     std::span<const float> targets,
                                                     std::size_t top);

// The grain factor by `grain_size`: seven points joined by straight lines.
float grain_factor(float grain_size);
// Contrast and Lightroom's contrast slider, both ways (V clamped to −1..1).
float contrast_of_slider(float v);
float slider_of_contrast(float contrast);

}  // namespace orvan::upgrade
