// Cells of strips, sheets and grids, the hit test, and paging.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "strip/strip.h"

namespace orvan {
namespace {

TEST(StripCells, RectanglesOfBandsAndGrids) {
    const strip::CellRect whole{0, 1, 0, 1};
    EXPECT_EQ(strip::cell_rect(false, 0, 0), whole);
    EXPECT_EQ(strip::cell_rect(true, 0, 0), whole);
    EXPECT_EQ(strip::cell_rect(false, 0, 1), whole);
    EXPECT_EQ(strip::cell_rect(true, 0, 1), whole);
    // Five in a grid: 3 columns, 2 rows; the last row is short.
    EXPECT_EQ(strip::grid_shape(5), (strip::GridShape{3, 2}));
    EXPECT_EQ(strip::cell_rect(true, 4, 5), (strip::CellRect{1.0f / 3, 2.0f / 3, 0.5f, 1}));
    EXPECT_EQ(strip::cell_rect(true, 2, 5), (strip::CellRect{2.0f / 3, 1, 0, 0.5f}));
    EXPECT_EQ(strip::cell_rect(false, 3, 5), (strip::CellRect{0.6f, 0.8f, 0, 1}));
    EXPECT_EQ(strip::grid_shape(9), (strip::GridShape{3, 3}));
    EXPECT_EQ(strip::grid_shape(10), (strip::GridShape{4, 3}));
}

TEST(StripCells, HitTest) {
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    const struct {
        bool grid;
        float x, y;
        std::size_t n;
        strip::CellHit hit;
    } cases[] = {
        {true, 0.9f, 0.9f, 5, {false, 5}},  // behind the last cell
        {true, 0.5f, 0.9f, 5, {true, 4}},   {true, 0.1f, 0.1f, 5, {true, 0}},
        {false, 1.0f, 0.5f, 4, {true, 3}},  // the right edge is the last band
        {false, -0.2f, 0.5f, 4, {true, 0}}, {false, nan, 0.5f, 4, {true, 0}},
        {false, inf, 0.5f, 4, {true, 3}},   {true, 2.0f, -3.0f, 9, {true, 2}},
        {false, 0.5f, 0.5f, 0, {false, 0}},  // no cells: never valid
        {true, 0.5f, 0.5f, 0, {false, 0}},  {false, 0.99f, 0.0f, 1, {true, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strip::cell_at(c.grid, c.x, c.y, c.n), c.hit)
            << c.grid << " " << c.x << "," << c.y << " of " << c.n;
}

TEST(StripPages, TwentyLooksInBandsPageBySixAndFillTheLastPage) {
    std::size_t s = 0;
    std::vector<std::size_t> starts;
    for (int i = 0; i < 4; ++i) {
        s = strip::paged(s, 1, 20, false);
        starts.push_back(s);
    }
    EXPECT_EQ(starts, (std::vector<std::size_t>{6, 12, 14, 14}));
    // A page back from the last page is the page before it.
    EXPECT_EQ(strip::paged(14, -1, 20, false), 12u);
    EXPECT_EQ(strip::paged(3, -1, 20, false), 0u);
    EXPECT_EQ(strip::paged(14, -2, 20, false), 6u);
    EXPECT_EQ(strip::paged(0, 1, 9, true), 0u);  // one page of the grid holds all nine
    EXPECT_EQ(strip::last_start(5, false), 0u);
}

TEST(StripPages, APageOnThenAPageBackReturnsToTheSamePage) {
    struct Case {
        std::size_t total;
        bool grid;
    };
    for (const Case c : {Case{20, false}, Case{24, true}, Case{10, true}, Case{12, false},
                         Case{7, false}, Case{9, true}, Case{3, false}, Case{0, true}}) {
        // Every page a sheet can show, as the pages' first entries.
        std::vector<std::size_t> starts{0};
        while (true) {
            const std::size_t next = strip::paged(starts.back(), 1, c.total, c.grid);
            if (next == starts.back()) break;
            starts.push_back(next);
        }
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            EXPECT_EQ(strip::paged(starts[i + 1], -1, c.total, c.grid), starts[i])
                << c.total << (c.grid ? " grid" : " bands") << " from " << starts[i + 1];
            EXPECT_EQ(
                strip::paged(strip::paged(starts[i], 1, c.total, c.grid), -1, c.total, c.grid),
                starts[i]);
        }
        // The last page shows the last entries, a full page of them.
        EXPECT_EQ(starts.back(), strip::last_start(c.total, c.grid)) << c.total;
    }
}

}  // namespace
}  // namespace orvan
