#include "edit/pipeline/noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan::pipeline {
namespace {

const Frame kWide = Frame::of(3000, 2000);

TEST(FilmGrainNoise, OffAndColourMix) {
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
    const Rgb big = film_grain_noise(600.0f, 400.0f, kWide, 1.5f, 0.3f, 0.5f);
    const Rgb small = film_grain_noise(300.0f, 200.0f, half, 1.5f, 0.3f, 0.5f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(big[k], small[k], 1e-4f);
}

TEST(FilmGrainNoise, KeepsItsSpreadForEveryMix) {
    double spread[3];
    const float mixes[] = {0.0f, 0.5f, 1.0f};
    for (int m = 0; m < 3; ++m) {
        const float colour = mixes[m];
        double sq = 0;
        const int n = 40000;
        for (int i = 0; i < n; ++i) {
            const Rgb g = film_grain_noise(static_cast<float>(i % 200) * 3.1f,
                                           static_cast<float>(i / 200) * 2.9f, kWide, 1, 0.5f,
                                           colour);
            sq += g[1] * g[1];
        }
        spread[m] = std::sqrt(sq / n);
    }
    EXPECT_NEAR(spread[1] / spread[0], 1.0, 0.05);
    EXPECT_NEAR(spread[2] / spread[0], 1.0, 0.05);
}

TEST(LightLeak, Cases) {
    EXPECT_EQ(light_leak(10, 10, kWide, 0, 3), (Rgb{0, 0, 0}));
    EXPECT_EQ(light_leak(10, 10, kWide, 1, 2.5f), light_leak(10, 10, kWide, 1, 3));
    EXPECT_EQ(light_leak(10, 10, kWide, 1, -2.5f), light_leak(10, 10, kWide, 1, -3));
    EXPECT_NE(light_leak(10, 10, kWide, 1, 3), light_leak(10, 10, kWide, 1, 4));
    const Rgb plus = light_leak(100, 700, kWide, 1, 7), minus = light_leak(100, 700, kWide, -1, 7);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(minus[k], -plus[k]);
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

}  // namespace
}  // namespace orvan::pipeline
