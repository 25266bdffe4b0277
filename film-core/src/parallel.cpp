#include "parallel.h"

#include <algorithm>
#include <cstring>

namespace orvan::parallel {
namespace {

constexpr std::size_t kBlock = 32;

// Whether `size` holds exactly width × height cells of `lanes` floats.
bool holds(std::size_t size, std::size_t width, std::size_t height, std::size_t lanes) {
    std::size_t cells = 0;
    std::size_t floats = 0;
    return !__builtin_mul_overflow(width, height, &cells) &&
           !__builtin_mul_overflow(cells, lanes, &floats) && floats == size;
}

template <std::size_t Lanes>
void transpose_lanes(float* out, const float* in, std::size_t width, std::size_t height) {
    // Output row x has `height` cells; a work item is 32 output rows.
    check(kBlock * height != 0, "chunk_size must not be zero");
    chunks(width, kBlock, [&](std::size_t x0, std::size_t x1) {
        for (std::size_t y0 = 0; y0 < height; y0 += kBlock) {
            const std::size_t y1 = std::min(height, y0 + kBlock);
            for (std::size_t y = y0; y < y1; ++y) {
                const float* src = in + (y * width + x0) * Lanes;
                for (std::size_t x = x0; x < x1; ++x, src += Lanes)
                    std::memcpy(out + (x * height + y) * Lanes, src, Lanes * sizeof(float));
            }
        }
    });
}

}  // namespace

void transpose_into(std::span<float> out, std::span<const float> grid, std::size_t width,
                    std::size_t height) {
    check(holds(grid.size(), width, height, 1), "grid size must match dimensions");
    check(out.size() == grid.size(), "grid size must match dimensions");
    transpose_lanes<1>(out.data(), grid.data(), width, height);
}

std::vector<float> transpose(std::span<const float> grid, std::size_t width, std::size_t height) {
    std::vector<float> out(grid.size());
    transpose_into(out, grid, width, height);
    return out;
}

std::vector<float> transpose_cells(std::span<const float> grid, std::size_t width,
                                   std::size_t height) {
    check(holds(grid.size(), width, height, 4), "grid size must match dimensions");
    std::vector<float> out(grid.size());
    transpose_lanes<4>(out.data(), grid.data(), width, height);
    return out;
}

}  // namespace orvan::parallel
