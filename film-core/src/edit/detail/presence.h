#pragma once
// Presence: Dehaze and Texture of the detail stage.
//
// Dehaze has two halves: the air light (the colour of the haze), measured
// once per photo on a shrunken copy, and the haze removal, a guided filter
// that estimates how much haze each pixel holds and removes that share of
// the air light. The ordinary dehaze works in linear light; Lightroom's
// (film off, Dehaze above 0) in Lightroom's scene light and mixes its result
// half and half with the photo map's haze removal. Texture raises or lowers
// fine detail of the log brightness with a guided filter. The shaders
// `haze_dark` … `dehaze` and `texture` do the same work, step for step.
//
// Pixels are RGB triples in linear light, rows top to bottom; luminance is
// Rec.709 throughout.

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "edit/analysis/plan.h"
#include "edit/detail/filters.h"
#include "linear_image.h"

namespace orvan::presence {

inline constexpr float DEHAZE_DARK_SHARE = 0.85f;
inline constexpr float DEHAZE_MIN_TRANSMISSION = 0.1f;
inline constexpr float SCENE_DARK_MOST = 1.5f;
inline constexpr std::size_t HAZE_SHRINK = 256;            // ordinary air light
inline constexpr std::size_t LIGHTROOM_HAZE_SHRINK = 512;  // Lightroom's
inline constexpr float BRIGHTEST_SHARE = 0.001f;
inline constexpr float HAZE_FLOOR = 1e-5f;
inline constexpr float LIGHTROOM_HAZE_FLOOR = 0.001f;
inline constexpr float LIGHTROOM_HAZE_POWER = 0.75f;
inline constexpr float LIGHTROOM_HAZE_GAIN = 1.25f;
inline constexpr float LIGHTROOM_HAZE_CAP = 3.0f;
inline constexpr std::size_t LIGHTROOM_HAZE_PATCH = 2;  // tiles

inline constexpr float TEXTURE_NOISE = 0.03f;
inline constexpr float TEXTURE_MIDTONES = 3.0f;  // stops
inline constexpr float TEXTURE_MAX_STOPS = 0.5f;

// The shrunken copy: tile means in row order, `across` tiles a row.
struct TileGrid {
    std::vector<Rgb> tiles;
    std::size_t across = 0;
    std::size_t down() const noexcept { return across ? tiles.size() / across : 0; }
};

// Tiles of side ceil(max(w, h) / longest) pixels (the last column and row
// may be narrower), each the mean RGB of its pixels; alpha is not read.
TileGrid shrink(const LinearImage& image, std::size_t longest);

// How many of n tiles make the brightest share: ceil(n × 0.001), 1..n.
std::size_t brightest_count(std::size_t n) noexcept;

// The ordinary air light (linear RGB): the mean of the 0.1 % of tiles with
// the brightest darkest channel. (1, 1, 1) for an empty picture.
Rgb haze_light(const LinearImage& image);
// Lightroom's air light, in scene light.
Rgb lightroom_haze_light(const LinearImage& image);

// The values of the detail plan that the dehaze reads.
struct DehazePlan {
    bool lightroom = false;
    float strength = 0;
    float epsilon = 0.04f;   // ε of the guided filter
    std::size_t radius = 0;  // box radius, pixels
    std::size_t mean = 0;    // Lightroom's dark-channel mean radius
    std::size_t patch = 0;   // Lightroom's patch radius
};

// What Lightroom's dehaze reads of the photo map: its haze map's size, the
// photo plan's share of haze to remove, the per-pixel photo gains in stops
// (possibly empty) and `photo_map::clear` bound to the map and the plan (a
// colour in the photo's light, the four cells around the pixel with their
// bilinear weights, and the gain). The result is blended with ours by
// `photo_map::DEHAZE_SHARE`.
struct PhotoHaze {
    std::size_t columns = 0, rows = 0;
    float share = 0;
    std::span<const float> gains;
    std::function<Rgb(const Rgb& light, const photo_map::Corners& corners, float gain)> clear;
};

// The haze removal, in place. `photo` is read by Lightroom's dehaze only.
void apply_dehaze(std::span<Rgb> pixels, std::size_t width, std::size_t height,
                  const DehazePlan& plan, const Rgb& air, const PhotoHaze* photo = nullptr);

// Per-pixel steps (named as their shader counterparts).
float haze_guide(const Rgb& pixel, const Rgb& air) noexcept;
float haze_value(const Rgb& pixel, const Rgb& air) noexcept;
float scene_guide(const Rgb& pixel) noexcept;
// (a, b) from the means (g, d, g·d, g²).
detail::Pair haze_coeffs(const Texel& means, float epsilon) noexcept;
Rgb dehaze(const Rgb& pixel, const Rgb& air, float a, float b, float strength) noexcept;
Rgb scene_dehaze(const Rgb& pixel, const Rgb& air, float a, float b, float strength) noexcept;
// Lightroom's dark channel: box means of radius m (edges repeated), in
// scene light over the air light, the smallest ratio.
std::vector<float> dark_channel(std::span<const Rgb> pixels, std::size_t width, std::size_t height,
                                std::size_t m, const Rgb& air);
// The dark channel's minimum over a window of radius `patch`, in place.
void patch_min(std::span<float> dark, std::size_t width, std::size_t height, std::size_t patch);

// The values of the detail plan that Texture reads.
struct TexturePlan {
    std::size_t radius = 0;
    float epsilon = 0.25f;
    float amount = 0;           // −1..1
    float centre = -2.473931f;  // log2 0.18 minus the exposure, in stops
};

// Texture, in place.
void texture(std::span<Rgb> pixels, std::size_t width, std::size_t height, const TexturePlan& plan);

// Texture's gain of one pixel in stops, from its log brightness u, the box
// means (mean u, mean u²) and the mean coefficients (a, b).
float texture_stops(float u, const detail::Pair& moments, const detail::Pair& coeffs,
                    const TexturePlan& plan) noexcept;

}  // namespace orvan::presence
