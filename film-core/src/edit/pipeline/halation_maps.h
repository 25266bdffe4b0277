#pragma once
// Halation prepared before the per-pixel stage, in one of two forms: the
// halo map for a stock whose base thickness is known (the picture shrunk to
// cells of mean halo light, spread by the stock's halo weights and read back
// bilinearly), or else the glow map (the luminance of the scene light above
// a threshold, blurred). The same luminance source, with the diffusion
// filter's threshold, feeds the diffusion map.

#include <array>
#include <cstddef>
#include <optional>

#include "edit/frame.h"
#include "edit/pipeline/stages.h"
#include "film/halation.h"
#include "support/big_buffer.h"
#include "support/vector_math.h"

namespace orvan {

struct EditParams;
struct FilmStock;
struct LinearImage;
using Rgb = std::array<float, 3>;

namespace pipeline {

inline constexpr float HALO_WHITE_FROM = 0.8f;

// halation_tint × (halation_amount × the stock's halation × 0.05).
Rgb halation_colour(const EditParams& params, const FilmStock& stock);
// c / (1 + c) of the halation colour c.
Rgb halo_part(const Rgb& colour);

// The light a pixel sends into the halo, from its scene light `shown`: up to
// 2^halation_lights times more for pixels close to clipping.
Rgb halo_light_of(const Rgb& rgb, const Rgb& shown, const EditParams& params);
// halo_light_of for eight pixels, a Lanes a channel; each lane the one-pixel
// bits.
std::array<vector_math::Lanes, 3> halo_light_lanes(const std::array<vector_math::Lanes, 3>& rgb,
                                                   const std::array<vector_math::Lanes, 3>& shown,
                                                   const EditParams& params);
Rgb halo_light(const Rgb& rgb, float y, const StageContext& ctx);

// max(luma of the scene light − threshold, 0) of every pixel, blurred by
// three box passes approximating a Gaussian of `sigma` pixels. Throws
// std::bad_alloc.
big::Vector<float> blurred_luminance(const LinearImage& image, const StageContext& ctx,
                                     float threshold, float sigma);

// Whether the film and halation are on: film_amount and halation_amount
// not 0, halation_radius above 0.
bool halates(const EditParams& params);

// A length in µm on a 36 mm frame as µm on the chosen film frame
// (film_frame clamped to 4..260 mm).
float on_frame(float um, const EditParams& params);

// The glow map's σ in pixels: halation_radius (µm on a 36 mm frame)
// on the chosen film frame, scaled to the picture.
float glow_sigma(const EditParams& params, const Frame& frame);

// The glow map of the render's settings and frame; none unless halation
// is on.
std::optional<big::Vector<float>> halation_glow_map(const LinearImage& image,
                                                    const StageContext& ctx);

// The halo map of a picture, for a stock whose base is thicker than 0:
// exposed_halo of unexposed_halo_map.
halation::HaloMap halo_map(const LinearImage& image, const StageContext& ctx,
                           const FilmStock& stock);

// The maps are made before the exposure where the scene light is the
// exposure alone (StageContext::scene_plain): a map of light made from the
// picture at no exposure then takes the exposure as one scale after it, and
// a session keeps it while the exposure moves. Elsewhere they are made of
// the exposed picture.
float exposure_gain(const EditParams& params);

// The halo map before its exposure: of the picture as it is where the scene
// light is plain (the white test reads the picture itself anyway), else of
// the scene light.
halation::HaloMap unexposed_halo_map(const LinearImage& image, const StageContext& ctx,
                                     const FilmStock& stock);
// A halo map from unexposed_halo_map with the exposure applied to its cells
// (where the scene light is plain and the exposure not 0): in place, or into
// a copy of a map that is kept.
halation::HaloMap exposed_halo(halation::HaloMap&& map, const StageContext& ctx);
halation::HaloMap exposed_halo(const halation::HaloMap& map, const StageContext& ctx);
// Whether exposed_halo changes the cells (else the map serves as it is).
bool exposes_halo(const StageContext& ctx);

}  // namespace pipeline
}  // namespace orvan
