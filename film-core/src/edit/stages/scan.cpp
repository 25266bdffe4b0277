/*
 * Encodes the picture in place, takes one brightness per pixel, and from it and its blurred copies
 * works out a single move that is added to the three channels before they are decoded to linear.
 * Both blurred maps are finished before the first pixel moves, so the last pass can run row by row
 * in parallel: it writes its own pixel and otherwise only reads. With both radii at 0 the colours
 * still go through the clamp and the curve and back.
 */
#include "edit/stages/scan.h"

#include <algorithm>
#include <cmath>

#include "color.h"
#include "film/halation.h"
#include "linear_image.h"
#include "parallel.h"
#include "support/numeric.h"

namespace orvan::scan {
namespace {

float encoded(float c) { return color::srgb_encode(numeric::clampf(c, 0.0f, 1.0f)); }

float same(float m) { return m; }

// The Rec.709 brightness of colours already encoded.
float brightness_of(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

}  // namespace

float shown_brightness(float r, float g, float b) {
    return brightness_of(encoded(r), encoded(g), encoded(b));
}

float paper_light(float m) { return std::exp2(PRINT_STOPS * (1.0f - m)); }

std::optional<big::Vector<float>> scan_map(std::span<const float> brightness, std::size_t width,
                                           std::size_t height, float (*source)(float),
                                           float radius) {
    if (!(radius > 0.0f)) return std::nullopt;
    const std::size_t n = width * height;
    auto values = big::uninitialised<float>(n);
    parallel::each(n, [&](std::size_t i) { values[i] = source(brightness[i]); });
    halation::box_blur(values, width, height, radius);
    const std::vector<float> across = halation::blurred_ones(width, radius);
    const std::vector<float> down = halation::blurred_ones(height, radius);
    parallel::rows(height, [&](std::size_t y) {
        float* row = values.data() + y * width;
        // The blur loses weight where its kernel hangs over the border. Dividing by the product of
        // the two one-dimensional shares restores it, so a flat picture stays flat into the
        // corners.
        for (std::size_t x = 0; x < width; ++x) row[x] = row[x] / (across[x] * down[y]);
    });
    return values;
}

void apply(LinearImage& image, const ScanPlan& plan) {
    const std::size_t w = image.width, h = image.height, n = w * h;
    float* px = image.pixels.data();
    auto brightness = big::uninitialised<float>(n);
    // The colours are encoded once, in place: the brightness and the move
    // below both start from them.
    parallel::each(n, [&](std::size_t i) {
        float* p = px + 4 * i;
        for (int c = 0; c < 3; ++c) p[c] = encoded(p[c]);
        brightness[i] = brightness_of(p[0], p[1], p[2]);
    });
    const auto sharp = scan_map(brightness, w, h, same, plan.sharpness_radius);
    const auto mist = scan_map(brightness, w, h, paper_light, plan.mist_radius);
    parallel::rows(h, [&](std::size_t y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            float* p = px + 4 * i;
            const float m = brightness[i];
            float to = m;
            if (plan.sharpness_radius > 0.0f) {
                const float s = sharp ? (*sharp)[i] : 0.0f;
                // With weight 0.5, m = 0.6 and s = 0.5 give 0.65; weight −0.5 gives 0.55.
                to = to + plan.sharpness_weight * (m - s);
            }
            if (plan.mist_radius > 0.0f) {
                const float q = mist ? (*mist)[i] : 0.0f;
                const float light = (1.0f - plan.mist_share) * paper_light(m) + plan.mist_share * q;
                // Inverts paper_light and adds only the change from m, which keeps the sharpness
                // move. Black (light 16) with share 0.25 in white surroundings (q = 1) gets light
                // 12.25 and rises to about 0.096. The floor keeps the logarithm finite.
                to = to + 1.0f - std::log2(std::max(light, 1e-6f)) / PRINT_STOPS - m;
            }
            const float move = to - m;
            for (int c = 0; c < 3; ++c)
                p[c] = color::srgb_decode(numeric::clampf(p[c] + move, 0.0f, 1.0f));
        }
    });
}

}  // namespace orvan::scan
