#pragma once
// The program's own colour mixer before the film, the switch to black and
// white, and the hue bands that the mixer, vibrance and Lightroom's mixer
// share. Pure per-pixel functions of linear light.

#include <array>
#include <span>

namespace orvan {

struct ColorBand;
struct EditParams;
using Rgb = std::array<float, 3>;

namespace pipeline {

// Start hue of each band: red, orange, yellow, green, aqua, blue, purple,
// magenta; magenta ends at 360 and blends back into red.
inline constexpr std::array<float, 8> COLOR_BAND_HUES = {0, 30, 60, 120, 180, 240, 270, 300};

// max(c, 0)^(1/2.2) and max(c, 0)^2.2 per channel.
Rgb to_perceptual(const Rgb& rgb);
Rgb from_perceptual(const Rgb& rgb);

// The band whose range holds the hue, the next band and the share t of the
// way between their starts; a hue in no range (NaN) gives band 0, t = 0.
struct BandPair {
    std::size_t first;
    std::size_t second;
    float t;
};
BandPair bands_around(float hue);
// The eight bands of the settings in their order.
std::array<ColorBand, 8> bands_of(const EditParams& p);
// Each of the four values a + (b − a) · t.
ColorBand blend_bands(const ColorBand& a, const ColorBand& b, float t);
// Each of the four band values blended between the two bands at the hue.
ColorBand band_at(float hue, std::span<const ColorBand, 8> bands);

// Hue, saturation and luminance per band on the perceptual colour.
// Unchanged (bit for bit) when all 32 band values are 0, and for greys and
// black.
Rgb color_mixer(const Rgb& rgb, std::span<const ColorBand, 8> bands);
// The bands before the film by 1 − clamp(lightroom_mixer, 0, 1).
Rgb orvan_mixer(const Rgb& rgb, const EditParams& p);
// The colour mixer, black and white, or a blend by clamp(monochrome, 0, 1).
Rgb mixer_or_black_and_white(const Rgb& rgb, const EditParams& p);

// Whether any of the 32 band values is not 0 (NaN counts as set).
bool any_band_set(std::span<const ColorBand, 8> bands);

}  // namespace pipeline
}  // namespace orvan
