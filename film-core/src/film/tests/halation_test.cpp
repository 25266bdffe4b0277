/*
 * Checks the halation blur and halo code mostly against slow versions written out here:
 * reference_line is one box pass and reference_spread is the halo sum, cell by cell. Inputs come
 * from seeded noise or from small grids with answers worked by hand. Many comparisons are bit for
 * bit, so the order of additions in the two reference functions is part of what is tested and must
 * not be rearranged. The later tests cover the bilinear reading of a cell map, the run-of-eight
 * reader against the single-point one, and equal results with one thread and with many.
 */
#include "film/halation.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "film/tests/film_tests.h"

namespace orvan {
namespace {

using halation::Halo;
using halation::HaloMap;
using halation::Rgb;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Values lie in 0 to 4 and a seed repeats them from run to run. The distribution may differ
// between standard libraries, so expected results are computed from the same data and not stored
// as constants.
std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 4.0f);
    std::vector<float> v(n);
    for (float& x : v) x = u(gen);
    return v;
}

using film_tests::same_bits;

struct RadiusCase {
    // Becomes part of the test's name, so it must be unique in its list and hold only letters,
    // digits and underscores.
    const char* what;
    float sigma;
    std::size_t radius;
};

class BoxRadius : public testing::TestWithParam<RadiusCase> {};

TEST_P(BoxRadius, ApproximatesTheGaussian) {
    EXPECT_EQ(halation::box_radius(GetParam().sigma), GetParam().radius);
}

// The finite cases agree with rounding (sqrt(12σ²/3 + 1) − 1) / 2, the box whose three passes have
// variance σ². For σ = 2 that is (4.123 − 1) / 2 = 1.56, so radius 2; for 0.8 it is 0.44, so
// radius 0. The half-way cases sit so near a .5 that one different rounding moves the radius.
INSTANTIATE_TEST_SUITE_P(
    Sigmas, BoxRadius,
    testing::Values(RadiusCase{"zero", 0.0f, 0}, RadiusCase{"sigma_0_8", 0.8f, 0},
                    RadiusCase{"just_under_0_866", 0.866f, 0}, RadiusCase{"sigma_1", 1.0f, 1},
                    RadiusCase{"sigma_2", 2.0f, 2}, RadiusCase{"sigma_10", 10.0f, 10},
                    RadiusCase{"nan", kNaN, 0},
                    // Right at the half-way radii, where σ² must be formed
                    // before the factor 12.
                    RadiusCase{"half_way_to_1", 0.866025388f, 1},
                    RadiusCase{"half_way_to_20", 19.9937477f, 19},
                    RadiusCase{"half_way_to_23", 22.9945641f, 23},
                    RadiusCase{"infinite_saturates", kInf, 4294967295u}),
    [](const testing::TestParamInfo<RadiusCase>& info) { return std::string(info.param.what); });

// One box pass written out from its definition: zeros beyond the line, the
// first sum taken over −r..r in order.
void reference_line(std::vector<float>& line, std::size_t radius) {
    // The window still needs old values on its left after the line has been overwritten there, so
    // reads go to a copy.
    const std::vector<float> copy = line;
    const auto n = static_cast<std::ptrdiff_t>(line.size());
    const auto r = static_cast<std::ptrdiff_t>(radius);
    const auto v = [&](std::ptrdiff_t j) { return j >= 0 && j < n ? copy[j] : 0.0f; };
    // Starts from the first value and adds left to right, because another order could round
    // differently and break the bit comparison.
    float sum = v(-r);
    for (std::ptrdiff_t j = -r + 1; j <= r; ++j) sum += v(j);
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        line[k] = sum / static_cast<float>(2 * r + 1);
        // The running sum takes one combined step, entering value minus leaving value. Adding and
        // subtracting separately, or summing each window afresh, may round to other bits.
        sum += (v(k + r + 1) - v(k - r));
    }
}

struct LineCase {
    std::size_t n;
    std::size_t radius;
};

