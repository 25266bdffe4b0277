/*
 * Checks a tone curve through five evenly spaced points, which takes linear light, works on
 * encoded levels and returns linear light. Values equal to IDENTITY skip the work and pass the
 * colour on untouched; otherwise curve_tangents computes the slopes once and curve_at evaluates
 * the curve with them. The limits on those slopes keep the curve from overshooting, and most of
 * the tests are about that.
 */
#include "edit/stages/tone_curve.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "edit/stages/scene_light.h"

namespace orvan::pipeline {
namespace {

// Each value equals its own position, a quarter apart.
const ToneRow IDENTITY{0, 0.25f, 0.5f, 0.75f, 1};

// Negative light, minus zero and NaN would all be altered by the clamping and encoding of the full
// curve, so they show whether it was skipped.
TEST(ToneCurve, IdentityPassesBitForBit) {
    const Rgb colours[] = {{0.18f, -0.5f, 3.0f}, {-0.0f, 1e-9f, 0.999f}, {NAN, 0, 1}};
    for (const Rgb& c : colours) {
        const Rgb out = tone_curve(c, IDENTITY);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(c[k]));
    }
}

TEST(ToneCurve, AnyChangeUsesTheWholeCurve) {
    ToneRow y = IDENTITY;
    y[0] = 0.1f;
    const Rgb out = tone_curve({-1.0f, 0.0f, 0.01f}, y);
    EXPECT_FLOAT_EQ(out[0], scene_light::decode(0.1f));
    // Light at or below 0 starts at the curve's first value, so -1 and 0 give the same result.
    EXPECT_FLOAT_EQ(out[1], scene_light::decode(0.1f));
    EXPECT_GT(out[2], 0.01f);

    // A tiny change still leaves the identity path.
    ToneRow tiny = IDENTITY;
    tiny[2] = 0.5000001f;
    const Rgb neg = tone_curve({-0.25f, 0, 0}, tiny);
    // The skipped path would have returned -0.25. The test for identity is therefore exact,
    // without a tolerance.
    EXPECT_EQ(neg[0], 0.0f);
}

TEST(ToneCurve, LightAboveOneKeepsItsExcess) {
    ToneRow y = IDENTITY;
    y[4] = 0.9f;
    const Rgb out = tone_curve({1.5f, 1.5f, 1.5f}, y);
    // The curve handles the part up to 1, giving 0.9, and the remaining 0.5 of linear light is
    // added after decoding.
    EXPECT_FLOAT_EQ(out[0], scene_light::decode(0.9f) + 0.5f);
}

TEST(ToneCurve, RisingValuesNeverFallNorLeaveTheirNeighbours) {
    const ToneRow rows[] = {{0, 0.05f, 0.6f, 0.62f, 1},
                            {0.1f, 0.1f, 0.1f, 0.9f, 0.95f},
                            {0, 0.9f, 0.95f, 0.99f, 1},
                            {0.2f, 0.2f, 0.2f, 0.2f, 0.2f}};
    for (const ToneRow& y : rows) {
        const ToneRow m = curve_tangents(y);
        float last = -1;
        for (int k = 0; k <= 1000; ++k) {
            const float x = k / 1000.0f;
            const float v = curve_at(y, m, x);
            EXPECT_GE(v, last - 1e-6f) << x;
            // The quarter that x falls in. At x = 1 the product is 4, one past the last segment,
            // so it is held to 3.
            const std::size_t seg = std::min<std::size_t>(static_cast<std::size_t>(4 * x), 3);
            EXPECT_GE(v, y[seg] - 1e-6f) << x;
            EXPECT_LE(v, y[seg + 1] + 1e-6f) << x;
            last = v;
        }
    }
}

TEST(ToneCurve, EqualNeighboursMakeAFlatSegment) {
    const ToneRow y{0, 0.4f, 0.4f, 0.75f, 1};
    const ToneRow m = curve_tangents(y);
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_EQ(m[2], 0.0f);
    for (float x = 0.25f; x <= 0.5f; x += 0.01f) EXPECT_NEAR(curve_at(y, m, x), 0.4f, 1e-6f);
}

TEST(ToneCurve, SteepStepsAreLimited) {
    const ToneRow y{0, 0.01f, 0.99f, 1, 1};
    const ToneRow m = curve_tangents(y);
    for (int k = 0; k < 4; ++k) {
        // The slope of a straight line across the segment, which is a quarter wide, hence the
        // factor 4. The last segment is level and is skipped, as it would divide by zero.
        const float d = (y[k + 1] - y[k]) * 4;
        if (d == 0) continue;
        const float a = m[k] / d, b = m[k + 1] / d;
        // Keeping the two relative tangents within a circle of radius 3 is the known condition
        // under which a cubic segment stays monotone.
        EXPECT_LE(a * a + b * b, 9.0f + 1e-4f) << k;
    }
    // A local peak or valley is flat.
    const ToneRow peak{0, 0.6f, 0.4f, 0.75f, 1};
    EXPECT_EQ(curve_tangents(peak)[1], 0.0f);
    EXPECT_EQ(curve_tangents(peak)[2], 0.0f);
}

TEST(ToneCurve, CurveAtHitsTheFivePoints) {
    const ToneRow y{0.05f, 0.3f, 0.45f, 0.8f, 0.97f};
    const ToneRow m = curve_tangents(y);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(curve_at(y, m, k * 0.25f), y[k], 1e-6f);
    // Positions outside 0..1 are held to the nearer end and not extrapolated.
    EXPECT_EQ(curve_at(y, m, -3), curve_at(y, m, 0));
    EXPECT_EQ(curve_at(y, m, 7), curve_at(y, m, 1));
}

}  // namespace
}  // namespace orvan::pipeline
