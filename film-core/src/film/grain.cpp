/*
 * Makes film grain as a repeatable function of position: integer cell coordinates are hashed, and
 * the hashes become random values without any stored random state. counted_by turns the grain
 * settings into Gaussian weights over 5 × 5 cells, takes the weighted sums from pattern or
 * row_pattern, mixes shared and separate noise for the three layers, and scales the result by
 * strength and clumping. row_pattern keeps its random values in the caller's RowBells, the only
 * state that outlives a call. value_noise exists for one float and for lanes, and the two must be
 * changed together.
 */
#include "film/grain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "support/numeric.h"

namespace orvan::film::grain {
namespace {

// Goes through unsigned because signed overflow is undefined. Cells saturate at the ends of the
// int32 range, so stepping to a neighbour there does wrap.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// Multiplying and folding the high bits down spreads a change in either coordinate over the whole
// word. hash2_4 repeats these constants and shifts, so a change here belongs there as well.
std::uint32_t hash_bits(std::int32_t ix, std::int32_t iy) {
    std::uint32_t h = (static_cast<std::uint32_t>(ix) * 0x8da6b343u) ^
                      (static_cast<std::uint32_t>(iy) * 0xd8163841u);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float pattern(const std::array<float, 5>& across, const std::array<float, 5>& down,
              std::array<std::int32_t, 2> cell, float normaliser, std::int32_t offset) {
    // Each offset reads the same hash field from a shifted place, which gives the layers different
    // noise without another hash.
    const std::int32_t ox = wrap_add(cell[0], wrap_mul(OFFSET_X, offset));
    const std::int32_t oy = wrap_add(cell[1], wrap_mul(OFFSET_Y, offset));
    float total = 0.0f;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            total +=
                across[i] * down[j] * bell(hash_bits(wrap_add(ox, i - 2), wrap_add(oy, j - 2)));
    return total / normaliser;
}

namespace {

// pattern with the bells of `row`'s plane for `offset`, made there as far as
// the cells of `cell` need. The plane starts again at another row of cells
// or a cell left of what it holds, and lets go of the columns far left of
// the pixels it serves.
float row_pattern(const std::array<float, 5>& across, const std::array<float, 5>& down,
                  std::array<std::int32_t, 2> cell, float normaliser, std::int32_t offset,
                  RowBells& row) {
    // offset indexes the planes directly, so it must be a valid, non-negative plane number;
    // counted_by passes 0 to 3.
    RowBells::Plane& plane = row.planes[static_cast<std::size_t>(offset)];
    // Held in 64 bits, so that stepping two cells left of the smallest int32 does not overflow.
    const std::int64_t first = std::int64_t{cell[0]} - 2;
    // The limit on the jump matters because the fill loop below makes every column between the
    // held ones and the needed ones; after a long leap, starting again is cheaper.
    if (!plane.on || plane.cy != cell[1] || first < plane.lo ||
        first - plane.lo > (std::int64_t{1} << 24)) {
        plane.on = true;
        plane.cy = cell[1];
        plane.lo = first;
        plane.bells.clear();
    }
    // Waiting for 256 spare columns keeps the erase, which moves the remaining bells, from running
    // at every pixel. No more columns go than are held: with lo 100, first 400 and 60 columns, 60
    // go, lo becomes 160 and d is 240.
    if (first - plane.lo >= 256) {
        const std::size_t gone = std::min<std::size_t>(static_cast<std::size_t>(first - plane.lo),
                                                       plane.bells.size() / 5);
        plane.bells.erase(plane.bells.begin(),
                          plane.bells.begin() + static_cast<std::ptrdiff_t>(5 * gone));
        plane.lo += static_cast<std::int64_t>(gone);
    }
    const auto d = static_cast<std::size_t>(first - plane.lo);
    const std::int32_t ox = wrap_mul(OFFSET_X, offset);
    const std::int32_t oy = wrap_add(cell[1], wrap_mul(OFFSET_Y, offset));
    // Columns are stored one after another, five bells each from top to bottom, so appending
    // extends the plane to the right. The bells depend on cell and offset alone, not on the
    // weights, and so stay valid when size or cloud changes.
    while (plane.bells.size() < 5 * (d + 5)) {
        const std::size_t k = plane.bells.size() / 5;
        // Truncating to 32 bits gives the same wrapped column that pattern reaches through
        // wrap_add.
        const auto c = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(plane.lo) + k));
        for (int j = 0; j < 5; ++j)
            plane.bells.push_back(bell(hash_bits(wrap_add(c, ox), wrap_add(oy, j - 2))));
    }
    const float* b = plane.bells.data() + 5 * d;
    float total = 0.0f;
    // Adds the terms in the order pattern does, since another order could round the float sum
    // differently.
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) total += across[i] * down[j] * b[5 * i + j];
    return total / normaliser;
}

}  // namespace