class BoxLine : public testing::TestWithParam<LineCase> {};

// Each pass works on the result of the one before, so a difference in an early pass is carried
// into the final comparison.
TEST_P(BoxLine, MatchesTheDefinitionBitForBit) {
    const auto [n, r] = GetParam();
    std::vector<float> line = noise(n, 17);
    std::vector<float> expected = line;
    std::vector<float> scratch(2);  // smaller than the line: grown
    for (int pass = 0; pass < 3; ++pass) {
        halation::box_blur_line(line, r, scratch);
        reference_line(expected, r);
    }
    EXPECT_TRUE(same_bits(line, expected));
}

// Radii 9, 10 and 25 on ten values make the window reach the far end, or pass it, from the very
// first value. The last two cases are a single value and an empty line.
INSTANTIATE_TEST_SUITE_P(Lines, BoxLine,
                         testing::Values(LineCase{50, 1}, LineCase{50, 7}, LineCase{10, 9},
                                         LineCase{10, 10}, LineCase{10, 25}, LineCase{1, 3},
                                         LineCase{0, 2}),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             return std::to_string(info.param.n) + "_values_radius_" +
                                    std::to_string(info.param.radius);
                         });

// The window is five wide and zeros lie outside. At the first value three of the five are inside,
// 6 / 5 = 1.2, at the second four, 8 / 5 = 1.6. Sums of 2 are exact, which allows plain equality.
TEST(BoxLine, ConstantLineDropsAtBothEnds) {
    std::vector<float> line(10, 2.0f);
    std::vector<float> scratch;
    halation::box_blur_line(line, 2, scratch);
    const std::vector<float> expected = {1.2f, 1.6f, 2.0f, 2.0f, 2.0f,
                                         2.0f, 2.0f, 2.0f, 1.6f, 1.2f};
    EXPECT_EQ(line, expected);
}

TEST(BlurredOnes, IsTheShareInsideTheLine) {
    EXPECT_EQ(halation::blurred_ones(6, 0.8f), std::vector<float>(6, 1.0f));  // radius 0
    EXPECT_TRUE(halation::blurred_ones(0, 3.0f).empty());
    // The lone value keeps a third of itself in each of three passes: 1/3 · 1/3 · 1/3 = 1/27.
    const std::vector<float> one = halation::blurred_ones(1, 1.0f);  // radius 1
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0], 1.0f / 27.0f);

    // Sigma 3 gives radius 3, so three passes reach nine values to each side. Value 20 is farther
    // than that from both ends and keeps its full share, while the first one loses nearly half to
    // the zeros outside.
    const std::vector<float> shares = halation::blurred_ones(40, 3.0f);
    std::vector<float> expected(40, 1.0f);
    for (int pass = 0; pass < 3; ++pass) reference_line(expected, halation::box_radius(3.0f));
    EXPECT_TRUE(same_bits(shares, expected));
    EXPECT_LT(shares.front(), 0.6f);
    EXPECT_FLOAT_EQ(shares[20], 1.0f);
}

// The radius saturates at 4294967295, a window of about 8.6 billion values, so the blur must not
// walk it one by one. Five ones in such a window give about 5.8e-10 after a single pass, already
// under the bound.
TEST(BlurredOnes, InfiniteSigmaEndsAndGivesNoLight) {
    for (float v : halation::blurred_ones(5, kInf)) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1e-9f);
    }
}

