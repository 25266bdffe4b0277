/*
 * Pins down a brightness curve and its inverse, then the colour functions built on them. The
 * scalar curve is checked first, at its ends, at the table's levels and over a round trip; the hue
 * tests then take its results as their expected values, so a broken curve fails there too. The
 * last tests cover the conversion to photo colours and the metered log luminance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color.h"
#include "edit/analysis/light.h"
#include "edit/analysis/rules.h"

namespace orvan::photo_map {
namespace {

TEST(PhotoLight, WhiteAndAboveAndBlackAndBelow) {
    for (float v : {1.0f, 1.5f, 40.0f}) {
        EXPECT_EQ(light(v), v);
        EXPECT_EQ(from_light(v), v);
    }
    EXPECT_EQ(light(0.0f), 0.0f);
    EXPECT_EQ(light(-0.3f), 0.0f);
    EXPECT_EQ(from_light(0.0f), 0.0f);
    EXPECT_EQ(from_light(-2.0f), 0.0f);
    // NaN counts as black, so one bad pixel can't spread through later sums.
    EXPECT_EQ(light(std::nanf("")), 0.0f);
}

TEST(PhotoLight, ReadsTheLevelsAtTheirPositions) {
    const auto levels = photo_rules::scene_levels();
    // Level i belongs to the sRGB-decoded value of i / 255, so the levels are even in encoded
    // light, not in linear light: level 128 sits at about 0.216.
    for (std::size_t i : {1u, 2u, 37u, 128u, 200u, 251u, 254u}) {
        const float v = color::srgb_decode(static_cast<float>(i) / 255.0f);
        EXPECT_NEAR(light(v), levels[i], 2e-6f + 1e-5f * levels[i]) << i;
        EXPECT_NEAR(from_light(levels[i]), v, 1e-6f + 1e-5f * v) << i;
    }
}

TEST(PhotoLight, ForwardThenBackReturnsTheValue) {
    for (int k = 0; k <= 4000; ++k) {
        const float v = static_cast<float>(k) / 4000.0f;
        EXPECT_NEAR(from_light(light(v)), v, 2e-6f + 2e-5f * v) << v;
        EXPECT_EQ(curve(v, Direction::forward), light(v));
        EXPECT_EQ(curve(v, Direction::back), from_light(v));
    }
}

TEST(HueTone, GreyStaysGrey) {
    for (Direction d : {Direction::forward, Direction::back})
        for (float g : {0.0f, 0.02f, 0.18f, 0.7f}) {
            // At 0.18 and 0.7 the added 5e-9 rounds away in float. At 0 and 0.02 it stays, and so
            // small a spread must still count as grey and take the largest channel's value.
            const Rgb out = hue_tone({g, g + 5e-9f, g}, d);
            const float want = curve(g + 5e-9f, d);
            EXPECT_EQ(out, (Rgb{want, want, want})) << g;
        }
}

TEST(HueTone, EndsMappedDirectlyWhenTheMiddleSitsAtAnEnd) {
    // q = 1: two channels at the maximum; q = 0: the middle at the minimum.
    const Rgb top = hue_tone({0.4f, 0.4f, 0.1f});
    EXPECT_FLOAT_EQ(top[0], light(0.4f));
    EXPECT_FLOAT_EQ(top[1], light(0.4f));
    EXPECT_FLOAT_EQ(top[2], light(0.1f));
    const Rgb bottom = hue_tone({0.05f, 0.6f, 0.05f}, Direction::back);
    EXPECT_FLOAT_EQ(bottom[1], from_light(0.6f));
    EXPECT_FLOAT_EQ(bottom[0], from_light(0.05f));
    EXPECT_FLOAT_EQ(bottom[2], from_light(0.05f));
}

TEST(HueTone, KeepsChannelOrderAndThePlaceOfTheMiddle) {
    const Rgb colours[] = {{0.6f, 0.3f, 0.1f}, {0.02f, 0.2f, 0.09f}, {0.5f, 0.51f, 0.9f}};
    for (const Rgb& c : colours) {
        const Rgb out = hue_tone(c);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (c[i] < c[j]) {
                    EXPECT_LT(out[i], out[j]);
                }
            }
        // Gives where each channel lies between the lowest and the highest: in {0.6, 0.3, 0.1} the
        // middle is at (0.3 − 0.1) / 0.5 = 0.4. Needs hi > lo, so no grey among the colours.
        const auto place = [](const Rgb& v) {
            const float lo = std::fmin(std::fmin(v[0], v[1]), v[2]);
            const float hi = std::fmax(std::fmax(v[0], v[1]), v[2]);
            return Rgb{(v[0] - lo) / (hi - lo), (v[1] - lo) / (hi - lo), (v[2] - lo) / (hi - lo)};
        };
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(place(out)[k], place(c)[k], 1e-5f);
        const Rgb back = hue_tone_back(out);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c[k], 1e-5f + 1e-4f * c[k]);
    }
}

TEST(HueTone, NegativeChannelsCountAsZero) {
    EXPECT_EQ(hue_tone({-0.2f, 0.3f, 0.1f}), hue_tone({0.0f, 0.3f, 0.1f}));
    EXPECT_EQ(hue_tone({-1.0f, -1.0f, -1.0f}), (Rgb{0, 0, 0}));
}

TEST(PhotoColours, RoundTripAndUnclampedReturn) {
    const Rgb colours[] = {{0.18f, 0.18f, 0.18f}, {0.8f, 0.3f, 0.05f}, {0.01f, 0.04f, 0.02f}};
    for (const Rgb& c : colours) {
        const Rgb back = from_photo(to_photo(c));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c[k], 1e-4f) << k;
    }
    // A saturated ProPhoto colour lies outside sRGB: nothing clamps it.
    const Rgb out = from_photo({0.0f, 0.5f, 0.0f});
    EXPECT_LT(out[0], 0.0f);
    EXPECT_LT(out[2], 0.0f);
}

TEST(PhotoTone, LogLuminancePlusMeteringFlooredAtTheDarkest) {
    EXPECT_EQ(tone_of({0, 0, 0}, 0), DARKEST);
    EXPECT_EQ(tone_of({0, 0, 0}, 25.0f), DARKEST);
    // Black is first held at a luminance of 1e-12, about −39.86 stops, and the metering is added
    // before the floor applies. So +25 gives −14.86, still below DARKEST, while +30 gives −9.86
    // and shows through.
    EXPECT_NEAR(tone_of({0, 0, 0}, 30.0f), std::log2(1e-12f) + 30.0f, 1e-4f);
    EXPECT_FLOAT_EQ(tone_of({0.25f, 0.25f, 0.25f}, 1.0f),
                    std::log2(0.25f * (0.2880402f + 0.7118741f + 0.0000857f)) + 1.0f);
    EXPECT_FLOAT_EQ(tone_of({0, 0.5f, 0}, 0), std::log2(0.5f * 0.7118741f));
}

}  // namespace
}  // namespace orvan::photo_map
