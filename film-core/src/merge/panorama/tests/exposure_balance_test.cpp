#include <gtest/gtest.h>

#include <cmath>

#include "merge/panorama/balance.h"
#include "merge/tests/scene.h"

namespace orvan::panorama {
namespace {

// Two photos that overlap in `samples` points, seeing brightness a and b.
OverlapTable pair_table(double a, double b, double samples) {
    OverlapTable t(2);
    t.at(0, 1) = {a * samples, b * samples, samples};
    t.at(1, 0) = {b * samples, a * samples, samples};
    return t;
}

TEST(BalanceStep, AboutSixtyThousandSamples) {
    EXPECT_EQ(balance_step(600, 100), 1u);
    EXPECT_EQ(balance_step(2400, 1000), 6u);  // √40 ≈ 6.32
    EXPECT_EQ(balance_step(1, 1), 1u);
    EXPECT_EQ(balance_step(0, 0), 1u);
}

TEST(BalanceGains, FromTheOverlapTable) {
    // Nothing seen (an all-white overlap): every gain 1.
    EXPECT_EQ(balance_gains(OverlapTable(2)), (std::vector<float>{1, 1}));
    EXPECT_EQ(balance_gains(OverlapTable(0)), std::vector<float>{});

    // The second photo twice as bright: its gain near half of the first's,
    // the first above 1 and the second below after the division by the mean.
    const auto g = balance_gains(pair_table(0.2, 0.4, 5000));
    EXPECT_NEAR(g[1] / g[0], 0.5, 0.01);
    EXPECT_GT(g[0], 1.0f);
    EXPECT_LT(g[1], 1.0f);
    EXPECT_NEAR((g[0] + g[1]) / 2, 1.0, 1e-6);

    // Far apart: clamped to a quarter and four times the mean. A photo far
    // darker than the four it overlaps keeps its gain near 1 (its data
    // weigh little against the pull towards 1) while theirs sink to match.
    OverlapTable five(5);
    for (std::size_t p = 0; p < 5; ++p)
        for (std::size_t q = 0; q < 5; ++q)
            if (p != q) {
                const double ip = p == 4 ? 0.0004 : 0.4, iq = q == 4 ? 0.0004 : 0.4;
                five.at(p, q) = {ip * 1000, iq * 1000, 1000};
            }
    const auto far = balance_gains(five);
    EXPECT_EQ(far[4], 4.0f);
    for (std::size_t p = 0; p < 4; ++p) EXPECT_EQ(far[p], 0.25f) << p;

    // A third photo without overlaps keeps gain 1 before normalisation.
    OverlapTable three(3);
    three.at(0, 1) = {100, 200, 1000};
    three.at(1, 0) = {200, 100, 1000};
    // Solved by hand: σ² = (0.1 × 0.15)², the pair's solution 1.19910 and
    // 0.60179, the third photo's 1; each divided by their mean 0.93363.
    const auto g3 = balance_gains(three);
    EXPECT_NEAR(g3[0], 1.28434, 1e-4);
    EXPECT_NEAR(g3[1], 0.64457, 1e-4);
    EXPECT_NEAR(g3[2], 1.07109, 1e-4);
}

TEST(BalanceGains, CellsWithoutAWholeSampleAreSkipped) {
    OverlapTable t(2);
    t.at(0, 1) = {0.5, 0.25, 0.5};
    EXPECT_EQ(balance_gains(t), (std::vector<float>{1, 1}));
}

// Two views of one scene, the second darker by a known factor.
TEST(OverlapStats, RecoverAKnownExposureChange) {
    const LinearImage source = merge_test::procedural_scene(1600, 1000);
    const double f = 900;
    const std::uint32_t w = 800, h = 600;
    const float darker = 0.6f;
    const geometry::Mat3 r0 = merge_test::camera_rotation(-0.2, 0),
                         r1 = merge_test::camera_rotation(0.2, 0);
    std::vector<PhotoFeatures> photos(2);
    const LinearImage views[] = {merge_test::render_view(source, f, r0, w, h, f),
                                 merge_test::render_view(source, f, r1, w, h, f, darker)};
    for (int k = 0; k < 2; ++k) {
        photos[k].thumbnail = views[k].downscale(kThumbnailSide);
        photos[k].width = w;
        photos[k].height = h;
        photos[k].thumbnail_factor = static_cast<double>(w / photos[k].thumbnail.width);
    }
    const std::vector<geometry::Pose> poses{{w / 2.0, h / 2.0, r0}, {w / 2.0, h / 2.0, r1}};
    CanvasFrame canvas{Projection::Cylindrical, -0.8, -0.4, f, 1440, 720};
    const auto gains = overlap_stats(poses, f, photos, canvas);
    ASSERT_EQ(gains.size(), 2u);
    // The darker photo is lifted by about 1 / 0.6 relative to the other.
    EXPECT_NEAR(gains[1] / gains[0], 1 / darker, 0.03);

    // Equal exposures: equal gains.
    photos[1].thumbnail = merge_test::render_view(source, f, r1, w, h, f).downscale(kThumbnailSide);
    const auto same = overlap_stats(poses, f, photos, canvas);
    EXPECT_NEAR(same[0], 1.0f, 0.01f);
    EXPECT_NEAR(same[1], 1.0f, 0.01f);
}

TEST(SampleBrightness, SeesOnlyItsOwnUnclippedPixels) {
    PhotoFeatures p;
    p.width = 400;
    p.height = 300;
    p.thumbnail = LinearImage::zeros(100, 75);
    for (std::size_t i = 0; i < p.thumbnail.pixel_count(); ++i)
        for (int k = 0; k < 3; ++k) p.thumbnail.pixels[i * 4 + k] = 0.5f;
    p.thumbnail_factor = 4;
    const geometry::Pose pose{200, 150, geometry::kIdentity};
    const auto centre = sample_brightness(p, pose, 300, {0, 0, 1});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(*centre, 0.5, 1e-6);
    EXPECT_FALSE(sample_brightness(p, pose, 300, {0, 0, -1}));  // behind
    EXPECT_FALSE(sample_brightness(p, pose, 300, {1, 0, 1}));   // beyond the right edge
    for (std::size_t x : {49, 50})
        for (int k = 0; k < 3; ++k) p.thumbnail.pixels[(37 * 100 + x) * 4 + k] = 0.95f;
    EXPECT_FALSE(sample_brightness(p, pose, 300, {0, 0, 1}));  // clipped
}

}  // namespace
}  // namespace orvan::panorama
