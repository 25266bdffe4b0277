/*
 * Tests the filters that work on a single line, and the parallel sum. Box mean and minimum
 * overwrite the row they are given, so each test hands them a copy and compares it with
 * hand-computed values or with a direct walk over every window. The mean repeats the end cells
 * beyond the row, while the minimum looks only at cells that exist. For the sum, the point is that
 * one thread and many give the same bits.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "parallel.h"

namespace orvan {
namespace {

// Rows of varied values (a fixed sequence), with a few repeats.
std::vector<float> row_of(std::size_t n, std::uint32_t seed) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 2^32, so the sequence is the same on every platform and
        // depends only on the seed.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly; divided by 2^24 they give 0 up to just under 1,
        // spread here over -10 to 10.
        v[i] = static_cast<float>(seed >> 8) / 16777216.0f * 20.0f - 10.0f;
        // First true at i = 3, so i - 1 is never before the start.
        if (i % 7 == 3) v[i] = v[i - 1];
    }
    return v;
}

std::vector<float> box_brute(const std::vector<float>& row, std::size_t r) {
    // Signed, because the window starts below zero near the left end.
    const auto n = static_cast<std::ptrdiff_t>(row.size());
    std::vector<float> out(row.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double sum = 0;
        for (std::ptrdiff_t j = i - std::ptrdiff_t(r); j <= i + std::ptrdiff_t(r); ++j)
            sum += row[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, n - 1))];
        out[static_cast<std::size_t>(i)] = static_cast<float>(sum / double(2 * r + 1));
    }
    return out;
}

std::vector<float> min_brute(const std::vector<float>& row, std::size_t r) {
    const auto n = static_cast<std::ptrdiff_t>(row.size());
    std::vector<float> out(row.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        float m = std::numeric_limits<float>::max();
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(i - std::ptrdiff_t(r), 0);
             j <= std::min<std::ptrdiff_t>(i + std::ptrdiff_t(r), n - 1); ++j)
            if (row[static_cast<std::size_t>(j)] < m) m = row[static_cast<std::size_t>(j)];
        out[static_cast<std::size_t>(i)] = m;
    }
    return out;
}

TEST(RowFilters, SmallCases) {
    std::vector<float> box = {1, 2, 3};
    parallel::box_mean_line(box, 1);
    // The ends count twice: (1 + 1 + 2) / 3 and (2 + 3 + 3) / 3.
    EXPECT_EQ(box, (std::vector<float>{float(4.0 / 3), 2, float(8.0 / 3)}));
    std::vector<float> low = {5, 1, 7, 3};
    parallel::min_line(low, 1);
    EXPECT_EQ(low, (std::vector<float>{1, 1, 1, 3}));
    // A radius beyond the row: repeated ends dominate the mean; the minimum
    // is the row's everywhere.
    std::vector<float> wide = {0, 3};
    parallel::box_mean_line(wide, 4);
    // Each window has nine places. Around cell 0 five read 0 and four read 3, giving 12 / 9;
    // around cell 1 it is four and five, giving 15 / 9.
    EXPECT_EQ(wide, (std::vector<float>{float(12.0 / 9), float(15.0 / 9)}));
    std::vector<float> far = {4, 2, 9};
    parallel::min_line(far, 10);
    EXPECT_EQ(far, (std::vector<float>{2, 2, 2}));
}

TEST(RowFilters, EmptyRowsAndRadiusZeroChangeNothing) {
    std::vector<float> none;
    parallel::box_mean_line(none, 3);
    parallel::min_line(none, 3);
    EXPECT_TRUE(none.empty());
    const std::vector<float> row = row_of(17, 5);
    std::vector<float> box = row, low = row;
    parallel::box_mean_line(box, 0);
    parallel::min_line(low, 0);
    EXPECT_EQ(box, row);
    EXPECT_EQ(low, row);
}

TEST(RowFilters, MatchTheWindowWrittenOut) {
    for (std::size_t n : {1u, 2u, 3u, 10u, 31u, 64u, 257u})
        for (std::size_t r : {1u, 2u, 4u, 12u, 96u}) {
            // Radii stay below 131, so each pair of length and radius gets a seed of its own.
            const std::vector<float> row = row_of(n, static_cast<std::uint32_t>(n * 131 + r));
            std::vector<float> box = row, low = row;
            parallel::box_mean_line(box, r);
            parallel::min_line(low, r);
            const std::vector<float> box_want = box_brute(row, r);
            EXPECT_EQ(low, min_brute(row, r)) << "n " << n << " r " << r;
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_NEAR(box[i], box_want[i], 1e-5f) << "n " << n << " r " << r << " i " << i;
        }
}

TEST(RowFilters, MinimumIgnoresNotANumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> row = {nan, 4, nan, 2, 8, nan};
    parallel::min_line(row, 1);
    // A NaN is passed over and not spread to its neighbours. Each window here holds at least one
    // number: the first sees NaN and 4 and gives 4, the last sees 8 and NaN and gives 8.
    EXPECT_EQ(row, (std::vector<float>{4, 4, 2, 2, 2, 8}));
}

TEST(ParallelSum, FixedChunksGiveOneResultAtAnyThreadCount) {
    const auto term = [](std::size_t i) {
        return 1.0 / (1.0 + double(i % 1013)) * (i % 3 ? 1 : -1);
    };
    const std::size_t n = 200001;
    const double all = parallel::sum(n, term);
    double one = 0;
    tbb::task_arena single(1);
    single.execute([&] { one = parallel::sum(n, term); });
    // Floating-point addition depends on grouping, so exact equality needs both the chunks and the
    // order of joining them to be independent of the threads. The plain loop below groups
    // differently and gets a tolerance.
    EXPECT_EQ(all, one);
    double plain = 0;
    for (std::size_t i = 0; i < n; ++i) plain += term(i);
    EXPECT_NEAR(all, plain, 1e-9 * n);
    EXPECT_EQ(parallel::sum(0, term), 0.0);
    EXPECT_EQ(parallel::sum(5, [](std::size_t i) { return float(i); }), 10.0);
}

}  // namespace
}  // namespace orvan
