#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "edit/detail/filters.h"

namespace orvan::detail {
namespace {

std::vector<Texel> ramp(std::size_t n) {
    std::vector<Texel> g(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = static_cast<float>((i * 37) % 17);
        g[i] = {v, -v, 2 * v + 1, 0.5f};
    }
    return g;
}

TEST(BoxMean, AveragesOnlyTheCellsInsideThePicture) {
    // One row of 4: window r = 1; the ends average two cells, not three.
    std::vector<Texel> g = {{1, 0, 0, 0}, {2, 0, 0, 0}, {4, 0, 0, 0}, {8, 0, 0, 0}};
    box_mean(g, 4, 1, 1);
    const float want[] = {1.5f, 7.0f / 3, 14.0f / 3, 6.0f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(g[i][0], want[i], 1e-6f) << i;
}

TEST(BoxMean, RadiusBeyondTheLineIsTheMeanOfTheWholeLine) {
    std::vector<Texel> g = ramp(5 * 3);
    std::vector<Texel> in = g;
    box_mean(g, 5, 3, 50);
    Texel mean{};
    for (const Texel& t : in)
        for (int k = 0; k < 4; ++k) mean[k] += t[k] / 15.0f;
    for (const Texel& t : g)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(t[k], mean[k], 1e-4f);
}

TEST(BoxMean, SameWithOneThreadAndRefusesAWrongLength) {
    std::vector<Texel> all = ramp(130 * 77), alone = all;
    box_mean(all, 130, 77, 6);
    tbb::task_arena(1).execute([&] { box_mean(alone, 130, 77, 6); });
    EXPECT_EQ(all, alone);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(box_mean(all, 130, 76, 1), "grid size must match dimensions");
}

// Cells of a grid of w × h cells of `lanes` floats, varied.
std::vector<float> varied(std::size_t floats) {
    std::vector<float> f(floats);
    for (std::size_t i = 0; i < floats; ++i)
        f[i] = static_cast<float>((i * 7919) % 1013) / 97.0f - 3.0f;
    return f;
}

// The box mean of a grid against the same filter run on its rows one at a
// time and then on each column laid out as a row (a one-row grid's column
// pass leaves it as it is): the columns must go through the very sums the
// rows do, bit for bit, both in the strips of columns filtered side by side
// and in the columns left over, and so must the rows, in the strips of rows
// filtered side by side (29 rows: three strips and five left over).
TEST(GridFilters, BoxColumnsGoThroughTheSumsOfRows) {
    const std::size_t w = 37, h = 29;
    for (std::size_t r : {1, 5, 40}) {
        const std::vector<float> f = varied(w * h * 4);
        std::vector<Texel> grid(w * h);
        std::memcpy(grid.data(), f.data(), f.size() * sizeof(float));
        std::vector<Texel> want = grid;
        for (std::size_t y = 0; y < h; ++y) box_mean(std::span(want).subspan(y * w, w), w, 1, r);
        for (std::size_t x = 0; x < w; ++x) {
            std::vector<Texel> column(h);
            for (std::size_t y = 0; y < h; ++y) column[y] = want[y * w + x];
            box_mean(column, h, 1, r);
            for (std::size_t y = 0; y < h; ++y) want[y * w + x] = column[y];
        }
        box_mean(grid, w, h, r);
        EXPECT_EQ(std::memcmp(grid.data(), want.data(), f.size() * sizeof(float)), 0) << r;
    }
}

// A grid of pairs goes through the sums of texels holding them in their
// first two lanes, bit for bit: in its strips of rows (here two strips of
// sixteen and seven rows left over), its strips of columns and the columns
// left over.
TEST(GridFilters, PairsGoThroughTheSumsOfTexels) {
    const std::size_t w = 69, h = 39;
    for (std::size_t r : {1, 6, 60}) {
        const std::vector<float> f = varied(w * h * 2);
        std::vector<Pair> pairs(w * h);
        std::vector<Texel> texels(w * h);
        for (std::size_t i = 0; i < w * h; ++i) {
            pairs[i] = {f[2 * i], f[2 * i + 1]};
            texels[i] = {f[2 * i], f[2 * i + 1], 0, 0};
        }
        box_mean(pairs, w, h, r);
        box_mean(texels, w, h, r);
        for (std::size_t i = 0; i < w * h; ++i)
            ASSERT_EQ(std::memcmp(pairs[i].data(), texels[i].data(), sizeof(Pair)), 0)
                << "radius " << r << " cell " << i;
    }
}

// The means handed to a finishing step are those box_mean writes, every
// cell once, in strips of columns and in the cells left over (69 texels a
// row: two strips and five left; 69 pairs: one strip and five left).
TEST(GridFilters, FinishedMeansAreTheWrittenOnes) {
    const std::size_t w = 69, h = 21, r = 4;
    const auto run = [&]<std::size_t L>() {
        using Cell = std::array<float, L>;
        const std::vector<float> f = varied(w * h * L);
        std::vector<Cell> grid(w * h), handed(w * h);
        std::memcpy(grid.data(), f.data(), f.size() * sizeof(float));
        std::vector<Cell> want = grid;
        box_mean(want, w, h, r);
        std::vector<int> times(w * h, 0);
        box_mean(grid, w, h, r, [&](std::span<const Cell> means, std::size_t first) {
            for (std::size_t k = 0; k < means.size(); ++k) {
                handed[first + k] = means[k];
                ++times[first + k];
            }
        });
        EXPECT_EQ(std::memcmp(handed.data(), want.data(), f.size() * sizeof(float)), 0) << L;
        EXPECT_EQ(times, std::vector<int>(w * h, 1)) << L;
    };
    run.template operator()<4>();
    run.template operator()<2>();
}

// The Gaussian of texels and of a plane against its definition worked out
// cell by cell: rows first, then columns, edge cells repeated, each sum
// taken in window order and divided by the weights' sum; the rows both in
// the strips filtered side by side and left over (71 rows of the plane: two
// strips of 32 and seven left; 23 of texels: two strips of 8 and seven).
TEST(GridFilters, GaussianIsTheSeparableSumsOfItsWeights) {
    for (const std::size_t lanes : {1, 4}) {
        const std::size_t w = lanes == 1 ? 134 : 35, h = lanes == 1 ? 71 : 23, r = 5;
        const float sigma = 1.5f;
        const std::vector<float> weights = gaussian_weights(-5, 5, 1.0f / (2.0f * sigma * sigma));
        float total = 0.0f;
        for (float x : weights) total += x;
        std::vector<float> want = varied(w * h * lanes), got = want;
        const auto pass = [&](std::size_t n, std::size_t count, auto at) {
            std::vector<float> copy(n);
            for (std::size_t l = 0; l < count; ++l)
                for (std::size_t c = 0; c < lanes; ++c) {
                    for (std::size_t i = 0; i < n; ++i) copy[i] = want[at(l, i) * lanes + c];
                    for (std::size_t i = 0; i < n; ++i) {
                        float sum = 0.0f;
                        for (long j = -5; j <= 5; ++j) {
                            const long k = std::clamp(long(i) + j, 0L, long(n) - 1);
                            sum += weights[std::size_t(j + 5)] * copy[std::size_t(k)];
                        }
                        want[at(l, i) * lanes + c] = sum / total;
                    }
                }
        };
        pass(w, h, [&](std::size_t y, std::size_t x) { return y * w + x; });
        pass(h, w, [&](std::size_t x, std::size_t y) { return y * w + x; });
        if (lanes == 1) {
            gaussian_plane(got, w, h, sigma, r);
        } else {
            std::vector<Texel> grid(w * h);
            std::memcpy(grid.data(), got.data(), got.size() * sizeof(float));
            gaussian(grid, w, h, sigma, r);
            std::memcpy(got.data(), grid.data(), got.size() * sizeof(float));
        }
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << lanes;
    }
}

// Far down a long line the window's mean is still the mean of its cells:
// a plain running sum gathers a rounding error per step (here ~1e-4).
TEST(BoxMean, StaysExactFarDownALongLine) {
    const std::size_t n = 200000, r = 3;
    std::vector<Texel> g(n);
    std::uint32_t seed = 12345;
    for (auto& t : g) {
        seed = seed * 1664525u + 1013904223u;
        const float v = 0.7f + static_cast<float>(seed >> 8) / 16777216.0f;
        t = {v, v * v, 1000.0f * v, 0.0f};
    }
    const std::vector<Texel> before = g;
    box_mean(g, n, 1, r);
    for (std::size_t i = n - 1000; i < n - r; ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            double sum = 0;
            for (std::size_t j = i - r; j <= i + r; ++j) sum += before[j][k];
            const double want = sum / (2 * r + 1);
            ASSERT_NEAR(g[i][k], want, 2e-6 * want) << i << " lane " << k;
        }
}

TEST(Gaussian, WeightsAndEdgesRepeated) {
    const std::vector<float> w = gaussian_weights(-2, 2, 0.5f);
    const std::vector<float> want = {std::exp(-2.0f), std::exp(-0.5f), 1, std::exp(-0.5f),
                                     std::exp(-2.0f)};
    EXPECT_EQ(w, want);
    EXPECT_TRUE(gaussian_weights(1, 0, 1).empty());

    // A step at the left edge: the cells beyond the edge repeat it.
    std::vector<Texel> g = {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    gaussian(g, 4, 1, 1.0f, 2);
    const float total = std::exp(-2.0f) * 2 + std::exp(-0.5f) * 2 + 1;
    EXPECT_NEAR(g[0][0], (std::exp(-2.0f) + std::exp(-0.5f) + 1) / total, 1e-6f);
    EXPECT_NEAR(g[1][0], (std::exp(-2.0f) + std::exp(-0.5f)) / total, 1e-6f);
    EXPECT_NEAR(g[2][0], std::exp(-2.0f) / total, 1e-6f);
    EXPECT_EQ(g[3][0], 0.0f);
}

TEST(ElementLoops, SplitAndJoin) {
    const std::vector<float> pixels = {0, 0, 0, 1, 0.5f, 0.25f, 0.125f, 1};
    const Split s = split(pixels, 4);
    EXPECT_EQ(s.ratios[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(s.v[0], 0.0f);
    const auto back = join(s.ratios, s.v);
    EXPECT_EQ(back[0], (Rgb{0, 0, 0}));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[1][k], pixels[4 + k], 1e-6f);
}

TEST(ElementLoops, GuidedCoefficients) {
    // A flat brightness has no variance: a = 0, b = the mean.
    std::vector<Pair> flat = {{0.5f, 0.25f}};
    luma_coeffs(flat, 0.01f);
    EXPECT_EQ(flat[0], (Pair{0, 0.5f}));
    // Variance 0.09 against ε 0.01: a = 0.9.
    std::vector<Pair> varied = {{0.5f, 0.34f}};
    luma_coeffs(varied, 0.01f);
    EXPECT_NEAR(varied[0][0], 0.9f, 1e-5f);
    EXPECT_NEAR(varied[0][1], 0.05f, 1e-5f);

    std::vector<float> v = {2.0f};
    denoise(v, std::vector<Pair>{{0.5f, 0.25f}});
    EXPECT_EQ(v[0], 1.25f);
    EXPECT_EQ(square(v)[0], (Pair{1.25f, 1.5625f}));

    // Colour guides of one pixel, meaned over itself: the colour follows v
    // not at all (variance ε only), so a = 0 and b = the ratio.
    ChromaGuides g = chroma_guides(std::vector<Rgb>{{0.2f, 0.4f, 0.6f}}, std::vector<float>{0.5f});
    EXPECT_EQ(g.product[0], (Texel{0.1f, 0.2f, 0.3f, 0.25f}));
    chroma_coeffs(g.mean, g.product, 0.0004f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(g.mean[0][k], 0.0f, 1e-5f);
    EXPECT_NEAR(g.product[0][1], 0.4f, 1e-5f);
}

}  // namespace
}  // namespace orvan::detail
