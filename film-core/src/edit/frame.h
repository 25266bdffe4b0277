#pragma once
// Per-render values that are not settings: the rendered picture's size, its
// half diagonal and the grain scale (2048 over the longer side), by which
// sizes given for a 2048-pixel long side are scaled to the picture.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvan {

struct Frame {
    float width = 0;
    float height = 0;
    float half_diagonal = 0;
    float grain_scale = 1;

    static Frame of(std::uint32_t width, std::uint32_t height) {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const float longer = std::max(std::max(w, h), 1.0f);
        return {w, h, std::sqrt(w * w + h * h) / 2.0f, 2048.0f / longer};
    }
};

}  // namespace orvan
