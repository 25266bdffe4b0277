#include "merge/panorama/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "merge/tests/scene.h"

namespace orvan::panorama {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kW = 1200, kH = 800;
constexpr double kF = 1000;

geometry::Pose pose(double yaw, double pitch, double roll = 0) {
    return {kW / 2.0, kH / 2.0, merge_test::camera_rotation(yaw, pitch, roll)};
}

TEST(Projection, ForwardThenBackwardGivesTheDirection) {
    const geometry::Vec3 directions[] = {
        {0.3, -0.2, 1}, {-2, 0.5, 0.4}, {0.1, 0.9, -1}, {1, 0, 0}, {0, 0, 3}};
    for (Projection kind :
         {Projection::Cylindrical, Projection::Spherical, Projection::Perspective})
        for (const auto& d : directions) {
            const auto uv = project(kind, d);
            if (!uv) {
                EXPECT_EQ(kind, Projection::Perspective);  // only behind or beside the plane
                continue;
            }
            const geometry::Vec3 back = unproject(kind, *uv), n = geometry::normalised(d);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], n[k], 1e-12) << int(kind);
        }
    // The coordinates themselves.
    const auto c = project(Projection::Cylindrical, {1, 1, 1});
    EXPECT_NEAR((*c)[0], kPi / 4, 1e-15);
    EXPECT_NEAR((*c)[1], 1 / std::sqrt(2.0), 1e-15);
    const auto s = project(Projection::Spherical, {0, -1, 1});
    EXPECT_NEAR((*s)[1], -kPi / 4, 1e-15);
    const auto p = project(Projection::Perspective, {2, -1, 4});
    EXPECT_NEAR((*p)[0], 0.5, 1e-15);
    EXPECT_NEAR((*p)[1], -0.25, 1e-15);
    EXPECT_FALSE(project(Projection::Perspective, {1, 0, 0.04}));
    EXPECT_FALSE(project(Projection::Cylindrical, {0, -1, 0}));
    EXPECT_TRUE(project(Projection::Spherical, {0, -1, 0}));
}

TEST(CanvasDirections, SameBitsAsUnprojecting) {
    for (Projection kind :
         {Projection::Cylindrical, Projection::Spherical, Projection::Perspective}) {
        const CanvasFrame canvas{kind, -1.3, -0.6, 37.5, 97, 45};
        const CanvasDirections table(canvas);
        for (std::uint32_t y = 0; y < canvas.height; ++y)
            for (std::uint32_t x = 0; x < canvas.width; ++x)
                ASSERT_EQ(table.at(x, y), canvas.direction(x, y))
                    << int(kind) << " " << x << " " << y;
    }
}

TEST(Outline, LosesOnlyWhatTheProjectionCannotShow) {
    // Tilted up until the middle of its top edge looks straight up: the
    // cylinder loses that one point (it has no angle about the vertical),
    // the sphere loses nothing.
    const geometry::Pose up = pose(0, kPi / 2 - std::atan(kH / 2.0 / kF));
    EXPECT_EQ(outline(up, kF, kW, kH, Projection::Cylindrical).size(), kFullOutline - 1);
    EXPECT_EQ(outline(up, kF, kW, kH, Projection::Spherical).size(), kFullOutline);
    // A photo looking forward is whole under all three, corners twice.
    for (Projection kind :
         {Projection::Cylindrical, Projection::Spherical, Projection::Perspective}) {
        const Outline o = outline(pose(0.2, 0.1), kF, kW, kH, kind);
        ASSERT_EQ(o.size(), kFullOutline) << int(kind);
        EXPECT_EQ(o[0], o[2]);  // top-left is the first of the top and of the left edge
    }
}

TEST(Outline, BoxesAndTheWrapBehind) {
    // A photo looking backwards straddles u = ±π: its box spans nearly all.
    const std::vector<Outline> outlines{outline(pose(kPi, 0), kF, kW, kH, Projection::Cylindrical),
                                        {}};
    const auto boxes = outline_bounds(outlines);
    EXPECT_LT(boxes[0].min_u, -3.0);
    EXPECT_GT(boxes[0].max_u, 3.0);
    constexpr double big = std::numeric_limits<double>::max();
    EXPECT_EQ(boxes[1].min_u, big);
    EXPECT_EQ(boxes[1].min_v, big);
    EXPECT_EQ(boxes[1].max_u, -big);
    EXPECT_EQ(boxes[1].max_v, -big);
    // A forward photo's box is its half angles.
    const auto b = outline_bounds(
        std::vector<Outline>{outline(pose(0, 0), kF, kW, kH, Projection::Perspective)});
    EXPECT_NEAR(b[0].min_u, -0.6, 1e-12);
    EXPECT_NEAR(b[0].max_u, 0.6, 1e-12);
    EXPECT_NEAR(b[0].max_v, 0.4, 1e-12);
}

TEST(Outline, PerspectiveFitsUpToATangentOfFour) {
    const auto at_u = [](double u) {
        Outline o(kFullOutline, Point{0, 0});
        o[7] = {u, 0};
        return std::vector<Outline>{o};
    };
    EXPECT_FALSE(perspective_unfit(at_u(4.0)));
    EXPECT_TRUE(perspective_unfit(at_u(std::nextafter(4.0, 5.0))));
    EXPECT_TRUE(perspective_unfit(at_u(-4.5)));
    // An outline that lost a point behind the plane.
    EXPECT_TRUE(perspective_unfit(std::vector<Outline>{Outline(kFullOutline - 1, Point{0, 0})}));
    // Real photos: 30° to the side fits, 85° does not (its edge passes 76°).
    EXPECT_FALSE(perspective_unfit(
        std::vector<Outline>{outline(pose(0.5, 0), kF, kW, kH, Projection::Perspective)}));
    EXPECT_TRUE(perspective_unfit(
        std::vector<Outline>{outline(pose(1.5, 0), kF, kW, kH, Projection::Perspective)}));
}

}  // namespace
}  // namespace orvan::panorama
