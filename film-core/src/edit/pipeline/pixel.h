#pragma once
// The per-pixel edit: the light that reaches the film at one pixel, the film
// stage with its grain, and every colour and tone stage after it, in their
// fixed order. The render driver runs it once for every pixel and the LUT
// bake once for every table entry; the edit shader mirrors it stage for
// stage. Everything a pixel reads beyond its own colour is prepared once per
// render and shared read-only; nothing here allocates.

#include <array>
#include <optional>

#include "edit/frame.h"
#include "edit/pipeline/colour_filter.h"

namespace orvan {

struct EditParams;
struct Film;
class CurveTable;
class Lut3d;
namespace profile {
struct Ready;
}
using Rgb = std::array<float, 3>;

namespace pipeline {

using orvan::Frame;

// The halation light added at a pixel (red, green, blue) and the pixel's
// value in the diffusion map; all 0 without halation or diffusion.
using HaloChange = std::array<float, 4>;

inline constexpr float LUMA_R = 0.2126f;
inline constexpr float LUMA_G = 0.7152f;
inline constexpr float LUMA_B = 0.0722f;

inline float luma(const Rgb& c) { return LUMA_R * c[0] + LUMA_G * c[1] + LUMA_B * c[2]; }

// The light through the lens with exposure `ev` in place of `exposure_ev`:
// exposure, calibration, white balance, graduated ND, colour filter. y is
// the pixel centre's row.
Rgb scene_light_at(const Rgb& rgb, float ev, float y, const Frame& frame, const EditParams& params,
                   const ColourFilter& filter);
// The same at the settings' own exposure.
Rgb scene_light(const Rgb& rgb, float y, const Frame& frame, const EditParams& params,
                const ColourFilter& filter);

// The light that reaches the film at the pixel centre (x, y). `profile` is
// the LUT's Lightroom profile prepared for the render, `curves` the render's
// curve table; each absent when there is none.
Rgb light_on_film(const Rgb& input, float x, float y, const Frame& frame, const EditParams& params,
                  const ColourFilter& filter, const profile::Ready* profile, const HaloChange& halo,
                  const CurveTable* curves);

// The Lightroom colour mixer after the film, blended in by
// clamp(lightroom_mixer, 0, 1).
Rgb lightroom_colour_mixer(const Rgb& rgb, const EditParams& params);

// The whole per-pixel edit of one pixel. `layer` holds the film layers'
// densities around the pixel when the layers spread.
Rgb process_pixel(const Rgb& input, float x, float y, const Frame& frame, const EditParams& params,
                  const ColourFilter& filter, const Lut3d* lut, const profile::Ready* profile,
                  const Film& film, const HaloChange& halo, const std::optional<Rgb>& layer,
                  const CurveTable* curves);

// The per-pixel edit from the light on the film on: the film stage and
// every stage after it. process_pixel is light_on_film followed by this.
Rgb process_light(Rgb light, float x, float y, const Frame& frame, const EditParams& params,
                  const Lut3d* lut, const profile::Ready* profile, const Film& film,
                  const std::optional<Rgb>& layer, const CurveTable* curves);

}  // namespace pipeline
}  // namespace orvan
