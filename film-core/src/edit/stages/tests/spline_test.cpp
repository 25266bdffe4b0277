/*
 * Checks the natural cubic spline behind the point curves, then the steps around it: cleaning the
 * input points, sampling the spline at sixteen places and recognising a curve that changes
 * nothing. Where possible the expected values come from shapes that can be solved by hand, such as
 * a line or a symmetric peak.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "edit/settings/params.h"
#include "edit/stages/curves.h"

namespace orvan {
namespace {

// A bare point type, enough for the templates here, which need no more than x and y.
struct P {
    float x = 0, y = 0;
};

Spline make(std::vector<P> pts) { return Spline::through_points<P>(pts); }

TEST(Spline, TwoPointsAreAStraightLineHeldFlatOutside) {
    const Spline s = make({{0, 0.2f}, {1, 0.8f}});
    EXPECT_FLOAT_EQ(s.at(-1), 0.2f);
    EXPECT_FLOAT_EQ(s.at(2), 0.8f);
    EXPECT_FLOAT_EQ(s.at(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(s.at(0.25f), 0.35f);
    // NaN is treated as lying before the first knot and gives that knot's height, so no NaN leaves
    // the spline.
    EXPECT_FLOAT_EQ(s.at(std::numeric_limits<float>::quiet_NaN()), 0.2f);
}

// All points lie on y = x + 0.1, so the spline must follow that line between the knots too.
TEST(Spline, CollinearPointsHaveNoBend) {
    const Spline s = make({{0, 0.1f}, {0.3f, 0.4f}, {0.6f, 0.7f}, {0.9f, 1.0f}});
    for (float x = 0; x <= 0.9f; x += 0.05f) EXPECT_NEAR(s.at(x), x + 0.1f, 1e-6f) << x;
}

TEST(Spline, PassesThroughEveryKnot) {
    const std::vector<P> pts{{0, 0}, {0.2f, 0.35f}, {0.45f, 0.4f}, {0.7f, 0.9f}, {1, 0.95f}};
    const Spline s = make(pts);
    for (const P& p : pts) EXPECT_FLOAT_EQ(s.at(p.x), p.y);
}

TEST(Spline, SymmetricPeakHasTheNaturalTangents) {
    const Spline s = make({{0, 0}, {0.5f, 1}, {1, 0}});
    ASSERT_EQ(s.tangents().size(), 3u);
    EXPECT_NEAR(s.tangents()[0], 3.0, 1e-12);
    EXPECT_NEAR(s.tangents()[1], 0.0, 1e-12);
    EXPECT_NEAR(s.tangents()[2], -3.0, 1e-12);
    // Halfway along the first segment the tangents add to the plain average: 0.5 + 0.5 · (3 - 0) /
    // 8 = 0.6875.
    EXPECT_FLOAT_EQ(s.at(0.25f), 0.6875f);
    EXPECT_FLOAT_EQ(s.at(0.75f), 0.6875f);
}

TEST(Spline, SecondDerivativeIsZeroAtBothEnds) {
    const Spline s = make({{0, 0}, {0.1f, 0.3f}, {0.5f, 0.45f}, {0.8f, 0.5f}, {1, 1}});
    const double e = 1e-3;
    // A forward difference over x, x + e and x + 2e. At the right end it has to start at 1 - 2e,
    // because the spline is flat beyond its last knot and a sample there would show a false bend.
    // Dividing float rounding by e² makes the result coarse, hence the wide tolerances.
    auto second = [&](double x) {
        return (s.at(static_cast<float>(x + 2 * e)) - 2.0 * s.at(static_cast<float>(x + e)) +
                s.at(static_cast<float>(x))) /
               (e * e);
    };
    // Curvature right at the knots is 0, and grows away from them.
    EXPECT_NEAR(second(0.0), 0.0, 0.5);
    EXPECT_NEAR(second(1.0 - 2 * e), 0.0, 1.5);
    EXPECT_GT(std::fabs(second(0.3)), 1.0);
}

// Fewer than two points is a broken precondition that ends the program with this message; no
// fallback curve is returned.
TEST(SplineDeathTest, OnePointStops) {
    EXPECT_DEATH(make({{0.5f, 0.5f}}), "a spline needs 2 points");
    EXPECT_DEATH(make({}), "a spline needs 2 points");
}

TEST(PointsInUnitSquare, DropsNonFiniteAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A point with one bad coordinate is dropped whole, and an infinite one is not clamped to the
    // edge. Finite points outside the square are clamped, (1.5, -0.2) to (1, 0), and the order is
    // kept.
    const std::vector<P> in{{nan, 0.3f}, {0.2f, inf}, {1.5f, -0.2f}, {0.4f, 0.6f}, {-inf, 0}};
    const auto out = curves::points_in_unit_square<P>(in);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 1.0f);
    EXPECT_EQ(out[0].y, 0.0f);
    EXPECT_EQ(out[1].x, 0.4f);
    EXPECT_EQ(out[1].y, 0.6f);
}

TEST(ResampleSixteen, EvenlySpacedAndClampedToTheSquare) {
    // A steep S through these points overshoots 0..1 between the knots.
    const Spline s = make({{0.1f, 0}, {0.2f, 1}, {0.3f, 0}, {0.9f, 1}});
    const auto out = curves::resample_sixteen<P>(0.1f, 0.9f, s);
    for (int k = 0; k < 16; ++k) {
        // Compared exactly below, so the resampling must compute its positions with the same order
        // of operations.
        const float x = 0.1f + (0.9f - 0.1f) * static_cast<float>(k) / 15.0f;
        EXPECT_EQ(out[k].x, x);
        EXPECT_GE(out[k].y, 0.0f);
        EXPECT_LE(out[k].y, 1.0f);
        EXPECT_EQ(out[k].y, std::fmin(std::fmax(s.at(x), 0.0f), 1.0f));
    }
    EXPECT_EQ(out[0].y, 0.0f);
    EXPECT_EQ(out[15].y, 1.0f);
}

// The ends must match black and white exactly, so a lift of only 1e-7 already counts as a change,
// while a middle point may stray by up to 1e-6. With fewer than two points there is no curve to
// apply.
TEST(PointCurveIdentity, Cases) {
    struct Case {
        const char* name;
        std::vector<CurvePoint> points;
        bool identity;
    };
    const Case cases[] = {
        {"empty", {}, true},
        {"one point", {{0.3f, 0.9f}}, true},
        {"diagonal within 1e-6", {{0, 0}, {0.5f, 0.5000005f}, {1, 1}}, true},
        {"end below white", {{0, 0}, {1, 0.999f}}, false},
        {"lifted black", {{0, 1e-7f}, {1, 1}}, false},
        {"bent middle", {{0, 0}, {0.5f, 0.6f}, {1, 1}}, false},
        {"two ends", {{0, 0}, {1, 1}}, true},
    };
    for (const Case& c : cases) {
        PointCurve curve;
        // Fills the array and the count directly, so the points reach the check just as they are
        // written.
        for (std::size_t i = 0; i < c.points.size(); ++i) curve.points[i] = c.points[i];
        curve.count = static_cast<float>(c.points.size());
        EXPECT_EQ(curve.is_identity(), c.identity) << c.name;
        EXPECT_EQ(curve.used_points().size(), c.points.size()) << c.name;
    }
    // The count is read by truncation: 1.9 points is one point.
    PointCurve bent;
    bent.points[0] = {0, 0.5f};
    bent.points[1] = {1, 0.2f};
    bent.count = 1.9f;
    // Read as two points this would be a falling line and not an identity, so the result shows
    // that 1.9 was not rounded up.
    EXPECT_TRUE(curves::is_identity(bent));
}

}  // namespace
}  // namespace orvan
