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
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(Curves, EndsAreExactForBuiltInCurves) {
    EXPECT_EQ(curve::negative_curve(-50, kPaper), kPaper.dmin);
    EXPECT_EQ(curve::negative_curve(50, kPaper), kPaper.dmax);
    EXPECT_EQ(curve::film_curve(-50, kSlide), kSlide.dmax);
    EXPECT_EQ(curve::film_curve(50, kSlide), kSlide.dmin);
}

TEST(Curves, BrokenCurveGivesItsDmin) {
    ChannelCurve broken = kPaper;
    broken.dmax = 0.01f;
    EXPECT_EQ(curve::negative_curve(0, broken), broken.dmin);
    broken.dmax = std::nanf("");
    EXPECT_EQ(curve::film_curve(0, broken), broken.dmin);
}

}  // namespace
}  // namespace orvan
