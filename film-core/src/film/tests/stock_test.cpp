/*
 * Checks how a film stock turns log exposure into layer density, mixes its three layers and finds
 * its category. The density and mixing tests start from negative(), which puts one known curve on
 * all three layers, so expected values come straight from the curve functions. falling_fix()
 * supplies a correction table fitted to that same curve, so its values apply unshifted and
 * unscaled until a test moves or stretches a layer. Two parameterised suites run tables of cases
 * and take their test names from the case text.
 */
#include "film/stock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "film/tests/film_tests.h"

namespace orvan {
namespace {

using film_tests::test_name;

const ChannelCurve kNegative{0.08f, 2.3f, 2.6f, 0.14f, 0.2f, 0.25f};

// Starting from the built-in slide brings the identity interlayer matrix and no curve fix; tests
// that need either one set it themselves.
FilmStock negative() {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Test negative";
    s.kind = FilmKind::negative;
    s.red = s.green = s.blue = kNegative;
    return s;
}

// A fix over −1..1 fitted on kNegative whose tables fall from +0.05 to −0.05.
CurveFix falling_fix() {
    CurveFix f;
    f.from = -1;
    f.to = 1;
    // Midpoints and ranges equal to those of kNegative mean no shift and a scale of 1 for a stock
    // that still carries this curve. Change one without the other and the expected values in
    // FixValues no longer hold.
    f.midpoint = {kNegative.midpoint, kNegative.midpoint, kNegative.midpoint};
    const float range = kNegative.dmax - kNegative.dmin;
    f.range = {range, range, range};
    f.clear = {0.1f, 0.2f, 0.3f};
    // The 32 points lie 2/31 apart in log exposure. Entry 0 is 0.05 and entry 31 is 0.05 − 0.1 =
    // −0.05; neighbours always differ, so a read from the wrong entry changes the result.
    for (std::size_t i = 0; i < 32; ++i)
        f.red[i] = f.green[i] = f.blue[i] = 0.05f - 0.1f * static_cast<float>(i) / 31.0f;
    return f;
}

TEST(BuiltInSlide, HoldsItsTable) {
    const FilmStock s = FilmStock::built_in_slide();
    // The float comparisons are exact, so a change to a value of the built-in stock must be made
    // here as well.
    EXPECT_EQ(s.name, "Built-in slide");
    EXPECT_EQ(s.kind, FilmKind::slide);
    EXPECT_EQ(s.iso, 100);
    EXPECT_FALSE(s.paper || s.print || s.light || s.development || s.grain_curve || s.curve_fix);
    EXPECT_EQ(s.sensitivity, IDENTITY3);
    EXPECT_EQ(s.interlayer, IDENTITY3);
    EXPECT_EQ(s.interlayer_spread, 0);
    EXPECT_EQ(s.scatter, (Vec3{5, 5, 5}));
    EXPECT_EQ(s.push_gamma, 0.15f);
    EXPECT_EQ(s.push_dmax_loss, 0.4f);
    EXPECT_EQ(s.grain, 0.02f);
    EXPECT_EQ(s.grain_cloud, 0);
    EXPECT_EQ(s.grain_color, 0);
    EXPECT_EQ(s.push_grain, 0.25f);
    EXPECT_EQ(s.halation, 1);
    EXPECT_EQ(s.halation_tint, (Vec3{1, 0.3f, 0.08f}));
    EXPECT_EQ(s.base, 0);
    EXPECT_EQ(s.print_cast, (std::array<float, 2>{0, 0}));
    const ChannelCurve c{0.1f, 3.5f, 1.6f, -0.59375f, 0.3f, 0.3f};
    EXPECT_EQ(s.red, c);
    EXPECT_EQ(s.green, c);
    EXPECT_EQ(s.blue, c);
    EXPECT_FALSE(s.mixes_layers());
    EXPECT_EQ(s.category(), StockCategory::slide);
}

// Without a fix the density is exactly the curve function's result, and the kind alone picks the
// function: the curve parameters stay the same across both loops.
TEST(LayerDensity, FollowsTheKindsCurve) {
    FilmStock s = negative();
    for (float log_h : {-2.0f, 0.0f, 0.14f, 1.5f})
        EXPECT_EQ(s.layer_density(1, log_h), curve::negative_curve(log_h, kNegative));
    s.kind = FilmKind::slide;
    for (float log_h : {-2.0f, 0.0f, 0.14f, 1.5f})
        EXPECT_EQ(s.layer_density(2, log_h), curve::film_curve(log_h, kNegative));
}

TEST(LayerDensity, ZeroFixChangesNothing) {
    FilmStock s = negative();
    // The fix is present but adds nothing. The exposures lie inside and outside its −1..1 span,
    // and equality is exact, so looking up, scaling and clamping must not alter the curve's value
    // at all.
    CurveFix zero = falling_fix();
    zero.red.fill(0);
    zero.green.fill(0);
    zero.blue.fill(0);
    s.curve_fix = zero;
    for (float log_h : {-3.0f, -0.5f, 0.0f, 0.7f, 3.0f})
        for (std::size_t l = 0; l < 3; ++l)
            EXPECT_EQ(s.layer_density(l, log_h), curve::negative_curve(log_h, kNegative));
}

struct FixCase {
    // Becomes part of the test's name, which GoogleTest needs to be unique within the suite.
    const char* what;
    float log_h;
    float fix;  // the table value expected to apply
};

class FixValues : public testing::TestWithParam<FixCase> {};

TEST_P(FixValues, AddTheTableValue) {
    const FixCase& c = GetParam();
    FilmStock s = negative();
    s.curve_fix = falling_fix();
    // The corrected density stays within the curve's dmin..dmax. This table adds at the thin end
    // and takes away at the dense end, so there it pulls inwards from both limits.
    const float expected = std::clamp(curve::negative_curve(c.log_h, kNegative) + c.fix,
                                      kNegative.dmin, kNegative.dmax);
    EXPECT_NEAR(s.layer_density(0, c.log_h), expected, 1e-6f);
}

// The place in the table is (log_h + 1) / 2 · 31, so −1 gives entry 0 and 0 gives 15.5. Exposures
// beyond either end keep the value of that end; nothing is extrapolated.
INSTANTIATE_TEST_SUITE_P(Fix, FixValues,
                         testing::Values(FixCase{"below from takes the first value", -3.0f, 0.05f},
                                         FixCase{"at from takes the first value", -1.0f, 0.05f},
                                         FixCase{"above to takes the last value", 3.0f, -0.05f},
                                         // place 15.5: half way between entries 15 and 16.
                                         FixCase{"between points interpolates", 0.0f,
                                                 0.05f - 0.1f * 15.5f / 31.0f}),
                         [](const auto& info) { return test_name(info.param.what); });

TEST(LayerDensity, FixFollowsAMovedAndStretchedCurve) {
    FilmStock fitted = negative();
    fitted.curve_fix = falling_fix();
    FilmStock moved = fitted;
    // Only green moves, and the table's stored midpoint stays behind. The difference of 0.3 is
    // what shifts the lookup, so moved at 0.6 must match fitted at 0.3.
    moved.green.midpoint += 0.3f;
    FilmStock stretched = fitted;
    stretched.blue = stretched.blue.dye_scaled(1.2f);
    for (float log_h : {-0.8f, -0.2f, 0.3f, 0.9f}) {
        // The fix is read at log_h less the midpoint's move.
        EXPECT_NEAR(moved.layer_density(1, log_h + 0.3f), fitted.layer_density(1, log_h), 1e-5f);
        // The fix scales with the range.
        const float fix_then =
            fitted.layer_density(2, log_h) - curve::negative_curve(log_h, kNegative);
        // Taking off the plain curve leaves the correction alone. At −0.8 the table gives 0.04,
        // which becomes 0.048 on the stretched layer. An exposure where the dmin..dmax clamp took
        // effect would hide part of it, so the points stay clear of that.
        const float fix_now =
            stretched.layer_density(2, log_h) - curve::negative_curve(log_h, stretched.blue);
        EXPECT_NEAR(fix_now, fix_then * 1.2f, 1e-5f);
    }
}

TEST(LayerDensity, NanExposureDoesNotIndexOutsideTheFix) {
    FilmStock s = negative();
    s.curve_fix = falling_fix();
    // A NaN exposure gives a NaN place in the table, and converting that to an index is undefined
    // in C++. The lookup has to catch it first and still hand the NaN on.
    EXPECT_TRUE(std::isnan(s.layer_density(0, std::nanf(""))));
    // At the infinities the curve sits on its limit and the end entry of the table moves it
    // inwards by 0.05, so the clamp has nothing to cut and equality can be exact.
    EXPECT_EQ(s.layer_density(0, INFINITY), kNegative.dmax - 0.05f);
    EXPECT_EQ(s.layer_density(0, -INFINITY), kNegative.dmin + 0.05f);
}

TEST(MixLayers, IdentityPassesTheInputThrough) {
    const FilmStock s = negative();
    // The first two values lie outside the layer's range and still come back as they were: with an
    // identity matrix there is no clamp, and the surrounding densities are not used.
    const Vec3 own = {-1.0f, 5.0f, 1.0f};
    EXPECT_FALSE(s.mixes_layers());
    EXPECT_EQ(s.mix_layers_among(own, {0, 0, 0}), own);
}

TEST(MixLayers, OwnFromThePointOthersFromAround) {
    FilmStock s = negative();
    // A row belongs to the layer that receives: the diagonal weighs its own density at the point,
    // the others weigh the densities around it. Each row sums to 1, so an even area with equal
    // density in all three layers comes out unchanged.
    s.interlayer = {{{1.2f, -0.1f, -0.1f}, {-0.05f, 1.1f, -0.05f}, {0, -0.2f, 1.2f}}};
    ASSERT_TRUE(s.mixes_layers());
    const Vec3 own = {1.0f, 1.2f, 0.9f};
    const Vec3 around = {0.5f, 0.6f, 1.5f};
    const Vec3 out = s.mix_layers_among(own, around);
    const float m = kNegative.dmin;
    EXPECT_NEAR(out[0], m + 1.2f * (own[0] - m) - 0.1f * (around[1] - m) - 0.1f * (around[2] - m),
                1e-6f);
    EXPECT_NEAR(out[1], m - 0.05f * (around[0] - m) + 1.1f * (own[1] - m) - 0.05f * (around[2] - m),
                1e-6f);
    EXPECT_NEAR(out[2], m - 0.2f * (around[1] - m) + 1.2f * (own[2] - m), 1e-6f);
    // Far outside the layers' ranges every result is clamped into them.
    for (const Vec3& v : {Vec3{-5, 9, -5}, Vec3{9, -5, 9}}) {
        // The two inputs have opposite signs in each place, so every layer is driven far past its
        // lower limit by one and far past its upper limit by the other.
        const Vec3 r = s.mix_layers_among(v, v);
        for (float x : r) {
            EXPECT_GE(x, kNegative.dmin);
            EXPECT_LE(x, kNegative.dmax);
        }
    }
}

TEST(MixLayers, NanInTheMatrixCountsAsMixing) {
    FilmStock s = negative();
    // NaN equals nothing, so a matrix holding one cannot equal the identity. A check for a
    // difference above some limit would give false here and skip the mixing.
    s.interlayer[1][2] = std::nanf("");
    EXPECT_TRUE(s.mixes_layers());
}

struct CategoryCase {
    const char* name;
    FilmKind kind;
    std::optional<MeasuredPrint> print;
    StockCategory expected;
};

class Categories : public testing::TestWithParam<CategoryCase> {};

TEST_P(Categories, GroupTheStock) {
    FilmStock s = negative();
    s.name = GetParam().name;
    s.kind = GetParam().kind;
    s.print = GetParam().print;
    EXPECT_EQ(s.category(), GetParam().expected);
}

// The cases fix an order of precedence. A black-and-white name wins even over a cinema print, then
// a cinema print or the word in the name decides, and the kind settles the rest. Not every
// measured print means cinema: caravan_400 leaves the stock a colour negative.
INSTANTIATE_TEST_SUITE_P(
    Category, Categories,
    testing::Values(
        CategoryCase{"Street B&W 400", FilmKind::negative, {}, StockCategory::black_and_white},
        CategoryCase{"Black & White Reversal", FilmKind::slide, {}, StockCategory::black_and_white},
        CategoryCase{"Portrait 160", FilmKind::negative, MeasuredPrint::evening_200,
                     StockCategory::cinema},
        CategoryCase{"Night 500", FilmKind::negative, MeasuredPrint::lamplight_500,
                     StockCategory::cinema},
        CategoryCase{"Day 50", FilmKind::negative, MeasuredPrint::full_sun_50,
                     StockCategory::cinema},
        CategoryCase{"Dusk 250", FilmKind::negative, MeasuredPrint::horizon_250,
                     StockCategory::cinema},
        CategoryCase{"Cinema 250D", FilmKind::negative, {}, StockCategory::cinema},
        CategoryCase{"B&W Cinema", FilmKind::negative, MeasuredPrint::evening_200,
                     StockCategory::black_and_white},
        // The Kelvin sign lower-cases to a plain k.
        CategoryCase{"BLAC\u212A & WHITE", FilmKind::slide, {}, StockCategory::black_and_white},
        CategoryCase{"Colour 400", FilmKind::negative, MeasuredPrint::caravan_400,
                     StockCategory::colour_negative},
        CategoryCase{"Chrome 100", FilmKind::slide, {}, StockCategory::slide}),
    [](const auto& info) { return test_name(info.param.name); });

}  // namespace
}  // namespace orvan
