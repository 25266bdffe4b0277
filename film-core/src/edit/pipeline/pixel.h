#pragma once
// The per-pixel edit: the light that reaches the film at one pixel, the film
// stage with its grain, and every colour and tone stage after it, in their
// fixed order. The render driver runs it once for every pixel and the LUT
// bake once for every table entry; the edit shader mirrors it stage for
// stage. What a pixel reads beyond its own colour (the settings, the colour
// filter, the curve table, the LUT and its profile, all in the stage
// context, and the film) is prepared once per render and shared read-only;
// nothing here allocates.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <optional>

#include "edit/frame.h"
#include "edit/pipeline/stages.h"
#include "film/grain.h"
#include "support/vector_math.h"

namespace orvan {

struct EditParams;
struct Film;
using Rgb = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

namespace pipeline {

using orvan::Frame;

// The halation light added at a pixel (red, green, blue) and the pixel's
// value in the diffusion map; all 0 without halation or diffusion.
using HaloChange = std::array<float, 4>;

inline constexpr float LUMA_R = 0.2126f;
inline constexpr float LUMA_G = 0.7152f;
inline constexpr float LUMA_B = 0.0722f;

inline float luma(const Rgb& c) { return LUMA_R * c[0] + LUMA_G * c[1] + LUMA_B * c[2]; }

// Eight pixels of a row side by side, a Lanes a channel, and their halo
// changes likewise. A lanes form of a step gives each lane the bits of the
// one-pixel form.
using RgbLanes = std::array<vector_math::Lanes, 3>;
using HaloChangeLanes = std::array<vector_math::Lanes, 4>;

// The colours of the eight pixels x0 … x0 + 7 of an RGBA row, of which n
// are left from x0 (lanes past them repeat the last). Filled as plain
// floats and made Lanes by their bits: a Lanes starts as zeros, which
// costs as much as the gather.
inline RgbLanes row_colours(const float* row, std::size_t x0, std::size_t n) {
    std::array<std::array<float, vector_math::LANES>, 3> colour;
    for (std::size_t k = 0; k < vector_math::LANES; ++k)
        for (std::size_t c = 0; c < 3; ++c) colour[c][k] = row[4 * (x0 + std::min(k, n - 1)) + c];
    return std::bit_cast<RgbLanes>(colour);
}

// The light through the lens at the settings' own exposure; y is the pixel
// centre's row.
Rgb scene_light(const Rgb& rgb, float y, const StageContext& ctx);
RgbLanes scene_light_lanes(const RgbLanes& rgb, float y, const StageContext& ctx);

// The light that reaches the film at the pixel centre (x, y): the scene
// light (through the basic tone when it comes first), the diffusion filter,
// the profile's early table, the mixer or black and white, colour chrome,
// then the halation light and the light leak added.
Rgb light_on_film(const Rgb& input, float x, float y, const StageContext& ctx,
                  const HaloChange& halo);

// light_on_film from its first step's result on: `scene` is the scene light
// (through the basic tone when it comes first).
Rgb light_on_film_from(const Rgb& scene, float x, float y, const StageContext& ctx,
                       const HaloChange& halo);
// light_on_film_from for eight pixels of row y at the centres x.
RgbLanes light_on_film_lanes(const RgbLanes& scene, const vector_math::Lanes& x, float y,
                             const StageContext& ctx, const HaloChangeLanes& halo);
// That first step: whether the curve table's basic tone comes first.
bool tone_first(const StageContext& ctx);

// The per-pixel edit from the light on the film on: the film stage (film
// on) and every colour and tone stage after it. `layer` holds the film
// layers' densities around the pixel when the layers spread.
Rgb process_light(Rgb light, float x, float y, const StageContext& ctx, const Film& film,
                  const std::optional<Rgb>& layer);

// process_light with the film layers the layer pass developed: the pixel's
// own densities (developed from `light`) and the spread densities around it.
struct Developed {
    Rgb own;
    Rgb around;
};
Rgb process_developed(Rgb light, const Developed& layers, float x, float y, const StageContext& ctx,
                      const Film& film);

// The film grain of one pixel: noise per layer and its spread, scaled by
// twice the grain amount; all 0 unless the grain is on.
Vec4 film_grain(float x, float y, const Frame& frame, const EditParams& params, const Film& film);
// The same for eight pixels of row y at the centres x, a Lanes for each of
// the four values; each lane the one-pixel bits. A row's pixels taken left
// to right may share `row` (the bells of a stock's grain cells).
std::array<vector_math::Lanes, 4> film_grain(const vector_math::Lanes& x, float y,
                                             const Frame& frame, const EditParams& params,
                                             const Film& film,
                                             film::grain::RowBells* row = nullptr);
// process_light once the film stage has given `developed` (the film on):
// the film amount's mix of the two, then the colour and tone stages.
Rgb after_developed(const Rgb& light, const Rgb& developed, float x, float y,
                    const StageContext& ctx);

// The whole per-pixel edit of one pixel: light_on_film, then process_light.
Rgb process_pixel(const Rgb& input, float x, float y, const StageContext& ctx, const Film& film,
                  const HaloChange& halo, const std::optional<Rgb>& layer);

}  // namespace pipeline
}  // namespace orvan