float hash2(std::int32_t ix, std::int32_t iy) {
    // Maps the hash to −1..1: 0 gives −1 and 0x80000000 gives 0. The largest hashes round up to
    // 2^32 as floats, so 1 itself can occur.
    return static_cast<float>(hash_bits(ix, iy)) * 0x1p-32f * 2.0f - 1.0f;
}

// Blends the hashes of the four surrounding lattice points linearly, first along x and then along
// y, so the noise is continuous across cell borders.
float value_noise(float x, float y) {
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float fx = x - x0, fy = y - y0;
    const std::int32_t ix = numeric::saturate<std::int32_t>(x0);
    const std::int32_t iy = numeric::saturate<std::int32_t>(y0);
    const std::int32_t ix1 = wrap_add(ix, 1), iy1 = wrap_add(iy, 1);
    const float top = lerp(hash2(ix, iy), hash2(ix1, iy), fx);
    const float bottom = lerp(hash2(ix, iy1), hash2(ix1, iy1), fx);
    return lerp(top, bottom, fy);
}

namespace {

// Four lanes as the compiler's vectors (twice for eight): the integer
// hashing and the floor in vector instructions, each lane the scalar
// operations' bits.
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));

F4 pick(I4 mask, F4 yes, F4 no) {
    return std::bit_cast<F4>((std::bit_cast<I4>(yes) & mask) | (std::bit_cast<I4>(no) & ~mask));
}

// std::floor: below 2^23 through the truncated integer (one less where that
// lies above), whole floats and NaN as they are, a zero with the sign of x.
F4 floor4(F4 x) {
    const I4 sign = I4{} + std::numeric_limits<std::int32_t>::min();
    const F4 size = std::bit_cast<F4>(std::bit_cast<I4>(x) & ~sign);
    const I4 small = size < 0x1p23f;
    // Lanes too large for the conversion, and NaN, are replaced by 0 first, as their cast to an
    // integer would be undefined; whole takes x back for them.
    const F4 t = __builtin_convertvector(__builtin_convertvector(pick(small, x, F4{}), I4), F4);
    // The mask keeps or clears the bits of 1.0: −2.5 truncates to −2, which lies above it, so 1 is
    // taken off to give −3.
    const F4 down = t - std::bit_cast<F4>((t > x) & std::bit_cast<I4>(F4{} + 1.0f));
    const F4 whole = pick(small, down, x);
    return pick(whole == 0.0f, std::bit_cast<F4>(std::bit_cast<I4>(x) & sign), whole);
}

// numeric::saturate<std::int32_t>: NaN 0, the range's ends beyond it.
I4 saturate4(F4 v) {
    // A NaN lane fails this and both end comparisons, so all three terms are 0 and so is the
    // result.
    const I4 inside = (v > -0x1p31f) & (v < 0x1p31f);
    const I4 cast = __builtin_convertvector(pick(inside, v, F4{}), I4);
    const I4 top = I4{} + std::numeric_limits<std::int32_t>::max();
    const I4 bottom = I4{} + std::numeric_limits<std::int32_t>::min();
    return (cast & inside) | (top & (v >= 0x1p31f)) | (bottom & (v <= -0x1p31f));
}

F4 hash2_4(I4 ix, I4 iy) {
    // Unsigned lanes make the products wrap and the right shifts bring in zeros, as in hash_bits.
    U4 h = (std::bit_cast<U4>(ix) * 0x8da6b343u) ^ (std::bit_cast<U4>(iy) * 0xd8163841u);
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return __builtin_convertvector(h, F4) * 0x1p-32f * 2.0f - 1.0f;
}

F4 lerp4(F4 a, F4 b, F4 t) { return a + (b - a) * t; }

F4 value_noise4(F4 x, F4 y) {
    const F4 x0 = floor4(x), y0 = floor4(y);
    const F4 fx = x - x0, fy = y - y0;
    const I4 ix = saturate4(x0), iy = saturate4(y0);
    // Wrapping, as wrap_add does.
    const I4 ix1 = std::bit_cast<I4>(std::bit_cast<U4>(ix) + 1u);
    const I4 iy1 = std::bit_cast<I4>(std::bit_cast<U4>(iy) + 1u);
    const F4 top = lerp4(hash2_4(ix, iy), hash2_4(ix1, iy), fx);
    const F4 bottom = lerp4(hash2_4(ix, iy1), hash2_4(ix1, iy1), fx);
    return lerp4(top, bottom, fy);
}

}  // namespace

vector_math::Lanes value_noise(const vector_math::Lanes& x, const vector_math::Lanes& y) {
    vector_math::Lanes out;
    // Four lanes at a time, so LANES must be a multiple of four. memcpy asks no 16-byte alignment
    // of the arrays.
    for (std::size_t h = 0; h < vector_math::LANES; h += 4) {
        F4 a, b;
        std::memcpy(&a, x.data() + h, sizeof a);
        std::memcpy(&b, y.data() + h, sizeof b);
        const F4 v = value_noise4(a, b);
        std::memcpy(out.data() + h, &v, sizeof v);
    }
    return out;
}

