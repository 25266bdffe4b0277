/*
 * Follows the edit settings from rule curves to changed pixels. The first tests blend hand-made
 * curves with tone_curves, where the slider signs choose between a plain sum, a mix record and
 * opposed weights. The later ones build a PhotoPlan from settings and a map, then apply it to
 * pixels through apply_gains and clear, both of which read the map at the four cells that
 * corners() finds around a pixel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "edit/analysis/measures.h"
#include "edit/analysis/plan.h"
#include "edit/analysis/tests/tool_settings.h"
#include "edit/settings/params.h"
#include "lens/correction.h"

namespace orvan {
namespace {

using photo_rules::Curve;
using photo_rules::RuleCurves;

// Samples f at each level index; lo and hi are the tones that the first and last levels stand for.
// Lambdas passed as f can't capture, since it is a plain function pointer.
Curve curve(float lo, float hi, float (*f)(std::size_t)) {
    Curve c;
    c.lo = lo;
    c.hi = hi;
    for (std::size_t k = 0; k < photo_rules::LEVELS; ++k) c.values[k] = f(k);
    return c;
}

// Hand-made rule curves: each pair's base and tone curves distinct.
RuleCurves rules() {
    // The pairs come in the order shadows raised, highlights lowered, shadows lowered, highlights
    // raised. A lowered pair already holds stops with their own sign, so callers scale it by the
    // slider's size alone.
    RuleCurves r;
    r.pairs[0] = {curve(-12, 2, [](std::size_t k) { return 1.0f - 0.02f * k; }),
                  curve(-10, 0, [](std::size_t k) { return 0.2f - 0.004f * k; })};
    r.pairs[1] = {curve(-12, 2, [](std::size_t k) { return -0.03f * k; }),
                  curve(-10, 0, [](std::size_t k) { return -0.005f * k; })};
    r.pairs[2] = {curve(-12, 2, [](std::size_t k) { return -0.5f + 0.01f * k; }),
                  curve(-10, 0, [](std::size_t) { return -0.1f; })};
    r.pairs[3] = {curve(-12, 2, [](std::size_t k) { return 0.015f * k; }),
                  curve(-10, 0, [](std::size_t k) { return 0.002f * k; })};
    // The 512 quantiles rise evenly from −10 to 0, which lets the opposed weights be worked out
    // again by plain sums.
    for (std::size_t k = 0; k < photo_rules::BASE_QUANTILES; ++k)
        r.base_quantiles[k] = -10.0f + 10.0f * float(k) / 511.0f;
    r.mixes[0] = {0.2f, 0.4f, 0.8f, 0.5f, 0.3f};
    r.mixes[1] = {0.5f, 0.5f, -0.4f, -0.9f, -0.6f};
    r.mixes[3] = {0.1f, 0.3f, -0.3f, 0.6f, 0.2f};
    return r;
}

TEST(ToneCurves, OneSliderScalesItsPairAndTheOtherAdds) {
    const RuleCurves r = rules();
    const photo_rules::CurvePair c = photo_map::tone_curves(r, 0.5f, 0.0f);
    for (std::size_t k = 0; k < photo_rules::LEVELS; ++k) {
        EXPECT_FLOAT_EQ(c.base.values[k], 0.5f * r.pairs[0].base.values[k]);
        EXPECT_FLOAT_EQ(c.tone.values[k], 0.5f * r.pairs[0].tone.values[k]);
    }
    // The blend keeps the tone ranges of its pairs, and base and tone have different ones: −12 to
    // 2 and −10 to 0.
    EXPECT_EQ(c.base.lo, -12.0f);
    EXPECT_EQ(c.tone.hi, 0.0f);
    // Highlights at −0.8 takes the lowered pair times 0.8, not −0.8; the minus sign has already
    // chosen the pair.
    const photo_rules::CurvePair h = photo_map::tone_curves(r, 0.0f, -0.8f);
    for (std::size_t k = 0; k < photo_rules::LEVELS; ++k)
        EXPECT_FLOAT_EQ(h.base.values[k], 0.8f * r.pairs[1].base.values[k]);
}

TEST(ToneCurves, SameSignsUseTheirMixRecord) {
    const RuleCurves r = rules();
    const photo_rules::CurvePair c = photo_map::tone_curves(r, -0.3f, -0.3f);
    const photo_rules::PairMix& m = r.mixes[1];  // m0 = m1 = 1, X = shift · 0.3
    for (std::size_t k = 0; k < photo_rules::LEVELS; ++k) {
        const float p = r.pairs[2].base.values[k], q = r.pairs[1].base.values[k];
        // At level 10 the plain sum is 0.3 · (−0.4) + 0.3 · (−0.3) = −0.21. Each part then moves
        // by its share towards 0.3 times its reference, and the shift is added on top.
        const float want =
            0.3f * p + 0.3f * q + (0.3f * m.shadows_reference - 0.3f * p) * m.shadows_share +
            (0.3f * m.highlights_reference - 0.3f * q) * m.highlights_share + m.shift * 0.3f;
        EXPECT_NEAR(c.base.values[k], want, 1e-6f) << k;
        // The mix record touches the base curve only; the tone curves simply add.
        EXPECT_FLOAT_EQ(c.tone.values[k],
                        0.3f * r.pairs[2].tone.values[k] + 0.3f * r.pairs[1].tone.values[k]);
    }
    // Shadows lowered with Highlights raised: mix 3 with the soft step.
    const photo_rules::CurvePair d = photo_map::tone_curves(r, -1.0f, 0.5f);
    const photo_rules::PairMix& m3 = r.mixes[3];
    // The divisor is 1 − exp(−2.4), so the step runs from 0 at 0 to exactly 1 at 1; at 0.5 it is
    // about 0.769.
    const float soft = (1 - std::exp(-2.4f * 0.5f)) / 0.9092821f;  // f(min(1, 0.5 / 1))
    const float p = r.pairs[2].base.values[7], q = r.pairs[3].base.values[7];
    // Each slider's pull is weighed by how strong the other one is beside it. Highlights at 0.5 is
    // half of Shadows, so the shadows part gets the soft step; the reverse ratio is capped at 1,
    // so the highlights part gets the full 1.
    const float want = 1.0f * p + 0.5f * q + (m3.shadows_reference - p) * m3.shadows_share * soft +
                       (0.5f * m3.highlights_reference - 0.5f * q) * m3.highlights_share * 1.0f +
                       m3.shift * 0.5f * soft;
    EXPECT_NEAR(d.base.values[7], want, 1e-5f);
}

TEST(ToneCurves, OpposedSlidersUseTheWeightsAndNoMix) {
    const RuleCurves r = rules();
    const photo_map::OpposedWeights w = photo_map::opposed_weights(r, 0.5f, -0.5f);
    ASSERT_TRUE(w.on);
    double a = 0, b = 0, cs = 0;
    for (float q : r.base_quantiles) {
        // s and h are the sizes of the stops each slider adds at one base quantile. Their overlap,
        // gathered in a and b, is what lowers the weights.
        const double s = std::fabs((r.pairs[0].base.at(q) + r.pairs[0].tone.at(q)) * 0.5);
        const double h = std::fabs((r.pairs[1].base.at(q) + r.pairs[1].tone.at(q)) * -0.5);
        a += std::sqrt(s * h), b += std::min(s, h), cs += s;
    }
    // The overlap b can't exceed cs, so this weight stays at 0.425 or above.
    EXPECT_NEAR(w.shadows, 1 - 0.575 * b / cs, 1e-5);
    // The mean overlap counts up to 0.8, which keeps this weight at 0.392 or above; with no
    // overlap it is still 0.933.
    EXPECT_NEAR(w.highlights, 1 - 0.676 * std::min(a / 512, 0.8) - 0.067, 1e-5);
    const photo_rules::CurvePair c = photo_map::tone_curves(r, 0.5f, -0.5f);
    for (std::size_t k = 0; k < photo_rules::LEVELS; ++k)
        EXPECT_FLOAT_EQ(c.base.values[k], w.shadows * 0.5f * r.pairs[0].base.values[k] +
                                              w.highlights * 0.5f * r.pairs[1].base.values[k]);
    // The weights are for raised Shadows with lowered Highlights alone. Equal signs, a slider at 0
    // and NaN leave them off.
    for (auto [s, h] :
         {std::pair{0.0f, -0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {std::nanf(""), -1.0f}})
        EXPECT_FALSE(photo_map::opposed_weights(r, s, h).on) << s << " " << h;
}

TEST(PhotoCorners, CellsAndWeights) {
    // Same size: each pixel sits on its own cell.
    const photo_map::Corners same = photo_map::corners(3, 2, 8, 5, 8, 5);
    EXPECT_EQ(same.cells[0], 2u * 8 + 3);
    EXPECT_EQ(same.weights[0], 1.0f);
    // Twice the map's size: pixel 3 lies at cell 1.25.
    const photo_map::Corners half = photo_map::corners(3, 0, 16, 4, 8, 2);
    EXPECT_EQ(half.cells[0], 1u);
    EXPECT_EQ(half.cells[1], 2u);
    EXPECT_EQ(half.cells[2], 9u);  // the next row, weighed 0 above the first centre
    EXPECT_FLOAT_EQ(half.weights[1], 0.25f);
    EXPECT_EQ(half.weights[2], 0.0f);
    // Edges clamp into the map.
    const photo_map::Corners corner = photo_map::corners(15, 3, 16, 4, 8, 2);
    for (std::size_t c : corner.cells) EXPECT_LT(c, 16u);
    float sum = 0;
    for (float w : corner.weights) sum += w;
    EXPECT_FLOAT_EQ(sum, 1.0f);
}

LinearImage grey_ramp(std::uint32_t w, std::uint32_t h) {
    LinearImage img = LinearImage::zeros(w, h);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        // Every row is the same ramp, from 0.02 to just under 0.82; the factors below give it a
        // slight warm tint.
        const float v = 0.02f + 0.8f * float(i % w) / float(w);
        img.pixels[4 * i] = v;
        img.pixels[4 * i + 1] = v * 0.9f;
        img.pixels[4 * i + 2] = v * 0.8f;
        img.pixels[4 * i + 3] = 1;
    }
    return img;
}

TEST(PhotoPlan, WhatEachSettingSwitchesOn) {
    const LinearImage img = grey_ramp(48, 32);
    EditParams on;
    on.highlights = -0.5f;
    on.clarity = 0.4f;
    on.dehaze = 0.3f;
    // One map serves all the cases, since it makes its members only when a plan asks for them.
    const auto map = pipeline::make_photo_map(img, on, LensCorrection{});
    struct Case {
        float film, highlights, shadows, clarity, dehaze;
        bool tones, clarity_on;
        float share;
    };
    // The haze share bends with Dehaze: 0.104 lies on the line from 0 to 0.26 at 0.25, and the
    // steps get smaller after that. At 2.0 it stops at 0.88, so the share stays below 1.
    const Case cases[] = {
        {0, -0.5f, 0, 0, 0, true, false, 0},      {0, 0, 0.2f, 0.4f, 0, true, true, 0},
        {0, 0, 0, -0.4f, 0, false, false, 0},     {0, 0, 0, 0, 0.25f, false, false, 0.26f},
        {0, 0, 0, 0, 0.5f, false, false, 0.5f},   {0, 0, 0, 0, 0.75f, false, false, 0.72f},
        {0, 0, 0, 0, 0.1f, false, false, 0.104f}, {0, 0, 0, 0, 2.0f, false, false, 0.88f},
        {0, 0, 0, 0, -0.3f, false, false, 0},     {0.5f, -0.5f, 0.5f, 0.5f, 0.5f, false, false, 0},
    };
    for (const Case& c : cases) {
        EditParams p =
            tool_settings::tone_tools(c.film, c.highlights, c.shadows, c.clarity, c.dehaze);
        // The map was made with metering 0, so a metering of 0.25 in the plan can only come from
        // the settings.
        p.metered_ev = 0.25f;
        const PhotoPlan plan = PhotoPlan::new_plan(p, map.get());
        EXPECT_EQ(plan.tones_on, c.tones) << c.dehaze;
        EXPECT_EQ(plan.clarity_on, c.clarity_on);
        EXPECT_NEAR(plan.haze_share, c.share, 1e-6f) << c.dehaze;
        // Film, or settings that need no map, give an empty plan with metering and air at 0. A
        // plan in use without Dehaze has air {1, 1, 1} instead.
        const bool empty =
            c.film != 0 || !(c.highlights != 0 || c.shadows != 0 || c.clarity > 0 || c.dehaze > 0);
        EXPECT_EQ(plan.metering, empty ? 0.0f : 0.25f);
        const Rgb air = empty ? Rgb{0, 0, 0} : (c.dehaze > 0 ? map->haze_map().air : Rgb{1, 1, 1});
        EXPECT_EQ(plan.air, air);
    }
    EditParams p;
    p.shadows = 0.5f;
    const PhotoPlan plan = PhotoPlan::new_plan(p, map.get());
    const photo_rules::CurvePair raw = photo_map::tone_curves(map->tone_map().curves, 0.5f, 0.0f);
    // tone_curves has already scaled the pair by Shadows' 0.5 and the plan halves the result, so a
    // quarter of the recorded stops remains.
    for (std::size_t k = 0; k < photo_rules::LEVELS; ++k)
        EXPECT_EQ(plan.tone_curves.base.values[k], raw.base.values[k] * 0.5f);
    // Without a map the plan must switch its tones off rather than fail.
    EXPECT_FALSE(PhotoPlan::new_plan(p, nullptr).tones_on);
    p.shadows = 0;
    p.clarity = 0.6f;
    const PhotoPlan clarity = PhotoPlan::new_plan(p, map.get());
    EXPECT_EQ(clarity.clarity_curves.tone.values[20],
              map->clarity_map().curves.tone.values[20] * 0.6f);
}

TEST(PhotoGains, AddStopsOfTheMapsAndHalfTheToneRanges) {
    const LinearImage img = grey_ramp(40, 30);
    const auto map = pipeline::make_photo_map(img, EditParams{}, LensCorrection{});
    PhotoPlan plan;  // nothing of the map on: only the tone ranges' share
    plan.metering = 0;
    Rgb colour = {0.3f, 0.2f, 0.1f};
    float stops = 0.8f;
    // Index 45 is column 5 of row 1. stops goes in holding the tone ranges' 0.8 and comes out as
    // the total applied, here half of that.
    photo_map::apply_gains(plan, *map, 45, 40, 30, colour, stops);
    EXPECT_FLOAT_EQ(stops, 0.4f);
    const Rgb light = photo_map::to_photo({0.3f, 0.2f, 0.1f});
    const float g = std::exp2(0.4f);
    // One factor, 2^0.4 or about 1.32, multiplies all three channels in photo colour, so their
    // ratios there are kept.
    EXPECT_EQ(colour, photo_map::from_photo({light[0] * g, light[1] * g, light[2] * g}));

    // With the tone curves on, a pixel gains what stops_at gives it.
    EditParams p;
    p.highlights = -1.0f;
    const PhotoPlan on = PhotoPlan::new_plan(p, map.get());
    Rgb c2 = {0.6f, 0.55f, 0.5f};
    float s2 = 0;
    const photo_map::Corners corners =
        photo_map::corners(13, 7, 40, 30, map->width(), map->height());
    // Must be worked out before apply_gains, which overwrites c2. As s2 goes in as 0, what comes
    // out is the map's stops alone.
    const float want = on.stops_at(*map, corners, photo_map::tone_of(photo_map::to_photo(c2), 0));
    photo_map::apply_gains(on, *map, 7 * 40 + 13, 40, 30, c2, s2);
    EXPECT_EQ(s2, want);
}

TEST(PhotoClear, FadesInAboveTheDarkAndNeverRemovesTooMuch) {
    const PhotoMap map({{0.5f, 0.5f, 0.5f}}, 1, 1, 0);
    PhotoPlan plan;
    plan.haze_share = 0.88f;
    plan.air = {0.5f, 0.5f, 0.5f};
    const photo_map::Corners c = photo_map::corners(0, 0, 1, 1, 1, 1);
    // Darker than HAZE_FROM: untouched.
    const Rgb dark = {0.0004f, 0.0004f, 0.0004f};
    EXPECT_EQ(photo_map::clear(plan, map, c, dark, 1.0f), dark);
    // Clearing 72 % of this air light would take blue below 0; the channel
    // floor keeps every channel at a share of its own light.
    const Rgb bright = {0.45f, 0.4f, 0.3f};
    const Rgb out = photo_map::clear(plan, map, c, bright, 1.0f);
    // Makes sure the case is a real one: 0.3 − 0.36 = −0.06, so plain subtraction would go below
    // 0.
    ASSERT_LT(bright[2] - 0.72f * 0.5f, 0.0f);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_LT(out[k], bright[k]);
        EXPECT_GT(out[k], 0.0f);
    }
    EXPECT_GT(out[2] / bright[2], 0.2f);
    // The haze line of a one-pixel map is its whole haze: at most 72 % of the
    // air light comes off.
    Rgb hazy = {0.5f, 0.5f, 0.5f};
    const Rgb cleared = photo_map::clear(plan, map, c, hazy, 1.0f);
    // Haze is taken off and the rest stretched: (0.5 − 0.36) / 0.28 = 0.5. A pixel at the air
    // light itself therefore doesn't get darker.
    EXPECT_GE(cleared[0], (0.5f - 0.72f * 0.5f) / (1 - 0.72f) - 1e-5f);
    plan.haze_share = 0;
    // With no share the pixel must come back bit for bit, not merely close.
    EXPECT_EQ(photo_map::clear(plan, map, c, bright, 1.0f), bright);
}

}  // namespace
}  // namespace orvan
