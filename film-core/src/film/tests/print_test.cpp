/*
 * Checks how a film negative becomes a print, on paper curves and on measured tables.
 * Print::for_negative sets up a print at rest, with lights that place the film's grey at paper
 * grey; controlled() derives a changed print from it, and print() turns film densities into light.
 * The recurring target is 10^-0.75, about 0.1778, the light of a density 0.75 above the paper's
 * minimum. The exposure of a layer is its light minus the film density, so lower lights mean less
 * exposure and a brighter print. Controls are computed from the print at rest, which the tests
 * keep for comparison.
 */
#include "film/print.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "film/film.h"
#include "film/measured.h"
#include "film/tests/film_tests.h"

namespace orvan {
namespace {

using film_tests::test_name;

using film_tests::paper_negative;

// Differs from paper_negative() in name and print choice alone, so the film densities match and a
// different result comes from the print side.
FilmStock measured_negative() {
    FilmStock s = paper_negative();
    s.name = "Measured negative";
    s.print = MeasuredPrint::caravan_400;
    return s;
}

// Rec. 709 weights. They sum to 1, so a neutral colour has its own value as luminance.
float luminance(const Vec3& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

struct GreyCase {
    const char* what;
    ChannelCurve curve;
    // Log exposure at which the curve reaches 0.75 above its dmin.
    float expected;
};

class GreyExposures : public testing::TestWithParam<GreyCase> {};

// The exposure is compared with a typed number and then put back through the curve, so an error in
// the inversion shows even if the typed number shared it.
TEST_P(GreyExposures, FindDminPlusThreeQuarters) {
    const ChannelCurve& c = GetParam().curve;
    const float x = print::grey_exposure(c);
    EXPECT_NEAR(x, GetParam().expected, 1e-5f);
    EXPECT_NEAR(curve::negative_curve(x, c), c.dmin + 0.75f, 1e-5f);
}

// The expected exposure scales with the slope: half of -0.50046 is -0.25023, and slope 0, raised
// to 0.1, gives a tenth.
INSTANTIATE_TEST_SUITE_P(
    Print, GreyExposures,
    testing::Values(GreyCase{"default paper", DEFAULT_PAPER.red, -0.0000167f},
                    GreyCase{"scan of slope 1", print::scan_curve(1), -0.50046f},
                    GreyCase{"scan of slope 0.5", print::scan_curve(0.5f), -0.25023f},
                    // Slopes below 0.1 count as 0.1.
                    GreyCase{"scan of slope 0", print::scan_curve(0), -0.50046f / 10}),
    [](const auto& info) { return test_name(info.param.what); });

// All three layers share one curve, so default paper adds no colour cast of its own.
TEST(Print, DefaultPaperCurves) {
    for (std::size_t l = 0; l < 3; ++l)
        EXPECT_EQ(DEFAULT_PAPER.layer(l), (ChannelCurve{0.08f, 2.3f, 2.6f, 0.14f, 0.2f, 0.25f}));
}

TEST(Print, ScanCurveOfASlope) {
    EXPECT_EQ(print::scan_curve(0.5f), (ChannelCurve{0, 2.8f, 2.7f, 0, 0.3f, 0.25f}));
}

TEST(Print, GreyExposuresAreCachedWithThePaper) {
    Print p;
    Paper paper = DEFAULT_PAPER;
    // Changing only green makes the layers differ, so a cache that used one layer for all three
    // would fail.
    paper.green = print::scan_curve(1);
    p.set_paper(paper);
    for (std::size_t l = 0; l < 3; ++l)
        EXPECT_EQ(p.grey_exposures()[l], print::grey_exposure(paper.layer(l)));
}

TEST(ForNegative, LightsPrintGreyAtItsGreyExposure) {
    const FilmStock s = paper_negative();
    const Print p = Print::for_negative(s, DEFAULT_PAPER);
    const Vec3 g = film::grey_densities(s);
    // The lights are the grey densities plus the paper's grey exposure. For default paper that is
    // about -0.0000167, just inside this tolerance.
    for (std::size_t l = 0; l < 3; ++l) EXPECT_NEAR(p.lights[l], g[l], 0.00002f);
    EXPECT_FALSE(p.measured);
    EXPECT_FALSE(p.colours);
    EXPECT_FALSE(p.without_print);
    EXPECT_EQ(p.contrast, 1);
    EXPECT_EQ(p.flash, 0);
    EXPECT_EQ(p.paper(), DEFAULT_PAPER);
    for (float v : p.print(g)) EXPECT_NEAR(v, std::pow(10.0f, -0.75f), 1e-5f);
}

TEST(ForNegative, MeasuredStockReadsItsTableAtGrey) {
    const FilmStock s = measured_negative();
    const Print p = Print::for_negative(s, DEFAULT_PAPER);
    const Vec3 g = film::grey_densities(s);
    // Equality is exact on purpose: lights minus grey densities must be precisely 0 for the table
    // to be read at relative density 0.
    EXPECT_EQ(p.lights, g);
    ASSERT_TRUE(p.measured);
    EXPECT_EQ(*p.measured, (MeasuredChoice{MeasuredPrint::caravan_400, 0}));
    EXPECT_EQ(p.print(g), measured::print_table(MeasuredPrint::caravan_400, 0).light({0, 0, 0}));
}

TEST(Controlled, AtRestReturnsTheInput) {
    for (const FilmStock& s : {paper_negative(), measured_negative()}) {
        const Print p = Print::for_negative(s, DEFAULT_PAPER);
        EXPECT_EQ(p.controlled(s, s.grey_response(), {}, PrintControls{}), p);
        PrintControls nan_controls;
        // NaN exposure and flash must count as no change. If a NaN reached the lights or the
        // flash, the comparison would fail, since NaN is unequal to itself.
        nan_controls.exposure = nan_controls.flash = std::nanf("");
        EXPECT_EQ(p.controlled(s, s.grey_response(), {}, nan_controls), p);
    }
}

// Each case sets one control and states the resulting print relative to the one at rest.
struct ControlCase {
    const char* what;
    PrintControls controls;
    Vec3 light_change;  // added to the lights at rest
    // A factor, not stops: the control is an exponent of 2, so 1 gives 2 and -1 gives 0.5.
    float contrast;
    // The control is clamped to 0 to 1 and scaled by 0.2, so 0.5 gives 0.1 and 3 gives 0.2.
    float flash;
};

class Controls : public testing::TestWithParam<ControlCase> {};

TEST_P(Controls, MoveTheLights) {
    const ControlCase& c = GetParam();
    const FilmStock s = paper_negative();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    const Print p = rest.controlled(s, s.grey_response(), {}, c.controls);
    const Vec3 g = film::grey_densities(s);
    for (std::size_t l = 0; l < 3; ++l) {
        // Contrast turns about the film's grey density.
        const float turn = (c.contrast - 1) * g[l];
        EXPECT_NEAR(p.lights[l], rest.lights[l] + turn + c.light_change[l], 1e-5f) << l;
    }
    EXPECT_EQ(p.contrast, c.contrast);
    EXPECT_EQ(p.flash, c.flash);
    EXPECT_FALSE(p.measured);
    EXPECT_FALSE(p.colours);
    EXPECT_EQ(p.paper(), rest.paper());
}

// Takes a pointer to member so that a case can name its one control; the others keep their
// defaults.
PrintControls with(float PrintControls::*field, float v) {
    PrintControls c;
    c.*field = v;
    return c;
}

// One stop is log10(2) = 0.30103 off each light. Warmth sets blue 0.2 apart from the other two and
// tint does the same for green, shifted so that the luminance-weighted sum is 0: for warmth,
// 0.9278 × -0.01444 + 0.0722 × 0.18556 is about 0.
INSTANTIATE_TEST_SUITE_P(
    Print, Controls,
    testing::Values(
        ControlCase{"exposure up one stop brightens",
                    with(&PrintControls::exposure, 1),
                    {-0.30103f, -0.30103f, -0.30103f},
                    1,
                    0},
        ControlCase{"contrast up one stop doubles", with(&PrintControls::contrast, 1), {}, 2, 0},
        ControlCase{
            "contrast down one stop halves", with(&PrintControls::contrast, -1), {}, 0.5f, 0},
        ControlCase{
            "warmth", with(&PrintControls::warmth, 1), {-0.01444f, -0.01444f, 0.18556f}, 1, 0},
        ControlCase{"tint", with(&PrintControls::tint, 1), {-0.14304f, 0.05696f, -0.14304f}, 1, 0},
        ControlCase{"flash half", with(&PrintControls::flash, 0.5f), {}, 1, 0.1f},
        ControlCase{"flash beyond one", with(&PrintControls::flash, 3), {}, 1, 0.2f},
        ControlCase{"flash below zero", with(&PrintControls::flash, -1), {}, 1, 0}),
    [](const auto& info) { return test_name(info.param.what); });

// The exposure at grey is the light minus contrast times the grey density, and that difference
// must equal the one at rest.
TEST(Controlled, ContrastKeepsTheGreyExposure) {
    const FilmStock s = paper_negative();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    const Print p = rest.controlled(s, s.grey_response(), {}, with(&PrintControls::contrast, 1));
    const Vec3 g = film::grey_densities(s);
    for (std::size_t l = 0; l < 3; ++l)
        EXPECT_NEAR(p.lights[l] - p.contrast * g[l], rest.lights[l] - g[l], 1e-5f);
}

TEST(Controlled, FilmSilverIsTakenBackAtGrey) {
    const FilmStock s = paper_negative();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    const film::Silver silver{0.25f, 0};
    // A contrast change is combined with the silver, so the compensation has to hold under the
    // changed contrast as well.
    PrintControls c = with(&PrintControls::contrast, 0.5f);
    c.film_silver = 1;
    const Print p = rest.controlled(s, s.grey_response(), silver, c);
    const Vec3 g = film::grey_densities(s);
    // Silver raises the film's grey densities. Printing these lifted densities must still give
    // paper grey, which shows that the lights moved by the matching amount.
    const Vec3 lifted = film::Silver::in_film(0.25f, g, s);
    for (float v : p.print(lifted)) EXPECT_NEAR(v, std::pow(10.0f, -0.75f), 1e-5f);
}

struct PaperCase {
    const char* what;
    float print_paper;
    std::uint8_t choice;
};

class PaperChoices : public testing::TestWithParam<PaperCase> {};

TEST_P(PaperChoices, RoundHalvesAwayAndRefuseTheRest) {
    // The value is rounded first and checked against 0 to 4 afterwards: 2.5 becomes 3, while 4.6
    // becomes 5 and is refused as 0. NaN, infinity and 3e9 must be caught before an integer
    // conversion, which would be undefined for them.
    EXPECT_EQ(print::paper_choice(GetParam().print_paper), GetParam().choice);
}

INSTANTIATE_TEST_SUITE_P(
    Print, PaperChoices,
    testing::Values(PaperCase{"0", 0, 0}, PaperCase{"1", 1, 1}, PaperCase{"2 4", 2.4f, 2},
                    PaperCase{"2 5 is scan", 2.5f, 3}, PaperCase{"4", 4, 4},
                    PaperCase{"4 6 is 5 then 0", 4.6f, 0}, PaperCase{"minus 0 4", -0.4f, 0},
                    PaperCase{"minus 0 6", -0.6f, 0}, PaperCase{"nan", std::nanf(""), 0},
                    PaperCase{"infinity", INFINITY, 0}, PaperCase{"huge", 3e9f, 0}),
    [](const auto& info) { return test_name(info.param.what); });

// Without a print the result is the plain transmission 10^-d, so a density of 0.3 gives about
// 0.501.
TEST(Paper, NegativeItselfOnALightTable) {
    FilmStock s = paper_negative();
    const GreyResponse grey = s.grey_response();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    PrintControls c;
    c.paper = PAPER_NEGATIVE;
    c.exposure = 2;  // no effect on the negative itself
    c.contrast = 1;
    const Print p = rest.controlled(s, grey, {}, c);
    EXPECT_TRUE(p.without_print);
    EXPECT_FALSE(p.measured);
    // The lights hold the film's grey densities unchanged, so neither the exposure nor the
    // contrast set above has reached them.
    EXPECT_EQ(p.lights, grey.densities);
    EXPECT_EQ(p.contrast, rest.contrast);
    EXPECT_NEAR(p.print({0.3f, 0.3f, 0.3f})[0], 0.501f, 0.0005f);
    const Vec3 d = {0.4f, 1.1f, 2.0f};
    const Vec3 out = p.print(d);
    for (std::size_t l = 0; l < 3; ++l) EXPECT_FLOAT_EQ(out[l], std::pow(10.0f, -d[l]));
}

TEST(Paper, NegativeItselfOnAMeasuredStock) {
    const FilmStock s = measured_negative();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    PrintControls c;
    c.paper = PAPER_NEGATIVE;
    const Print p = rest.controlled(s, s.grey_response(), {}, c);
    ASSERT_TRUE(p.measured);
    EXPECT_EQ(*p.measured, (MeasuredChoice{MeasuredPrint::caravan_400, 4}));
    EXPECT_TRUE(p.without_print);
    const Vec3 d = film::grey_densities(s);
    // The table takes density relative to the lights, which is the negated exposure, hence the
    // minus signs in the lookup below.
    const Vec3 e = {p.lights[0] - d[0], p.lights[1] - d[1], p.lights[2] - d[2]};
    EXPECT_EQ(p.print(d),
              measured::print_table(MeasuredPrint::caravan_400, 4).light({-e[0], -e[1], -e[2]}));
}

TEST(Paper, VariantsOfAMeasuredStock) {
    const FilmStock s = measured_negative();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    for (std::uint8_t v : {1, 2}) {
        PrintControls c;
        c.paper = v;
        const Print p = rest.controlled(s, s.grey_response(), {}, c);
        ASSERT_TRUE(p.measured);
        EXPECT_EQ(p.measured->variant, v);
        // A variant swaps the table and leaves the lights alone, because these tables are all read
        // at relative density 0 for grey.
        EXPECT_EQ(p.lights, rest.lights);
        // Paper-curve stocks print 1 and 2 as 0.
        const FilmStock plain = paper_negative();
        const Print q = Print::for_negative(plain, DEFAULT_PAPER);
        EXPECT_EQ(q.controlled(plain, plain.grey_response(), {}, c), q);
    }
}

TEST(Paper, BeyondFourIsTheOwnPaper) {
    const FilmStock s = measured_negative();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    // A non-zero exposure shows that an out-of-range paper resets the paper choice but keeps the
    // other controls.
    PrintControls own = with(&PrintControls::exposure, 1);
    PrintControls beyond = own;
    beyond.paper = 9;
    EXPECT_EQ(rest.controlled(s, s.grey_response(), {}, beyond),
              rest.controlled(s, s.grey_response(), {}, own));
}

TEST(Paper, ScanDropsTheMeasuredTable) {
    const FilmStock s = measured_negative();
    const GreyResponse grey = s.grey_response();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    PrintControls c;
    c.paper = PAPER_SCAN;
    c.flash = 1;  // no effect on a scan
    const Print p = rest.controlled(s, grey, {}, c);
    EXPECT_FALSE(p.measured);
    ASSERT_TRUE(p.colours);
    EXPECT_EQ(*p.colours, print::SCAN_COLOURS);
    EXPECT_EQ(p.flash, 0);
    EXPECT_EQ(p.contrast, 1);
    for (std::size_t l = 0; l < 3; ++l) {
        // Each layer's curve is built from the film's own slope at grey, so the scan paper depends
        // on the stock.
        EXPECT_EQ(p.paper().layer(l), print::scan_curve(grey.slopes[l]));
        EXPECT_NEAR(p.lights[l],
                    film::grey_densities(s)[l] + print::grey_exposure(p.paper().layer(l)), 1e-6f);
    }
    // A grey scene scans to paper grey, the colour matrix mixing nothing.
    for (float v : p.print(film::grey_densities(s))) EXPECT_NEAR(v, std::pow(10.0f, -0.75f), 1e-5f);
    // Off grey the matrix mixes the layers' tones.
    Print unmixed = p;
    // Dropping the matrix while keeping lights and curves isolates its effect for the comparison
    // below.
    unmixed.colours.reset();
    const Vec3 d = {0.6f, 1.2f, 1.0f};
    EXPECT_NE(p.print(d), unmixed.print(d));
}

TEST(Paper, ScanMixesTonesThroughTheColourMatrix) {
    const FilmStock s = paper_negative();
    PrintControls c;
    c.paper = PAPER_SCAN;
    const Print p = Print::for_negative(s, DEFAULT_PAPER).controlled(s, s.grey_response(), {}, c);
    const Vec3 d = {0.6f, 1.2f, 1.0f};
    Vec3 e{}, t{};
    for (std::size_t l = 0; l < 3; ++l) {
        e[l] = p.lights[l] - d[l];
        // A layer's tone is its distance from the grey exposure times gamma. At grey the three
        // tones are 0, so the matrix has nothing to mix.
        t[l] = (e[l] - p.grey_exposures()[l]) * p.paper().layer(l).gamma;
    }
    const Vec3 out = p.print(d);
    for (std::size_t l = 0; l < 3; ++l) {
        const auto& row = print::SCAN_COLOURS[l];
        const float u = row[0] * t[0] + row[1] * t[1] + row[2] * t[2];
        const ChannelCurve& curve = p.paper().layer(l);
        // The mixed tone replaces the layer's own: its difference is divided by gamma to get back
        // to exposure, and then the curve is applied.
        const float x = e[l] + (u - t[l]) / curve.gamma;
        // Density is taken relative to dmin, so bare paper gives a light of 1 and grey gives
        // 10^-0.75.
        EXPECT_NEAR(out[l], std::pow(10.0f, -(curve::negative_curve(x, curve) - curve.dmin)),
                    1e-6f);
    }
}

TEST(Flash, MeasuredFromTheGreyExposure) {
    const FilmStock s = paper_negative();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    const Print p = rest.controlled(s, s.grey_response(), {}, with(&PrintControls::flash, 0.5f));
    // Flash 0.1 replaces a tenth of the light with an even amount: -1 becomes log10(0.09 + 0.1),
    // about -0.721. An input of 0 stays 0, so grey is the fixed point.
    EXPECT_EQ(p.flashed(-1.0f), std::log10(std::pow(10.0f, -1.0f) * 0.9f + 0.1f));
    EXPECT_EQ(rest.flashed(-1.0f), -1.0f);
    // Grey keeps its print; dense parts of the negative (the scene's
    // highlights) take the even light and print darker.
    const Vec3 g = film::grey_densities(s);
    for (std::size_t l = 0; l < 3; ++l) EXPECT_NEAR(p.print(g)[l], rest.print(g)[l], 1e-5f);
    // At dmax the film passes little light, so the even share of the flash outweighs what it
    // replaces.
    const Vec3 dense = {s.red.dmax, s.green.dmax, s.blue.dmax};
    for (std::size_t l = 0; l < 3; ++l) EXPECT_LT(p.print(dense)[l], rest.print(dense)[l]);
}

TEST(PrintSilver, CompensatedAtGreyWithExposureOnTop) {
    const FilmStock s = paper_negative();
    const GreyResponse grey = s.grey_response();
    const Print rest = Print::for_negative(s, DEFAULT_PAPER);
    const Vec3 g = film::grey_densities(s);
    const float y_rest = luminance(rest.print(g));
    const film::Silver silver{0, 0.45f};
    PrintControls c;
    c.print_silver = 1;
    const Print p = rest.controlled(s, grey, silver, c);
    // Silver is applied to the finished print, so the compensation is judged by luminance after
    // in_print() and not by the lights themselves.
    EXPECT_NEAR(luminance(film::Silver::in_print(0.45f, p.print(g))), y_rest, 1e-5f);
    // Silver darkens the print, so making up for it takes less exposure in each layer.
    for (std::size_t l = 0; l < 3; ++l) EXPECT_LT(p.lights[l], rest.lights[l]);
    // The print exposure applies on top of the compensation.
    c.exposure = 1;
    const Print brighter = rest.controlled(s, grey, silver, c);
    for (std::size_t l = 0; l < 3; ++l)
        EXPECT_NEAR(brighter.lights[l], p.lights[l] - 0.30103f, 1e-5f);
}

TEST(Print, NanDensitiesNeverStop) {
    const Vec3 nan3 = {std::nanf(""), 0.5f, std::nanf("")};
    for (const FilmStock& s : {paper_negative(), measured_negative()}) {
        const Print rest = Print::for_negative(s, DEFAULT_PAPER);
        for (std::uint8_t paper = 0; paper <= 4; ++paper) {
            PrintControls c;
            c.paper = paper;
            c.flash = 0.5f;
            const Vec3 out = rest.controlled(s, s.grey_response(), {}, c).print(nan3);
            // Just infinity is ruled out, since the scan matrix may spread a NaN from the outer
            // layers into this one.
            EXPECT_FALSE(std::isinf(out[1]));
        }
    }
}

}  // namespace
}  // namespace orvan