namespace {

// Grain::counted with the pattern sums of `pattern`.
template <class Pattern>
Vec4 counted_by(float x, float y, float grain_scale, float cloud, float size, float roughness,
                float colour, Pattern&& pattern) {
    // Written as a negated test so that a NaN size also gives no grain.
    if (!(size > 0.0f)) return {0, 0, 0, 0};
    const float pixel = REFERENCE_PATCH_UM * grain_scale;
    // Roughness 0..1 becomes −1..1 with 0.5 as neutral. Below neutral the cloud also narrows, down
    // to half its width at 0; above it only clumping responds.
    const float uneven = (numeric::clampf(roughness, 0.0f, 1.0f) - 0.5f) * 2.0f;
    // The floor of 0.1 keeps the weights from vanishing: the nearest cell centre is at most 0.5
    // away, so its weight is at least about e^(−12.5) and the sums used as divisors stay above 0.
    const float full =
        std::fmax(cloud * size * (1.0f + std::fmin(uneven, 0.0f) * 0.5f) / pixel, 0.1f);
    // A cloud wider than WIDEST_CLOUD gets a coarser grid instead of more cells, so five cells a
    // side serve every width. strength is divided by step in turn.
    const float step = std::fmax(full / WIDEST_CLOUD, 1.0f);
    const float wide = full / step;
    const float gx = x / step, gy = y / step;
    const float fx = std::floor(gx), fy = std::floor(gy);
    const std::array<std::int32_t, 2> cell = {numeric::saturate<std::int32_t>(fx),
                                              numeric::saturate<std::int32_t>(fy)};
    std::array<float, 5> across, down;
    float sum_a = 0, sum_d = 0, sq_a = 0, sq_d = 0;
    for (int k = 0; k < 5; ++k) {
        // Distance to the centre of cell fx + k − 2, in cloud widths. At gx 10.5 the middle cell,
        // k = 2, has its centre at 10.5 and gives 0.
        const float dx = (fx + static_cast<float>(k) - 1.5f - gx) / wide;
        const float dy = (fy + static_cast<float>(k) - 1.5f - gy) / wide;
        across[k] = std::exp(-0.5f * (dx * dx));
        down[k] = std::exp(-0.5f * (dy * dy));
        sum_a += across[k];
        sum_d += down[k];
        sq_a += across[k] * across[k];
        sq_d += down[k] * down[k];
    }
    const float all = sum_a * sum_d;
    const float strength = size * REFERENCE_PATCH_UM / (pixel * step);

    std::array<float, 3> n;
    if (colour == 0.0f) {
        const float shared = pattern(across, down, cell, all, 0);
        n = {shared, shared, shared};
    } else {
        const float keep = 1.0f - colour;
        const float common = keep != 0.0f ? pattern(across, down, cell, all, 0) : 0.0f;
        // Dividing by the root of the summed squares keeps the spread constant for independent
        // patterns of equal spread: at colour 0.5 the variance is (0.25 + 0.25) / 0.5 = 1.
        const float norm = std::sqrt(keep * keep + colour * colour);
        for (int k = 0; k < 3; ++k)
            n[k] = (common * keep + pattern(across, down, cell, all, k + 1) * colour) / norm;
    }
    const float clumps = clumping(x * grain_scale / size, y * grain_scale / size, uneven);
    // The fourth value is the standard deviation of the weighted sum for independent bells of unit
    // variance, times strength. It leaves out clumps, which vary from place to place.
    return {n[0] * strength * clumps, n[1] * strength * clumps, n[2] * strength * clumps,
            strength * std::sqrt(sq_a * sq_d) / all};
}

}  // namespace

Vec4 Grain::counted(float x, float y, float grain_scale, float cloud, float size, float roughness,
                    float colour) {
    return counted_by(x, y, grain_scale, cloud, size, roughness, colour,
                      [](const std::array<float, 5>& across, const std::array<float, 5>& down,
                         std::array<std::int32_t, 2> cell, float normaliser, std::int32_t offset) {
                          return pattern(across, down, cell, normaliser, offset);
                      });
}

// Gives the same values as the form without row, and is quickest when x rises along one row. Each
// call may alter row, so concurrent callers need one each.
Vec4 Grain::counted(float x, float y, float grain_scale, float cloud, float size, float roughness,
                    float colour, RowBells& row) {
    return counted_by(x, y, grain_scale, cloud, size, roughness, colour,
                      [&](const std::array<float, 5>& across, const std::array<float, 5>& down,
                          std::array<std::int32_t, 2> cell, float normaliser, std::int32_t offset) {
                          return row_pattern(across, down, cell, normaliser, offset, row);
                      });
}

}  // namespace orvan::film::grain
