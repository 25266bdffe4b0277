/*
 * Checks how `EditParams::blend` mixes two settings records at a position x, one rule for each
 * kind of field. Two fixture records supply values that differ on purpose, and tests that need
 * tighter control fill default records themselves. Plain numbers go linearly, choices switch at
 * the half, tinted hues take the short arc weighed against their strengths, and the white point
 * and film light have rules of their own. Beyond the ends the result must be a byte copy of one
 * input.
 */
#include "edit/settings/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace orvan::blend {
namespace {

// Paired with `second()`: the hues 350 and 10 lie 20 degrees apart across zero but 340 apart as
// plain numbers, so the two ways of blending give different results.
EditParams first() {
    EditParams p;
    p.exposure_ev = -1;
    p.leak_seed = 3;
    p.white_point = 1;
    p.film_light = 3200;
    p.shadow_hue = 350;
    p.shadow_strength = 0.5f;
    p.red.hue = 350;
    p.tone_curve = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
    p.point_colors.slots[0] = {.hue = 30, .hue_shift = 0.5f};
    p.curve_master.count = 3;
    p.curve_master.points[2] = {1, 1};
    return p;
}

EditParams second() {
    EditParams p;
    p.exposure_ev = 1;
    p.leak_seed = 8;
    p.white_point = 2;
    p.film_light = 5600;
    p.shadow_hue = 10;
    p.shadow_strength = 0.5f;
    p.red.hue = 10;
    p.point_colors.slots[0] = {.hue = 200, .saturation_shift = 0.4f};
    p.curve_master.count = 5;
    p.curve_master.points[2] = {0.5f, 0.6f};
    p.curve_master.points[4] = {1, 1};
    return p;
}

// Stricter than ==: it tells -0 from 0, accepts a NaN with the same bits, and covers curve points
// beyond the count.
bool same_bytes(const EditParams& a, const EditParams& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Blend, EndsAreExactCopies) {
    const EditParams a = first(), b = second();
    // NaN fails every ordered comparison, so `blend` has to send it to the first record explicitly
    // or by the way its test is phrased.
    for (float x : {0.0f, -1.0f, -0.0f, NAN})
        EXPECT_TRUE(same_bytes(EditParams::blend(a, b, x), a)) << x;
    for (float x : {1.0f, 2.0f, INFINITY})
        EXPECT_TRUE(same_bytes(EditParams::blend(a, b, x), b)) << x;
}

TEST(Blend, PlainFieldsAndCurvesAreLinear) {
    const EditParams a = first(), b = second();
    const EditParams m = EditParams::blend(a, b, 0.25f);
    EXPECT_FLOAT_EQ(m.exposure_ev, -0.5f);
    EXPECT_FLOAT_EQ(m.red.hue, 350 - 340 * 0.25f);  // a band's hue is a shift: linear
    // `second()` leaves the tone curve at its default, so 0.1 falls a quarter of the way to 0:
    // 0.075.
    EXPECT_FLOAT_EQ(m.tone_curve[0], 0.075f);
    const EditParams h = EditParams::blend(a, b, 0.5f);
    // The count blends like a number, 3 and 5 giving 4. Points blend slot by slot, even past one
    // side's count: slot 4 is unset in the first record, so its x goes from 0 to 1 and reads 0.5.
    EXPECT_EQ(h.curve_master.count, 4.0f);
    EXPECT_FLOAT_EQ(h.curve_master.points[2].x, 0.75f);
    EXPECT_FLOAT_EQ(h.curve_master.points[2].y, 0.8f);
    EXPECT_FLOAT_EQ(h.curve_master.points[4].x, 0.5f);
}

TEST(Blend, ChoicesSwitchAtTheHalf) {
    EditParams a, b;
    a.leak_seed = 3, b.leak_seed = 8;
    a.filter_kind = 1, b.filter_kind = 3;
    a.vignette_style = 1, b.vignette_style = 3;
    a.print_paper = 0, b.print_paper = 4;
    a.diffusion_kind = 2, b.diffusion_kind = 1;
    // The half itself belongs to the second record.
    const EditParams lo = EditParams::blend(a, b, 0.49f), hi = EditParams::blend(a, b, 0.5f);
    EXPECT_EQ(lo.leak_seed, 3);
    EXPECT_EQ(hi.leak_seed, 8);
    EXPECT_EQ(lo.filter_kind, 1);
    EXPECT_EQ(hi.filter_kind, 3);
    EXPECT_EQ(lo.vignette_style, 1);
    EXPECT_EQ(hi.vignette_style, 3);
    EXPECT_EQ(lo.print_paper, 0);
    EXPECT_EQ(hi.print_paper, 4);
    EXPECT_EQ(lo.diffusion_kind, 2);
    EXPECT_EQ(hi.diffusion_kind, 1);
}

TEST(Blend, HuesGoTheShortWay) {
    struct Case {
        float h1, s1, h2, s2, x, want;
    };
    // From 350 to 10 the step is +20, so a quarter of the way is 355. At exactly 180 apart the hue
    // goes downwards: 0 to 180 passes 270. A side with strength 0 gives up its hue, and with both
    // off the first hue stays.
    const Case cases[] = {
        {350, 0.5f, 10, 0.5f, 0.5f, 0},
        {350, 0.5f, 10, 0.5f, 0.25f, 355},
        {10, 0.5f, 350, 0.5f, 0.75f, 355},
        {0, 1, 180, 1, 0.5f, 270},
        {10, 0, 200, 0.6f, 0.3f, 200},
        {10, 0.6f, 200, 0, 0.7f, 10},
        {10, 0, 200, 0, 0.7f, 10},
        {90, 1, 100, 1, 0.5f, 95},
        // A hair below 0 would round up to 360: it is 0.
        {1e-5f, 1, 359, 1, 1.1e-5f, 0},
    };
    for (const Case& c : cases) {
        EditParams a, b;
        a.grade_midtone_hue = c.h1, a.grade_midtone_sat = c.s1;
        b.grade_midtone_hue = c.h2, b.grade_midtone_sat = c.s2;
        a.shadow_hue = c.h1, a.shadow_strength = c.s1;
        b.shadow_hue = c.h2, b.shadow_strength = c.s2;
        const EditParams m = EditParams::blend(a, b, c.x);
        EXPECT_NEAR(m.grade_midtone_hue, c.want, 1e-3f) << c.h1 << "→" << c.h2 << " at " << c.x;
        EXPECT_NEAR(m.shadow_hue, c.want, 1e-3f);
        // Strength stays linear even where one side's hue is ignored.
        EXPECT_FLOAT_EQ(m.shadow_strength, c.s1 + (c.s2 - c.s1) * c.x);
        EXPECT_GE(m.shadow_hue, 0.0f);
        EXPECT_LT(m.shadow_hue, 360.0f);
    }
    // A tone that is off on one side takes the other side's hue at every x.
    EditParams a, b;
    a.filter_hue = 10, a.filter_strength = 0;
    b.filter_hue = 200, b.filter_strength = 0.6f;
    for (float x : {0.01f, 0.5f, 0.99f}) {
        const EditParams m = EditParams::blend(a, b, x);
        EXPECT_EQ(m.filter_hue, 200);
        EXPECT_FLOAT_EQ(m.filter_strength, 0.6f * x);
    }
}

TEST(Blend, EveryHueGoesWithItsOwnStrength) {
    // Each hue is off on the first side only through its own strength: any
    // other strength left at 0 must not change which hue wins.
    struct Pair {
        float EditParams::*hue;
        float EditParams::*strength;
    };
    const Pair pairs[] = {
        {&EditParams::shadow_hue, &EditParams::shadow_strength},
        {&EditParams::highlight_hue, &EditParams::highlight_strength},
        {&EditParams::filter_hue, &EditParams::filter_strength},
        {&EditParams::grade_shadow_hue, &EditParams::grade_shadow_sat},
        {&EditParams::grade_midtone_hue, &EditParams::grade_midtone_sat},
        {&EditParams::grade_highlight_hue, &EditParams::grade_highlight_sat},
        {&EditParams::grade_global_hue, &EditParams::grade_global_sat},
    };
    for (std::size_t i = 0; i < std::size(pairs); ++i) {
        EditParams a, b;
        for (const Pair& p : pairs) {
            a.*p.hue = 10, a.*p.strength = 0.5f;
            b.*p.hue = 200, b.*p.strength = 0.5f;
        }
        a.*pairs[i].strength = 0;
        const EditParams m = EditParams::blend(a, b, 0.25f);
        // The expected value calls `hue_between`, so this checks the pairing and not the arc
        // formula. With 10 and 200 the short way is -170, a quarter of it -42.5, giving 327.5, far
        // from the 200 expected of the pair that is off.
        for (std::size_t j = 0; j < std::size(pairs); ++j)
            EXPECT_NEAR(m.*pairs[j].hue, i == j ? 200 : hue_between(10, 200, 0.25f), 1e-4f)
                << "pair " << i << ", hue " << j;
    }
}

TEST(Blend, WhitePointThroughItsReciprocal) {
    struct Case {
        float a, b, want;
    };
    // For 1 and 2 the reciprocals 1 and 0.5 average 0.75, hence 1.3333. A value of 0 or below
    // counts as reciprocal 0, so 0 and 2 give 0.25, hence 4, and a reciprocal of 0 turns back into
    // 0.
    for (const Case& c : {Case{1, 2, 1.3333334f}, Case{0, 2, 4}, Case{0, 0, 0}, Case{-1, 0, 0}}) {
        EditParams a, b;
        a.white_point = c.a, b.white_point = c.b;
        EXPECT_FLOAT_EQ(EditParams::blend(a, b, 0.5f).white_point, c.want) << c.a << " " << c.b;
    }
}

TEST(Blend, FilmLight) {
    struct Case {
        float a, b, x, want;
    };
    // A 0 on either side makes this a choice that switches at the half. Two set values blend
    // linearly: 3200 and 5600 give 4400, where reciprocals would give about 4073.
    for (const Case& c : {Case{0, 5500, 0.4f, 0}, Case{0, 5500, 0.5f, 5500}, Case{5500, 0, 0.6f, 0},
                          Case{3200, 5600, 0.5f, 4400}}) {
        EditParams a, b;
        a.film_light = c.a, b.film_light = c.b;
        EXPECT_FLOAT_EQ(EditParams::blend(a, b, c.x).film_light, c.want) << c.a << " " << c.b;
    }
}

TEST(Blend, PointColorsFollowTheirOwnRule) {
    const EditParams a = first(), b = second();
    for (float x : {0.2f, 0.5f, 0.8f})
        EXPECT_EQ(EditParams::blend(a, b, x).point_colors,
                  PointColors::blend(a.point_colors, b.point_colors, x));
}

TEST(Blend, InputsStayAsTheyWere) {
    const EditParams a = first(), b = second();
    const EditParams a2 = a, b2 = b;
    (void)EditParams::blend(a, b, 0.3f);
    EXPECT_TRUE(same_bytes(a, a2));
    EXPECT_TRUE(same_bytes(b, b2));
}

}  // namespace
}  // namespace orvan::blend
