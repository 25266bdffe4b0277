#include <algorithm>
#include <cstring>

#include "app/strips.h"
#include "strip/strip.h"

namespace orvan::strips {

namespace {

// Copies the columns [x0, x1) of every row of `from` into `to` at (dx, dy),
// within both pictures.
void copy_block(const LinearImage& from, std::uint32_t x0, std::uint32_t x1, LinearImage& to,
                std::uint32_t dx, std::uint32_t dy) {
    const std::uint32_t rows = std::min(from.height, to.height > dy ? to.height - dy : 0);
    x1 = std::min(x1, from.width);
    if (x0 >= x1 || dx >= to.width) return;
    const std::uint32_t w = std::min(x1 - x0, to.width - dx);
    for (std::uint32_t y = 0; y < rows; ++y)
        std::memcpy(&to.pixels[(std::size_t{dy + y} * to.width + dx) * 4],
                    &from.pixels[(std::size_t{y} * from.width + x0) * 4],
                    std::size_t{w} * 4 * sizeof(float));
}

}  // namespace

std::size_t page_start(std::size_t entries, bool grid, std::optional<std::size_t> current,
                       std::optional<std::size_t> kept) {
    const std::size_t page = strip::page_size(grid);
    const std::size_t start = kept ? *kept : current ? *current / page * page : 0;
    return std::min(start, strip::last_start(entries, grid));
}

std::optional<LinearImage> compose_bands(std::vector<LinearImage> renders) {
    if (renders.empty()) return std::nullopt;
    LinearImage picture = std::move(renders.front());
    const std::size_t n = renders.size();
    const std::size_t w = picture.width;
    for (std::size_t i = 1; i < n; ++i) {
        const auto x0 = static_cast<std::uint32_t>(i * w / n);
        const auto x1 = static_cast<std::uint32_t>((i + 1) * w / n);
        copy_block(renders[i], x0, x1, picture, x0, 0);
    }
    return picture;
}

std::optional<LinearImage> compose_grid(const std::vector<LinearImage>& renders) {
    if (renders.empty()) return std::nullopt;
    const strip::GridShape g = strip::grid_shape(renders.size());
    std::vector<LinearImage> small;
    small.reserve(renders.size());
    for (const LinearImage& r : renders) {
        const std::uint32_t longer = std::max(r.width, r.height);
        const auto columns = static_cast<std::uint32_t>(g.columns);
        small.push_back(r.downscale((longer + columns - 1) / columns));
    }
    const std::uint32_t cw = small.front().width, ch = small.front().height;
    LinearImage picture = LinearImage::zeros(cw * static_cast<std::uint32_t>(g.columns),
                                             ch * static_cast<std::uint32_t>(g.rows));
    for (std::size_t p = 3; p < picture.pixels.size(); p += 4) picture.pixels[p] = 1;
    for (std::size_t i = 0; i < small.size(); ++i)
        copy_block(small[i], 0, cw, picture, static_cast<std::uint32_t>(i % g.columns) * cw,
                   static_cast<std::uint32_t>(i / g.columns) * ch);
    return picture;
}

}  // namespace orvan::strips
