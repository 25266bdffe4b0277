/*
 * Checks the conversion between display levels and scene light in both directions, first on the
 * table of base 2 logarithms, then on single levels, then on whole colours. The table must rise
 * strictly, or a level could not be found again from its light.
 */
#include "edit/stages/scene_light.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan::scene_light {
namespace {

TEST(SceneLight, TableRisesStrictlyBetweenItsEnds) {
    EXPECT_EQ(SCENE_LOG2[0], -10.182f);
    EXPECT_EQ(SCENE_LOG2[128], -2.2118f);
    EXPECT_EQ(SCENE_LOG2[255], 2.7269f);
    for (std::size_t i = 1; i < 256; ++i) EXPECT_LT(SCENE_LOG2[i - 1], SCENE_LOG2[i]) << i;
    EXPECT_NEAR(std::exp2(SCENE_LOG2[255]), scene_white(), 1e-5f);
}

TEST(SceneLight, LevelsAndLight) {
    EXPECT_EQ(level_to_scene(0), 0.0f);
    EXPECT_EQ(level_to_scene(-1), 0.0f);
    EXPECT_EQ(scene_to_level(0), 0.0f);
    EXPECT_EQ(scene_to_level(-3), 0.0f);
    // The smallest level above 0 already gives the table's first entry, about 0.00086, while 0
    // itself gives none. Going back, light just below that entry therefore falls to level 0.
    EXPECT_NEAR(level_to_scene(1e-6f), std::exp2(-10.182f), 1e-6f);
    EXPECT_NEAR(level_to_scene(1), 6.620316f, 1e-5f);
    EXPECT_NEAR(level_to_scene(128.0f / 255), 0.2159f, 1e-4f);
    EXPECT_EQ(scene_to_level(std::exp2(-10.182f) * 0.999f), 0.0f);
    EXPECT_GT(scene_to_level(std::exp2(-10.182f) * 1.01f), 0.0f);
    // Above level 1 scene light grows in step with linear light: this is twice the 6.620316 of
    // level 1, and 1.353256 is the sRGB level of linear 2.
    EXPECT_NEAR(scene_to_level(13.240631f), 1.353256f, 1e-5f);
    EXPECT_NEAR(level_to_scene(1.353256f), 13.240631f, 1e-4f);
    for (int k = 0; k < 255; ++k)
        EXPECT_NEAR(scene_to_level(std::exp2(SCENE_LOG2[k])), k / 255.0f, 1e-5f) << k;
}

TEST(SceneLight, RoundTripOfColours) {
    const Rgb colours[] = {
        {0.18f, 0.18f, 0.18f}, {0.9f, 0.2f, 0.05f}, {2.5f, 1.2f, 0.7f}, {0.01f, 0.02f, 0.03f}};
    for (const Rgb& c : colours) {
        const Rgb back = from_scene(to_scene(c));
        // The allowed error grows with the channel, from about 2e-4 in the darks to 7e-4 at 2.5.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c[k], 2e-4f * (1 + c[k]));
    }
    const Rgb black = to_scene({0, 0, 0});
    EXPECT_EQ(black, (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace orvan::scene_light
