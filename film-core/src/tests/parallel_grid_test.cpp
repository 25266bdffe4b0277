/*
 * Checks the grid filters and the element-wise helpers of the parallel library on small inputs.
 * The box mean and the minimum are compared with slow versions written as nested loops, which
 * share the same scattered test values, and are run again in an arena of one thread to show that
 * the split leaves no trace in the result. The helpers are held to short lists worked out by hand.
 * Death tests pin the messages given when a buffer's length does not fit the stated shape.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "parallel.h"

namespace orvan {
namespace {

// Values that are neither smooth nor sorted, so misplaced cells show.
std::vector<float> rough(std::size_t n) {
    std::vector<float> v(n);
    // The remainder runs through all 101 values before it repeats, giving -3.0 to 7.0 in steps of
    // a tenth; the first value is 13 / 10 - 3 = -1.7.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>((i * 7919 + 13) % 101) / 10.0f - 3.0f;
    return v;
}

// Reads a cell with coordinates outside the grid pulled to the nearest edge: in a row of 5, x = -2
// reads cell 0 and x = 6 reads cell 4. The grid needs at least one column and one row, or the
// clamp limits would cross.
float cell(const std::vector<float>& g, std::size_t w, long x, long y, long h) {
    x = std::clamp(x, 0L, static_cast<long>(w) - 1);
    y = std::clamp(y, 0L, h - 1);
    return g[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)];
}

// The two filters written plainly: the box mean is separable with the end
// cells repeated; the minimum covers the cells of the square that exist.
std::vector<float> plain_box(const std::vector<float>& g, std::size_t w, std::size_t h, long r) {
    std::vector<double> rows(g.size());
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            double s = 0;
            for (long j = -r; j <= r; ++j) s += cell(g, w, static_cast<long>(x) + j, y, h);
            // The divisor is the full window, 2r + 1, even at the edges, because repeated cells
            // fill it. For a row starting 3, 6 with r = 1 the first mean is (3 + 3 + 6) / 3 = 4.
            rows[y * w + x] = static_cast<float>(s / static_cast<double>(2 * r + 1));
        }
    std::vector<float> out(g.size());
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            double s = 0;
            for (long j = -r; j <= r; ++j) {
                const long yy = std::clamp(static_cast<long>(y) + j, 0L, static_cast<long>(h) - 1);
                s += rows[static_cast<std::size_t>(yy) * w + x];
            }
            out[y * w + x] = static_cast<float>(s / static_cast<double>(2 * r + 1));
        }
    return out;
}

std::vector<float> plain_min(const std::vector<float>& g, std::size_t w, std::size_t h, long r) {
    std::vector<float> out(g.size());
    for (long y = 0; y < static_cast<long>(h); ++y)
        for (long x = 0; x < static_cast<long>(w); ++x) {
            float m = std::numeric_limits<float>::max();
            // The window is cut at the borders here and not filled with repeated cells; for a
            // minimum both give the same answer, since a repeated cell adds no new value.
            for (long j = std::max(0L, y - r); j <= std::min<long>(h - 1, y + r); ++j)
                for (long i = std::max(0L, x - r); i <= std::min<long>(w - 1, x + r); ++i)
                    m = std::min(m, g[static_cast<std::size_t>(j) * w + static_cast<std::size_t>(i)]);
            out[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] = m;
        }
    return out;
}

struct Case {
    std::size_t w, h, r;
};

TEST(GridFilters, MatchThePlainFilters) {
    // Includes single rows and columns, and a radius of 20 on a 9 × 4 grid, where every window
    // reaches past both ends of its line.
    const Case cases[] = {{1, 1, 1}, {5, 1, 2}, {1, 6, 2}, {7, 5, 1}, {33, 40, 3}, {9, 4, 20}};
    for (const Case& c : cases) {
        const std::vector<float> in = rough(c.w * c.h);
        // The filters overwrite their argument, so each gets its own copy and the input stays
        // intact for the plain versions.
        std::vector<float> box = in, low = in;
        parallel::box_mean_grid(box, c.w, c.h, c.r);
        parallel::min_filter_grid(low, c.w, c.h, c.r);
        const std::vector<float> want_box = plain_box(in, c.w, c.h, static_cast<long>(c.r));
        const std::vector<float> want_min = plain_min(in, c.w, c.h, static_cast<long>(c.r));
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Means are rounded on the way, so they get a tolerance; a minimum is one of the input
            // cells and must match exactly.
            EXPECT_NEAR(box[i], want_box[i], 1e-5f) << c.w << "x" << c.h << " r" << c.r << " @" << i;
            EXPECT_EQ(low[i], want_min[i]) << c.w << "x" << c.h << " r" << c.r << " @" << i;
        }
    }
}

TEST(GridFilters, LinesOfOneCellPassUnchangedAlongTheirLength) {
    // A 1 × n grid: the row pass sees lines of one cell (its own value), the
    // column pass filters normally.
    const std::vector<float> in = rough(9);
    std::vector<float> column = in;
    parallel::box_mean_grid(column, 1, 9, 1);
    std::vector<float> row = in;
    parallel::box_mean_grid(row, 9, 1, 1);
    // Holds only if the pass across lines of one cell returns each value bit for bit, since the
    // two grids meet that pass at different stages.
    EXPECT_EQ(column, row);
    EXPECT_NEAR(row[4], (in[3] + in[4] + in[5]) / 3.0f, 1e-6f);
}

TEST(GridFilters, SameResultWithOneThread) {
    const std::size_t w = 300, h = 170;
    const std::vector<float> in = rough(w * h);
    std::vector<float> all = in;
    parallel::box_mean_grid(all, w, h, 9);
    parallel::min_filter_grid(all, w, h, 4);
    std::vector<float> alone = in;
    // An arena of one slot is filled by the calling thread, so no worker joins in. The minimum
    // runs on the box result, which carries a difference from either filter into the comparison.
    tbb::task_arena one(1);
    one.execute([&] {
        parallel::box_mean_grid(alone, w, h, 9);
        parallel::min_filter_grid(alone, w, h, 4);
    });
    EXPECT_EQ(alone, all);
}

TEST(GridFiltersDeathTest, RefuseAGridOfTheWrongLength) {
    // The threadsafe style starts the test program afresh for each death check, which matters once
    // TBB has worker threads in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<float> six(6);
    // Six cells are too many for 2 × 2 and, on the next line, too few for 4 × 2; both directions
    // must be refused.
    EXPECT_DEATH(parallel::box_mean_grid(six, 2, 2, 1), "grid size must match dimensions");
    EXPECT_DEATH(parallel::min_filter_grid(six, 4, 2, 1), "grid size must match dimensions");
    std::vector<float> none;
    parallel::box_mean_grid(none, 0, 5, 3);  // an empty grid is left alone
}

TEST(ElementLoops, PixelsOutAndBack) {
    std::vector<float> pixels = {1, 2, 3, 9, 4, 5, 6, 9};
    // With a chunk of 4, the first three floats of each chunk form a value and the fourth is
    // skipped. Writing back leaves it alone, so both 9s survive.
    const std::vector<Rgb> rgb = parallel::rgb_out(pixels, 4);
    ASSERT_EQ(rgb.size(), 2u);
    EXPECT_EQ(rgb[1], (Rgb{4, 5, 6}));
    const std::vector<Rgb> back = {{-1, -2, -3}, {-4, -5, -6}};
    parallel::rgb_back(pixels, 4, back);
    EXPECT_EQ(pixels, (std::vector<float>{-1, -2, -3, 9, -4, -5, -6, 9}));
}

TEST(ElementLoops, ListsElementByElement) {
    const std::vector<float> x = {0.0f, 2.0f, -1.0f, 0.24f};
    EXPECT_EQ(parallel::squares(x), (std::vector<float>{0, 4, 1, 0.24f * 0.24f}));
    EXPECT_EQ(parallel::product(x, x), parallel::squares(x));
    const std::vector<float> logs = parallel::log2_floored(x);
    // Zero and negative inputs are raised to 1e-6 before the logarithm, which keeps the result
    // finite.
    EXPECT_NEAR(logs[0], std::log2(1e-6f), 1e-5f);
    EXPECT_EQ(logs[1], 1.0f);
    EXPECT_NEAR(logs[2], std::log2(1e-6f), 1e-5f);
    EXPECT_EQ(parallel::flags_above(x, 0.2f), (std::vector<std::uint8_t>{0, 1, 0, 1}));
    EXPECT_EQ(parallel::flags_apart(x, 0.2f), (std::vector<std::uint8_t>{1, 1, 1, 0}));

    std::vector<Rgb> o = {{1, 1, 1}, {0, 0, 0}};
    const std::vector<Rgb> a = {{3, 2, 1}, {1, 1, 1}}, b = {{1, 1, 1}, {0.5f, 2, 0}};
    // Adds a - b to o in place: the second element becomes 0 + 1 - 0.5, 0 + 1 - 2, 0 + 1 - 0.
    parallel::par_add_difference(o, a, b);
    EXPECT_EQ(o, (std::vector<Rgb>{{3, 2, 1}, {0.5f, -1, 1}}));

    const std::vector<float> fine = {1, 2}, bad = {1, INFINITY};
    EXPECT_FALSE(parallel::any_non_finite({fine, fine}));
    // One infinity in any of the lists is enough, and NaN counts as well.
    EXPECT_TRUE(parallel::any_non_finite({fine, bad}));
    EXPECT_TRUE(parallel::any_non_finite({std::vector<float>{NAN}}));
}

TEST(ElementLoopsDeathTest, RefuseBrokenShapes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<float> pixels(8);
    EXPECT_DEATH(parallel::rgb_out(pixels, 0), "chunk size must be non-zero");
    const std::vector<Rgb> three(3);
    // Eight floats in chunks of 4 take two values, so the third has nowhere to go; fill below
    // fails likewise with 3 values for 2 slots.
    EXPECT_DEATH(parallel::rgb_back(pixels, 4, three), "too many values pushed to consumer");
    std::vector<int> out(2);
    EXPECT_DEATH(parallel::fill(std::span<int>(out), 3, [](std::size_t i) { return int(i); }),
                 "too many values pushed to consumer");
}

}  // namespace
}  // namespace orvan
