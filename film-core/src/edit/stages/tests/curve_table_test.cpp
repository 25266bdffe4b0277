/*
 * Builds a CurveTable from EditParams and checks three things: when the settings yield no table,
 * what stands at chosen entries, and how colours come out of it. Basic tone and point curves share
 * one table but run through separate calls, basic_tone with a place argument and apply without
 * one, so a test of one also checks that the other leaves the colour alone. Later tests turn to
 * ParametricCurve and to the small helpers for filling rows and toning a colour. Expected values
 * are worked out beside each check, or taken from the entry the lookup should read.
 */
#include "edit/stages/curve_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "color.h"
#include "edit/settings/params.h"
#include "edit/stages/curves.h"
#include "edit/stages/scene_light.h"
#include "edit/stages/tests/stages_testing.h"
#include "edit/stages/tone_ranges.h"

namespace orvan {
namespace {

using stages_testing::same_bits;

// Takes a vector so that a test can write its points as a braced list.
PointCurve curve(std::vector<CurvePoint> points) { return PointCurve::from_points(points); }

// Settings that change nothing must give no table. A single point counts as no curve even at (0.5,
// 0.7), well off the diagonal, and a middle point only 5e-7 off it counts as straight.
TEST(CurveTable, WhenThereIsATable) {
    EXPECT_FALSE(CurveTable::from(EditParams{}));
    EditParams one;
    one.curve_master = curve({{0.5f, 0.7f}});
    EXPECT_FALSE(CurveTable::from(one));
    EditParams near;
    near.curve_red = curve({{0, 0}, {0.5f, 0.5000005f}, {1, 1}});
    EXPECT_FALSE(CurveTable::from(near));

    // One table that must exist: place says where its basic tone runs and is 0 when only curves
    // are set, while curves_on is read back from channel 1 of entry 1024 as exactly 1 or 0.
    struct Case {
        const char* what;
        EditParams p;
        int place;
        bool curves_on;
    };
    EditParams exposure;
    exposure.exposure_ev = 1;
    EditParams whites_on_film;
    whites_on_film.film_amount = 1;
    whites_on_film.whites = 0.5f;
    // Contrast is set here as well, and the check after the loop expects no table, so with film on
    // neither of the two asks for one. Whites with film on does, at the later place.
    EditParams exposure_on_film;  // exposure stays with the film stage
    exposure_on_film.film_amount = 1;
    exposure_on_film.exposure_ev = 1;
    exposure_on_film.contrast = 1.5f;
    EditParams lifted;
    lifted.curve_green = curve({{0, 0.1f}, {1, 1}});
    EditParams parametric;
    parametric.parametric_darks = 0.4f;
    const Case cases[] = {{"exposure", exposure, CurveTable::TONE_FIRST, false},
                          {"whites on film", whites_on_film, CurveTable::TONE_AFTER_FILM, false},
                          {"lifted", lifted, 0, true},
                          {"parametric", parametric, 0, true}};
    for (const Case& c : cases) {
        const auto t = CurveTable::from(c.p);
        // The assertion has to come before the reads below, which dereference the result.
        ASSERT_TRUE(t) << c.what;
        EXPECT_EQ(t->entries().size(), 3 * CurveTable::ROW);
        EXPECT_EQ(t->place(), c.place) << c.what;
        EXPECT_EQ(t->entries()[1024][1], c.curves_on ? 1.0f : 0.0f) << c.what;
    }
    EXPECT_FALSE(CurveTable::from(exposure_on_film));
}

// The two sides of contrast 1 are scaled differently: 1.75 lies 0.75 above and gives strength 0.5,
// while 0.625 lies only 0.375 below and gives -0.5.
TEST(CurveTable, LightroomContrastStrength) {
    for (const auto& [contrast, c] : {std::pair{1.75f, 0.5f}, std::pair{0.625f, -0.5f}}) {
        EditParams p;
        p.contrast = contrast;
        const auto t = CurveTable::from(p);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->place(), CurveTable::TONE_FIRST);
        EXPECT_EQ(t->entries()[2048][2], 1.0f);
        EXPECT_EQ(t->entries()[2048][1], 0.0f);
        const std::size_t i = 300;
        // Entries counted from 1024 are two STEPs apart, so index 300 stands for a level of 600
        // STEPs. The expected contrast must be computed at exactly this x, since the comparison
        // allows no rounding.
        const float x = static_cast<float>(i) * CurveTable::STEP * 2;
        EXPECT_EQ(t->entries()[1024 + i][3], curves::fitted_table_at(x, c, curves::CONTRAST));
        // Index 600 holds its own level, so contrast leaves levels above 1 as they are.
        EXPECT_EQ(t->entries()[1024 + 600][3], 600 * CurveTable::STEP * 2);  // level above 1
    }
}

TEST(CurveTable, BasicToneFirstActsAsExposure) {
    EditParams p;
    p.exposure_ev = 1;
    const auto t = CurveTable::from(p);
    const Rgb grey{0.18f, 0.18f, 0.18f};
    const Rgb up = t->basic_tone(grey, CurveTable::TONE_FIRST);
    // One stop doubles linear 0.18 to 0.36. The tolerance is wide, 0.30 to 0.42, so this checks
    // direction and size and not an exact doubling.
    EXPECT_NEAR(up[1], 0.36f, 0.06f);
    EXPECT_NEAR(up[0], up[2], 1e-4f);
    // At the other place nothing happens.
    EXPECT_TRUE(same_bits(t->basic_tone(grey, CurveTable::TONE_AFTER_FILM), grey));
    // Exposure reaches a colour through basic_tone alone; apply has no point curve to run here and
    // must return the same bits.
    EXPECT_TRUE(same_bits(t->apply(grey), grey));
}

TEST(CurveTable, PointCurvesKeepHueAndExcess) {
    EditParams p;
    p.curve_master = curve({{0, 0.2f}, {1, 1}});
    const auto t = CurveTable::from(p);
    ASSERT_TRUE(t);
    // Gives the colour as encoded ProPhoto levels, the form in which the hue check compares
    // channels. Negative light is cut to 0 before encoding.
    auto encoded_pro = [](const Rgb& c) {
        Rgb e = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, c);
        for (float& v : e) v = color::linear_to_srgb(std::fmax(v, 0.0f));
        return e;
    };
    const Rgb colour{0.5f, 0.2f, 0.05f};
    const Rgb before = encoded_pro(colour), after = encoded_pro(t->apply(colour));
    // Where the middle channel lies between the lowest and the highest, from 0 to 1. The curve may
    // move both ends, but this share has to survive or the hue shifts. It needs red highest and
    // blue lowest, and would divide by zero for a grey.
    auto share = [](const Rgb& e) { return (e[1] - e[2]) / (e[0] - e[2]); };
    EXPECT_NEAR(share(after), share(before), 1e-3f);
    EXPECT_GT(after[2], before[2]);
    // A grey goes through channel by channel: it stays grey.
    const Rgb grey = t->apply({0.1f, 0.1f, 0.1f});
    EXPECT_NEAR(grey[0], grey[2], 1e-5f);
    // Light above 1 keeps what lies above the curve's 1.
    const Rgb bright = t->apply({3, 3, 3});
    // The curve maps 1 to 1 and the excess of 2 is added back, so 3 comes out as 3.
    EXPECT_NEAR(bright[0], 3.0f, 1e-3f);
}