// All three row passes come before the column passes. In exact arithmetic the order would not
// matter, but in floats it decides the last bits.
TEST(BoxBlur, RowsThenColumnsBitForBit) {
    const std::size_t w = 45, h = 38;
    const float sigma = 4.0f;
    const std::size_t r = halation::box_radius(sigma);
    std::vector<float> map = noise(w * h, 23);
    std::vector<float> expected = map;
    for (std::size_t y = 0; y < h; ++y) {
        std::vector<float> row(expected.begin() + y * w, expected.begin() + (y + 1) * w);
        for (int pass = 0; pass < 3; ++pass) reference_line(row, r);
        std::copy(row.begin(), row.end(), expected.begin() + y * w);
    }
    for (std::size_t x = 0; x < w; ++x) {
        std::vector<float> column(h);
        for (std::size_t y = 0; y < h; ++y) column[y] = expected[y * w + x];
        for (int pass = 0; pass < 3; ++pass) reference_line(column, r);
        for (std::size_t y = 0; y < h; ++y) expected[y * w + x] = column[y];
    }
    halation::box_blur(map, w, h, sigma);
    EXPECT_TRUE(same_bits(map, expected));
}

// A box blur is separable, so on a picture of ones each pixel is the row share times the column
// share. The product is rounded differently from the two-stage blur, hence a tolerance.
TEST(BoxBlur, AllOnesPictureIsAcrossTimesDown) {
    const std::size_t w = 37, h = 29;
    const float sigma = 5.0f;
    std::vector<float> map(w * h, 1.0f);
    halation::box_blur(map, w, h, sigma);
    const std::vector<float> across = halation::blurred_ones(w, sigma);
    const std::vector<float> down = halation::blurred_ones(h, sigma);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            ASSERT_NEAR(map[y * w + x], across[x] * down[y], 1e-6f) << x << ", " << y;
}

// Sigma 0.8 and NaN both give radius 0, and then not even the last bit of a value may change.
TEST(BoxBlur, SmallSigmaOrEmptyMapIsLeftAlone) {
    std::vector<float> map = noise(30 * 20, 29);
    const std::vector<float> before = map;
    halation::box_blur(map, 30, 20, 0.8f);
    EXPECT_TRUE(same_bits(map, before));
    halation::box_blur(map, 30, 20, kNaN);
    EXPECT_TRUE(same_bits(map, before));
    std::vector<float> empty;
    halation::box_blur(empty, 0, 12, 5.0f);
    halation::box_blur(empty, 12, 0, 5.0f);
    EXPECT_TRUE(empty.empty());
}

TEST(BoxBlurDeathTest, RefusesAMapOfTheWrongSize) {
    // This style runs the test binary afresh for the dying statement instead of only forking,
    // which matters in a process that may already have worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<float> map(11);
    EXPECT_DEATH(halation::box_blur(map, 3, 4, 2.0f), "buffer size must match dimensions");
}

// The weights hold one quadrant, indexed by distance down and across. The centre counts once, a
// weight on an axis twice and any other four times, for its mirror images.
double full_sum(const Halo& halo) {
    double total = 0.0;
    for (std::size_t i = 0; i < halation::HALO_SIDE; ++i)
        for (std::size_t j = 0; j < halation::HALO_SIDE; ++j)
            total += halo.weights[i][j] * (i == 0 ? 1.0 : 2.0) * (j == 0 ? 1.0 : 2.0);
    return total;
}

struct HaloCase {
    const char* what;
    float radius_um;
    float side;
    std::uint32_t factor;
};

class HaloMake : public testing::TestWithParam<HaloCase> {};

