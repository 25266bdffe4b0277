#include "film/grain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orvan::film::grain {
namespace {

TEST(CellHash, KnownValues) {
    EXPECT_EQ(hash_bits(0, 0), 0u);
    EXPECT_NEAR(bell(0), -3.4506f, 1e-4f);
    EXPECT_NEAR(bell(0xffffffffu), 3.4506f, 1e-4f);
    EXPECT_EQ(hash2(0, 0), -1.0f);
    EXPECT_EQ(value_noise(0.0f, 0.0f), -1.0f);
    // Wrapping arithmetic: the extreme cells hash like any other.
    EXPECT_EQ(hash_bits(std::numeric_limits<std::int32_t>::min(), -1),
              hash_bits(std::numeric_limits<std::int32_t>::min(), -1));
    EXPECT_NE(hash_bits(1, 0), hash_bits(0, 1));
}

TEST(CellHash, BellHasUnitSpreadAndValueNoiseStaysInRange) {
    double sum = 0, sq = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const float b = bell(hash_bits(i % 500, i / 500));
        sum += b;
        sq += b * b;
        const float v =
            value_noise(static_cast<float>(i % 500) * 0.37f, static_cast<float>(i / 500) * 0.41f);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
    EXPECT_NEAR(sum / n, 0.0, 0.02);
    EXPECT_NEAR(std::sqrt(sq / n), 1.0, 0.02);
}

TEST(CellHash, SaturatingCellsAndNaN) {
    // A NaN or huge position takes a saturated cell instead of undefined
    // behaviour.
    EXPECT_TRUE(std::isnan(value_noise(NAN, 0.0f)));
    EXPECT_TRUE(std::isfinite(value_noise(3e38f, -3e38f)));
    EXPECT_EQ(clumping(1.0f, 2.0f, 0.0f), 1.0f);
    EXPECT_EQ(clumping(1.0f, 2.0f, NAN), 1.0f);
}

// Eight points at once: each lane the bits of the point alone, at the
// places where a floor or a saturating cell could go astray.
TEST(CellHash, ValueNoiseOfEightPointsIsEachPointAlone) {
    const float edges[] = {0.0f,     -0.0f,     0.25f,   -0.25f,   1.0f,       -1.0f,
                           2.999f,   -2.999f,   0x1p23f, -0x1p23f, 8388607.5f, -8388607.5f,
                           0x1p31f,  -0x1p31f,  0x1p32f, -0x1p32f, 3e38f,      -3e38f,
                           INFINITY, -INFINITY, NAN,     1e-40f,   -1e-40f,    4097.75f};
    constexpr std::size_t n = std::size(edges);
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; b += vector_math::LANES) {
            vector_math::Lanes x, y;
            for (std::size_t k = 0; k < vector_math::LANES; ++k) {
                x[k] = edges[(b + k) % n];
                y[k] = edges[a];
            }
            const vector_math::Lanes eight = value_noise(x, y);
            const vector_math::Lanes swapped = value_noise(y, x);
            for (std::size_t k = 0; k < vector_math::LANES; ++k) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(eight[k]),
                          std::bit_cast<std::uint32_t>(value_noise(x[k], y[k])))
                    << x[k] << ", " << y[k];
                EXPECT_EQ(std::bit_cast<std::uint32_t>(swapped[k]),
                          std::bit_cast<std::uint32_t>(value_noise(y[k], x[k])))
                    << y[k] << ", " << x[k];
            }
        }
}

TEST(GrainPattern, OffsetsGiveUnrelatedPatternsAndRepeat) {
    const std::array<float, 5> w = {0.1f, 0.5f, 1.0f, 0.5f, 0.1f};
    const float sum = 2.2f * 2.2f;
    const float a = pattern(w, w, {10, 20}, sum, 0);
    EXPECT_EQ(a, pattern(w, w, {10, 20}, sum, 0));
    EXPECT_NE(a, pattern(w, w, {10, 20}, sum, 1));
    EXPECT_NE(pattern(w, w, {10, 20}, sum, 1), pattern(w, w, {10, 20}, sum, 2));
    // Only the centre weighs: the centre cell's bell.
    const std::array<float, 5> one = {0, 0, 1, 0, 0};
    EXPECT_EQ(pattern(one, one, {3, 4}, 1.0f, 0), bell(hash_bits(3, 4)));
    EXPECT_EQ(pattern(one, one, {3, 4}, 1.0f, 2), bell(hash_bits(3 + 2 * 7919, 4 + 2 * 6271)));
}

