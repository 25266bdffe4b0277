#pragma once
// Two effects of the light in front of the film that need image-wide
// preparation: the film light (the colour temperature the scene was lit by,
// folded once per render into the exposure, temperature and tint of a copy
// of the settings) and the diffusion filter on the lens (a blurred map of
// the light above a threshold, mixed back into every pixel's light).

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "edit/frame.h"
#include "support/big_buffer.h"

namespace orvan {

struct EditParams;
struct FilmStock;
struct LinearImage;
namespace pipeline {
struct StageContext;
}
using Rgb = std::array<float, 3>;

namespace pipeline {

// The share of light a diffusion amount of 1 scatters at strength 1.
inline constexpr float DIFFUSION_SCATTER = 0.25f;

// The kinds of diffusion filter by their codes: 0 "Mist" (every other code
// too), 1 "Black mist", 2 "Glimmer", 3 "Bloom".
struct DiffusionKind {
    float threshold = 0;
    float radius_factor = 1;
    float strength = 1;

    // `diffusion_kind` rounded halves away from zero, saturating, NaN 0.
    static DiffusionKind of(float code);
};

// The settings shifted for the stock's response to `film_light`; none when
// the film light is off (≤ 0 or NaN) or the film is off.
std::optional<EditParams> lit_for_film(const EditParams& params, const FilmStock* stock);

// Warm or cool tint of the scattered light, of luma 1.
Rgb diffusion_tint(const EditParams& params);

// Whether the diffusion filter is on: an amount and a radius above 0.
bool diffuses(const EditParams& params);

// The light with the diffused glow `diffused` (the map's value at the pixel)
// mixed in; unchanged when the filter is off.
Rgb diffuse(const Rgb& rgb, float diffused, const EditParams& params);

// The diffusion map's σ in pixels: diffusion_radius times the kind's
// radius factor, scaled to the picture.
float diffusion_sigma(const EditParams& params, const Frame& frame);

// The blurred map of the scene light above the kind's threshold, one float
// a pixel, for the render's settings and frame; none when the filter is
// off. A kind without a threshold (Mist) under a plain scene light has its
// map made before the exposure (see exposure_gain), its values times
// diffusion_gain where they are read. Throws std::bad_alloc.
std::optional<big::Vector<float>> diffusion_map(const LinearImage& image, const StageContext& ctx);
// Whether the diffusion map is made before the exposure: a kind without a
// threshold under a plain scene light.
bool diffusion_before_exposure(const StageContext& ctx);
// What the diffusion map's values are multiplied by where they are read:
// the exposure's gain for a map made before the exposure, else 1.
float diffusion_gain(const StageContext& ctx);
// Whether the maps read the exposure: the halo map and a Mist diffusion
// map do not under a plain scene light, the glow map and the other kinds'
// maps do (they cut the light at a threshold).
bool maps_read_exposure(const EditParams& params, bool halo);

}  // namespace pipeline
}  // namespace orvan