TEST_P(HaloMake, CellSizeAndWeightsSummingToOne) {
    const HaloCase& c = GetParam();
    const Halo halo = Halo::make(c.radius_um, c.side);
    EXPECT_EQ(halo.factor, c.factor);
    EXPECT_NEAR(full_sum(halo), 1.0, 1e-5);
    for (const auto& row : halo.weights)
        for (float w : row) {
            EXPECT_TRUE(std::isfinite(w));
            EXPECT_GE(w, 0.0f);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Radii, HaloMake,
    testing::Values(HaloCase{"three_px_gives_two_px_cells", 36000.0f, 3.0f, 2},
                    HaloCase{"under_one_px_gives_one_px_cells", 36000.0f, 0.9f, 1},
                    HaloCase{"a_film_base_on_a_preview", 120.0f, 2048.0f, 3},
                    HaloCase{"a_film_base_at_full_size", 120.0f, 6000.0f, 10},
                    HaloCase{"a_wide_halo", 2000.0f, 6000.0f, 167}),
    [](const testing::TestParamInfo<HaloCase>& info) { return std::string(info.param.what); });

TEST(HaloMake, RadiusTooSmallForAnyWeightStaysOnItsCell) {
    // Every weight underflows to 0 here; dividing by their total would fill
    // the halo with NaN.
    for (const float radius : {1e-30f, 0.0f, kNaN}) {
        const Halo halo = Halo::make(radius, 2048.0f);
        EXPECT_EQ(halo.factor, 1u);
        for (std::size_t i = 0; i < halation::HALO_SIDE; ++i)
            for (std::size_t j = 0; j < halation::HALO_SIDE; ++j)
                EXPECT_EQ(halo.weights[i][j], i == 0 && j == 0 ? 1.0f : 0.0f) << radius;
        // With one weight of 1 and the rest 0, the spread must return its input exactly.
        const std::vector<Rgb> grid = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
        EXPECT_TRUE(std::ranges::equal(halo.spread(grid, 2, 1), grid));
    }
}

// The lit cell is 20 cells from every edge and the halo reaches 16, so edge repetition cannot add
// light. The unequal channels 1, 0 and 2 would show any mixing between them.
TEST(HaloSpread, OneBrightCellLaysOutTheWeights) {
    const Halo halo = Halo::make(120.0f, 2048.0f);
    const std::size_t n = 41, mid = 20;
    std::vector<Rgb> grid(n * n, Rgb{0.0f, 0.0f, 0.0f});
    grid[mid * n + mid] = {1.0f, 0.0f, 2.0f};
    const auto out = halo.spread(grid, n, n);
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
            // The indices are unsigned, so the larger must be the minuend or the distance would
            // wrap round.
            const std::size_t dy = y > mid ? y - mid : mid - y;
            const std::size_t dx = x > mid ? x - mid : mid - x;
            const float w = dy <= 16 && dx <= 16 ? halo.weights[dy][dx] : 0.0f;
            ASSERT_EQ(out[y * n + x], (Rgb{w, 0.0f, 2.0f * w})) << x << ", " << y;
        }
}

// The spread written out from its definition, one cell at a time.
std::vector<Rgb> reference_spread(const Halo& halo, const std::vector<Rgb>& in, std::ptrdiff_t c,
                                  std::ptrdiff_t r) {
    std::vector<Rgb> out(in.size());
    for (std::ptrdiff_t cy = 0; cy < r; ++cy)
        for (std::ptrdiff_t cx = 0; cx < c; ++cx) {
            Rgb sum{0.0f, 0.0f, 0.0f};
            // Adds all 33 × 33 offsets row by row from the top left. This order fixes the rounding
            // that the bit comparison relies on.
            for (std::ptrdiff_t dy = -16; dy <= 16; ++dy)
                for (std::ptrdiff_t dx = -16; dx <= 16; ++dx) {
                    const float w = halo.weights[std::abs(dy)][std::abs(dx)];
                    // An offset past the grid reads the nearest edge cell: at column 0, offset −5
                    // reads column 0 again.
                    const Rgb& v = in[std::clamp<std::ptrdiff_t>(cy + dy, 0, r - 1) * c +
                                      std::clamp<std::ptrdiff_t>(cx + dx, 0, c - 1)];
                    for (std::size_t k = 0; k < 3; ++k) sum[k] += w * v[k];
                }
            out[cy * c + cx] = sum;
        }
    return out;
}

