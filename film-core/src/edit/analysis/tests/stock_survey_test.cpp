// The measures the built-in stocks are held to: CIELAB and CIEDE2000
// against published values, the reference scene's light, the stated
// exceptions of a stock file, and the readings of a render.

#include "edit/analysis/stock_survey.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "color.h"
#include "edit/analysis/lab.h"

namespace orvan {
namespace {

TEST(Lab, OfLinearSrgb) {
    // White, middle grey and the primaries, as CIELAB under D65 gives them.
    struct Case {
        lab::Rgb rgb;
        double l, a, b;
    };
    const Case cases[] = {
        {{1, 1, 1}, 100, 0, 0},
        {{0.18f, 0.18f, 0.18f}, 49.496, 0, 0},
        {{1, 0, 0}, 53.24, 80.09, 67.20},
        {{0, 1, 0}, 87.73, -86.18, 83.18},
        {{0, 0, 1}, 32.30, 79.19, -107.86},
        {{0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const lab::Lab v = lab::of(c.rgb);
        EXPECT_NEAR(v.l, c.l, 0.02) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
        EXPECT_NEAR(v.a, c.a, 0.05);
        EXPECT_NEAR(v.b, c.b, 0.05);
    }
    EXPECT_NEAR(lab::lightness(0.18), 49.496, 0.01);
}

TEST(Lab, Ciede2000OfPublishedPairs) {
    // Pairs of the published CIEDE2000 test data, with their differences.
    struct Case {
        lab::Lab one, other;
        double difference;
    };
    const Case cases[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
        {{50, 2.8361, -74.0200}, {50, 0, -82.7485}, 3.4412},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{50, 2.5, 0}, {50, 0, -2.5}, 4.3065},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(lab::delta_e(c.one, c.other), c.difference, 1e-4);
        EXPECT_NEAR(lab::delta_e(c.other, c.one), c.difference, 1e-4);
    }
    EXPECT_EQ(lab::delta_e({40, 10, -5}, {40, 10, -5}), 0);
}

TEST(StockSurvey, SceneHoldsItsStatedLight) {
    const survey::Scene s = survey::reference_scene();
    ASSERT_EQ(s.ramp.size(), std::size_t{survey::RAMP_STEPS});
    EXPECT_FLOAT_EQ(s.ramp.front().light[0], 0.18f / 256);
    EXPECT_FLOAT_EQ(s.ramp.back().light[0], 0.72f);
    EXPECT_EQ(s.white.light, (survey::Rgb{0.9f, 0.9f, 0.9f}));
    EXPECT_EQ(s.black.light, (survey::Rgb{0.003f, 0.003f, 0.003f}));
    ASSERT_EQ(s.chart.size(), 24u);
    // The chart's published sRGB values, decoded.
    const auto& chart = survey::colour_chart();
    for (std::size_t i = 0; i < 24; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(s.chart[i].light[c], color::srgb_decode(chart[i].srgb[c] / 255.0f))
                << chart[i].name;
    // The neutral render keeps the scene's light, so its readings are the
    // scene's own: grey at L* 49.5, white at 96, black at 2.7.
    const survey::Reading r =
        survey::read(s, survey::rendered(s.image, survey::stock_defaults(), nullptr));
    EXPECT_NEAR(r.grey.l, 49.5, 0.1);
    EXPECT_NEAR(r.white.l, 95.99, 0.1);
    EXPECT_NEAR(r.black.l, 2.71, 0.05);
    EXPECT_LT(r.greys_a, 0.01);
    EXPECT_LT(r.greys_b, 0.01);
    EXPECT_EQ(r.white_code, 243);
    EXPECT_LT(survey::chart_difference(r, r), 1e-9);
}

TEST(StockSurvey, StatedExceptions) {
    struct Case {
        const char* text;
        survey::Cast cast;
        survey::Blacks blacks;
    };
    const Case cases[] = {
        {"# A stock.\nname = \"x\"\n", survey::Cast::neutral, survey::Blacks::deep},
        {"# Exception: warm cast.\n", survey::Cast::warm, survey::Blacks::deep},
        {"# Exception: lifted blacks\r\n", survey::Cast::neutral, survey::Blacks::lifted},
        {"# Exception: lifted blacks, warm cast.\n", survey::Cast::warm, survey::Blacks::lifted},
    };
    for (const Case& c : cases) {
        const auto got = survey::stated_character(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(got->cast, c.cast) << c.text;
        EXPECT_EQ(got->blacks, c.blacks) << c.text;
    }
    EXPECT_EQ(survey::stated_character("# Exception: purple haze\n").error(),
              "unknown exception: purple haze");
}

TEST(StockSurvey, MissesNameEachAim) {
    survey::Reading r;
    r.grey = {50, 0, 0};
    r.white = {92, 0, 0};
    r.black = {8, 0, 0};
    r.white_code = 240;
    EXPECT_TRUE(survey::misses(r, {}).empty());
    r.grey = {60, 0, 5};
    r.greys_b = 5;
    r.white_code = 255;
    r.black = {15, 0, 0};
    const auto m = survey::misses(r, {});
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0], "18% grey at L* 60.0, not 42–58");
    EXPECT_EQ(m[1], "white clips a channel at 255");
    EXPECT_EQ(m[2], "black at L* 15.0, above 12");
    EXPECT_EQ(m[3], "greys reach b* 5.0");
    // A warm stock's cast and a faded stock's blacks are its own.
    r.grey.l = 50;
    r.white_code = 240;
    EXPECT_TRUE(survey::misses(r, {survey::Cast::warm, survey::Blacks::lifted}).empty());
    r.grey.b = 2;
    EXPECT_EQ(survey::misses(r, {survey::Cast::warm, survey::Blacks::lifted}).front(),
              "a warm stock's grey at b* 2.0");
}

TEST(StockSurvey, FixturePhotosAreNormallyExposed) {
    // Each clips a little on its own, as such photos do, and spans a range
    // of tones from deep shadow to near white.
    for (const survey::Photo& p : survey::fixture_photos()) {
        const double clipped = survey::clipped_share(p.image);
        EXPECT_GT(clipped, 0.0005) << p.name;
        EXPECT_LT(clipped, 0.03) << p.name;
    }
}

TEST(StockSurvey, PhotoDifferenceIsTheMeanDistanceAsTheDisplayShowsIt) {
    // Two pictures of 2 × 1 pixels; ΔE76 per pixel, then the mean. sRGB red
    // is CIELAB (53.24, 80.09, 67.20); light beyond the display's white
    // shows as white.
    struct Case {
        const char* what;
        std::array<lab::Rgb, 2> one, other;
        double mean;
    };
    const Case cases[] = {
        {"the same picture",
         {{{0.18f, 0.3f, 0.5f}, {0.9f, 0.1f, 0.2f}}},
         {{{0.18f, 0.3f, 0.5f}, {0.9f, 0.1f, 0.2f}}},
         0},
        {"white against black", {{{1, 1, 1}, {1, 1, 1}}}, {{{0, 0, 0}, {0, 0, 0}}}, 100},
        {"one pixel of two apart", {{{1, 1, 1}, {0, 0, 0}}}, {{{0, 0, 0}, {0, 0, 0}}}, 50},
        {"red against black", {{{1, 0, 0}, {1, 0, 0}}}, {{{0, 0, 0}, {0, 0, 0}}}, 117.34},
        {"beyond white is white", {{{4, 2, 1.5f}, {0, 0, 0}}}, {{{1, 1, 1}, {0, 0, 0}}}, 0},
        {"below black is black", {{{-0.2f, 0, -1}, {0, 0, 0}}}, {{{0, 0, 0}, {0, 0, 0}}}, 0},
    };
    for (const Case& c : cases) {
        const auto picture = [](const std::array<lab::Rgb, 2>& pixels) {
            LinearImage image = LinearImage::zeros(2, 1);
            for (std::size_t i = 0; i < 2; ++i)
                for (std::size_t k = 0; k < 3; ++k) image.pixels[4 * i + k] = pixels[i][k];
            return image;
        };
        EXPECT_NEAR(survey::photo_difference(picture(c.one), picture(c.other)), c.mean, 0.02)
            << c.what;
    }
}

}  // namespace
}  // namespace orvan
