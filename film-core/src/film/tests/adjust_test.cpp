/*
 * Tests the adjustments that make a new stock out of an old one (layer effect, frame size,
 * crossover, push and pull) and the response of a stock at middle grey. The stocks are the
 * built-in slide and two negatives built here, one with layers that act on each other and one
 * without. A test compares the stock before and after: fields that must stay are compared exactly,
 * results that may round within a small tolerance. Where the layer matrix takes part, matrix times
 * gammas is compared, since that product is the contrast the adjustments keep or scale. The tests
 * share only constants and can run in any order.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>

#include "film/stock.h"
#include "film/tests/film_tests.h"

namespace orvan {
namespace {

using film_tests::test_name;

// A negative whose layers act on each other and that has development data.
FilmStock mixing_negative() {
    // Starts from the slide, so whatever is not set below, such as grain and push_gamma, has the
    // slide's value.
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Mixing negative";
    s.kind = FilmKind::negative;
    s.red = {0.2f, 2.4f, 0.62f, 0.05f, 0.3f, 0.35f};
    s.green = {0.6f, 2.9f, 0.66f, 0.0f, 0.3f, 0.35f};
    s.blue = {0.9f, 3.1f, 0.7f, -0.05f, 0.3f, 0.35f};
    // Each row sums to 1 (1.15 - 0.1 - 0.05), as `check_matrix_rows` demands. The entries beside
    // the diagonal all differ, so swapped rows and columns would show.
    s.interlayer = {{{1.15f, -0.1f, -0.05f}, {-0.08f, 1.12f, -0.04f}, {-0.02f, -0.12f, 1.14f}}};
    // This and the lengths below are not zero, because a zero would look the same before and after
    // scaling.
    s.interlayer_spread = 20;
    s.scatter = {4, 6, 8};
    s.grain_cloud = 10;
    s.base = 120;
    // The first row of each table is for one stop and the second for two. The two-stop contrasts
    // differ by layer, so a mixed-up layer is noticed.
    s.development = Development{{{{1.2f, 1.2f, 1.2f}, {1.5f, 1.4f, 1.3f}}},
                                {{{0.1f, 0.12f, 0.14f}, {0.2f, 0.22f, 0.24f}}}};
    return s;
}

// With the identity matrix a layer's own gamma is also its mixed one, so tests can compare gammas
// directly. The development data stays; a test that wants none resets it.
FilmStock plain_negative() {
    FilmStock s = mixing_negative();
    s.interlayer = IDENTITY3;
    return s;
}

Vec3 gammas(const FilmStock& s) { return {s.red.gamma, s.green.gamma, s.blue.gamma}; }

// With the gammas as `v` this gives each layer's contrast after mixing. For red of the mixing
// negative: 1.15 * 0.62 - 0.1 * 0.66 - 0.05 * 0.7 = 0.612.
Vec3 times(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (std::size_t r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

// A control setting that must change nothing; `what` also becomes the test's name.
struct RestCase {
    const char* what;
    std::function<FilmStock(const FilmStock&)> adjust;
};

class AtRest : public testing::TestWithParam<RestCase> {};

TEST_P(AtRest, ReturnsAnEqualStock) {
    // The whole stock is compared exactly, so an adjustment at rest must not send values through
    // arithmetic that could alter the last bit.
    for (const FilmStock& s : {FilmStock::built_in_slide(), mixing_negative()})
        EXPECT_EQ(GetParam().adjust(s), s) << s.name;
}

const float kNan = std::nanf("");

// The rest frame is 36 mm. Controls that are not numbers, and an infinite push, count as rest,
// whereas finite values out of range are clamped, as the tests further down show.
INSTANTIATE_TEST_SUITE_P(
    Adjustments, AtRest,
    testing::Values(RestCase{"layer effect 1 reach 1",
                             [](auto& s) { return s.with_layer_effect(1, 1); }},
                    RestCase{"frame 36", [](auto& s) { return s.for_frame(36); }},
                    RestCase{"no crossover", [](auto& s) { return s.with_crossover(0, 0, 0); }},
                    RestCase{"no push", [](auto& s) { return s.push_pull(0); }},
                    RestCase{"layer effect not a number",
                             [](auto& s) { return s.with_layer_effect(kNan, kNan); }},
                    RestCase{"frame not a number", [](auto& s) { return s.for_frame(kNan); }},
                    RestCase{"crossover not a number",
                             [](auto& s) { return s.with_crossover(kNan, kNan, kNan); }},
                    RestCase{"push not a number", [](auto& s) { return s.push_pull(kNan); }},
                    RestCase{"infinite push", [](auto& s) { return s.push_pull(INFINITY); }}),
    [](const auto& info) { return test_name(info.param.what); });

// At effect 0 the matrix becomes the identity and the curves take over what it did.
TEST(LayerEffect, ZeroUnmixesAndKeepsTheMixedGammas) {
    const FilmStock s = mixing_negative();
    const FilmStock out = s.with_layer_effect(0, 1);
    EXPECT_EQ(out.interlayer, IDENTITY3);
    const Vec3 mixed = times(s.interlayer, gammas(s));
    for (std::size_t l = 0; l < 3; ++l) {
        EXPECT_NEAR(out.layer(l).gamma, mixed[l], 1e-6f);
        // The density range grows or shrinks with gamma. For red k is 0.612 / 0.62, about 0.987,
        // and the range of 2.2 becomes about 2.17.
        const float k = mixed[l] / s.layer(l).gamma;
        EXPECT_NEAR(out.layer(l).dmax - out.layer(l).dmin, (s.layer(l).dmax - s.layer(l).dmin) * k,
                    1e-5f);
        EXPECT_EQ(out.layer(l).midpoint, s.layer(l).midpoint);
    }
    EXPECT_EQ(out.interlayer_spread, s.interlayer_spread);
}

// A stronger matrix alone would raise the contrast, so the curves have to give way by as much.
TEST(LayerEffect, KeepsTheMixedContrast) {
    const FilmStock s = mixing_negative();
    const FilmStock out = s.with_layer_effect(1.6f, 0.5f);
    const Vec3 before = times(s.interlayer, gammas(s));
    const Vec3 after = times(out.interlayer, gammas(out));
    for (std::size_t l = 0; l < 3; ++l) EXPECT_NEAR(after[l], before[l], 1e-5f);
    EXPECT_NEAR(out.interlayer[0][1], 1.6f * -0.1f, 1e-6f);
    // The diagonal is what keeps the row's sum at 1: 1.24 - 0.16 - 0.08. Scaling it by 1.6 like
    // the other entries would break that.
    EXPECT_NEAR(out.interlayer[0][0], 1 + 1.6f * 0.15f, 1e-6f);
    EXPECT_EQ(out.interlayer_spread, 10);
}

// The reach is ignored too: the spread stays 20, where 2 would otherwise double it and 0 remove
// it.
TEST(LayerEffect, IdentityMatrixIgnoresEveryControl) {
    const FilmStock s = plain_negative();
    EXPECT_EQ(s.with_layer_effect(0.3f, 2), s);
    EXPECT_EQ(s.with_layer_effect(2, 0), s);
}

// The effect is held to 0 to 2 and the reach to at most 2. The first line uses effect 1.5, so the
// stocks compared are not at rest.
TEST(LayerEffect, ControlsAreClamped) {
    const FilmStock s = mixing_negative();
    EXPECT_EQ(s.with_layer_effect(1.5f, 3), s.with_layer_effect(1.5f, 2));
    EXPECT_EQ(s.with_layer_effect(-1, 1), s.with_layer_effect(0, 1));
    EXPECT_EQ(s.with_layer_effect(5, 1), s.with_layer_effect(2, 1));
}

// Rows that sum to 1 with positive diagonals, yet no inverse.
const Mat3 kSingular = {{{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, 1}}};

// The first two rows are equal, so no gammas can be solved for. The curves must then stay exactly
// as they were, while the reach still halves the spread from 20 to 10.
TEST(LayerEffect, SingularMatrixKeepsTheCurves) {
    FilmStock s = mixing_negative();
    s.interlayer = kSingular;
    // Effect 1 keeps the matrix itself, which has no inverse.
    const FilmStock out = s.with_layer_effect(1, 0.5f);
    EXPECT_EQ(out.red, s.red);
    EXPECT_EQ(out.green, s.green);
    EXPECT_EQ(out.blue, s.blue);
    EXPECT_EQ(out.interlayer, kSingular);
    EXPECT_EQ(out.interlayer_spread, 10);
}

// `divisor` is the frame after clamping, divided by 36.
struct FrameCase {
    const char* what;
    float frame_mm;
    float divisor;
};

class Frames : public testing::TestWithParam<FrameCase> {};

TEST_P(Frames, ScaleEveryLength) {
    const FilmStock s = mixing_negative();
    const FilmStock out = s.for_frame(GetParam().frame_mm);
    const float k = GetParam().divisor;
    const float tol = 1e-5f;
    // The tolerances are relative to each value, because grain is far smaller than the base of
    // 120.
    EXPECT_NEAR(out.grain, s.grain / k, tol * s.grain);
    EXPECT_NEAR(out.grain_cloud, s.grain_cloud / k, tol * s.grain_cloud);
    EXPECT_NEAR(out.base, s.base / k, tol * s.base);
    EXPECT_NEAR(out.interlayer_spread, s.interlayer_spread / k, tol * s.interlayer_spread);
    for (std::size_t l = 0; l < 3; ++l)
        EXPECT_NEAR(out.scatter[l], s.scatter[l] / k, tol * s.scatter[l]);
    // With the five lengths put back, the rest must equal the original, so this fails if any other
    // field changes. A further length that scales with the frame has to be added here.
    FilmStock rest = out;
    rest.grain = s.grain;
    rest.grain_cloud = s.grain_cloud;
    rest.base = s.base;
    rest.interlayer_spread = s.interlayer_spread;
    rest.scatter = s.scatter;
    EXPECT_EQ(rest, s);
}

// A larger frame makes the lengths smaller: at 72 mm the base of 120 becomes 60. Frames are held
// to 4 to 260 mm, so 2 mm gives 4 / 36 = 1 / 9.
INSTANTIATE_TEST_SUITE_P(Frame, Frames,
                         testing::Values(FrameCase{"72 mm halves", 72, 2},
                                         FrameCase{"2 mm acts as 4", 2, 1.0f / 9.0f},
                                         FrameCase{"300 mm acts as 260", 300, 260.0f / 36.0f}),
                         [](const auto& info) { return test_name(info.param.what); });

// gamma × midpoint fixes the straight part's density at middle grey when
// dmax stays.
float grey_turn(const ChannelCurve& c) { return c.gamma * c.midpoint; }

// Full crossover moves red and blue a quarter power of two each way: the slide's 1.6 becomes about
// 1.903 for red and 1.345 for blue.
TEST(Crossover, SteepensRedAgainstBlue) {
    for (const FilmStock& s : {FilmStock::built_in_slide(), plain_negative()}) {
        const FilmStock out = s.with_crossover(1, 0, 0);
        EXPECT_NEAR(out.red.gamma, s.red.gamma * std::pow(2.0f, 0.25f), 1e-6f);
        EXPECT_EQ(out.green, s.green);
        EXPECT_NEAR(out.blue.gamma, s.blue.gamma * std::pow(2.0f, -0.25f), 1e-6f);
        for (std::size_t l : {0u, 2u}) {
            EXPECT_EQ(out.layer(l).dmax, s.layer(l).dmax);
            EXPECT_EQ(out.layer(l).dmin, s.layer(l).dmin);
            // The midpoint has to move against gamma. Red of the negative goes from 0.62 to about
            // 0.737, so its midpoint falls from 0.05 to about 0.042.
            EXPECT_NEAR(grey_turn(out.layer(l)), grey_turn(s.layer(l)), 1e-6f);
        }
    }
}

// The exponents 0.25 and twice -0.125 cancel out, so the product of the three gammas does not
// change.
TEST(Crossover, TintSteepensGreenAgainstRedAndBlue) {
    const FilmStock s = plain_negative();
    const FilmStock out = s.with_crossover(0, 1, 0);
    EXPECT_NEAR(out.red.gamma, s.red.gamma * std::pow(2.0f, -0.125f), 1e-6f);
    EXPECT_NEAR(out.green.gamma, s.green.gamma * std::pow(2.0f, 0.25f), 1e-6f);
    EXPECT_NEAR(out.blue.gamma, s.blue.gamma * std::pow(2.0f, -0.125f), 1e-6f);
    // Both controls are held to -1 to 1.
    EXPECT_EQ(s.with_crossover(3, -7, 0), s.with_crossover(1, -1, 0));
}

TEST(Crossover, ExhaustionIsIgnoredOnSlides) {
    const FilmStock s = FilmStock::built_in_slide();
    EXPECT_EQ(s.with_crossover(0, 0, 1), s);
}

TEST(Crossover, ExhaustionCutsTheRangeAboveGrey) {
    const FilmStock s = plain_negative();
    const FilmStock out = s.with_crossover(0, 0, 1);
    for (std::size_t l = 0; l < 3; ++l) {
        const ChannelCurve& a = s.layer(l);
        const ChannelCurve& b = out.layer(l);
        // The straight part's density above dmin at middle grey. For red it is 1.1 - 0.05 * 0.62 =
        // 1.069, and it must be the same afterwards.
        const float w = (a.dmax - a.dmin) * 0.5f - a.midpoint * a.gamma;
        const float w_after = (b.dmax - b.dmin) * 0.5f - b.midpoint * b.gamma;
        EXPECT_EQ(b.dmin, a.dmin);
        EXPECT_EQ(b.gamma, a.gamma);
        EXPECT_NEAR(w_after, w, 1e-6f);
        // Only what lies above grey shrinks, to 0.4 of itself. For red 2.2 - 1.069 = 1.131 becomes
        // about 0.452, so the whole range ends near 1.521.
        EXPECT_NEAR(b.dmax - b.dmin - w, 0.4f * (a.dmax - a.dmin - w), 1e-5f);
        EXPECT_EQ(b.highlight_softness, a.highlight_softness * 2);
        EXPECT_EQ(b.shadow_softness, a.shadow_softness);
    }
    // An exhaustion of 4 is cut to 1.
    EXPECT_EQ(s.with_crossover(0, 0, 4), out);
}

// One stop changes gamma by 0.15 of itself, 1.6 to 1.84 or 1.36. Pushing lowers dmax from 3.5 to
// 3.1, but pulling does not raise it.
TEST(Push, SlideSteepensAndLosesDmax) {
    const FilmStock s = FilmStock::built_in_slide();
    const FilmStock up = s.push_pull(1);
    const FilmStock down = s.push_pull(-1);
    for (std::size_t l = 0; l < 3; ++l) {
        EXPECT_NEAR(up.layer(l).gamma, 1.84f, 1e-6f);
        EXPECT_NEAR(up.layer(l).dmax, 3.1f, 1e-6f);
        EXPECT_NEAR(down.layer(l).gamma, 1.36f, 1e-6f);
        EXPECT_EQ(down.layer(l).dmax, 3.5f);
        EXPECT_EQ(up.layer(l), s.pushed_curve(s.layer(l), 1));
        // The straight part keeps its density at middle grey.
        for (const FilmStock* p : {&up, &down}) {
            const ChannelCurve& c = p->layer(l);
            const ChannelCurve& o = s.layer(l);
            EXPECT_NEAR(c.dmax - (c.dmax - c.dmin) * 0.5f + c.gamma * c.midpoint,
                        o.dmax - (o.dmax - o.dmin) * 0.5f + o.gamma * o.midpoint, 1e-5f);
        }
    }
    // Grain moves by a quarter per stop from 0.02.
    EXPECT_NEAR(up.grain, 0.025f, 1e-7f);
    EXPECT_NEAR(down.grain, 0.015f, 1e-7f);
    // dmax never falls below dmin + 0.5, gamma never below 0.2 of itself.
    EXPECT_NEAR(s.push_pull(10).red.dmax, 0.6f, 1e-6f);
    // Six stops down would leave 1 - 0.9 = 0.1 of gamma, so the floor of 0.2 applies.
    EXPECT_NEAR(s.push_pull(-6).red.gamma, 1.6f * 0.2f, 1e-6f);
}

// Four stops down would bring the grain to nothing and eight below it; both stop at half of 0.02.
TEST(Push, GrainIsFlooredAtHalf) {
    EXPECT_NEAR(FilmStock::built_in_slide().push_pull(-4).grain, 0.01f, 1e-8f);
    EXPECT_NEAR(FilmStock::built_in_slide().push_pull(-8).grain, 0.01f, 1e-8f);
}

TEST(Push, NegativeWithoutDataMovesItsToe) {
    FilmStock s = plain_negative();
    // Without the data the push falls back to the plain rule of 0.15 per stop.
    s.development.reset();
    for (float n : {1.0f, -1.0f, -6.0f}) {
        const FilmStock out = s.push_pull(n);
        // At -6 stops the sum is 0.1 and the floor of 0.2 takes over, so the toe is tested there
        // as well.
        const float g = std::max(1 + 0.15f * n, 0.2f);
        for (std::size_t l = 0; l < 3; ++l) {
            const ChannelCurve& a = s.layer(l);
            const ChannelCurve& b = out.layer(l);
            // Half the density range; divided by gamma it is the distance in exposure from the
            // midpoint down to where the straight part meets dmin.
            const float h = (a.dmax - a.dmin) * 0.5f;
            EXPECT_NEAR(b.gamma, a.gamma * g, 1e-6f) << n;
            // The exposure where the straight part meets dmin moves by n stops.
            EXPECT_NEAR(b.midpoint - h / b.gamma, a.midpoint - h / a.gamma + 0.30103f * n, 1e-5f);
            EXPECT_EQ(b.dmin, a.dmin);
            EXPECT_EQ(b.dmax, a.dmax);
            EXPECT_EQ(b.highlight_softness, a.highlight_softness);
        }
    }
}

// What a push or pull of `stops` must do to each layer of the plain negative.
struct DevelopmentCase {
    const char* what;
    float stops;
    Vec3 contrast;  // the dye factor of each layer
    Vec3 speed;     // the speed gained back
};

class Developments : public testing::TestWithParam<DevelopmentCase> {};

// Everything above dmin stretches by one factor, softness included, so the curve keeps its shape.
// At one stop red's range goes from 2.2 to 2.64.
TEST_P(Developments, ScaleTheDyeAndMoveTheMidpoint) {
    const DevelopmentCase& c = GetParam();
    const FilmStock s = plain_negative();
    const FilmStock out = s.push_pull(c.stops);
    for (std::size_t l = 0; l < 3; ++l) {
        const ChannelCurve& a = s.layer(l);
        const ChannelCurve& b = out.layer(l);
        const float k = c.contrast[l];
        EXPECT_NEAR(b.gamma, a.gamma * k, 1e-5f) << l;
        EXPECT_NEAR(b.dmax - b.dmin, (a.dmax - a.dmin) * k, 1e-5f) << l;
        EXPECT_NEAR(b.shadow_softness, a.shadow_softness * k, 1e-5f) << l;
        EXPECT_NEAR(b.highlight_softness, a.highlight_softness * k, 1e-5f) << l;
        EXPECT_EQ(b.dmin, a.dmin);
        // The speed gained back is taken off the shift: for red at one stop 0.05 + 0.30103 - 0.1 =
        // 0.25103.
        EXPECT_NEAR(b.midpoint, a.midpoint + 0.30103f * c.stops - c.speed[l], 1e-6f) << l;
    }
}

// Half a stop lies halfway between no change and the first row, so 1.2 gives 1.1. Past two stops
// the line through both rows goes on: 1.5 + 0.3 = 1.8 for red. A pull uses the inverse contrast
// and the negated speed of the same push.
INSTANTIATE_TEST_SUITE_P(
    Development, Developments,
    testing::Values(
        DevelopmentCase{"push 1", 1, {1.2f, 1.2f, 1.2f}, {0.1f, 0.12f, 0.14f}},
        DevelopmentCase{"push half", 0.5f, {1.1f, 1.1f, 1.1f}, {0.05f, 0.06f, 0.07f}},
        DevelopmentCase{"push 2", 2, {1.5f, 1.4f, 1.3f}, {0.2f, 0.22f, 0.24f}},
        DevelopmentCase{"push 3 continues the line", 3, {1.8f, 1.6f, 1.4f}, {0.3f, 0.32f, 0.34f}},
        DevelopmentCase{
            "pull 1 inverts", -1, {1 / 1.2f, 1 / 1.2f, 1 / 1.2f}, {-0.1f, -0.12f, -0.14f}},
        DevelopmentCase{
            "pull 2 inverts", -2, {1 / 1.5f, 1 / 1.4f, 1 / 1.3f}, {-0.2f, -0.22f, -0.24f}}),
    [](const auto& info) { return test_name(info.param.what); });

// The data describes the contrast after mixing, which the identity matrix of the plain negative
// cannot show. Red must go from 0.612 to 0.918 as matrix times gamma.
TEST(Development, ContrastAppliesAfterTheLayerMix) {
    const FilmStock s = mixing_negative();
    const FilmStock out = s.push_pull(2);
    const Vec3 before = times(s.interlayer, gammas(s));
    const Vec3 after = times(out.interlayer, gammas(out));
    const Vec3 c2 = {1.5f, 1.4f, 1.3f};
    for (std::size_t l = 0; l < 3; ++l) EXPECT_NEAR(after[l], before[l] * c2[l], 1e-5f);
}

TEST(Development, ContrastStaysPositiveBeyondTheData) {
    // One-stop contrast 2, two-stop 1: the line reaches 0 at three stops.
    FilmStock s = plain_negative();
    // At five stops the line would even be at -2. The factor is held at 0.2 instead, and the pull,
    // as its inverse, at 5.
    s.development->contrast = {{{2, 2, 2}, {1, 1, 1}}};
    for (float n : {3.0f, 5.0f}) {
        const FilmStock up = s.push_pull(n);
        const FilmStock down = s.push_pull(-n);
        for (std::size_t l = 0; l < 3; ++l) {
            EXPECT_NEAR(up.layer(l).gamma, s.layer(l).gamma * 0.2f, 1e-6f) << n;
            EXPECT_NEAR(down.layer(l).gamma, s.layer(l).gamma * 5.0f, 1e-5f) << n;
            // A factor of zero or less would close or reverse the density range, and its inverse
            // would spoil the midpoint.
            EXPECT_GT(up.layer(l).dmax, up.layer(l).dmin);
            EXPECT_GT(down.layer(l).dmax, down.layer(l).dmin);
            EXPECT_TRUE(std::isfinite(down.layer(l).midpoint));
        }
    }
}

TEST(Development, SingularMatrixKeepsTheCurveShapes) {
    FilmStock s = mixing_negative();
    s.interlayer = kSingular;
    const FilmStock out = s.push_pull(1);
    const Vec3 speed = {0.1f, 0.12f, 0.14f};
    for (std::size_t l = 0; l < 3; ++l) {
        ChannelCurve shape = out.layer(l);
        // Only the exposure shift, which needs no inverse, still applies.
        EXPECT_NEAR(shape.midpoint, s.layer(l).midpoint + 0.30103f - speed[l], 1e-6f);
        // With the midpoint put back, the exact comparison covers every other value of the curve.
        shape.midpoint = s.layer(l).midpoint;
        EXPECT_EQ(shape, s.layer(l));
    }
}

// The slopes are negative because a slide's density falls as exposure rises.
TEST(GreyResponse, OfTheBuiltInSlide) {
    const GreyResponse g = FilmStock::built_in_slide().grey_response();
    for (std::size_t l = 0; l < 3; ++l) {
        EXPECT_NEAR(g.densities[l], 0.8736f, 1e-4f);
        EXPECT_NEAR(g.slopes[l], -1.2363f, 1e-4f);
    }
}

TEST(GreyResponse, OfANegativeRisesAndIsMixed) {
    const FilmStock s = mixing_negative();
    const GreyResponse g = s.grey_response();
    for (std::size_t l = 0; l < 3; ++l) EXPECT_GT(g.slopes[l], 0);
    // The densities are taken after the layers act on each other.
    Vec3 own{};
    // Exposure 0 is middle grey. These are the densities of the single layers, before the mix that
    // the comparison below applies.
    for (std::size_t l = 0; l < 3; ++l) own[l] = s.layer_density(l, 0);
    EXPECT_EQ(g.densities, s.mix_layers_among(own, own));
}

}  // namespace
}  // namespace orvan
