/*
 * Divides a sheet into strip or grid cells and paints renders into them. The layout comes first:
 * the blank sheet, the cutting of each cell and the painting all take their rectangles from it, so
 * one layout must serve them all for the pieces to meet. Nothing is kept between calls.
 */
#include <algorithm>
#include <cstring>

#include "app/render_thread.h"
#include "app/strips.h"
#include "strip/strip.h"

namespace orvan::strips {

namespace {

// A cell whose render has not come yet.
constexpr std::uint8_t WAITING = 34;

// Copies the columns [x0, x0 + w) of the first `rows` rows of `from` into
// `to` at (dx, dy), within both pictures.
void copy_block(const platform::Picture& from, std::uint32_t x0, std::uint32_t w,
                std::uint32_t rows, platform::Picture& to, std::uint32_t dx, std::uint32_t dy) {
    // These checks come before the subtractions below, which are unsigned and would wrap to huge
    // sizes if a start lay past its edge.
    if (x0 >= from.width || dx >= to.width || dy >= to.height) return;
    w = std::min({w, from.width - x0, to.width - dx});
    rows = std::min({rows, from.height, to.height - dy});
    for (std::uint32_t y = 0; y < rows; ++y)
        std::memcpy(&to.pixels[(std::size_t{dy + y} * to.width + dx) * 4],
                    &from.pixels[(std::size_t{y} * from.width + x0) * 4], std::size_t{w} * 4);
}

}  // namespace

std::size_t page_start(std::size_t entries, bool grid, std::optional<std::size_t> current,
                       std::optional<std::size_t> kept) {
    const std::size_t page = strip::page_size(grid);
    // A kept start wins; otherwise the current entry is rounded down to its page, so with a page
    // of 8 entry 13 starts at 8.
    const std::size_t start = kept ? *kept : current ? *current / page * page : 0;
    return std::min(start, strip::last_start(entries, grid));
}

std::array<std::uint32_t, 2> shrunk_size(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t limit) {
    if (limit == 0) limit = 1;
    const std::uint32_t longest = std::max(width, height);
    // The whole-number factor is rounded up so the longest side fits the limit: 1000×600 with
    // limit 300 gives 3 + 1 = 4, hence 250×150.
    const std::uint32_t f = std::max<std::uint32_t>(longest / limit + (longest % limit ? 1 : 0), 1);
    if (f <= 1 || width == 0 || height == 0) return {width, height};
    return {std::max(width / f, 1u), std::max(height / f, 1u)};
}

SheetLayout sheet_layout(std::uint32_t width, std::uint32_t height, std::size_t cells, bool grid) {
    SheetLayout l;
    l.grid = grid;
    l.cells = cells;
    if (!grid) {
        l.width = width;
        l.height = height;
        return l;
    }
    const strip::GridShape g = strip::grid_shape(cells);
    const auto columns = static_cast<std::uint32_t>(g.columns);
    // Rounded up: a longest side of 1000 over 3 columns gives a limit of 334, factor 3 and cells
    // 333 long.
    l.limit = (std::max(width, height) + columns - 1) / columns;
    const auto [w, h] = shrunk_size(width, height, l.limit);
    l.cell_w = w;
    l.cell_h = h;
    l.width = w * columns;
    l.height = h * static_cast<std::uint32_t>(g.rows);
    return l;
}

std::array<std::uint32_t, 4> cell_block(const SheetLayout& l, std::size_t i) {
    if (!l.grid) {
        const std::size_t n = std::max<std::size_t>(l.cells, 1);
        // Both edges use the same formula, so neighbours meet without gaps and the last takes the
        // remainder: width 100 in 3 cells splits at 0, 33, 66 and 100.
        const auto x0 = static_cast<std::uint32_t>(i * l.width / n);
        const auto x1 = static_cast<std::uint32_t>((i + 1) * l.width / n);
        return {x0, 0, x1 - x0, l.height};
    }
    const strip::GridShape g = strip::grid_shape(l.cells);
    return {static_cast<std::uint32_t>(i % g.columns) * l.cell_w,
            static_cast<std::uint32_t>(i / g.columns) * l.cell_h, l.cell_w, l.cell_h};
}

platform::Picture blank_sheet(const SheetLayout& l) {
    platform::Picture p{l.width, l.height,
                        std::vector<std::uint8_t>(std::size_t{l.width} * l.height * 4)};
    // Only alpha is set here, so places of the grid that hold no cell stay opaque black.
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) p.pixels[i] = 255;
    for (std::size_t i = 0; i < l.cells; ++i) {
        const auto [x, y, w, h] = cell_block(l, i);
        for (std::uint32_t r = y; r < std::min(y + h, l.height); ++r)
            for (std::uint32_t c = x; c < std::min(x + w, l.width); ++c)
                std::memset(&p.pixels[(std::size_t{r} * l.width + c) * 4], WAITING, 3);
    }
    return p;
}

CellPicture cell_picture(const SheetLayout& l, std::size_t i, const LinearImage& render) {
    CellPicture out;
    out.index = i;
    auto whole = std::make_shared<platform::Picture>(render::to_picture(render));
    if (l.grid) {
        out.block = render::to_picture(render.downscale(l.limit));
    } else {
        const auto [x, y, w, h] = cell_block(l, i);
        // The strip's block holds the same columns of the render that it covers on the sheet, cut
        // shorter when the render is lower.
        out.block = {w, std::min(h, whole->height), {}};
        out.block.pixels.resize(std::size_t{out.block.width} * out.block.height * 4);
        copy_block(*whole, x, w, h, out.block, 0, 0);
    }
    out.whole = std::move(whole);
    return out;
}

void paint_cell(platform::Picture& sheet, const SheetLayout& l, const CellPicture& cell) {
    // A cell numbered past the layout's count has no place on this sheet and is dropped.
    if (cell.index >= l.cells) return;
    const auto [x, y, w, h] = cell_block(l, cell.index);
    copy_block(cell.block, 0, w, h, sheet, x, y);
}

}  // namespace orvan::strips