TEST(CountedGrain, Cases) {
    EXPECT_EQ(Grain::counted(5, 5, 1, 10, 0, 0.5f, 0), (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(Grain::counted(5, 5, 1, 10, -1, 0.5f, 0), (Vec4{0, 0, 0, 0}));
    const Vec4 mono = Grain::counted(12.5f, 7.5f, 1, 8, 1, 0.5f, 0);
    EXPECT_EQ(mono[0], mono[1]);
    EXPECT_EQ(mono[1], mono[2]);
    EXPECT_GT(mono[3], 0.0f);
    const Vec4 own = Grain::counted(12.5f, 7.5f, 1, 8, 1, 0.5f, 1);
    EXPECT_NE(own[0], own[1]);
    EXPECT_NE(own[1], own[2]);
    EXPECT_EQ(own, Grain::counted(12.5f, 7.5f, 1, 8, 1, 0.5f, 1));
    // The spread does not depend on the colour mix.
    EXPECT_EQ(own[3], mono[3]);
}

TEST(CountedGrain, CloudSizesAndGridSteps) {
    // A cloud far below a pixel is widened to 0.1 pixels on a one-pixel
    // grid: neighbouring pixels fall in neighbouring cells and differ.
    const Vec4 a = Grain::counted(0.5f, 0.5f, 1, 0.001f, 1, 0.5f, 0);
    const Vec4 b = Grain::counted(1.5f, 0.5f, 1, 0.001f, 1, 0.5f, 0);
    EXPECT_NE(a[0], b[0]);
    EXPECT_TRUE(std::isfinite(a[0]) && std::isfinite(a[3]));
    // A cloud of many pixels coarsens the grid: points a fraction of a cell
    // apart give nearly the same grain.
    const Vec4 c = Grain::counted(100.0f, 100.0f, 1, 2000, 1, 0.5f, 0);
    const Vec4 d = Grain::counted(100.5f, 100.0f, 1, 2000, 1, 0.5f, 0);
    EXPECT_NEAR(c[0], d[0], 0.05f * (std::fabs(c[0]) + 0.01f) + 0.01f);
}

// The bells a row keeps give every pixel the bits it has alone: rows read
// left to right (with the repeated last pixel of a row's tail), the next
// row in the same or another row of cells, a cell left of what is kept,
// grain cells of one pixel and of several, shared and own colour patterns,
// negative and saturating positions.
TEST(CountedGrain, ARowsKeptBellsGiveEachPixelItsOwnBits) {
    const auto same = [](const Vec4& a, const Vec4& b) {
        for (std::size_t c = 0; c < 4; ++c)
            if (!(std::isnan(a[c]) && std::isnan(b[c])) &&
                std::bit_cast<std::uint32_t>(a[c]) != std::bit_cast<std::uint32_t>(b[c]))
                return false;
        return true;
    };
    struct Row {
        float y, x0, dx;
        int n;
    };
    const Row rows[] = {{0.5f, 0.5f, 1, 700},  {1.5f, 0.5f, 1, 700},      {9.5f, 300.5f, 1, 50},
                        {9.5f, 0.5f, 1, 20},   {9.5f, 0.5f, 0, 9},        {-40.5f, -90.5f, 1, 200},
                        {3e9f, 1e9f, 128, 40}, {3e38f, -3e38f, 1e37f, 30}};
    for (float scale : {1.0f, 2048.0f / 6000.0f, 2048.0f / 24000.0f})
        for (float colour : {0.0f, 0.25f, 1.0f})
            for (float size : {0.5f, 1.0f, 2.5f}) {
                RowBells bells;
                for (const Row& row : rows)
                    for (int i = 0; i < row.n; ++i) {
                        const float x = row.x0 + row.dx * static_cast<float>(i);
                        const Vec4 alone =
                            Grain::counted(x, row.y, scale, 7.5f, size, 0.5f, colour);
                        const Vec4 kept =
                            Grain::counted(x, row.y, scale, 7.5f, size, 0.5f, colour, bells);
                        ASSERT_TRUE(same(alone, kept))
                            << "x " << x << " y " << row.y << " scale " << scale << " colour "
                            << colour << " size " << size;
                    }
            }
}

}  // namespace
}  // namespace orvan::film::grain
