/*
 * Checks the slider-driven white balance: a neutral setting must hand colours through untouched,
 * casts must go the right way, white must stay at 1, and the stage must give way when film or
 * metering is in use. The stops per cone are checked separately from the colours they produce.
 */
#include "edit/stages/white_balance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "edit/settings/params.h"
#include "edit/stages/scene_light.h"

namespace orvan::white_balance {
namespace {

TEST(WhiteBalance, NeutralPassesBitForBit) {
    const Rgb colours[] = {{0.18f, -0.2f, 5.0f}, {NAN, 0, 1}};
    for (const Rgb& c : colours) {
        const Rgb out = lightroom_white_balance(c, 0, -0.0f);
        // Bits are compared because NaN never equals itself and −0 equals 0. The tint of −0 must
        // count as neutral too.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(c[k]));
    }
}

TEST(WhiteBalance, ConeStopsNeverDarken) {
    struct Case {
        float temperature, tint;
        Rgb want;
    };
    // The tint rows keep the arithmetic visible: tint 1 expects 0.75 × (0.335 − 0.06525), about
    // 0.2023, in the first cone.
    const Case cases[] = {
        {1, 0, {0.5f, 0.395f, 0}},
        {-1, 0, {0, 0.105f, 0.5f}},
        {0, 1, {0.75f * (0.335f - 0.087f * 0.75f), 0, 0.75f}},
        {0, -1, {0.75f - 0.75f * (0.335f + 0.087f * 0.75f), 0.75f, 0}},
    };
    for (const Case& c : cases) {
        const Rgb s = cone_stops(c.temperature, c.tint);
        // The smallest stop is exactly 0, so no cone is ever darkened.
        EXPECT_EQ(std::min({s[0], s[1], s[2]}), 0.0f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(s[k], c.want[k], 1e-6f) << c.temperature << " " << c.tint << " " << k;
    }
}

TEST(WhiteBalance, WarmAndCoolGreys) {
    const Rgb grey{0.18f, 0.18f, 0.18f};
    const Rgb warm = lightroom_white_balance(grey, 1, 0);
    EXPECT_GT(warm[0], warm[1]);
    EXPECT_GT(warm[1], warm[2]);
    const Rgb cool = lightroom_white_balance(grey, -1, 0);
    EXPECT_LT(cool[0], cool[1]);
    EXPECT_LT(cool[1], cool[2]);
    const Rgb magenta = lightroom_white_balance(grey, 0, 1);
    EXPECT_LT(magenta[1], magenta[0]);
    EXPECT_LT(magenta[1], magenta[2]);
}

TEST(WhiteBalance, WhiteIsCappedAtSceneWhite) {
    const Rgb out = lightroom_white_balance({1, 1, 1}, 1.5f, 0.5f);
    for (float v : out) EXPECT_NEAR(v, 1.0f, 1e-4f);
}

TEST(WhiteBalance, UsedOnlyWithFilmOffAndNothingMetered) {
    EditParams p;
    EXPECT_TRUE(uses_lightroom_white_balance(p));
    p.metered_ev = -0.7f;
    EXPECT_FALSE(uses_lightroom_white_balance(p));
    // Metering is reset first, so the last check depends on film alone.
    p.metered_ev = 0;
    p.film_amount = 1;
    EXPECT_FALSE(uses_lightroom_white_balance(p));
}

}  // namespace
}  // namespace orvan::white_balance
