#pragma once
// Tone planes (stops a pixel) for the analysis tests: a gradient from
// `dark` to `bright` across the picture, a brighter disc, and a fine
// texture, all fixed.

#include <cmath>
#include <cstddef>
#include <vector>

namespace orvan::tone_planes {

struct Plane {
    std::size_t width = 0, height = 0;
    std::vector<float> tones;
};

inline Plane scene(std::size_t w, std::size_t h, float dark = -9.0f, float bright = -1.0f,
                   float texture = 0.2f) {
    Plane p{w, h, std::vector<float>(w * h)};
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            float t = dark + (bright - dark) * (0.7f * u + 0.3f * v);
            const float dx = u - 0.7f, dy = v - 0.35f;
            if (dx * dx + dy * dy < 0.02f) t += 1.5f;
            t += texture * std::sin(1.3f * static_cast<float>(x)) *
                 std::cos(0.9f * static_cast<float>(y));
            p.tones[y * w + x] = t;
        }
    return p;
}

}  // namespace orvan::tone_planes