TEST(CurveTable, BasicLookupAboveTheRowScalesLinearLight) {
    EditParams p;
    p.film_amount = 1;
    p.whites = 0.5f;
    const auto t = CurveTable::from(p);
    const float last = t->entries()[2047][0];
    // Past the last entry the table keeps a constant gain in linear light. The gain is the last
    // entry's light over 4.9538474, and a level of 3 is decoded, multiplied by it and encoded
    // again.
    const float gain = color::srgb_to_linear(last) / 4.9538474f;
    EXPECT_FLOAT_EQ(t->basic_lookup(3, 0), color::linear_to_srgb(color::srgb_to_linear(3) * gain));
    EXPECT_EQ(t->basic_lookup(0, 0), t->entries()[1024][0]);
    // NaN must read the first entry, just as 0 does, and not turn into an index of its own.
    EXPECT_EQ(t->basic_lookup(NAN, 0), t->entries()[1024][0]);
}

// Three equal splits leave the two middle regions without width, which could put a zero in a
// division. The values 0.05 and 0.95 repeat this close to either end, where there is little room
// to move the splits apart.
TEST(CurveTable, EqualSplitsGiveAFiniteFilmCurve) {
    for (float split : {0.5f, 0.05f, 0.95f}) {
        EditParams p;
        p.film_amount = 1;
        p.parametric_shadows = 0.5f;
        p.parametric_lights = -0.5f;
        p.parametric_split_1 = p.parametric_split_2 = p.parametric_split_3 = split;
        const auto t = CurveTable::from(p);
        ASSERT_TRUE(t);
        for (const Texel& e : t->entries())
            for (float v : e) ASSERT_TRUE(std::isfinite(v)) << split;
    }
}

