#pragma once
// A bracket made from a known scene, the oracle of the merge tests and
// benchmarks: a procedural radiance map (smooth light over more than six
// stops times a texture of sharp-edged cells) exposed at 2^k, clipped at 1
// and quantised to 8 or 16 bits, as a camera's frames would be.

#include <cmath>
#include <cstdint>

#include "linear_image.h"
#include "parallel.h"

namespace orvan::testing_bracket {

// A number in 0..1 for each cell of `size` pixels.
inline double cell_value(std::int64_t x, std::int64_t y, std::int64_t size, std::uint32_t seed) {
    auto h = static_cast<std::uint32_t>((x / size + 4096) * 73856093) ^
             static_cast<std::uint32_t>((y / size + 4096) * 19349663) ^ seed;
    h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
    return double(h & 1023) / 1023.0;
}

// Scene radiance at a pixel: smooth light over five and a half stops times
// the reflectance of cells of 11 and of 3 pixels. Red is the largest
// channel, from about 0.0096 to 2.3, so that every pixel is well exposed in
// one of the frames at −2, 0 and +2 stops.
inline Rgb radiance(std::int64_t x, std::int64_t y) {
    const double t = 0.5 + 0.5 * std::sin(0.013 * double(x) + 0.7 * std::cos(0.009 * double(y)));
    const double light = 0.05 * std::exp2(5.5 * t);
    const double r = light * (0.55 + 0.45 * cell_value(x, y, 11, 0)) *
                     (0.35 + 0.65 * cell_value(x, y, 3, 0x9e3779b9u));
    return {float(r), float(r * 0.85), float(r * 0.7)};
}

// The frame of `width` × `height` at `stops` whose pixel (x, y) shows the
// scene at (x + left, y + top), quantised to `bits` (8 or 16; 0 keeps the
// floats).
inline LinearImage frame(std::uint32_t width, std::uint32_t height, float stops, int bits,
                         std::int64_t left = 0, std::int64_t top = 0) {
    LinearImage image = LinearImage::uninitialised(width, height);
    const float scale = std::exp2(stops);
    const float levels = bits ? float((1u << bits) - 1) : 0.0f;
    parallel::rows(height, [&](std::size_t y) {
        for (std::size_t x = 0; x < width; ++x) {
            const Rgb r = radiance(std::int64_t(x) + left, std::int64_t(y) + top);
            float* p = image.pixels.data() + (y * width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                const float v = std::fmin(r[c] * scale, 1.0f);
                p[c] = levels > 0 ? std::nearbyint(v * levels) / levels : v;
            }
            p[3] = 1.0f;
        }
    });
    return image;
}

}  // namespace orvan::testing_bracket
