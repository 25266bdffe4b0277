/*
 * Pins the film and paper density curves to known values. A table of cases runs through one
 * parameterised test, which picks the rising negative curve or the falling slide curve. Separate
 * tests then check the exact ends, broken ranges, the reshaping methods and the softplus function.
 * The two curves at namespace scope are the shared inputs, and tests that alter one work on a
 * copy.
 */
#include "film/curve.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

#include "film/stock.h"

namespace orvan {
namespace {

struct CurveCase {
    const char* what;
    bool negative;
    ChannelCurve curve;
    float log_h;
    float expected;
    // A tolerance of 0 demands exact equality, as in the case where the negative must sit on its
    // dmin.
    float tolerance;
};

class CurveValues : public testing::TestWithParam<CurveCase> {};

TEST_P(CurveValues, MatchKnownDensities) {
    const CurveCase& c = GetParam();
    const float d =
        c.negative ? curve::negative_curve(c.log_h, c.curve) : curve::film_curve(c.log_h, c.curve);
    EXPECT_NEAR(d, c.expected, c.tolerance) << c.what;
}

const ChannelCurve kSlide = FilmStock::built_in_curve();
const ChannelCurve kPaper{0.08f, 2.3f, 2.6f, 0.14f, 0.2f, 0.25f};

INSTANTIATE_TEST_SUITE_P(
    Curves, CurveValues,
    testing::Values(CurveCase{"slide at its midpoint", false, kSlide, -0.59375f, 1.8f, 1e-4f},
                    CurveCase{"slide at middle grey", false, kSlide, 0.0f, 0.8736f, 1e-4f},
                    CurveCase{"slide far under", false, kSlide, -3.0f, 3.4998f, 1e-4f},
                    CurveCase{"slide far over", false, kSlide, 2.0f, 0.1001f, 1e-4f},
                    CurveCase{"negative at middle grey", true, kPaper, 0.0f, 0.8300f, 1e-4f},
                    CurveCase{"negative at its midpoint", true, kPaper, 0.14f, 1.1878f, 1e-4f},
                    CurveCase{"negative far under is dmin", true, kPaper, -2.0f, 0.08f, 0.0f}),
    [](const testing::TestParamInfo<CurveCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique within the suite.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(Curves, EndsAreExactForBuiltInCurves) {
    // Exact comparison: far from the midpoint the curve must land on its end, not merely approach
    // it. The negative rises from dmin to dmax, the slide falls from dmax to dmin.
    EXPECT_EQ(curve::negative_curve(-50, kPaper), kPaper.dmin);
    EXPECT_EQ(curve::negative_curve(50, kPaper), kPaper.dmax);
    EXPECT_EQ(curve::film_curve(-50, kSlide), kSlide.dmax);
    EXPECT_EQ(curve::film_curve(50, kSlide), kSlide.dmin);
}

TEST(Curves, BrokenCurveGivesItsDmin) {
    ChannelCurve broken = kPaper;
    // A dmax of 0.01 lies below the dmin of 0.08, so the range is inverted. The NaN below is a
    // separate case, because every ordered comparison with it is false.
    broken.dmax = 0.01f;
    EXPECT_EQ(curve::negative_curve(0, broken), broken.dmin);
    broken.dmax = std::nanf("");
    EXPECT_EQ(curve::film_curve(0, broken), broken.dmin);
}

TEST(Reshape, DyeScaledScalesTheDyeAtEveryExposure) {
    for (float k : {0.5f, 1.2f, 2.0f}) {
        const ChannelCurve scaled = kPaper.dye_scaled(k);
        EXPECT_EQ(scaled.dmin, kPaper.dmin);
        EXPECT_EQ(scaled.midpoint, kPaper.midpoint);
        for (float log_h : {-1.0f, -0.2f, 0.0f, 0.14f, 0.6f, 1.5f})
            EXPECT_NEAR(curve::dye_amount(log_h, scaled), k * curve::dye_amount(log_h, kPaper),
                        1e-5f)
                << k << " at " << log_h;
    }
}

TEST(Reshape, TurnsAboutTheGreyDensity) {
    // With dmax kept, gamma × midpoint (the straight part at log exposure 0) stays.
    const ChannelCurve steeper = kSlide.reshaped(1.5f, kSlide.dmax);
    // Gamma grows 1.5 times, so the midpoint must shrink by the same factor: -0.59375 becomes
    // about -0.396.
    EXPECT_NEAR(steeper.gamma, kSlide.gamma * 1.5f, 1e-6f);
    EXPECT_NEAR(steeper.gamma * steeper.midpoint, kSlide.gamma * kSlide.midpoint, 1e-6f);
    // A new dmax moves the centre density; the slide's straight part keeps its
    // density at middle grey.
    const ChannelCurve lower = kSlide.reshaped(1.15f, 3.1f);
    // This is the centre density plus gamma × midpoint. If dmax drops from 3.5 to 3.1 over the
    // same dmin, the centre drops 0.2, so the product has to rise by 0.2.
    const auto grey_line = [](const ChannelCurve& c) {
        return c.dmax - ((c.dmax - c.dmin) * 0.5f - c.gamma * c.midpoint);
    };
    EXPECT_NEAR(grey_line(lower), grey_line(kSlide), 1e-6f);
    EXPECT_EQ(lower.dmax, 3.1f);
    EXPECT_EQ(lower.shadow_softness, kSlide.shadow_softness);
    // Factors below 0.2 count as 0.2.
    EXPECT_EQ(kSlide.reshaped(-3, kSlide.dmax).gamma, kSlide.gamma * 0.2f);
}

TEST(Softplus, ShortcutAndNan) {
    // The exact value exceeds 25 by about 1.4e-11, far less than a float can show at 25.
    EXPECT_EQ(curve::softplus(25, 1), 25);
    EXPECT_NEAR(curve::softplus(0, 0.3f), 0.3f * std::log(2.0f), 1e-7f);
    // The tight tolerance needs log1p accuracy: adding e^-10 to 1 in float first is already off by
    // about 2e-8.
    EXPECT_NEAR(curve::softplus(-10, 1), std::log1p(std::exp(-10.0)), 1e-10);
    EXPECT_TRUE(std::isnan(curve::softplus(std::nanf(""), 1)));
}

}  // namespace
}  // namespace orvan
