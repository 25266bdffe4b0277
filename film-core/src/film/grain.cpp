#include "film/grain.h"

#include <cmath>

#include "support/numeric.h"

namespace orvan::film::grain {
namespace {

std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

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
    const std::int32_t ox = wrap_add(cell[0], wrap_mul(OFFSET_X, offset));
    const std::int32_t oy = wrap_add(cell[1], wrap_mul(OFFSET_Y, offset));
    float total = 0.0f;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            total += across[i] * down[j] * bell(hash_bits(wrap_add(ox, i - 2), wrap_add(oy, j - 2)));
    return total / normaliser;
}

float hash2(std::int32_t ix, std::int32_t iy) {
    return static_cast<float>(hash_bits(ix, iy)) * 0x1p-32f * 2.0f - 1.0f;
}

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

float clumping(float gx, float gy, float k) {
    if (!(k > 0.0f)) return 1.0f;
    const float coarse = value_noise(gx * 0.5f + 4057.0f, gy * 0.5f + 2903.0f) / VALUE_NOISE_STD;
    const float c = k * 1.0f;
    return (1.0f + c * coarse) / std::sqrt(1.0f + c * c);
}

Vec4 Grain::counted(float x, float y, float grain_scale, float cloud, float size, float roughness,
                    float colour) {
    if (!(size > 0.0f)) return {0, 0, 0, 0};
    const float pixel = REFERENCE_PATCH_UM * grain_scale;
    const float uneven = (numeric::clampf(roughness, 0.0f, 1.0f) - 0.5f) * 2.0f;
    const float full =
        std::fmax(cloud * size * (1.0f + std::fmin(uneven, 0.0f) * 0.5f) / pixel, 0.1f);
    const float step = std::fmax(full / WIDEST_CLOUD, 1.0f);
    const float wide = full / step;
    const float gx = x / step, gy = y / step;
    const float fx = std::floor(gx), fy = std::floor(gy);
    const std::array<std::int32_t, 2> cell = {numeric::saturate<std::int32_t>(fx),
                                              numeric::saturate<std::int32_t>(fy)};
    std::array<float, 5> across, down;
    float sum_a = 0, sum_d = 0, sq_a = 0, sq_d = 0;
    for (int k = 0; k < 5; ++k) {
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
        const float norm = std::sqrt(keep * keep + colour * colour);
        for (int k = 0; k < 3; ++k)
            n[k] = (common * keep + pattern(across, down, cell, all, k + 1) * colour) / norm;
    }
    const float clumps = clumping(x * grain_scale / size, y * grain_scale / size, uneven);
    return {n[0] * strength * clumps, n[1] * strength * clumps, n[2] * strength * clumps,
            strength * std::sqrt(sq_a * sq_d) / all};
}

}  // namespace orvan::film::grain
