#pragma once
// The picture every part of the program consumes: linear-light RGBA floats,
// rows top to bottom.

#include <cstdint>
#include <vector>

namespace orvan {

struct LinearImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> pixels;  // width × height × 4: R, G, B, A

    bool operator==(const LinearImage&) const = default;
};

}  // namespace orvan
