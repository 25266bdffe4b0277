#include <gtest/gtest.h>

#include <cmath>

#include "merge/geometry.h"
#include "merge/tests/scene.h"

namespace orvan::geometry {
namespace {

constexpr std::uint32_t kW = 1500, kH = 1000;

Pose pose_of(const Mat3& r) { return {kW / 2.0, kH / 2.0, r}; }

// Exact matches between every pair of overlapping photos.
std::vector<Edge> exact_edges(const std::vector<Pose>& poses, double f, std::size_t per_edge) {
    std::vector<Edge> edges;
    std::uint64_t seed = 17;
    for (std::size_t i = 0; i < poses.size(); ++i)
        for (std::size_t j = i + 1; j < poses.size(); ++j) {
            Edge e{i, j, {}};
            for (std::size_t tries = 0; tries < 50 * per_edge && e.matches.size() < per_edge;
                 ++tries) {
                const double x = merge_test::uniform(seed) * kW, y = merge_test::uniform(seed) * kH;
                const auto at = transfer(poses[i], poses[j], f, x, y);
                if (at && (*at)[0] >= 0 && (*at)[0] < kW && (*at)[1] >= 0 && (*at)[1] < kH)
                    e.matches.push_back({x, y, (*at)[0], (*at)[1]});
            }
            if (!e.matches.empty()) edges.push_back(std::move(e));
        }
    return edges;
}

std::vector<Pose> sweep(std::initializer_list<double> yaws, double pitch = 0, double roll = 0) {
    std::vector<Pose> out;
    for (double yaw : yaws) out.push_back(pose_of(merge_test::camera_rotation(yaw, pitch, roll)));
    return out;
}

TEST(Refine, ExactPosesStayAsTheyAre) {
    const std::vector<Pose> truth = sweep({-0.3, 0, 0.3});
    const double f = 1400;
    const auto edges = exact_edges(truth, f, 60);
    ASSERT_EQ(edges.size(), 3u);
    std::vector<Pose> poses = truth;
    // What is left to lower is rounding: nothing moves beyond it.
    EXPECT_NEAR(refine(poses, f, edges, 1, 40), f, f * 1e-12);
    for (std::size_t k = 0; k < poses.size(); ++k)
        for (std::size_t c = 0; c < 9; ++c)
            EXPECT_NEAR(poses[k].rotation[c], truth[k].rotation[c], 1e-12);
}

TEST(Refine, RecoversRotationsAndFocalLength) {
    const std::vector<Pose> truth = sweep({-0.6, -0.2, 0.2, 0.6}, 0.05, 0.02);
    const double f = 1400;
    const auto edges = exact_edges(truth, f, 80);
    std::vector<Pose> poses = truth;
    // Everyone but the anchor (photo 1) off by about a degree, f by 6 %.
    for (std::size_t k : {0, 2, 3})
        poses[k].rotation = times(rotation_of({0.012, -0.015 * k, 0.01}), truth[k].rotation);
    const double found = refine(poses, f * 1.06, edges, 1, 40);
    EXPECT_NEAR(found, f, f * 1e-6);
    EXPECT_EQ(poses[1].rotation, truth[1].rotation);
    for (std::size_t k = 0; k < poses.size(); ++k)
        EXPECT_LT(merge_test::angle_between(poses[k].rotation, truth[k].rotation), 1e-5) << k;
}

TEST(KeepConsistent, KeepsConfirmedMatchesInOrder) {
    const std::vector<Pose> poses = sweep({0, 0.4});
    const double f = 1400;
    auto edges = exact_edges(poses, f, 20);
    ASSERT_EQ(edges.size(), 1u);
    const std::vector<Match> exact = edges[0].matches;
    std::vector<Match>& m = edges[0].matches;
    m[3].x2 += 2.5;  // within 3 pixels: kept
    m[5].y2 -= 3.5;  // beyond: dropped
    m[8].x2 += 40;   // far off: dropped
    const Match near = m[3];
    edges.push_back({0, 1, {m[5], m[8]}});
    const auto kept = keep_consistent(edges, poses, f, 3.0);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].matches.size(), exact.size() - 2);
    EXPECT_EQ(kept[0].matches[3], near);
    EXPECT_EQ(kept[0].matches[5], exact[6]);
    // An edge with nothing confirmed stays, empty.
    EXPECT_EQ(kept[1].i, 0u);
    EXPECT_TRUE(kept[1].matches.empty());
}

