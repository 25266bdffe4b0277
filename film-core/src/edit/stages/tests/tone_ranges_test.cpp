/*
 * Checks the tone statistics measured from a whole picture and the per-colour helpers for gain,
 * slider response and brightness. Expected values are mostly rebuilt from scene_light's own
 * conversions, so the tests pin how the helpers combine those conversions, where they clamp and
 * which bin centre they report.
 */
#include "edit/stages/tone_ranges.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>

#include "edit/stages/scene_light.h"
#include "linear_image.h"

namespace orvan::tone_ranges {
namespace {

// Pixels are four floats wide; the loop resets every fourth one to 1, so v fills just the three
// colour channels.
LinearImage filled(std::uint32_t w, std::uint32_t h, float v) {
    LinearImage img{w, h, big::Vector<float>(std::size_t{w} * h * 4, v)};
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 1;
    return img;
}

TEST(ToneMeasure, BlackImage) {
    const ToneMeasures m = measure(filled(40, 30, 0));
    EXPECT_EQ(m.p1, -8.0f);
    EXPECT_EQ(m.p5, -8.0f);
    EXPECT_EQ(m.median, -8.0f);
    // The mean has its own floor of 1/510, about −9.97 stops, so it can lie below the −8 at which
    // the percentiles stop.
    EXPECT_NEAR(m.mean, scene_light::level_stops(1.0f / 510), 1e-6f);
    EXPECT_NEAR(m.mean, -9.97f, 0.01f);
    EXPECT_EQ(m.kurtosis, 0.0f);
}

TEST(ToneMeasure, EmptyImageMeasuresLikeBlack) {
    // With no pixels the wanted count is 0, which the first bin already meets, so the median is
    // that bin's −8.
    const ToneMeasures m = measure(LinearImage{});
    EXPECT_EQ(m.median, -8.0f);
    EXPECT_EQ(m.kurtosis, 0.0f);
}

TEST(ToneMeasure, UniformGrey) {
    const ToneMeasures m = measure(filled(20, 20, 0.18f));
    // Percentiles report a bin centre, not the exact level: 0.18 encodes to about 0.461, falls in
    // bin 472 and reads back as 472.5/1024.
    const float bin = std::floor(1024 * scene_light::encode(0.18f));
    const float want = scene_light::level_stops((bin + 0.5f) / 1024);
    EXPECT_FLOAT_EQ(m.p1, want);
    EXPECT_FLOAT_EQ(m.median, want);
    EXPECT_NEAR(m.mean, scene_light::level_stops(scene_light::encode(0.18f)), 1e-4f);
    EXPECT_EQ(m.kurtosis, 0.0f);
}

TEST(ToneMeasure, PercentilesOfTwoHalvesAndThreads) {
    // 300 × 300 pixels span two chunks; the lower 2 % dark, the rest bright.
    LinearImage img = filled(300, 300, 0.5f);
    // 1800 of 90000 pixels are dark. The 1 % mark needs 900 and lands among them; the 5 % mark
    // needs 4500 and lands in the bright bin, as the median does.
    for (std::size_t i = 0; i < 300 * 6; ++i)
        for (int c = 0; c < 3; ++c) img.pixels[i * 4 + c] = 0.001f;
    const ToneMeasures all = measure(img);
    EXPECT_LT(all.p1, -6.0f);
    EXPECT_GT(all.p5, -2.0f);
    EXPECT_FLOAT_EQ(all.p5, all.median);
    // A 2 % / 98 % split gives a kurtosis near 48, or 16 after the division by 3.
    EXPECT_GT(all.kurtosis, 1.0f);
    ToneMeasures one;
    tbb::task_arena(1).execute([&] { one = measure(img); });
    EXPECT_EQ(one, all);
}

TEST(WithGain, UnitGainKeepsTheColourAndGreyStaysGrey) {
    const Rgb colours[] = {{0.18f, 0.18f, 0.18f}, {0.5f, 0.2f, 0.1f}, {0.05f, 0.3f, 0.6f}};
    for (const Rgb& c : colours) {
        const Rgb out = with_gain(c, 1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c[k], 1e-4f);
    }
    const Rgb grey = with_gain({0.18f, 0.18f, 0.18f}, 2);
    EXPECT_NEAR(grey[0], grey[1], 1e-5f);
    EXPECT_NEAR(grey[1], grey[2], 1e-5f);
    const float e = scene_light::encode(0.18f);
    const float want =
        scene_light::decode(scene_light::scene_to_level(scene_light::level_to_scene(e) * 2));
    EXPECT_NEAR(grey[0], want, 1e-5f);
    EXPECT_GT(grey[0], 0.3f);
}

TEST(ResponseStops, StopsOfASliderResponse) {
    // An identity response gives exactly 0 because input and output are held to the same floor.
    EXPECT_EQ(response_stops(
                  1.0f / 510, [](float c, float) { return c; }, 0.5f, 0.3f),
              0.0f);
    const float s = response_stops(1.0f / 510, curves::lightroom_shadows, 1, 64.0f / 255);
    EXPECT_NEAR(s, scene_light::level_stops(0.3496f) - scene_light::level_stops(64.0f / 255),
                1e-5f);
    EXPECT_GT(s, 0.0f);
}

TEST(Brightness, LuminanceAndBrightestChannelMixed) {
    using scene_light::encode;
    struct Case {
        Rgb rgb;
        float share, want;
    };
    const float y = 0.2126f * 0.6f + 0.7152f * 0.2f + 0.0722f * 0.1f;
    // Share is an exponent: 0 leaves luminance alone, 1 the brightest channel, and 0.5 the square
    // root of their product. A grey has both equal, so its share has no effect.
    const Case cases[] = {
        {{0.6f, 0.2f, 0.1f}, 0, encode(y)},
        {{0.6f, 0.2f, 0.1f}, 1, encode(0.6f)},
        {{0.6f, 0.2f, 0.1f}, 0.5f, std::sqrt(encode(y) * encode(0.6f))},
        {{0.18f, 0.18f, 0.18f}, 0.3f, encode(0.18f)},
        {{3, 2, 5}, 0.4f, 1},     // both ends clamped to 1
        {{-1, -2, -3}, 0.4f, 0},  // and to 0
    };
    for (const Case& c : cases) EXPECT_NEAR(brightness(c.rgb, c.share), c.want, 1e-6f) << c.share;
}

}  // namespace
}  // namespace orvan::tone_ranges
