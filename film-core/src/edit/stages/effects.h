#pragma once
// The vignette of the edit. With the film stage off and any style but paint
// overlay it is Lightroom's post-crop vignette on scene light; otherwise an
// exposure fall-off in stops, or for paint overlay a blend toward black or
// white. Positions are pixel centres of the rendered picture; sizes come
// from its `Frame`. Every function is pure and allocates nothing.

#include <array>
#include <cmath>

#include "edit/frame.h"
#include "film/grain.h"
#include "support/numeric.h"

namespace orvan {

struct EditParams;
using Rgb = std::array<float, 3>;

namespace effects {

inline constexpr float VIGNETTE_STOPS = 2.0f;
inline constexpr float VIGNETTE_SQUARE_POWER = 8.0f;
inline constexpr float VIGNETTE_HIGHLIGHT_FROM = 0.5f;
inline constexpr float LR_VIGNETTE_RADIUS = 0.973f;
inline constexpr float LR_VIGNETTE_HARDNESS = 2.53f;
inline constexpr float LR_VIGNETTE_DARK_POWER = 1.78f;
inline constexpr float LR_VIGNETTE_AMOUNT_POWER = 1.434f;
inline constexpr float LR_VIGNETTE_LIGHT = 0.096f;
inline constexpr float LR_VIGNETTE_LIGHT_SPREAD = 0.347f;
// Stands for an infinite mask past a hard edge (the shaders use it too).
inline constexpr float LR_HARD_EDGE_MASK = 10000.0f;

// Lightroom's grain.
inline constexpr float LR_FINE_STRENGTH = 92.9f / 255.0f;
inline constexpr float LR_FINE_BLUR = 0.0306f;
inline constexpr float LR_FINE_BLUR_PER_SIZE = 0.00767f;
inline constexpr float LR_FINE_WIDE = 0.2196f;
inline constexpr float LR_FINE_WIDE_PER_SIZE = 0.03704f;
inline constexpr float LR_COARSE_STRENGTH = 52.57f;
inline constexpr float LR_COARSE_STRENGTH_PER_SIZE = 0.3367f;
inline constexpr float LR_COARSE_BLUR = 0.1182f;
inline constexpr float LR_COARSE_BLUR_PER_SIZE = 0.009f;
inline constexpr float LR_GRAIN_ENDS = 15.0f / 255.0f;
inline constexpr float GRAIN_SIZE_AT_ZERO = 0.5f;
inline constexpr float GRAIN_EVENNESS = 0.5f;
inline constexpr float GRAIN_CLUMPING = 1.0f;
using film::grain::VALUE_NOISE_STD;

// A 5 × 5 difference of Gaussians on the noise grid: the narrow one of
// variance `blur` less `cut` times the wide one of variance `wide` (cells²),
// each normalised to sum 1 over the grid; `gain` is the root of the sum of
// the squared weights.
struct GrainShape {
    float blur = 0;
    float wide = 0;
    float narrow_top = 0;
    float wide_top = 0;
    float gain = 0;

    static GrainShape of(float blur, float wide, float cut);
};

// Value noise roughened by `roughness` (0..1, 0.5 plain): rougher clumps,
// smoother mixes in a finer noise at the same spread. V is float or
// vector_math::Lanes (eight points, each lane the one-point bits).
template <class V>
V rough_noise(const V& gx, const V& gy, float roughness) {
    const V base = film::grain::value_noise(gx, gy);
    const float k = (numeric::clampf(roughness, 0.0f, 1.0f) - 0.5f) * 2.0f;
    if (k == 0.0f) return base;
    if (k > 0.0f) return base * film::grain::clumping(gx, gy, k);
    const V fine = film::grain::value_noise(gx * 2.0f + 5003.0f, gy * 2.0f + 3001.0f);
    const float e = -k * 0.5f;
    return (base * (1.0f - e) + fine * e) / std::sqrt((1.0f - e) * (1.0f - e) + e * e);
}
using film::grain::clumping;
// A near-normal number from the bytes of one cell's hash.
float grid_noise(std::int32_t ix, std::int32_t iy);
// Unit-variance noise filtered by `shape` around (gx, gy).
float gaussian_noise(float gx, float gy, const GrainShape& shape);

// Lightroom's grain prepared for a picture size: its two kernels and gains.
struct LightroomGrain {
    bool on = false;
    float amount = 0, roughness = 0, scale = 1;
    float fine_gain = 0, coarse_gain = 0;
    GrainShape fine, coarse;

    static LightroomGrain of(const EditParams& p, const Frame& frame);
};

// Lightroom's grain in display levels, the same for all channels, fading
// out within 15 levels of black and white. Unchanged (bit for bit) when
// `grain_amount` is 0 or `grain_size` ≤ 0.
Rgb grain(const Rgb& rgb, float x, float y, const LightroomGrain& g);
inline Rgb grain(const Rgb& rgb, float x, float y, const Frame& frame, const EditParams& p) {
    return grain(rgb, x, y, LightroomGrain::of(p, frame));
}

// `vignette_style` rounded halves away from zero (1 highlight priority,
// 2 colour priority, 3 paint overlay; anything else acts like 1).
int vignette_style(const EditParams& p);

// 1 at every corner for every roundness.
float vignette_distance(float x, float y, const Frame& frame, const EditParams& p);
// 0..1, how much of the fall-off applies at (x, y).
float vignette_reach(float x, float y, const Frame& frame, const EditParams& p);
// Lightroom's mask at a distance: 0 inside the radius.
float lightroom_vignette_spread(float distance, const EditParams& p);

Rgb lightroom_vignette(const Rgb& rgb, float x, float y, const Frame& frame, const EditParams& p,
                       int style);
// Unchanged (bit for bit) when `vignette_amount` is 0.
Rgb vignette(const Rgb& rgb, float x, float y, const Frame& frame, const EditParams& p);

}  // namespace effects
}  // namespace orvan
