/*
 * Makes two patterns from pixel position and settings alone: grain noise and a light leak. The
 * grain comes from one template serving both the one-pixel and the eight-pixel call, which mixes a
 * noise shared by the three layers with one of each layer's own. The leak sums soft patches whose
 * edge, place, size and strength are drawn from the seed, each coloured by its own brightness at
 * the pixel. No state is kept between calls, so pixels can be worked out in any order.
 */
#include "edit/pipeline/noise.h"

#include <cmath>
#include <cstdint>

#include "edit/stages/effects.h"
#include "support/numeric.h"

namespace orvan::pipeline {
namespace {

// The value-noise grain for V = float or vector_math::Lanes.
template <class V>
std::array<V, 3> grain_noise(const V& x, const V& y, const Frame& frame, float size,
                             float roughness, float colour) {
    // Written as a negation so that a NaN size also ends here, before the division by size.
    if (!(size > 0.0f)) {
        const V zero = vector_math::splat<V>(0.0f);
        return {zero, zero, zero};
    }
    // With grain scale 0.5 and size 2 the factor is 0.25, so one noise cell spans 4 pixels.
    const float scale = frame.grain_scale / size;
    const V gx = x * scale, gy = y * scale;
    const V shared = effects::rough_noise(gx, gy, roughness) / film::grain::VALUE_NOISE_STD;
    // With no colour the weights would be 1 and 0, so the three further noises are skipped.
    if (colour == 0.0f) return {shared, shared, shared};
    const float keep = 1.0f - colour;
    // Independent noises of deviation 1 add by their squares: at colour 0.5 the sum has deviation
    // about 0.707, and dividing by it keeps the grain equally strong at every colour setting.
    const float norm = std::sqrt(keep * keep + colour * colour);
    std::array<V, 3> out;
    for (int k = 1; k <= 3; ++k) {
        // Each layer's own noise is the same field read at a shifted place. Counting from 1 keeps
        // all three away from the unshifted place, which is the shared noise.
        const V own =
            effects::rough_noise(gx + static_cast<float>(film::grain::OFFSET_X * k),
                                 gy + static_cast<float>(film::grain::OFFSET_Y * k), roughness) /
            film::grain::VALUE_NOISE_STD;
        out[k - 1] = (shared * keep + own * colour) / norm;
    }
    return out;
}

}  // namespace

Rgb film_grain_noise(float x, float y, const Frame& f, float size, float roughness, float colour) {
    return grain_noise(x, y, f, size, roughness, colour);
}

std::array<vector_math::Lanes, 3> film_grain_noise(const vector_math::Lanes& x,
                                                   const vector_math::Lanes& y, const Frame& f,
                                                   float size, float roughness, float colour) {
    return grain_noise(x, y, f, size, roughness, colour);
}

Rgb leak_colour(float f) {
    const float t = numeric::clampf(f, 0.0f, 1.0f);
    Rgb c;
    for (int k = 0; k < 3; ++k) c[k] = LEAK_FRINGE[k] + (LEAK_CORE[k] - LEAK_FRINGE[k]) * t;
    return c;
}

Rgb light_leak(float x, float y, const Frame& f, float amount, float seed) {
    if (amount == 0.0f) return {0, 0, 0};
    // Both coordinates are divided by the height, so distances match in the two directions: a 3000
    // × 2000 frame has v from 0 to 1 and u from 0 to 1.5.
    const float u = x / f.height, v = y / f.height, aspect = f.width / f.height;
    const std::uint32_t s =
        static_cast<std::uint32_t>(numeric::saturate<std::int32_t>(numeric::round_half_away(seed)));
    Rgb sum{0, 0, 0};
    for (std::uint32_t k = 0; k < LEAK_PATCHES; ++k) {
        // Each seed owns three hash rows: seed 5 uses 15, 16 and 17, seed 6 starts at 18. More
        // patches than 3 would share rows with the next seed. Unsigned arithmetic lets large seeds
        // wrap without undefined behaviour.
        const std::int32_t row = static_cast<std::int32_t>(s * 3u + k);
        auto r = [row](std::int32_t n) { return hash2(row, n) * 0.5f + 0.5f; };
        const float along = 0.1f + 0.8f * r(1);
        const float across_size = 0.12f + 0.2f * r(2);
        const float along_size = 0.25f + 0.45f * r(3);
        const float strength = 0.35f + 0.65f * r(4);
        // A draw of exactly 1 would give 4, which the default case takes along with 3.
        const int edge = static_cast<int>(r(0) * 4.0f);
        float across, offset;
        switch (edge) {
            case 0:
                // The patch's centre lies 0.05 of the height outside the frame, so its light is
                // brightest at the edge and fades inwards. On the edges along the width, the
                // position is scaled by the aspect to range over 0.1 to 0.9 of the width.
                across = u + 0.05f, offset = v - along;
                break;
            case 1:
                across = aspect + 0.05f - u, offset = v - along;
                break;
            case 2:
                across = v + 0.05f, offset = u - along * aspect;
                break;
            default:
                across = 1.05f - v, offset = u - along * aspect;
                break;
        }
        const float a = across / across_size, b = offset / along_size;
        const float fall = std::exp(-(a * a + b * b)) * strength;
        // The colour follows the brightness with the strength included, so a weak patch stays
        // redder even at its centre.
        const Rgb c = leak_colour(fall);
        for (int ch = 0; ch < 3; ++ch) sum[ch] += c[ch] * fall;
    }
    const float scale = amount * LEAK_INTENSITY;
    return {sum[0] * scale, sum[1] * scale, sum[2] * scale};
}

}  // namespace orvan::pipeline