TEST(Level, FindsTheAxisOfTheSwing) {
    // A level sweep: the vertical is the cameras' common y axis.
    {
        const Mat3 l = level(sweep({-0.7, -0.2, 0.3, 0.8}));
        EXPECT_NEAR(l[3], 0, 1e-12);
        EXPECT_NEAR(l[4], 1, 1e-12);
        EXPECT_NEAR(l[5], 0, 1e-12);
        // Forward is the mean viewing direction: yaw 0.05.
        EXPECT_NEAR(std::atan2(l[6], l[8]), 0.05, 1e-3);
    }
    // A sweep seen from a frame turned by t (the anchor was tilted and
    // rolled): levelling brings back the swing's own axis.
    {
        const Mat3 t = merge_test::camera_rotation(0.1, 0.2, -0.15);
        std::vector<Pose> poses = sweep({-0.6, -0.2, 0.2, 0.6}, 0, 0);
        for (Pose& p : poses) p.rotation = times(p.rotation, t);
        const Mat3 l = level(poses);
        const Vec3 vertical = row(l, 1), truth = row(t, 1);
        EXPECT_NEAR(dot(vertical, truth), 1.0, 1e-9);
        // Levelled (R · Lᵀ), every photo's x axis is horizontal again.
        for (const Pose& p : poses) EXPECT_NEAR(times(p.rotation, transposed(l))[1], 0, 1e-9);
    }
    // Horizontal axes parallel but for rounding (a vertical sweep, copies
    // of one photo, as refinement leaves them): levelled as one photo is,
    // by the photos' mean vertical, whichever way the rounding goes.
    {
        struct Case {
            std::vector<double> pitches;
            Mat3 seen_from;
        };
        const Case cases[] = {
            {{-0.3, 0, 0.3}, kIdentity},
            {{-0.3, 0, 0.3}, merge_test::camera_rotation(0.4, 0.1, 0.05)},
            {{0, 0, 0}, kIdentity},
            {{0.2, 0.2}, merge_test::camera_rotation(-0.2, 0.15, 0)},
            {{-0.45, -0.15, 0.15, 0.45}, merge_test::camera_rotation(0, 0, 0.3)},
        };
        for (const Case& c : cases)
            for (const double tiny : {1e-9, 3e-8, 1e-6}) {
                std::vector<Pose> poses;
                Vec3 sum_y{};
                for (std::size_t k = 0; k < c.pitches.size(); ++k) {
                    const double t = tiny * double(k + 1);
                    const Mat3 r =
                        times(rotation_of({0, t * (k % 2 ? 1 : -1), 2 * t}),
                              times(merge_test::camera_rotation(0, c.pitches[k]), c.seen_from));
                    poses.push_back(pose_of(r));
                    for (std::size_t i = 0; i < 3; ++i) sum_y[i] += row(r, 1)[i];
                }
                const Mat3 l = level(poses);
                EXPECT_NEAR(dot(row(l, 1), normalised(sum_y)), 1.0, 1e-9)
                    << c.pitches.size() << " " << tiny;
            }
    }
    // One photo: its own rotation.
    {
        const Mat3 r = merge_test::camera_rotation(0.3, 0.2, 0.1);
        const std::vector<Pose> one{pose_of(r)};
        const Mat3 l = level(one);
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(l[k], r[k], 1e-12) << k;
    }
}

}  // namespace
}  // namespace orvan::geometry