TEST(HaloSpread, MatchesTheDefinitionBitForBit) {
    const Halo halo = Halo::make(300.0f, 2048.0f);
    // In a grid one cell wide or high, every offset along that direction is clamped to the same
    // cell.
    for (const auto& [c, r] : {std::pair<std::size_t, std::size_t>{45, 38}, {1, 9}, {9, 1}}) {
        const std::vector<float> flat = noise(c * r * 3, 41);
        std::vector<Rgb> grid(c * r);
        // Relies on an Rgb being three floats with no padding.
        std::memcpy(grid.data(), flat.data(), flat.size() * sizeof(float));
        EXPECT_TRUE(same_bits(halo.spread(grid, c, r),
                              reference_spread(halo, grid, std::ptrdiff_t(c), std::ptrdiff_t(r))))
            << c << " x " << r;
    }
}

TEST(HaloSpread, BeyondTheGridGoesOnLikeItsEdge) {
    const Halo halo = Halo::make(120.0f, 2048.0f);
    std::vector<Rgb> grid(20 * 20, Rgb{0.0f, 0.0f, 0.0f});
    grid[0] = {1.0f, 1.0f, 1.0f};
    const auto corner = halo.spread(grid, 20, 20);
    double quarter = 0.0;  // the corner cell is read for every offset up and left
    for (const auto& row : halo.weights)
        for (float w : row) quarter += w;
    EXPECT_NEAR(corner[0][0], quarter, 1e-6);

    // The grid is smaller than the halo's reach, so every window runs over all four edges. Weights
    // that sum to 1 must still leave an even colour as it was.
    std::vector<Rgb> flat(13 * 7, Rgb{0.25f, 1.0f, 3.0f});
    for (const Rgb& v : halo.spread(flat, 13, 7)) {
        EXPECT_NEAR(v[0], 0.25f, 1e-6f);
        EXPECT_NEAR(v[1], 1.0f, 4e-6f);
        EXPECT_NEAR(v[2], 3.0f, 1e-5f);
    }
    EXPECT_TRUE(halo.spread({}, 0, 0).empty());
}

TEST(HaloSpreadDeathTest, RefusesAGridOfTheWrongSize) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Halo halo = Halo::make(120.0f, 2048.0f);
    std::vector<Rgb> grid(5);
    EXPECT_DEATH(halo.spread(grid, 2, 3), "grid size must match dimensions");
}

struct AtCase {
    const char* what;
    float x;
    float y;
    Rgb expected;
};

class HaloMapAt : public testing::TestWithParam<AtCase> {};

// Three columns by two rows of cells, two pixels a cell.
const HaloMap kMap{
    {{0, 0, 0}, {4, 8, 12}, {8, 16, 24}, {2, 2, 2}, {6, 6, 6}, {10, 10, 10}}, 3, 2, 2.0f};

TEST_P(HaloMapAt, ReadsTheCellsBilinearly) {
    const AtCase& c = GetParam();
    EXPECT_EQ(kMap.at(c.x, c.y), c.expected);
}

// A position in cells is x / 2 − 0.5, held within the grid. At (4, 2) it is (1.5, 0.5), so red is
// the mean of 4, 8, 6 and 10, which is 7. The fractions used are 0 or a half, so the results are
// exact.
INSTANTIATE_TEST_SUITE_P(
    Positions, HaloMapAt,
    testing::Values(AtCase{"top_left_pixel_reads_cell_0_0", 0.5f, 0.5f, {0, 0, 0}},
                    AtCase{"cell_centre", 3.0f, 1.0f, {4, 8, 12}},
                    AtCase{"halfway_across", 2.0f, 1.0f, {2, 4, 6}},
                    AtCase{"halfway_down", 1.0f, 2.0f, {1, 1, 1}},
                    AtCase{"between_four_cells", 4.0f, 2.0f, {7, 10, 13}},
                    AtCase{"beyond_the_last_cell", 50.0f, 30.0f, {10, 10, 10}},
                    AtCase{"before_the_first_cell", -40.0f, -9.0f, {0, 0, 0}},
                    AtCase{"far_beyond_saturates", 1e30f, -1e30f, {8, 16, 24}}),
    [](const testing::TestParamInfo<AtCase>& info) { return std::string(info.param.what); });

