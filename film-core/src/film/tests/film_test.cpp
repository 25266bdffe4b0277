/*
 * Tests the path from a film stock to the light it gives. A stock is prepared with a push, may
 * then take print controls, and finally turns scene light into output through the per-pixel stage.
 * Expected values come from closed formulas or from calling the lower-level steps directly. The
 * replaced global allocation functions feed one counter for the whole program, which the
 * allocation test reads before and after its loop.
 */
#include "film/film.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "film/measured.h"
#include "film/spectrum.h"
#include "film/tests/film_tests.h"
#include "parallel.h"

// Counts every allocation, so a test can tell that the per-pixel stage makes none.
// Not inlined, so that the compiler pairs each delete with this new rather
// than seeing the malloc and free inside them.
static std::atomic<std::size_t> g_allocations{0};

// The default new[] and nothrow forms forward here, so they are counted too. The counter is atomic
// because pool threads may allocate at the same time.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++g_allocations;
    // malloc(0) may return null, but operator new must return a usable pointer even for size 0, so
    // one byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory comes from malloc, so both delete forms must hand it to free. They leave the counter
// alone: it counts allocations made, not blocks still alive.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace orvan {
namespace {

using film_tests::test_name;

// The first three entries are the noise of each layer, the fourth is the spread that skews it.
const Vec4 kNoGrain = {0, 0, 0, 0};
const float kNan = std::nanf("");

// Adds a layer mix to the shared paper negative, so that one layer's density affects the others.
// Each row sums to 1, for example 1.1 - 0.06 - 0.04.
FilmStock negative() {
    FilmStock s = film_tests::paper_negative();
    s.name = "Negative";
    s.interlayer = {{{1.1f, -0.06f, -0.04f}, {-0.05f, 1.08f, -0.03f}, {-0.02f, -0.08f, 1.1f}}};
    return s;
}

FilmStock print_slide() {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Printed slide";
    s.print = MeasuredPrint::zenith_100;
    return s;
}

// Midpoint and range match the built-in slide (3.5 - 0.1 = 3.4), while the clear densities differ
// per layer and from the slide's 0.1, so a test can tell which source was used.
CurveFix clear_fix() {
    CurveFix f;
    f.from = -1;
    f.to = 1;
    f.midpoint = {-0.59375f, -0.59375f, -0.59375f};
    f.range = {3.4f, 3.4f, 3.4f};
    f.clear = {0.12f, 0.15f, 0.2f};
    return f;
}

// The weights sum to 1, so a grey of value v has luminance v.
float luminance(const Vec3& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

TEST(Prepare, BuiltInSlideIsSeenDirectly) {
    const Film film = Film::prepare(FilmStock::built_in_slide(), 0);
    EXPECT_FALSE(film.print);
    EXPECT_EQ(film.stock, FilmStock::built_in_slide());
    EXPECT_EQ(film.silver, film::Silver{});
    const Vec3 out = film::film_stage_among({0.18f, 0.18f, 0.18f}, film, kNoGrain, {});
    // Without a print, the output is the light passed by the density above dmin: 0.8736 - 0.1 =
    // 0.7736, which gives about 0.168.
    for (float v : out) EXPECT_NEAR(v, std::pow(10.0f, -(0.8736f - 0.1f)), 1e-4f);
}

TEST(Prepare, NegativeIsPrintedOnItsPaperOrTheDefault) {
    FilmStock s = negative();
    const Film plain = Film::prepare(s, 0);
    ASSERT_TRUE(plain.print);
    EXPECT_EQ(plain.print->paper(), DEFAULT_PAPER);
    EXPECT_EQ(*plain.print, Print::for_negative(plain.stock, DEFAULT_PAPER));
    Paper own = DEFAULT_PAPER;
    own.red.gamma = 3;
    s.paper = own;
    const Film papered = Film::prepare(s, 0);
    EXPECT_EQ(papered.print->paper(), own);
    // Paper grey at grey.
    const Vec3 out = film::film_stage_among({0.18f, 0.18f, 0.18f}, plain, kNoGrain, {});
    // 10^-0.75 is about 0.178, so a scene grey of 0.18 comes out almost as it went in.
    for (float v : out) EXPECT_NEAR(v, std::pow(10.0f, -0.75f), 1e-4f);
}

// Preparation must push the stock first and build the print from the result. A print made from the
// unpushed stock would be matched to densities the film no longer has.
TEST(Prepare, PushedNegativeIsPrintedFromItsDevelopedStock) {
    const Film film = Film::prepare(negative(), 1.5f);
    EXPECT_EQ(film.stock, negative().push_pull(1.5f));
    EXPECT_EQ(*film.print, Print::for_negative(film.stock, DEFAULT_PAPER));
}

struct SlidePrintCase {
    const char* what;
    bool with_fix;
    bool with_paper;
};

class SlidePrints : public testing::TestWithParam<SlidePrintCase> {};

// For a slide print, the lights field holds the clear densities, which are subtracted before the
// measured table is read. With the fix, a red density of 0.9 is looked up at 0.9 - 0.12 = 0.78;
// without it, at 0.9 - 0.1 = 0.8. A stock's own paper is kept in the print, yet the expected light
// does not depend on it.
TEST_P(SlidePrints, ReadTheTableAboveTheClearDensities) {
    FilmStock s = print_slide();
    if (GetParam().with_fix) s.curve_fix = clear_fix();
    Paper own = DEFAULT_PAPER;
    own.blue.dmax = 2.0f;
    if (GetParam().with_paper) s.paper = own;
    const Film film = Film::prepare(s, 0);
    ASSERT_TRUE(film.print);
    const Print& p = *film.print;
    const Vec3 clear = GetParam().with_fix ? clear_fix().clear : Vec3{0.1f, 0.1f, 0.1f};
    EXPECT_EQ(p.lights, clear);
    EXPECT_EQ(p.paper(), GetParam().with_paper ? own : DEFAULT_PAPER);
    EXPECT_FALSE(p.colours);
    EXPECT_EQ(p.contrast, 1);
    EXPECT_EQ(p.flash, 0);
    EXPECT_FALSE(p.without_print);
    ASSERT_TRUE(p.measured);
    EXPECT_EQ(*p.measured, (MeasuredChoice{MeasuredPrint::zenith_100, 0}));
    const Vec3 d = {0.9f, 1.4f, 2.2f};
    const Vec3 at = {d[0] - clear[0], d[1] - clear[1], d[2] - clear[2]};
    const Vec3 expected = measured::print_table(MeasuredPrint::zenith_100, 0).light(at);
    const Vec3 got = p.print(d);
    for (std::size_t l = 0; l < 3; ++l) EXPECT_NEAR(got[l], expected[l], 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Film, SlidePrints,
                         testing::Values(SlidePrintCase{"dmin as clear", false, false},
                                         SlidePrintCase{"fix clear values", true, false},
                                         SlidePrintCase{"own paper carried", false, true}),
                         [](const auto& info) { return test_name(info.param.what); });

TEST(Prepare, GreyIsMeasuredBeforePush) {
    const FilmStock s = negative();
    EXPECT_EQ(Film::prepare(s, 2).grey, s.grey_response());
    // Shows that a push really changes the grey response. Otherwise the check above would pass
    // whichever stock was measured.
    EXPECT_NE(Film::prepare(s, 2).grey, s.push_pull(2).grey_response());
    EXPECT_EQ(Film::prepare(FilmStock::built_in_slide(), -1).grey,
              FilmStock::built_in_slide().grey_response());
}

// One setting of the silver controls and the strengths it must give. A negative's film silver
// scales by 0.25 and stops at a control of 1: 0.5 gives 0.125 and 2 gives 0.25. A slide reaches
// 0.45. Print silver acts just for a negative on papers 0 to 2, and values below 0 or NaN count as
// 0.
struct SilverCase {
    const char* what;
    bool negative;
    float film_silver;
    float print_silver;
    std::uint8_t paper;
    float film_strength;
    float print_strength;
};

class SilverStrengths : public testing::TestWithParam<SilverCase> {};

TEST_P(SilverStrengths, FollowTheControls) {
    const SilverCase& c = GetParam();
    const Film film = Film::prepare(c.negative ? negative() : print_slide(), 0);
    PrintControls controls;
    controls.film_silver = c.film_silver;
    controls.print_silver = c.print_silver;
    controls.paper = c.paper;
    const Film out = film.controlled(controls);
    EXPECT_EQ(out.silver.film_strength, c.film_strength);
    EXPECT_EQ(out.silver.print_strength, c.print_strength);
}

INSTANTIATE_TEST_SUITE_P(
    Film, SilverStrengths,
    testing::Values(SilverCase{"negative film silver 2", true, 2, 0, 0, 0.25f, 0},
                    SilverCase{"slide film silver 2", false, 2, 0, 0, 0.45f, 0},
                    SilverCase{"negative film silver half", true, 0.5f, 0, 0, 0.125f, 0},
                    SilverCase{"film silver below 0", true, -1, 0, 0, 0, 0},
                    SilverCase{"film silver not a number", true, kNan, 0, 0, 0, 0},
                    SilverCase{"print silver paper 0", true, 0, 1, 0, 0, 0.45f},
                    SilverCase{"print silver paper 1", true, 0, 1, 1, 0, 0.45f},
                    SilverCase{"print silver paper 2", true, 0, 1, 2, 0, 0.45f},
                    SilverCase{"print silver scan", true, 0, 1, 3, 0, 0},
                    SilverCase{"print silver negative", true, 0, 1, 4, 0, 0},
                    SilverCase{"paper beyond 4 is paper 0", true, 0, 1, 9, 0, 0.45f},
                    SilverCase{"print silver not a number", true, 0, kNan, 0, 0, 0},
                    SilverCase{"print silver on a slide", false, 0, 1, 0, 0, 0}),
    [](const auto& info) { return test_name(info.param.what); });

TEST(Controlled, SlidePrintIgnoresThePrintControls) {
    const Film film = Film::prepare(print_slide(), 0);
    PrintControls c;
    c.exposure = 1;
    c.contrast = 1;
    c.warmth = 2;
    c.flash = 1;
    c.film_silver = 1;
    c.paper = PAPER_SCAN;
    // Only the prints are compared, because film silver does act on a slide: it changes the film's
    // silver strength and not its print.
    EXPECT_EQ(*film.controlled(c).print, *film.print);
}

TEST(Controlled, NegativeAddsItsPrintCast) {
    FilmStock s = negative();
    s.print_cast = {0.5f, -0.25f};
    const Film film = Film::prepare(s, 0);
    PrintControls c;
    c.warmth = 1;
    PrintControls expected = c;
    // The stock's cast is added to the control: 1 + 0.5 for warmth, and 0 - 0.25 for tint.
    expected.warmth = 1.5f;
    expected.tint = -0.25f;
    const Film out = film.controlled(c);
    // The print is derived from the developed stock, the grey measured in preparation and the new
    // silver strengths, so those strengths have to be settled before the print is.
    EXPECT_EQ(*out.print, film.print->controlled(film.stock, film.grey, out.silver, expected));
    // The cast alone is a change even with every control at rest.
    EXPECT_NE(*film.controlled({}).print, *film.print);
    // Warmth and tint that are not numbers rest at 0: the cast stays.
    PrintControls nan_controls;
    nan_controls.warmth = kNan;
    nan_controls.tint = kNan;
    EXPECT_EQ(*film.controlled(nan_controls).print, *film.controlled({}).print);
}

TEST(FilmStage, BothSilversKeepGreyWhereItWas) {
    const Film film = Film::prepare(negative(), 0);
    PrintControls c;
    c.film_silver = 1;
    c.print_silver = 1;
    const Film out = film.controlled(c);
    const Vec3 grey = {0.18f, 0.18f, 0.18f};
    const float y_rest = luminance(film::film_stage_among(grey, film, kNoGrain, {}));
    // Silver adds density at grey, so the controlled print has to make up for it. The test holds
    // luminance alone, so a small colour shift at grey would pass.
    EXPECT_NEAR(luminance(film::film_stage_among(grey, out, kNoGrain, {})), y_rest, 1e-4f);
    // Off grey the silver shows.
    const Vec3 bright = {1.5f, 1.5f, 1.5f};
    EXPECT_NE(film::film_stage_among(bright, out, kNoGrain, {}),
              film::film_stage_among(bright, film, kNoGrain, {}));
}

TEST(FilmStage, AroundActsOnlyThroughTheOtherLayers) {
    const Film film = Film::prepare(negative(), 0);
    const Vec3 light = {0.3f, 0.2f, 0.1f};
    const Vec3 own = film::developed_layers(light, film.stock);
    // Passing the pixel's own layers as surroundings equals passing none, so an empty argument
    // means that the pixel is surrounded by its like.
    EXPECT_EQ(film::film_stage_among(light, film, kNoGrain, own),
              film::film_stage_among(light, film, kNoGrain, {}));
    const Vec3 around = {own[0] + 0.5f, own[1] - 0.3f, own[2] + 0.2f};
    const Vec3 d = film.stock.mix_layers_among(own, around);
    // With no grain and no silver, the mixed densities go straight to the print, so the whole
    // stage can be compared with two direct calls.
    EXPECT_EQ(film::film_stage_among(light, film, kNoGrain, around), film.print->print(d));
    // Without a layer mix the surroundings do nothing.
    const Film plain = Film::prepare(FilmStock::built_in_slide(), 0);
    EXPECT_EQ(film::film_stage_among(light, plain, kNoGrain, around),
              film::film_stage_among(light, plain, kNoGrain, {}));
}

// The density of the built-in slide's layers behind a film-stage result.
Vec3 slide_densities(const Vec3& out) {
    // Inverts output = 10^-(density - 0.1). An output of 1 gives back the base of 0.1, and 0.001
    // gives 3.1. This holds only for a slide without print or silver.
    return {0.1f - std::log10(out[0]), 0.1f - std::log10(out[1]), 0.1f - std::log10(out[2])};
}

// The skew term in the noise test below would, for zero noise, still give -spread² / (6 ×
// max(above, spread)). The stage must therefore skip it when the layers have no noise. A negative
// spread counts as none.
TEST(Grain, SpreadAloneChangesNothing) {
    const Film film = Film::prepare(FilmStock::built_in_slide(), 0);
    const Vec3 light = {0.05f, 0.18f, 0.6f};
    const Vec3 plain = film::film_stage_among(light, film, kNoGrain, {});
    for (float w : {0.5f, 3.0f, -2.0f})
        EXPECT_EQ(film::film_stage_among(light, film, {0, 0, 0, w}, {}), plain);
}

struct GrainCase {
    const char* what;
    Vec4 noise;
};

class Grains : public testing::TestWithParam<GrainCase> {};

// Rebuilds the grain by hand from the density before noise. Sigma is the grain shape at the
// density above base, times the stock's grain.
TEST_P(Grains, AddNoiseTimesSigma) {
    const Vec4& n = GetParam().noise;
    const FilmStock s = FilmStock::built_in_slide();
    const Film film = Film::prepare(s, 0);
    const Vec3 light = {0.05f, 0.18f, 0.6f};
    const Vec3 d = film::developed_layers(light, s);
    const Vec3 got = slide_densities(film::film_stage_among(light, film, n, {}));
    for (std::size_t k = 0; k < 3; ++k) {
        const float above = d[k] - 0.1f;
        const float sigma = film::grain_shape(above) * s.grain;
        EXPECT_EQ(s.grain_sigma(k, above), sigma);
        float even = n[k] * sigma;
        const float spread = n[3] * sigma;
        // Skews the noise, stretching high values and pulling in small ones. With sigma 0.02,
        // density 1 above base, noise 1.5 and spread 2.5, even is 0.03 and the term is (0.0009 -
        // 0.0025) / 6, about -0.00027. It averages 0 when the noise's standard deviation equals
        // the spread. The max keeps the divisor away from 0 near the base.
        if (spread > 0) even += (even * even - spread * spread) / (6 * std::max(above, spread));
        // The tolerance leaves room for the float round trip through the power of ten and back
        // through log10.
        EXPECT_NEAR(got[k], std::clamp(d[k] + even, 0.1f, 3.5f), 2e-5f) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Film, Grains,
                         testing::Values(GrainCase{"even grain", {1.5f, -2.0f, 0.7f, 0}},
                                         GrainCase{"clumped grain", {1.5f, -2.0f, 0.7f, 2.5f}},
                                         GrainCase{"one layer", {0, 3.0f, 0, 0}}),
                         [](const auto& info) { return test_name(info.param.what); });

TEST(Grain, ClampedToTheLayerRange) {
    const Film film = Film::prepare(FilmStock::built_in_slide(), 0);
    const Vec3 out = film::film_stage_among({0.18f, 0.18f, 0.18f}, film, {1e4f, -1e4f, 0, 0}, {});
    EXPECT_NEAR(slide_densities(out)[0], 3.5f, 1e-5f);
    // Exact, because the density is clamped to dmin itself, and ten to the power 0 is 1.
    EXPECT_EQ(out[1], 1.0f);
}

struct ShapeCase {
    float above;
    float expected;
};

// The expected values follow x × exp(1 - x), with 0 at and below the base. For example, 2 gives
// 2/e, about 0.736.
TEST(Grain, DefaultShapePeaksAtDensityOne) {
    for (const ShapeCase& c :
         {ShapeCase{-0.5f, 0}, ShapeCase{0, 0}, ShapeCase{1, 1}, ShapeCase{2, 2 * std::exp(-1.0f)},
          ShapeCase{0.5f, 0.5f * std::exp(0.5f)}})
        EXPECT_NEAR(film::grain_shape(c.above), c.expected, 1e-6f) << c.above;
}

TEST(Grain, CurveIsReadInStepsOfPointThree) {
    FilmStock s = negative();
    GrainCurve curve{};
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < 8; ++i) curve[k][i] = 1 + static_cast<float>(k) + 0.5f * i;
    s.grain_curve = curve;
    s.grain = 0.1f;
    // Density 0.45 lies 1.5 steps in, so layer 0 gives 1 + 0.5 × 1.5 = 1.75. The last of the 8
    // points is at 7 × 0.3 = 2.1, and beyond it the value holds at 4.5. A density of 1e30 has to
    // be limited before it becomes an index, since converting an out-of-range float to an integer
    // is undefined.
    for (const ShapeCase& c : {ShapeCase{-1, 1}, ShapeCase{0, 1}, ShapeCase{0.45f, 1.75f},
                               ShapeCase{2.1f, 4.5f}, ShapeCase{5, 4.5f}, ShapeCase{1e30f, 4.5f}})
        EXPECT_NEAR(s.grain_sigma(0, c.above), c.expected * 0.1f, 1e-6f) << c.above;
    EXPECT_NEAR(s.grain_sigma(2, 0.45f), 3.75f * 0.1f, 1e-6f);
    EXPECT_TRUE(std::isnan(s.grain_sigma(1, kNan)));
}

TEST(Silver, ZeroStrengthChangesNothing) {
    const FilmStock s = negative();
    // Densities outside the layer ranges show that strength 0 also skips any limiting, not just
    // the added silver.
    const Vec3 d = {0.4f, 9.0f, -1.0f};
    EXPECT_EQ(film::Silver::in_film(0, d, s), d);
    EXPECT_EQ(film::Silver::in_print(0, d), d);
}

TEST(Silver, InFilmAddsTheMeanDensityAboveBase) {
    const FilmStock s = negative();
    const Vec3 d = {2.5f, 2.8f, 3.0f};  // every layer at its dmax
    const Vec3 out = film::Silver::in_film(0.25f, d, s);
    // The densities above base are 2.2, 2.3 and 2.3, so each layer gains 0.25 × 6.8 / 3, about
    // 0.567. Red goes from 2.5 to about 3.07, past its dmax: silver is not held to the dye's
    // range.
    const float lift = 0.25f * ((2.5f - 0.3f) + (2.8f - 0.5f) + (3.0f - 0.7f)) / 3;
    for (std::size_t l = 0; l < 3; ++l) EXPECT_NEAR(out[l], d[l] + lift, 1e-6f);
    EXPECT_GT(out[0], s.red.dmax);
}

TEST(Silver, InPrintHoldsBackTheLayersLight) {
    // Each row of the print layers sums to 1, so grey 0.5 holds back 0.5³.
    const Vec3 out = film::Silver::in_print(0.45f, {0.5f, 0.5f, 0.5f});
    // The exponent is the strength shared over three layers, 0.45 / 3 = 0.15. The factor is about
    // 0.732, so 0.5 becomes about 0.366.
    for (float v : out) EXPECT_NEAR(v, 0.5f * std::pow(0.125f, 0.15f), 1e-6f);
    // Black is floored before the power.
    const Vec3 black = film::Silver::in_print(0.45f, {0, 0, 0});
    EXPECT_EQ(black, (Vec3{0, 0, 0}));
}

struct ExposureCase {
    const char* what;
    Vec3 light;
    Vec3 log_h;
};

class LayerExposures : public testing::TestWithParam<ExposureCase> {};

// Developed layers are taken before the layer mix, so each must equal its own curve at log10(light
// / 0.18), although this stock has a mix.
TEST_P(LayerExposures, DevelopAtTheirLogExposure) {
    const FilmStock s = negative();
    const Vec3 d = film::developed_layers(GetParam().light, s);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(d[k], s.layer_density(k, GetParam().log_h[k]), 1e-6f) << k;
}

// Light is floored at 0.000001 before the logarithm, so 0, negative values and 1e-9 share one
// finite exposure instead of giving minus infinity or NaN.
const float kFloor = std::log10(0.000001f / 0.18f);

INSTANTIATE_TEST_SUITE_P(
    Film, LayerExposures,
    testing::Values(ExposureCase{"middle grey", {0.18f, 0.18f, 0.18f}, {0, 0, 0}},
                    ExposureCase{
                        "one stop each way", {0.36f, 0.18f, 0.09f}, {0.30103f, 0, -0.30103f}},
                    ExposureCase{"black and below", {0, -1, 1e-9f}, {kFloor, kFloor, kFloor}}),
    [](const auto& info) { return test_name(info.param.what); });

TEST(LayerExposure, FloorIsMinusFivePointTwo) { EXPECT_NEAR(kFloor, -5.2553f, 1e-4f); }

TEST(LayerExposure, BuiltInSlideAtGrey) {
    for (float d : film::developed_layers({0.18f, 0.18f, 0.18f}, FilmStock::built_in_slide()))
        EXPECT_NEAR(d, 0.8736f, 1e-4f);
}

TEST(LayerExposure, SensitivityMixesTheSceneLight) {
    FilmStock s = negative();
    // Rows are layers and columns are scene channels: layer 0 sees 0.32 + 0.03 + 0.005 = 0.355.
    s.sensitivity = {{{0.8f, 0.15f, 0.05f}, {0.1f, 0.8f, 0.1f}, {0.0f, 0.2f, 0.8f}}};
    const Vec3 light = {0.4f, 0.2f, 0.1f};
    const Vec3 l = film::layer_light(light, s);
    EXPECT_NEAR(l[0], 0.8f * 0.4f + 0.15f * 0.2f + 0.05f * 0.1f, 1e-7f);
    EXPECT_NEAR(l[2], 0.2f * 0.2f + 0.8f * 0.1f, 1e-7f);
}

TEST(LayerExposure, LightStockUsesItsTable) {
    FilmStock s = negative();
    s.light = MeasuredPrint::caravan_400;
    const spectrum::LightTable& table = spectrum::LightTable::for_stock(MeasuredPrint::caravan_400);
    const Vec3 inside = {0.4f, 0.2f, 0.1f};
    FilmStock mixed = s;
    mixed.sensitivity = {{{0.8f, 0.15f, 0.05f}, {0.1f, 0.8f, 0.1f}, {0.0f, 0.2f, 0.8f}}};
    // Inside the gamut the sensitivity matrix has no effect.
    EXPECT_EQ(film::layer_light(inside, s), table.exposure(inside));
    EXPECT_EQ(film::layer_light(inside, mixed), table.exposure(inside));
    // Outside it the matrix acts on the part below 0.
    const Vec3 outside = {-0.2f, 0.3f, 0.1f};
    const Vec3 e = table.exposure(outside);
    const Vec3 l = film::layer_light(outside, mixed);
    // Just the negative red of -0.2 goes through the matrix. It adds -0.16 to layer 0 and -0.02 to
    // layer 1, while layer 2 has a red weight of 0 and stays as the table gave it.
    EXPECT_NEAR(l[0], e[0] + 0.8f * -0.2f, 1e-6f);
    EXPECT_NEAR(l[1], e[1] + 0.1f * -0.2f, 1e-6f);
    EXPECT_NEAR(l[2], e[2], 1e-6f);
}

// Every pixel of a small gradient through the film stage on the pool.
std::vector<Vec3> render(const Film& film) {
    constexpr std::size_t side = 64;
    // Sized up front, so each row writes only its own slots and the pool needs no lock.
    std::vector<Vec3> out(side * side);
    parallel::rows(side, [&](std::size_t y) {
        for (std::size_t x = 0; x < side; ++x) {
            const float t = static_cast<float>(x) / side, u = static_cast<float>(y) / side;
            out[y * side + x] = film::film_stage_among({2 * t * t, t * u, 1.5f * u * u}, film,
                                                       {0.5f * t - 0.2f, u - 0.5f, 0.1f, 0.3f}, {});
        }
    });
    return out;
}

TEST(FilmStage, SameWithOneThreadAndWithAll) {
    FilmStock measured = negative();
    measured.print = MeasuredPrint::caravan_400;
    measured.light = MeasuredPrint::caravan_400;
    for (const FilmStock& s : {FilmStock::built_in_slide(), negative(), measured}) {
        const Film film =
            Film::prepare(s, 0.5f).controlled({0.3f, 0.2f, 0, 0, 0.2f, 0.5f, 0.5f, 0});
        const std::vector<Vec3> all = render(film);
        std::vector<Vec3> one;
        {
            // The limit lasts as long as this object, so the inner braces restore full parallelism
            // before the next stock is rendered.
            tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
            one = render(film);
        }
        EXPECT_EQ(one, all) << s.name;
    }
}

TEST(FilmStage, AllocatesNothing) {
    FilmStock measured = negative();
    measured.print = MeasuredPrint::caravan_400;
    measured.light = MeasuredPrint::caravan_400;
    for (const FilmStock& s : {FilmStock::built_in_slide(), print_slide(), negative(), measured}) {
        const Film film = Film::prepare(s, 1).controlled({0.3f, 0.2f, 0, 0, 0.2f, 0.5f, 0.5f, 0});
        // The first call builds the shared tables once.
        (void)film::film_stage_among({0.2f, 0.3f, 0.4f}, film, {}, {});
        // Read only after the warm-up call, or the one-time table building would count against the
        // loop. The loop's bodies run with surroundings and grain given, so those paths are
        // covered as well.
        const std::size_t before = g_allocations.load();
        ASSERT_GT(before, 0u);  // the counter sees this program's allocations
        float sum = 0;
        for (int i = 0; i < 100; ++i) {
            const float t = static_cast<float>(i) / 50;
            sum += film::film_stage_among({t, 0.5f * t, 0.1f}, film, {0.5f, -0.5f, 0.2f, 0.1f},
                                          Vec3{1, 1, 1})[0];
        }
        EXPECT_EQ(g_allocations.load(), before) << s.name;
        EXPECT_TRUE(std::isfinite(sum));
    }
}

// Feeds NaN and infinity through stocks that between them use a grain curve, a curve fix, measured
// light and measured prints. The aim is that each call returns.
TEST(FilmStage, NanLightNeverStops) {
    FilmStock fixed = negative();
    GrainCurve curve{};
    for (auto& row : curve) row.fill(1);
    fixed.grain_curve = curve;
    CurveFix fix = clear_fix();
    // These are the midpoints of the negative's own red, green and blue curves.
    fix.midpoint = {0.05f, 0.0f, -0.05f};
    fixed.curve_fix = fix;
    FilmStock measured = negative();
    measured.print = MeasuredPrint::caravan_400;
    measured.light = MeasuredPrint::caravan_400;
    FilmStock slide = print_slide();
    slide.curve_fix = clear_fix();
    const Vec3 light = {kNan, 0.18f, INFINITY};
    const Vec4 grain = {kNan, 1, -1, kNan};
    for (const FilmStock& s : {fixed, measured, slide, FilmStock::built_in_slide()}) {
        const Film film = Film::prepare(s, 1).controlled({1, 1, 1, 1, 1, 1, 1, 0});
        const Vec3 out = film::film_stage_among(light, film, grain, Vec3{kNan, kNan, kNan});
        // Green light is finite here but its noise and surroundings are not all so. NaN may come
        // through, infinity may not.
        EXPECT_FALSE(std::isinf(out[1])) << s.name;
    }
}

}  // namespace
}  // namespace orvan