// Each case moves one slider and reads p and q of the region it controls, numbered 0 to 3 from
// shadows to highlights. The sign turns over at the middle: shadows at 1 and lights at -1 both
// give p = 2 and q = 0, since both pull their region toward the middle.
TEST(ParametricCurve, RegionsAndSplits) {
    struct Case {
        float shadows, darks, lights, highlights;
        std::size_t region;
        float p, q;
    };
    const Case cases[] = {{1, 0, 0, 0, 0, 2, 0},          {-1, 0, 0, 0, 0, -1, -1},
                          {0, 0, 0.46f, 0, 2, -0.898f, 0}, {0, 0, -1, 0, 2, 2, 0},
                          {0, 0.37f, 0, 0, 1, 0.615082f, 0}, {0, 0, 0, 0.92f, 3, -1, -0.885f}};
    for (const Case& c : cases) {
        EditParams p;
        p.parametric_shadows = c.shadows;
        p.parametric_darks = c.darks;
        p.parametric_lights = c.lights;
        p.parametric_highlights = c.highlights;
        const auto curve = ParametricCurve::from(p);
        ASSERT_TRUE(curve);
        EXPECT_NEAR(curve->regions[c.region].p, c.p, 1e-5f) << c.region;
        EXPECT_NEAR(curve->regions[c.region].q, c.q, 1e-5f) << c.region;
        // Both ends stay fixed whatever the slider does, and inputs outside 0..1 are held to the
        // nearer end, so -3 reads as 0 and 4 as 1.
        EXPECT_EQ(curve->at(0), 0.0f);
        EXPECT_NEAR(curve->at(1), 1.0f, 1e-6f);
        EXPECT_EQ(curve->at(-3), 0.0f);
        EXPECT_EQ(curve->at(4), curve->at(1));
    }
    EXPECT_FALSE(ParametricCurve::from(EditParams{}));
    EditParams equal;
    equal.parametric_darks = 0.2f;
    // Equal splits are spread by 0.02 on each side of the middle one, to 0.48 and 0.52, which the
    // expected ends below rely on.
    equal.parametric_split_1 = equal.parametric_split_2 = equal.parametric_split_3 = 0.5f;
    const auto c = ParametricCurve::from(equal);
    const float v = color::srgb_to_linear(0.5f);
    // Maps 0 to 0, 1 to 1 and e to exactly one half. Each half of the curve is then measured as
    // twice the bent distance from its outer end: with e about 0.214, the split at 0.48 gives a
    // low_end of about 0.945, just short of 1 at the middle.
    auto bend = [](float e, float t) { return (1 - e) * t / ((1 - 2 * e) * t + e); };
    EXPECT_EQ(c->middle, v);
    EXPECT_EQ(c->low_end, 2 * bend(v, color::srgb_to_linear(0.48f)));
    EXPECT_EQ(c->high_end, 2 * (1 - bend(v, color::srgb_to_linear(0.52f))));
    // Pulling shadows toward the middle lifts them, pushing lowers them.
    EditParams up, down;
    up.parametric_shadows = 1;
    down.parametric_shadows = -1;
    EXPECT_GT(ParametricCurve::from(up)->at(0.1f), 0.1f);
    EXPECT_LT(ParametricCurve::from(down)->at(0.1f), 0.1f);
}

TEST(CurveHelpers, RowsToneAndGain) {
    std::vector<Texel> rows;
    // With no curve given, all four channels hold the plain level, index times step, here 0 to 1
    // in quarters. The vector starts empty, so fill_rows has to make the room itself.
    CurveTable::fill_rows(rows, 0, 5, 0.25f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(rows[i], (Texel{i * 0.25f, i * 0.25f, i * 0.25f, i * 0.25f}));
    auto square = [](float v) { return v * v; };
    EXPECT_EQ(curves::rgb_tone({0.5f, 0.5f, 0.5f}, square), (Rgb{0.25f, 0.25f, 0.25f}));
    // Only the highest and lowest channels go through the curve. The middle one keeps its share
    // between them: 0.5 lies halfway from 0.2 to 0.8, so it lands halfway from 0.04 to 0.64, at
    // 0.34 and not at its own square of 0.25.
    const Rgb toned = curves::rgb_tone({0.8f, 0.5f, 0.2f}, square);
    EXPECT_FLOAT_EQ(toned[0], 0.64f);
    EXPECT_FLOAT_EQ(toned[2], 0.04f);
    EXPECT_FLOAT_EQ(toned[1], 0.04f + 0.6f * 0.5f);
    // Level 0 and a negative gain both end at exactly 0. A gain of 1 returns the level only within
    // rounding, so that check needs a tolerance.
    EXPECT_EQ(curves::level_with_gain(0, 3), 0.0f);
    EXPECT_EQ(curves::level_with_gain(0.5f, -1), 0.0f);
    EXPECT_NEAR(curves::level_with_gain(0.4f, 1), 0.4f, 1e-5f);
    EXPECT_GT(curves::level_with_gain(0.4f, 2), 0.4f);
}

}  // namespace
}  // namespace orvan