// Pictures narrower than a run of eight, a run and a bit, and wider than
// the map's cells reach (the edge cells), with one to three pixels a cell.
struct RowsCase {
    const char* what;
    std::size_t width, height, columns, rows;
    float pixels_per_cell;
};

class HaloRowsRead : public testing::TestWithParam<RowsCase> {};

TEST_P(HaloRowsRead, GivesWhatAtGivesAtEveryPixelAndRepeatsTheLastPastTheEnd) {
    const RowsCase& c = GetParam();
    const std::vector<float> flat = noise(c.columns * c.rows * 3, 41);
    // The cells must have their full size before the copy, which writes into existing elements.
    HaloMap map{big::Vector<Rgb>(c.columns * c.rows), c.columns, c.rows, c.pixels_per_cell};
    std::memcpy(map.cells.data(), flat.data(), flat.size() * sizeof(float));
    const halation::HaloRows reader(map, c.width);
    for (std::size_t y = 0; y < c.height; ++y) {
        // A row is prepared once and then read in runs of eight, with lanes indexed by channel
        // first and pixel second.
        const auto row = reader.row(y);
        for (std::size_t x0 = 0; x0 < c.width; x0 += 8) {
            const auto lanes = reader.at(row, x0);
            for (std::size_t k = 0; k < 8; ++k) {
                // Lanes past the right edge must repeat the last pixel: at width 9 the second run
                // holds pixel 8 eight times.
                const std::size_t x = std::min(x0 + k, c.width - 1);
                // The map is read at pixel centres, hence the half added to both coordinates.
                const Rgb want = map.at(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                for (std::size_t ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes[ch][k]),
                              std::bit_cast<std::uint32_t>(want[ch]))
                        << "x " << x0 + k << " y " << y << " channel " << ch;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HaloRowsRead,
                         testing::Values(RowsCase{"one_pixel", 1, 1, 1, 1, 1.0f},
                                         RowsCase{"narrower_than_a_run", 5, 3, 2, 2, 3.0f},
                                         RowsCase{"a_run_and_a_bit", 9, 4, 3, 2, 3.0f},
                                         RowsCase{"past_the_cells", 29, 11, 4, 3, 2.0f},
                                         RowsCase{"a_cell_a_pixel", 16, 5, 16, 5, 1.0f}),
                         [](const testing::TestParamInfo<RowsCase>& info) {
                             return std::string(info.param.what);
                         });

// The first map has no cells at all; the second claims two columns but holds one cell.
TEST(HaloMapDeathTest, RefusesAnEmptyOrBrokenMap) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(HaloMap{}.at(0.5f, 0.5f), "grid size must match dimensions");
    const HaloMap short_map{{{1, 1, 1}}, 2, 1, 1.0f};
    EXPECT_DEATH(short_map.at(0.5f, 0.5f), "grid size must match dimensions");
}

TEST(Threads, BlursAndHaloAreTheSameWithOneThreadAndWithAll) {
    const std::size_t w = 701, h = 499, cols = 90, rows = 70;
    const std::vector<float> map = noise(w * h, 31);
    const std::vector<float> flat = noise(cols * rows * 3, 37);
    std::vector<Rgb> cells(cols * rows);
    std::memcpy(cells.data(), flat.data(), flat.size() * sizeof(float));
    const Halo halo = Halo::make(300.0f, 2048.0f);
    // The blur works in place, so each run starts from its own copy of the map.
    const auto run = [&] {
        std::vector<float> blurred = map;
        halation::box_blur(blurred, w, h, 6.0f);
        return std::pair{blurred, halo.spread(cells, cols, rows)};
    };
    // An arena of one slot keeps the work on a single thread; the second run uses the default
    // arena.
    tbb::task_arena one(1);
    const auto alone = one.execute(run);
    const auto all = run();
    EXPECT_TRUE(same_bits(alone.first, all.first));
    EXPECT_TRUE(same_bits(alone.second, all.second));
}

}  // namespace
}  // namespace orvan
