#include "demosaic/rcd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "demosaic/demosaic.h"

namespace orvan {
namespace {

const CfaPattern kRggb{2, 2, {0, 1, 1, 2}};
const CfaPattern kGbrg{2, 2, {1, 2, 0, 3}};

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = u(gen);
    return v;
}

// A grey scene seen through the mosaic: every photosite reads scene(x, y).
template <class F>
std::vector<float> grey_scene(std::size_t w, std::size_t h, F scene) {
    std::vector<float> v(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) v[y * w + x] = scene(x, y);
    return v;
}

TEST(RcdFill, WritesOnlyInsideTheBorderWhereTheStageGivesAValue) {
    std::vector<float> target(7 * 6, -1.0f);
    rcd::fill(target, 7, 6, 2, [](std::size_t x, std::size_t i) -> std::optional<float> {
        if (x == 3) return std::nullopt;
        return static_cast<float>(i);
    });
    for (std::size_t y = 0; y < 6; ++y)
        for (std::size_t x = 0; x < 7; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 2 && y < 4 && x != 3;
            EXPECT_EQ(target[y * 7 + x], inside ? static_cast<float>(y * 7 + x) : -1.0f)
                << x << "," << y;
        }
}

struct SizeCase {
    const char* name;
    std::size_t width, height;
};

class RcdSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RcdSizes, KeepsTheGenericFrameAndEveryOwnSample) {
    const auto [name, w, h] = GetParam();
    const auto s = noise(w * h, 7);
    for (const CfaPattern& p : {kRggb, kGbrg}) {
        const auto generic = demosaic::generic(s, w, h, p);
        const auto out = rcd::demosaic(s, w, h, p);
        ASSERT_EQ(out.size(), w * h * 4);
        const bool small = w < 14 || h < 14;
        bool interior_differs = false;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t i = y * w + x;
                const bool frame = small || x < 5 || y < 5 || x >= w - 5 || y >= h - 5;
                for (int k = 0; k < 4; ++k) {
                    if (frame) {
                        EXPECT_EQ(out[4 * i + k], generic[4 * i + k]) << x << "," << y;
                    }
                    interior_differs |= !frame && out[4 * i + k] != generic[4 * i + k];
                }
                EXPECT_EQ(out[4 * i + p.colour_at(x, y)], s[i]) << x << "," << y;
                EXPECT_EQ(out[4 * i + 3], 1.0f);
                if (!frame)
                    for (int k = 0; k < 3; ++k) {
                        EXPECT_GE(out[4 * i + k], 0.0f);
                        EXPECT_LE(out[4 * i + k], 1.0f);
                    }
            }
        EXPECT_EQ(interior_differs, !small);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RcdSizes,
                         ::testing::Values(SizeCase{"narrow_13", 13, 30},
                                           SizeCase{"low_13", 30, 13},
                                           SizeCase{"smallest_14", 14, 14}, SizeCase{"odd", 41, 27},
                                           SizeCase{"wide", 200, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rcd, ClampsWhatItWritesForHarshInput) {
    // A checkerboard of full and empty photosites pushes the ratio estimates
    // far outside 0..1 before they are clamped.
    const std::size_t w = 32, h = 32;
    const auto s = grey_scene(
        w, h, [](std::size_t x, std::size_t y) { return ((x / 3 + y / 2) % 2) ? 1.0f : 0.0f; });
    const auto out = rcd::demosaic(s, w, h, kRggb);
    for (float v : out) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

struct SceneCase {
    const char* name;
    float (*scene)(std::size_t, std::size_t);
    float tolerance;
};

class RcdScenes : public ::testing::TestWithParam<SceneCase> {};

// Grey scenes come out grey: every channel of every interior pixel close
// to the scene. Interpolating across an edge instead of along it, or a
// wrong ratio, shows as colour fringes far above the tolerance.
TEST_P(RcdScenes, ReproduceAGreyScene) {
    const auto& c = GetParam();
    const std::size_t w = 48, h = 40;
    const auto s = grey_scene(w, h, c.scene);
    for (const CfaPattern& p : {kRggb, kGbrg}) {
        const auto out = rcd::demosaic(s, w, h, p);
        // Next to the generic frame the colour steps still read its
        // averages, so the check starts 4 further in.
        for (std::size_t y = 9; y < h - 9; ++y)
            for (std::size_t x = 9; x < w - 9; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(out[4 * (y * w + x) + k], c.scene(x, y), c.tolerance)
                        << x << "," << y << " channel " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, RcdScenes,
    ::testing::Values(
        SceneCase{"flat", [](std::size_t, std::size_t) { return 0.37f; }, 1e-6f},
        SceneCase{"vertical_edge", [](std::size_t x, std::size_t) { return x < 21 ? 0.2f : 0.8f; },
                  1e-4f},
        SceneCase{"horizontal_edge",
                  [](std::size_t, std::size_t y) { return y < 18 ? 0.7f : 0.1f; }, 1e-4f},
        SceneCase{"horizontal_ramp",
                  [](std::size_t x, std::size_t) { return 0.1f + 0.015f * static_cast<float>(x); },
                  2e-3f},
        SceneCase{
            "diagonal_ramp",
            [](std::size_t x, std::size_t y) { return 0.05f + 0.01f * static_cast<float>(x + y); },
            2e-3f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvan
