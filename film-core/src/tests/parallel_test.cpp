/*
 * Covers the building blocks that split work across threads: transposing grids, cutting a range
 * into chunks, visiting rows and selecting by rank. The transpose tests run over a shared list of
 * sizes with distinct cell values, and check each cell's place as well as the way back. Chunk
 * tests record the ranges handed out and compare them between one thread, many threads and the
 * inline mode. Selection is checked bit for bit against a full sort.
 */
#include "parallel.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "support/sort.h"

namespace orvan {
namespace {

struct GridSize {
    std::size_t width;
    std::size_t height;
};

// Gives each size a readable test name such as 33x70; gtest accepts only letters, digits and
// underscores there.
std::string size_name(const testing::TestParamInfo<GridSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// Distinct values, so that any misplaced cell shows.
std::vector<float> numbered(std::size_t n) {
    std::vector<float> v(n);
    // Adding 0.25 stays exact in float for indices below 2^22, far above the sizes used here, so
    // no two cells become equal.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) + 0.25f;
    return v;
}

class Transpose : public testing::TestWithParam<GridSize> {};

TEST_P(Transpose, PutsEveryCellAtItsMirroredPlace) {
    const auto [w, h] = GetParam();
    const std::vector<float> in = numbered(w * h);
    const std::vector<float> copy = in;
    const std::vector<float> out = parallel::transpose(in, w, h);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            ASSERT_EQ(out[x * h + y], in[y * w + x]) << "x " << x << " y " << y;
    EXPECT_EQ(in, copy);
    // Turning a grid without columns back would mean transposing one of height 0, which is refused
    // with a failure, as the death test below shows.
    if (w > 0) {
        EXPECT_EQ(parallel::transpose(out, h, w), in);
    }
}

// Each cell is a group of four floats that must move together with its lanes in order, so the
// index is the plain one times 4 plus the lane.
TEST_P(Transpose, MovesFourFloatCellsWhole) {
    const auto [w, h] = GetParam();
    const std::vector<float> in = numbered(4 * w * h);
    const std::vector<float> out = parallel::transpose_cells(in, w, h);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t lane = 0; lane < 4; ++lane)
                ASSERT_EQ(out[(x * h + y) * 4 + lane], in[(y * w + x) * 4 + lane])
                    << "x " << x << " y " << y << " lane " << lane;
    if (w > 0) {
        EXPECT_EQ(parallel::transpose_cells(out, h, w), in);
    }
}

TEST_P(Transpose, IntoWritesTheSameAsTheCopy) {
    const auto [w, h] = GetParam();
    const std::vector<float> in = numbered(w * h);
    // Filled with -1, which the numbered input never holds, so a cell left unwritten would show.
    // The output must already have the right length; it is not resized.
    std::vector<float> out(in.size(), -1.0f);
    parallel::transpose_into(out, in, w, h);
    EXPECT_EQ(out, parallel::transpose(in, w, h));
}

// Sizes around the 32-cell blocks, lines of one cell, and no columns at all.
INSTANTIATE_TEST_SUITE_P(Sizes, Transpose,
                         testing::Values(GridSize{1, 1}, GridSize{3, 5}, GridSize{32, 32},
                                         GridSize{33, 70}, GridSize{64, 31}, GridSize{1, 100},
                                         GridSize{100, 1}, GridSize{0, 7}),
                         size_name);

TEST(TransposeDeathTest, RefusesBrokenGrids) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<float> empty;
    // A 5 × 0 grid agrees with an empty vector, 5 · 0 = 0, so the length check has nothing to
    // object to and the refusal comes from the chunk size.
    EXPECT_DEATH(parallel::transpose(empty, 5, 0), "chunk_size must not be zero");
    EXPECT_DEATH(parallel::transpose_cells(empty, 5, 0), "chunk_size must not be zero");
    const std::vector<float> six(6);
    EXPECT_DEATH(parallel::transpose(six, 2, 2), "grid size must match dimensions");
    EXPECT_DEATH(parallel::transpose_cells(six, 1, 1), "grid size must match dimensions");
    std::vector<float> five(5);
    // Here the input fits 2 × 3 and only the output is one cell short, so the output's length must
    // be checked too.
    EXPECT_DEATH(parallel::transpose_into(five, six, 2, 3), "grid size must match dimensions");
}

TEST(ChunksDeathTest, RefusesAChunkOfZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(parallel::chunks(10, 0, [](std::size_t, std::size_t) {}),
                 "chunk_size must not be zero");
}

// The split depends on the data size only, never on the number of threads.
std::vector<std::pair<std::size_t, std::size_t>> split(std::size_t count, std::size_t chunk) {
    std::mutex m;
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    parallel::chunks(count, chunk, [&](std::size_t b, std::size_t e) {
        // The callback may run on several threads at once, and they share one vector.
        std::lock_guard lock(m);
        seen.emplace_back(b, e);
    });
    // Ranges arrive in whatever order the threads finish; sorting makes two runs comparable.
    std::sort(seen.begin(), seen.end());
    return seen;
}

TEST(Chunks, SplitIsTheSameWithOneThreadAndWithAll) {
    for (const auto& [count, chunk] :
         {std::pair<std::size_t, std::size_t>{1000, 32}, {31, 32}, {64, 32}, {7, 1}, {0, 5}}) {
        tbb::task_arena one(1);
        const auto alone = one.execute([&] { return split(count, chunk); });
        const auto all = split(count, chunk);
        EXPECT_EQ(alone, all) << count << " by " << chunk;
        // Follows the ranges from 0 and demands that each begins where the last one ended, so
        // there is no gap or overlap. 1000 by 32 ends with the short range 992..1000, 31 by 32 is
        // a single range, and a count of 0 gives none, leaving next at 0.
        std::size_t next = 0;
        for (const auto& [b, e] : all) {
            EXPECT_EQ(b, next);
            EXPECT_EQ(b % chunk, 0u) << "chunks start at multiples of the chunk size";
            EXPECT_EQ(e, std::min(count, b + chunk));
            next = e;
        }
        EXPECT_EQ(next, count);
    }
}

// Inside an Inline scope the work items run on the calling thread, in
// order, split as the pool splits them; the scope ends with its owner.
TEST(Chunks, InlineRunsTheSameItemsInOrderOnTheCallingThread) {
    const auto caller = std::this_thread::get_id();
    std::vector<std::pair<std::size_t, std::size_t>> order;
    bool elsewhere = false;
    {
        parallel::Inline here;
        EXPECT_TRUE(parallel::Inline::here());
        { parallel::Inline nested; }
        // The end of the nested scope must bring back the outer state and not simply switch the
        // mode off.
        EXPECT_TRUE(parallel::Inline::here());
        // The callback writes to order and elsewhere without a lock, which is sound only because
        // inline chunks stay on the calling thread. The order is checked as recorded, before any
        // sorting.
        parallel::chunks(1000, 32, [&](std::size_t b, std::size_t e) {
            elsewhere |= std::this_thread::get_id() != caller;
            order.emplace_back(b, e);
        });
    }
    EXPECT_FALSE(parallel::Inline::here());
    EXPECT_FALSE(elsewhere);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order, split(1000, 32));
}

TEST(Rows, VisitsEveryRowOnce) {
    std::vector<int> visits(517, 0);
    // No lock is needed, as each row has its own counter; a skipped or repeated row would leave a
    // count other than 1.
    parallel::rows(visits.size(), [&](std::size_t y) { ++visits[y]; });
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 517);
}

// Selection agrees with std::nth_element under the total order, on lists
// that count (many values) and lists that copy (few), with negative zero,
// NaNs, infinities and runs of equal values among them.
TEST(Select, AgreesWithNthElement) {
    std::uint32_t state = 12345;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (const std::size_t n :
         {std::size_t{1}, std::size_t{7}, std::size_t{70'000}, std::size_t{2'500'000}}) {
        std::vector<float> values(n);
        for (float& v : values) {
            const std::uint32_t r = next();
            // Half of the cases yield special or repeated values. The default draws a second
            // number and scales it to roughly -2147 to 2147.
            switch (r % 8) {
                case 0:
                    v = -0.0f;
                    break;
                case 1:
                    v = 0.0f;
                    break;
                case 2:
                    v = 0.5f;
                    break;
                case 3:
                    v = (r & 256) ? -std::numeric_limits<float>::infinity() : std::nanf("");
                    break;
                default:
                    v = static_cast<float>(static_cast<std::int32_t>(next())) * 1e-6f;
            }
        }
        std::vector<float> sorted = values;
        // Plain < cannot order NaNs, which would break the ordering std::sort requires, so the
        // total order is used for the reference.
        std::sort(sorted.begin(), sorted.end(), sort::float_total_less);
        for (const std::size_t rank : {std::size_t{0}, n / 3, n / 2, n - 1}) {
            const float got = parallel::select(values, rank);
            // Compared as bits, because as floats a NaN never equals itself and -0 equals 0, which
            // would hide a wrong choice between the zeros.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(sorted[rank]))
                << n << " " << rank;
        }
    }
}

}  // namespace
}  // namespace orvan
