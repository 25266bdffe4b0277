#pragma once
// RCD (ratio corrected demosaicing) of Bayer mosaics: edge-directed green,
// then red and blue from colour differences along the better diagonal or
// axis. The whole picture is processed at once in full-size planes; pixels
// within 5 of an edge, and pictures under 14 × 14, keep the neighbourhood
// average of demosaic::generic. Values the stages write are clamped to 0..1.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "parallel.h"
#include "photo/raw.h"

namespace orvan::rcd {

// The RGBA result (width × height × 4) of a Bayer mosaic.
big::Vector<float> demosaic(std::span<const float> samples, std::size_t width, std::size_t height,
                            const CfaPattern& pattern);

// The stage runner: for every (x, y) at least `border` from each edge, a
// value f(x, y × width + x) is written into target at that index; positions
// where f gives none keep theirs. Rows run in parallel; f must not read the
// target.
template <class F>
void fill(std::span<float> target, std::size_t width, std::size_t height, std::size_t border,
          F&& f) {
    if (width <= 2 * border || height <= 2 * border) return;
    parallel::chunks(height - 2 * border, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin + border; y < end + border; ++y) {
            const std::size_t row = y * width;
            for (std::size_t x = border; x < width - border; ++x)
                if (const std::optional<float> v = f(x, row + x)) target[row + x] = *v;
        }
    });
}

}  // namespace orvan::rcd
