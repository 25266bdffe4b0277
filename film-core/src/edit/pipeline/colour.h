#pragma once
// Colour stages after the film: Vibrance fitted to Lightroom's slider, the
// look's 3-D LUT at its strength, and split toning of shadows and
// highlights. Each returns its input bit for bit at neutral settings.

#include <array>

namespace orvan {

class Lut3d;
using Rgb = std::array<float, 3>;

namespace pipeline {

inline constexpr float VIBRANCE_DOWN_GREY = 0.33f;
inline constexpr float VIBRANCE_DOWN_BRIGHT_FROM = 0.53f;
inline constexpr float VIBRANCE_DOWN_KEEP = 0.26f;
inline constexpr float VIBRANCE_DOWN_KEEP_PER_CHROMA = 0.32f;
inline constexpr float VIBRANCE_DOWN_KEEP_FADE = 0.28f;
inline constexpr float VIBRANCE_UP_GAIN = 1.17f;
inline constexpr float VIBRANCE_UP_CURVE = 1.55f;
inline constexpr float VIBRANCE_UP_SPARE = 0.69f;
// Per band: red, orange, yellow, green, aqua, blue, purple, magenta.
using BandTable = std::array<float, 8>;
inline constexpr BandTable VIBRANCE_DOWN_GREY_BRIGHT = {0.29f, 0.31f, 0.75f, 0.68f,
                                                        0.74f, 0.78f, 0.74f, 0.44f};
inline constexpr BandTable VIBRANCE_DOWN_KEEP_BY_HUE = {0.98f, 0.75f, 0.84f, 0.72f,
                                                        0.42f, 1.0f,  0.92f, 0.68f};
inline constexpr BandTable VIBRANCE_UP_GREY = {0.42f, 0.27f, 0.8f, 0.77f, 0.82f, 0.79f, 0.8f, 0.68f};
inline constexpr BandTable VIBRANCE_UP_BY_HUE = {0.36f, 0.22f, 0.69f, 0.86f,
                                                 1.34f, 0.59f, 0.61f, 0.91f};

// The table's values of the two bands around the hue, blended.
float by_hue(const BandTable& table, float hue);

// Saturation about a hue-dependent pivot between the smallest and largest
// channel, so the brightness does not jump.
Rgb vibrance(const Rgb& rgb, float v);

// The LUT looked up on the clamped, sRGB-encoded colour and blended in by
// `strength` (above 1 extrapolates). Unchanged without a LUT, for a LUT that
// carries a Lightroom profile instead of a table, and at strength 0.
Rgb apply_lut(const Rgb& rgb, const Lut3d* lut, float strength);

// A pastel of the hue with the luma of grey.
Rgb hue_tint(float hue);
Rgb split_tone(const Rgb& rgb, float shadow_hue, float shadow_strength, float highlight_hue,
               float highlight_strength);
// The same with the two tints made beforehand.
Rgb split_tone_tinted(const Rgb& rgb, const Rgb& shadow_tint, float shadow_strength,
                      const Rgb& highlight_tint, float highlight_strength);

}  // namespace pipeline
}  // namespace orvan
