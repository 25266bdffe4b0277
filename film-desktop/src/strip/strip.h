#pragma once
// The cells of the test strip, the sheets of stocks and looks and the grid
// of nine variations: bands side by side over the photo's full height, or a
// grid filled row by row (the last row may be short). Positions are
// fractions of the photo rectangle. A sheet shows a page of entries at a
// time: 6 with bands, 9 with the grid.

#include <cstddef>
#include <optional>

namespace orvan {
class App;
}

namespace orvan::strip {

// A cell's rectangle as fractions of the photo rectangle.
struct CellRect {
    float left = 0, right = 1, top = 0, bottom = 1;
    bool operator==(const CellRect&) const = default;
};

// Columns and rows of a grid of n cells: ⌈√n⌉ columns (n taken as at least
// 1), as many rows as they need.
struct GridShape {
    std::size_t columns = 1, rows = 1;
    bool operator==(const GridShape&) const = default;
};
GridShape grid_shape(std::size_t n);

// Cell i of n (n = 0 counts as 1).
CellRect cell_rect(bool grid, std::size_t i, std::size_t n);

// The cell under (x, y); `valid` is false when no cell is there (past the
// last cell of a grid, or n = 0). Points outside the rectangle count as the
// nearest column or row.
struct CellHit {
    bool valid = false;
    std::size_t index = 0;
    bool operator==(const CellHit&) const = default;
};
CellHit cell_at(bool grid, float x, float y, std::size_t n);

// Entries on one page of a sheet.
std::size_t page_size(bool grid);
// The first entry of the last page: max(total − page, 0).
std::size_t last_start(std::size_t total, bool grid);
// `start` moved by `pages` pages: pages begin at multiples of the page size,
// the last one at last_start, so a page back returns to the page a page on
// came from. Clamped to the first and the last page.
std::size_t paged(std::size_t start, long pages, std::size_t total, bool grid);

// The paging line of the stock and look sheets ("◀", "{}–{} of {}", "▶",
// "(← → keys)"); nothing when every entry fits on one page. A move to
// another page sets the page and asks for a render.
void strip_steps_hint(App& app, std::size_t total);

// "LAYOUT": "Bands" or "Grid", bound to the layout switch; sets `changed`
// when the switch changed.
void strip_layout_choice(bool& grid, bool& changed);

}  // namespace orvan::strip
