#pragma once
// Pictures for the tests of the searches that render by trial.

#include <cstdint>

#include "linear_image.h"
#include "parallel.h"

namespace orvan::pictures {

inline void set_pixel(LinearImage& img, std::size_t i, const Rgb& c) {
    for (int k = 0; k < 3; ++k) img.pixels[4 * i + k] = c[k];
}

// w × h opaque pixels, each colour(u, v) at the pixel's centre (u, v in 0..1).
template <class Colour>
LinearImage painted(std::uint32_t w, std::uint32_t h, Colour&& colour) {
    LinearImage img = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            set_pixel(img, i, colour((x + 0.5f) / w, (y + 0.5f) / h));
            img.pixels[4 * i + 3] = 1;
        }
    return img;
}

inline LinearImage uniform(std::uint32_t w, std::uint32_t h, const Rgb& c) {
    return painted(w, h, [&](float, float) { return c; });
}

}  // namespace orvan::pictures
