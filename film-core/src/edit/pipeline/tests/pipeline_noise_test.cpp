/*
 * Calls the grain noise and the light leak directly, as functions of a position, a frame and a few
 * settings, with no render around them. The grain is judged by comparing calls with each other:
 * two sizes of one photo, several colour mixes, and the lane version against the version for one
 * pixel. The leak is also compared with a second calculation, leak_by_hand, which has its
 * constants written as plain numbers, so a changed constant shows up as a difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "edit/pipeline/noise.h"

namespace orvan::pipeline {
namespace {

const Frame kWide = Frame::of(3000, 2000);

// The last lane of a test row: a NaN, or an infinity past the huge start.
float k7(float x0) { return x0 > 1e30f ? INFINITY : NAN; }

TEST(FilmGrainNoise, OffAndColourMix) {
    // The last four arguments are the frame, size, roughness and colour mix. A size of zero or
    // less gives exact zeros, so grain that is off adds nothing.
    EXPECT_EQ(film_grain_noise(3, 4, kWide, 0, 0.5f, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(film_grain_noise(3, 4, kWide, -2, 0.5f, 1), (Rgb{0, 0, 0}));
    const Rgb mono = film_grain_noise(13.5f, 4.5f, kWide, 1, 0.5f, 0);
    EXPECT_EQ(mono[0], mono[1]);
    EXPECT_EQ(mono[0], mono[2]);
    const Rgb own = film_grain_noise(13.5f, 4.5f, kWide, 1, 0.5f, 1);
    EXPECT_NE(own[0], own[1]);
    EXPECT_EQ(own, film_grain_noise(13.5f, 4.5f, kWide, 1, 0.5f, 1));
}

TEST(FilmGrainNoise, FollowsThePhotoNotThePixels) {
    // The same place of the photo at half the size gives the same grain.
    const Frame half = Frame::of(1500, 1000);
    // 600 of 3000 and 300 of 1500 are both 0.2 of the width. The tolerance leaves room for
    // rounding in the scaled coordinates.
    const Rgb big = film_grain_noise(600.0f, 400.0f, kWide, 1.5f, 0.3f, 0.5f);
    const Rgb small = film_grain_noise(300.0f, 200.0f, half, 1.5f, 0.3f, 0.5f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(big[k], small[k], 1e-4f);
}

TEST(FilmGrainNoise, KeepsItsSpreadForEveryMix) {
    double spread[3];
    const float mixes[] = {0.0f, 0.5f, 1.0f};
    for (int m = 0; m < 3; ++m) {
        const float colour = mixes[m];
        // Collects the root mean square of green around zero, over a grid of 200 by 200 points.
        // Blending two independent noises half and half without rescaling would shrink it to about
        // 0.71 of either one, far outside the 5 percent allowed below.
        double sq = 0;
        const int n = 40000;
        for (int i = 0; i < n; ++i) {
            const Rgb g =
                film_grain_noise(static_cast<float>(i % 200) * 3.1f,
                                 static_cast<float>(i / 200) * 2.9f, kWide, 1, 0.5f, colour);
            sq += g[1] * g[1];
        }
        spread[m] = std::sqrt(sq / n);
    }
    EXPECT_NEAR(spread[1] / spread[0], 1.0, 0.05);
    EXPECT_NEAR(spread[2] / spread[0], 1.0, 0.05);
}

// Eight pixels side by side give each the bits of the pixel alone, for
// every roughness (clumps, plain, finer noise mixed in) and colour mix, at
// ordinary, negative, huge and not-a-number positions.
TEST(FilmGrainNoise, EightPixelsAtOnceAreEachThePixelAlone) {
    using vector_math::Lanes;
    const float rows[] = {0.5f, 13.5f, -7.25f, 1e9f, -0.0f};
    const float starts[] = {0.5f, 1000.5f, -3.5f, 3e38f};
    for (float roughness : {0.0f, 0.2f, 0.5f, 0.9f, NAN})
        for (float colour : {0.0f, 0.6f, 1.0f})
            for (float size : {0.0f, 0.7f, 1.0f, 3.0f})
                for (float y : rows)
                    for (float x0 : starts) {
                        Lanes x;
                        for (std::size_t k = 0; k < vector_math::LANES; ++k)
                            x[k] = x0 + static_cast<float>(k) * 0.73f;
                        // Overwrites the last lane after the loop has filled it, so one odd
                        // position sits beside finite ones and must not disturb them.
                        x[7] = k7(x0);
                        const auto eight =
                            film_grain_noise(x, Lanes::all(y), kWide, size, roughness, colour);
                        for (std::size_t k = 0; k < vector_math::LANES; ++k) {
                            const Rgb one =
                                film_grain_noise(x[k], y, kWide, size, roughness, colour);
                            for (std::size_t c = 0; c < 3; ++c) {
                                // A NaN's sign bit is not carried by the
                                // arithmetic: any NaN matches any NaN.
                                if (std::isnan(eight[c][k]) && std::isnan(one[c])) continue;
                                // Compared as bit patterns because == would accept 0.0 for -0.0.
                                ASSERT_EQ(std::bit_cast<std::uint32_t>(eight[c][k]),
                                          std::bit_cast<std::uint32_t>(one[c]))
                                    << "x " << x[k] << " y " << y << " size " << size
                                    << " roughness " << roughness << " colour " << colour;
                            }
                        }
                    }
}

TEST(LightLeak, Cases) {
    EXPECT_EQ(light_leak(10, 10, kWide, 0, 3), (Rgb{0, 0, 0}));
    // Seeds round to the nearest whole number with halves going away from zero: 2.5 is seed 3,
    // -2.5 is seed -3.
    EXPECT_EQ(light_leak(10, 10, kWide, 1, 2.5f), light_leak(10, 10, kWide, 1, 3));
    EXPECT_EQ(light_leak(10, 10, kWide, 1, -2.5f), light_leak(10, 10, kWide, 1, -3));
    EXPECT_NE(light_leak(10, 10, kWide, 1, 3), light_leak(10, 10, kWide, 1, 4));
    const Rgb plus = light_leak(100, 700, kWide, 1, 7), minus = light_leak(100, 700, kWide, -1, 7);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(minus[k], -plus[k]);
    // A seed that is not a number counts as 0, and one too large for a 32-bit integer must still
    // give a finite colour.
    EXPECT_EQ(light_leak(100, 700, kWide, 1, NAN), light_leak(100, 700, kWide, 1, 0));
    EXPECT_TRUE(std::isfinite(light_leak(100, 700, kWide, 1, 1e30f)[0]));
}

TEST(LightLeak, WarmFringeAndCore) {
    EXPECT_EQ(leak_colour(0), LEAK_FRINGE);
    EXPECT_EQ(leak_colour(5), LEAK_CORE);
    // Somewhere along the edges the leak is bright; red always leads.
    float brightest = 0;
    for (int y = 0; y < 2000; y += 50)
        for (float x : {1.0f, 2999.0f}) {
            const Rgb l = light_leak(x, static_cast<float>(y), kWide, 1, 11);
            EXPECT_GE(l[0], l[1]);
            EXPECT_GE(l[1], l[2]);
            brightest = std::max(brightest, l[0]);
        }
    for (int x = 0; x < 3000; x += 50)
        for (float y : {1.0f, 1999.0f})
            brightest = std::max(brightest, light_leak(static_cast<float>(x), y, kWide, 1, 11)[0]);
    EXPECT_GT(brightest, 0.1f);
}

// The leak of the given seed worked out from the stage's own description,
// every placement constant written as a number: where each of the three
// patches sits (edge, place along it), its sizes and strength.
Rgb leak_by_hand(float x, float y, const Frame& f, float amount, std::int32_t seed) {
    // Both coordinates are divided by the height, so a length means the same across and down; on a
    // 3000 by 2000 frame u runs to 1.5 and v to 1.
    const float u = x / f.height, v = y / f.height, aspect = f.width / f.height;
    Rgb sum{0, 0, 0};
    for (std::int32_t k = 0; k < 3; ++k) {
        // Seed 7 reads hash rows 21, 22 and 23, so neighbouring seeds share none. The product is
        // unsigned because signed overflow would be undefined.
        const std::int32_t row =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) * 3u + k);
        auto r = [row](std::int32_t n) { return hash2(row, n) * 0.5f + 0.5f; };
        const float along = 0.1f + 0.8f * r(1);
        const float across_size = 0.12f + 0.2f * r(2), along_size = 0.25f + 0.45f * r(3);
        const float strength = 0.35f + 0.65f * r(4);
        float across = 0, offset = 0;
        // Four equal parts of the 0 to 1 range pick the edge: 0.6 * 4 is 2.4, so the top. A value
        // of exactly 1 gives 4 and lands in the default case.
        switch (static_cast<int>(r(0) * 4.0f)) {
            case 0:
                // The patch centre lies 0.05 outside the frame. At the left border with
                // across_size 0.12, a is 0.417 and that alone lowers the falloff to about 0.84.
                across = u + 0.05f, offset = v - along;
                break;  // left
            case 1:
                across = aspect + 0.05f - u, offset = v - along;
                break;  // right
            case 2:
                // along is a fraction of the edge, so on the horizontal edges it is multiplied by
                // aspect to match u.
                across = v + 0.05f, offset = u - along * aspect;
                break;  // top
            default:
                across = 1.05f - v, offset = u - along * aspect;
                break;  // bottom
        }
        const float a = across / across_size, b = offset / along_size;
        // fall serves twice: it is the patch's brightness and, clamped as t, its mix from fringe
        // to core, so the faint outskirts take the fringe colour.
        const float fall = std::exp(-(a * a + b * b)) * strength;
        const float t = std::clamp(fall, 0.0f, 1.0f);
        const Rgb fringe{1, 0.25f, 0.04f}, core{1, 0.75f, 0.35f};
        for (int c = 0; c < 3; ++c) sum[c] += (fringe[c] + (core[c] - fringe[c]) * t) * fall;
    }
    for (float& c : sum) c *= amount * 1.44f;
    return sum;
}

TEST(LightLeak, PatchesSitWhereTheirSeedPlacesThem) {
    EXPECT_EQ(LEAK_PATCHES, 3u);
    EXPECT_FLOAT_EQ(LEAK_INTENSITY, 1.44f);
    const Frame tall = Frame::of(1200, 1800);
    for (const Frame& f : {kWide, tall})
        for (const std::int32_t seed : {0, 1, 7, 11, -5, 123456})
            for (int i = 0; i <= 20; ++i)
                for (int j = 0; j <= 20; ++j) {
                    // The 21 by 21 grid includes the borders themselves, and the tall frame has an
                    // aspect below 1, which would expose a swapped width and height.
                    const float x = f.width * i / 20.0f, y = f.height * j / 20.0f;
                    const Rgb want = leak_by_hand(x, y, f, 0.8f, seed);
                    const Rgb got = light_leak(x, y, f, 0.8f, static_cast<float>(seed));
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(got[c], want[c], 1e-6f + 1e-5f * std::fabs(want[c]))
                            << "seed " << seed << " at " << x << ", " << y;
                }
}

}  // namespace
}  // namespace orvan::pipeline
