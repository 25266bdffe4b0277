#pragma once
// The deterministic noise behind all grain and the light leak: every random
// number is an integer hash of grid-cell coordinates, so a pixel gets the
// same grain in every render, on the CPU and on the GPU.
//
// Common rules: cell coordinates are signed 32-bit integers whose arithmetic
// wraps; a float becomes a cell by truncation (value noise: by floor) with
// saturation, NaN giving 0. Everything here is pure and allocates nothing.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/vector_math.h"

namespace orvan {

using Vec4 = std::array<float, 4>;

namespace film::grain {

// Micrometres of film under one pixel of a 2048-pixel picture of a 36 mm
// frame.
inline constexpr float REFERENCE_PATCH_UM = 17.578125f;
// The widest grain cloud, in cells of the grain grid.
inline constexpr float WIDEST_CLOUD = 0.6f;
// Standard deviation of the value noise.
inline constexpr float VALUE_NOISE_STD = 0.33f;
// The lattice offsets of the three layers' own noise, per layer index.
inline constexpr std::int32_t OFFSET_X = 7919;
inline constexpr std::int32_t OFFSET_Y = 6271;

// The lowbias32 integer hash of (ix × 0x8da6b343) xor (iy × 0xd8163841).
std::uint32_t hash_bits(std::int32_t ix, std::int32_t iy);

// The sum of the four bytes of bits (0..1020).
inline float byte_sum(std::uint32_t bits) {
    return static_cast<float>((bits & 0xff) + ((bits >> 8) & 0xff) + ((bits >> 16) & 0xff) +
                              (bits >> 24));
}

// A bell-shaped number of mean 0 and standard deviation 1 from one hash
// (about −3.45..3.45).
inline float bell(std::uint32_t bits) { return (byte_sum(bits) - 510.0f) / 147.80054f; }

// Σ across[i] · down[j] · bell(cell + (i − 2, j − 2) + offset · (7919, 6271))
// over the 5 × 5 cells around `cell`, divided by `normaliser`.
float pattern(const std::array<float, 5>& across, const std::array<float, 5>& down,
              std::array<std::int32_t, 2> cell, float normaliser, std::int32_t offset);

// The hash of a cell as a number in −1..1.
float hash2(std::int32_t ix, std::int32_t iy);

// Bilinear value noise of the four cells around (x, y); over eight points
// at once, each lane the bits of the one-point form.
float value_noise(float x, float y);
vector_math::Lanes value_noise(const vector_math::Lanes& x, const vector_math::Lanes& y);

// 1 for k ≤ 0; else (1 + k · coarse) / √(1 + k²) with coarse the value noise
// twice as coarse (at (0.5 gx + 4057, 0.5 gy + 2903)) over its deviation:
// grain is stronger where the coarse noise is high. V is float or Lanes.
template <class V>
V clumping(const V& gx, const V& gy, float k) {
    if (!(k > 0.0f)) return vector_math::splat<V>(1.0f);
    const V coarse = value_noise(gx * 0.5f + 4057.0f, gy * 0.5f + 2903.0f) / VALUE_NOISE_STD;
    const float c = k * 1.0f;
    return (1.0f + c * coarse) / std::sqrt(1.0f + c * c);
}

// Grain made of separate grains whose cloud (micrometres on the film)
// follows the stock. `grain_scale` is 2048 over the picture's longer side;
// colour 0 gives one pattern for all three layers, 1 three independent ones.
// Returns the noise per layer and its spread; all 0 for size ≤ 0.
// The bells of the cells one row of pixels reads, made once for the row:
// each pixel reads the 5 × 5 cells around its own, and the pixels of a row
// share their rows of cells and most of their columns. Kept per pattern
// (offset), for the pixels of one row from left to right; pattern with
// them gives the bits it gives without.
struct RowBells {
    struct Plane {
        bool on = false;
        std::int32_t cy = 0;       // the pixels' cell row
        std::int64_t lo = 0;       // the first column held
        std::vector<float> bells;  // five a column, rows cy − 2 … cy + 2
    };
    std::array<Plane, 4> planes;
};

struct Grain {
    static Vec4 counted(float x, float y, float grain_scale, float cloud, float size,
                        float roughness, float colour);
    // The same, the bells taken from (and left in) `row`.
    static Vec4 counted(float x, float y, float grain_scale, float cloud, float size,
                        float roughness, float colour, RowBells& row);
};

}  // namespace film::grain
}  // namespace orvan
