#pragma once
// Mosaics for the demosaic tests: noise, and grey scenes seen through a
// colour filter.

#include <cstddef>
#include <random>
#include <vector>

namespace orvan::testing {

// n samples uniform in 0..1, the same for the same seed.
inline std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = u(gen);
    return v;
}

// A grey scene seen through the mosaic: every photosite reads scene(x, y).
template <class F>
std::vector<float> grey_scene(std::size_t w, std::size_t h, F scene) {
    std::vector<float> v(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) v[y * w + x] = scene(x, y);
    return v;
}

// A grey scene and how close a demosaic must come to it.
struct SceneCase {
    const char* name;
    float (*scene)(std::size_t, std::size_t);
    float tolerance;
};

}  // namespace orvan::testing
