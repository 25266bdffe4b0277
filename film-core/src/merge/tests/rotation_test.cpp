#include <gtest/gtest.h>

#include <cmath>

#include "merge/geometry.h"
#include "merge/tests/scene.h"

namespace orvan::geometry {
namespace {

constexpr double kF = 1200;
constexpr std::array<double, 2> kCentre{800, 600};

void expect_same(const Mat3& a, const Mat3& b, double tolerance) {
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << k;
}

// Matches of points of photo 1 carried by the rotation q into photo 2.
std::vector<Match> matches_of(const Mat3& q, std::size_t count, std::uint64_t seed) {
    std::vector<Match> out;
    while (out.size() < count) {
        const double x = merge_test::uniform(seed) * 1600, y = merge_test::uniform(seed) * 1200;
        const auto at = project(times(q, bearing(x, y, kCentre[0], kCentre[1], kF)), kCentre[0],
                                kCentre[1], kF);
        if (at && (*at)[0] >= 0 && (*at)[0] < 1600 && (*at)[1] >= 0 && (*at)[1] < 1200)
            out.push_back({x, y, (*at)[0], (*at)[1]});
    }
    return out;
}

TEST(Algebra, RodriguesAndSolve) {
    // A quarter turn about y carries forward (z) onto the right (x).
    const Mat3 r = rotation_of({0, 3.14159265358979323846 / 2, 0});
    const Vec3 z = times(r, Vec3{0, 0, 1});
    EXPECT_NEAR(z[0], 1, 1e-15);
    EXPECT_NEAR(z[2], 0, 1e-15);
    EXPECT_EQ(rotation_of({1e-13, 0, 0}), kIdentity);
    expect_same(times(r, transposed(r)), kIdentity, 1e-15);

    // A system that needs a row swap, and a singular one.
    std::vector<double> a{0, 2, 1, 1, 1, 1, 2, 1, 0}, b{5, 4, 4};
    ASSERT_TRUE(solve(a, b, 3));
    EXPECT_NEAR(b[0], 1, 1e-12);
    EXPECT_NEAR(b[1], 2, 1e-12);
    EXPECT_NEAR(b[2], 1, 1e-12);
    std::vector<double> s{1, 2, 2, 4}, sb{1, 2};
    EXPECT_FALSE(solve(s, sb, 2));
}

TEST(RotationFromPairs, GivesTheRotationOrNoneForParallelBearings) {
    const Mat3 q = merge_test::camera_rotation(0.3, -0.1, 0.05);
    const Vec3 a1 = normalised({0.2, -0.1, 1}), a2 = normalised({-0.3, 0.25, 1});
    const auto r = rotation_from_pairs(a1, a2, times(q, a1), times(q, a2));
    ASSERT_TRUE(r);
    expect_same(*r, q, 1e-12);
    // Partners need not be unit length.
    const Vec3 b1 = times(q, a1), b2 = times(q, a2);
    const auto scaled = rotation_from_pairs(a1, a2, {3 * b1[0], 3 * b1[1], 3 * b1[2]}, b2);
    ASSERT_TRUE(scaled);
    expect_same(*scaled, q, 1e-12);

    EXPECT_FALSE(rotation_from_pairs(a1, a1, b1, b2));
    EXPECT_FALSE(rotation_from_pairs(a1, a2, b1, b1));
    EXPECT_FALSE(rotation_from_pairs(a1, a2, b1, {-b1[0], -b1[1], -b1[2]}));
}

TEST(RansacRotation, FindsTheRotationAmongOutliers) {
    const Mat3 q = merge_test::camera_rotation(0.25, 0.04, -0.02);
    std::vector<Match> matches = matches_of(q, 120, 3);
    // Every third match is wrong by far more than the threshold.
    std::uint64_t noise = 77;
    std::vector<std::size_t> good;
    for (std::size_t k = 0; k < matches.size(); ++k) {
        if (k % 3 == 1) {
            matches[k].x2 = merge_test::uniform(noise) * 1600;
            matches[k].y2 = merge_test::uniform(noise) * 1200;
        } else {
            good.push_back(k);
        }
    }
    std::uint64_t state = 24301;
    const auto found = ransac_rotation(matches, kCentre, kCentre, kF, 3.0, 500, state);
    ASSERT_TRUE(found);
    EXPECT_LT(merge_test::angle_between(found->rotation, q), 1e-6);
    // The wrong ones may land near their partner by chance, but no good
    // match is left out.
    for (std::size_t k : good)
        EXPECT_TRUE(std::binary_search(found->inliers.begin(), found->inliers.end(), k)) << k;
    EXPECT_LE(found->inliers.size(), good.size() + 2);

    // The same state gives the same answer; the state has moved on.
    std::uint64_t again = 24301;
    const auto repeat = ransac_rotation(matches, kCentre, kCentre, kF, 3.0, 500, again);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->rotation, found->rotation);
    EXPECT_EQ(repeat->inliers, found->inliers);
    EXPECT_EQ(again, state);
    EXPECT_NE(state, 24301u);
}

TEST(RansacRotation, TooFewMatchesOrNoRoundDrawNothing) {
    const std::vector<Match> five = matches_of(kIdentity, 5, 9);
    std::uint64_t state = 9;
    EXPECT_FALSE(ransac_rotation(five, kCentre, kCentre, kF, 3.0, 300, state));
    EXPECT_EQ(state, 9u);
    // Six matches at one point give only parallel pairs: no rotation.
    std::vector<Match> same(6, Match{100, 100, 120, 100});
    EXPECT_FALSE(ransac_rotation(same, kCentre, kCentre, kF, 3.0, 50, state));
    EXPECT_NE(state, 9u);
}

TEST(RansacRotation, KeepsARotationEvenWithoutInliers) {
    // Matches that no rotation explains: a rotation is still returned.
    std::vector<Match> scattered;
    std::uint64_t s = 5;
    for (int k = 0; k < 8; ++k)
        scattered.push_back({merge_test::uniform(s) * 1600, merge_test::uniform(s) * 1200,
                             merge_test::uniform(s) * 1600, merge_test::uniform(s) * 1200});
    std::uint64_t state = 9;
    const auto found = ransac_rotation(scattered, kCentre, kCentre, kF, 0.001, 20, state);
    ASSERT_TRUE(found);
    EXPECT_LE(found->inliers.size(), 2u);
}

}  // namespace
}  // namespace orvan::geometry
