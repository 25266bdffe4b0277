#pragma once
// Lightroom's HSL panel on the light after the film, in linear ProPhoto RGB,
// with band centres and response curves fitted to Lightroom's output. It
// reads the same eight bands as the program's own mixer (hue, saturation,
// luminance; not hue by lightness).

#include <array>
#include <span>

#include "edit/pipeline/mixer.h"

namespace orvan {

struct ColorBand;
using Rgb = std::array<float, 3>;

namespace lightroom_mixer {

inline constexpr std::array<float, 8> LIGHTROOM_BAND_HUES = {3.9f,   26.1f,  55.4f,  97.1f,
                                                             155.7f, 231.9f, 273.5f, 324.6f};
inline constexpr float SATURATION_GREY_TOWARD_MAX = 0.076f;
inline constexpr float SATURATION_UP_GAIN = 1.76f;
inline constexpr float SATURATION_UP_SPARE = 0.81f;
inline constexpr float LUMINANCE_GAMMA = 2.04f;
inline constexpr float LUMINANCE_DOWN_STRENGTH = 1.7f;
inline constexpr float LUMINANCE_UP_STRENGTH = 0.7f;
inline constexpr float LUMINANCE_DOWN_SAT_POWER = 0.94f;
inline constexpr float LUMINANCE_UP_SAT_POWER = 1.12f;
inline constexpr float LUMINANCE_DOWN_VALUE_POWER = 0.52f;
inline constexpr float LUMINANCE_UP_VALUE_POWER = 0.385f;

using pipeline::BandPair;
// Between band centres; hues below 3.9 count from 360 up (the magenta to
// red span ends at 363.9); NaN gives band 0, t = 0.
BandPair lightroom_bands_around(float hue);

// Saturation pivoted about a grey a little above the middle of the channels.
Rgb saturate(const Rgb& pro, float s);
// Luminance moved in an encoding of power 1/2.04, keeping the hue.
Rgb lighten(const Rgb& pro, float l);

// Unchanged (bit for bit) when all 32 band values are 0, and for greys and
// black.
Rgb lightroom_mixer(const Rgb& rgb, std::span<const ColorBand, 8> bands);

}  // namespace lightroom_mixer
}  // namespace orvan
