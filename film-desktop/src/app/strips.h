#pragma once
// What a strip or sheet shows of its entries, and the one picture made of
// its cells' renders, painted cell by cell as the renders arrive; the
// cells' geometry and the pages' bounds are the strip module's
// (strip/strip.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/looks.h"
#include "linear_image.h"
#include "platform/textures.h"

namespace orvan::strips {

// The look source id of a sheet entry ("preset:{}", "stock:{}", "stock:builtin").
std::string sheet_source_id(const looks::SheetEntry& entry);

// The page start of a sheet: the start kept, or else the page that holds
// the current entry (the first page when none matched), within the last.
std::size_t page_start(std::size_t entries, bool grid, std::optional<std::size_t> current,
                       std::optional<std::size_t> kept);

// Where the cells' renders go in the sheet's one picture. Bands: the
// picture has the renders' size and cell i shows its own render's columns
// floor(i W / n) up to floor((i + 1) W / n). Grid: every render shrunk to
// fit a column (by LinearImage::downscale), placed in rows on opaque black.
struct SheetLayout {
    bool grid = false;
    std::size_t cells = 0;
    std::uint32_t width = 0, height = 0;   // the sheet's picture
    std::uint32_t limit = 0;               // grid: the long side a render is shrunk to
    std::uint32_t cell_w = 0, cell_h = 0;  // grid: the size of a shrunk render
    bool operator==(const SheetLayout&) const = default;
};
// For renders of width × height.
SheetLayout sheet_layout(std::uint32_t width, std::uint32_t height, std::size_t cells, bool grid);
// The size LinearImage::downscale gives a picture of width × height for
// the long side `limit`.
std::array<std::uint32_t, 2> shrunk_size(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t limit);
// Cell i's block of the sheet's picture: left, top, width, height.
std::array<std::uint32_t, 4> cell_block(const SheetLayout& layout, std::size_t i);
// The sheet before any cell came: black, each cell's block dark grey.
platform::Picture blank_sheet(const SheetLayout& layout);

// What a cell's render gives the sheet: its block of the picture and its
// whole picture (held up on its own while the right button holds it).
struct CellPicture {
    std::size_t index = 0;
    platform::Picture block;
    std::shared_ptr<const platform::Picture> whole;
};
CellPicture cell_picture(const SheetLayout& layout, std::size_t i, const LinearImage& render);
// The block painted into the sheet's picture at cell i's place, clipped
// to both.
void paint_cell(platform::Picture& sheet, const SheetLayout& layout, const CellPicture& cell);

}  // namespace orvan::strips
