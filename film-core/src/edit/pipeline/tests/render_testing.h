#pragma once
// Small pictures, stocks and settings for the render tests.

#include <cmath>
#include <cstring>

#include "edit/settings/params.h"
#include "film/stock.h"
#include "film/tests/film_tests.h"
#include "linear_image.h"

namespace orvan::render_testing {

// A picture with colour and detail in it: smooth gradients, a bright patch
// that clips and a few sharp edges.
inline LinearImage scene(std::uint32_t w, std::uint32_t h) {
    LinearImage img = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = img.pixels.data() + 4 * (std::size_t{y} * w + x);
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            p[0] = 0.02f + 0.6f * u * u;
            p[1] = 0.05f + 0.4f * v;
            p[2] = 0.03f + 0.3f * (1 - u) * v;
            if ((x / 5 + y / 7) % 3 == 0) p[1] *= 1.5f;
            if (std::fabs(u - 0.7f) < 0.08f && std::fabs(v - 0.3f) < 0.1f)
                p[0] = p[1] = p[2] = 4.0f;
            p[3] = 0.25f + 0.5f * u;
        }
    return img;
}

// A negative with distinct layers printed on its own paper curves.
inline FilmStock negative() { return film_tests::paper_negative(); }

// The same negative with a halo-making base and layers that act on each
// other across a spread.
inline FilmStock rich_negative() {
    FilmStock s = negative();
    s.base = 120;
    s.interlayer = {{{1.1f, -0.06f, -0.04f}, {-0.05f, 1.1f, -0.05f}, {-0.04f, -0.06f, 1.1f}}};
    s.interlayer_spread = 20;
    return s;
}

// Film on with almost every stage that reads neighbours switched on.
inline EditParams busy_film() {
    EditParams p;
    p.film_amount = 1;
    p.halation_amount = 1;
    p.grain_amount = 0.4f;
    p.film_softness = 0.8f;
    p.diffusion_amount = 0.5f;
    p.diffusion_kind = 1;
    p.sharpen_amount = 0.6f;
    p.noise_chroma = 0.5f;
    p.noise_luma = 0.3f;
    p.dehaze = 0.3f;
    p.texture = 0.4f;
    p.clarity = 0.3f;
    p.scan_sharpness = 0.5f;
    p.print_diffusion = 0.6f;
    p.leak_amount = 0.3f;
    p.vignette_amount = -0.4f;
    return p;
}

// The look the speed benchmarks render previews through: a negative on
// its paper (rich_negative) with halation, grain, sharpening, chroma noise
// reduction and dehaze.
inline EditParams busy_preview() {
    EditParams p;
    p.film_amount = 1;
    p.halation_amount = 1;
    p.grain_amount = 0.4f;
    p.sharpen_amount = 0.5f;
    p.noise_chroma = 0.3f;
    p.dehaze = 0.3f;
    return p;
}

inline bool same_bits(const LinearImage& a, const LinearImage& b) {
    return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(float)) == 0;
}

}  // namespace orvan::render_testing
