/*
 * Checks how DetailPlan::new_plan turns slider settings, frame size and tone measures into radii,
 * strengths and epsilons, and when it yields no plan. Most tests go through plan_of, which passes
 * no photo map and default tone measures; the last one measures a small synthetic picture to get a
 * real map. A radius of 0 stands for a pass that is switched off, so several checks look at radii
 * to see which passes run.
 */
#include "edit/detail/plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "edit/analysis/measures.h"
#include "edit/settings/params.h"
#include "lens/correction.h"

namespace orvan {
namespace {

const Frame preview = Frame::of(2048, 1365);  // grain scale 1
const Frame half = Frame::of(1024, 683);      // grain scale 2
const tone_ranges::ToneMeasures defaults{};

// The tests dereference the result unchecked, so the settings given must switch on at least one
// pass wherever a plan is expected.
std::optional<DetailPlan> plan_of(const EditParams& p, const Frame& f = preview) {
    return DetailPlan::new_plan(p, f, defaults, nullptr);
}

TEST(DetailPlan, NothingAtRest) {
    EXPECT_FALSE(plan_of(EditParams{}).has_value());
    EditParams film_on;
    film_on.film_amount = 1;
    film_on.highlights = -0.5f;  // the tone sets are off with the film on
    EXPECT_FALSE(plan_of(film_on).has_value());
}

TEST(DetailPlan, RadiiScaleWithTheFrame) {
    EditParams p;
    p.noise_chroma = 0.5f;
    p.noise_luma = 0.2f;
    p.texture = 0.3f;
    p.dehaze = 0.4f;
    p.clarity = -0.2f;
    const DetailPlan a = *plan_of(p);
    EXPECT_EQ(a.chroma_radius, 6u);
    EXPECT_EQ(a.luma_radius, 1u);
    EXPECT_EQ(a.texture_radius, 4u);
    EXPECT_EQ(a.clarity_radius, 32u);
    EXPECT_EQ(a.dehaze_radius, 160u);
    EXPECT_EQ(a.dehaze_mean, 2u);
    EXPECT_EQ(a.dehaze_patch, 20u);
    EXPECT_FLOAT_EQ(a.chroma_mix, 0.5f);
    EXPECT_FLOAT_EQ(a.luma_eps, 0.008f * 0.008f);
    // Half the frame size halves the radii, such as 160 to 80 for Dehaze, so an effect covers the
    // same part of the picture at either size.
    const DetailPlan b = *plan_of(p, half);
    EXPECT_EQ(b.chroma_radius, 3u);
    EXPECT_EQ(b.luma_radius, 1u);  // 0.5 rounds to 1
    EXPECT_EQ(b.texture_radius, 2u);
    EXPECT_EQ(b.dehaze_radius, 80u);
    EXPECT_EQ(b.dehaze_mean, 1u);
    // An edge is about twice as steep per pixel at half size; the factor 0.5 brings its slope back
    // to the preview's before the masking threshold is applied.
    EXPECT_FLOAT_EQ(b.slope_scale, 0.5f);
    // With the film on, Dehaze takes the ordinary path: radius 128 instead of 160, no dark-channel
    // mean and the larger epsilon. Positive Clarity now has a pass of its own, with radius 128.
    p.film_amount = 1;
    p.clarity = 0.5f;
    const DetailPlan c = *plan_of(p);
    EXPECT_EQ(c.clarity_radius, 128u);
    EXPECT_EQ(c.dehaze_radius, 128u);
    EXPECT_EQ(c.dehaze_mean, 0u);
    EXPECT_FLOAT_EQ(c.dehaze_eps, 0.04f);
}

TEST(DetailPlan, Sharpening) {
    EditParams p;
    p.sharpen_amount = 0.7f;
    p.sharpen_radius = 1;
    p.sharpen_masking = 30;
    const DetailPlan a = *plan_of(p);
    EXPECT_FLOAT_EQ(a.sharpen_sigma, 1.0f);
    EXPECT_EQ(a.sharpen_kernel, 3u);
    // Masking is given in percent, so 30 becomes a threshold of 0.3.
    EXPECT_FLOAT_EQ(a.sharpen_threshold, 0.3f);
    EXPECT_EQ(a.chroma_radius, 0u);
    p.sharpen_radius = 500;
    // The kernel radius is 3 at sigma 1 but stops at 96 for a huge radius, which bounds the cost
    // of the blur.
    EXPECT_EQ(plan_of(p)->sharpen_kernel, 96u);
    p.sharpen_radius = 0;  // no sharpening, nothing else: no plan
    EXPECT_FALSE(plan_of(p).has_value());
}

TEST(DetailPlan, ClarityWithTheFilmOnAndOff) {
    EditParams p;
    p.film_amount = 1;
    p.clarity = 0.5f;
    const DetailPlan on = *plan_of(p);
    // With the film on the two directions scale differently: 0.5 becomes 1.25, a factor of 2.5,
    // while −0.5 becomes −0.15, a factor of 0.3.
    EXPECT_FLOAT_EQ(on.clarity_amount, 1.25f);
    EXPECT_FLOAT_EQ(on.clarity_eps, 2.25f);
    p.clarity = -0.5f;
    EXPECT_FLOAT_EQ(plan_of(p)->clarity_amount, -0.15f);
    p.film_amount = 0;
    p.clarity = 0.5f;  // the photo plan's Clarity + takes it
    EXPECT_EQ(plan_of(p)->clarity_radius, 0u);
    p.clarity = -0.5f;
    const DetailPlan off = *plan_of(p);
    EXPECT_EQ(off.clarity_radius, 32u);
    EXPECT_FLOAT_EQ(off.clarity_amount, -0.5f);
    EXPECT_FLOAT_EQ(off.clarity_eps, 9.0f);
    p.exposure_ev = 1.5f;
    p.metered_ev = -0.5f;
    // Middle grey is log2 0.18 = −2.4739; 1.5 stops of exposure move the centre down to −3.9739.
    // The metered exposure stays out of it and is carried separately.
    EXPECT_FLOAT_EQ(plan_of(p)->clarity_mid, -2.4739311f - 1.5f);
    EXPECT_FLOAT_EQ(plan_of(p)->clarity_metered, -0.5f);
    EXPECT_FLOAT_EQ(plan_of(p)->texture().centre, -2.4739311f - 1.5f);
}

TEST(DetailPlan, DehazeStrengths) {
    // Negative Dehaze adds haze by the ordinary method whether the film is on or off, so both
    // rounds expect the same values.
    for (float film : {0.0f, 1.0f}) {
        EditParams p;
        p.film_amount = film;
        p.dehaze = -0.2f;
        const DetailPlan d = *plan_of(p);
        EXPECT_FLOAT_EQ(d.dehaze_amount, -1.8f);
        EXPECT_EQ(d.dehaze_radius, 128u);
        EXPECT_EQ(d.dehaze_mean, 0u);
        EXPECT_EQ(d.dehaze_patch, 0u);
        EXPECT_FALSE(d.lightroom_dehaze);
        EXPECT_FALSE(d.dehaze().lightroom);
    }
    EditParams p;
    p.dehaze = 0.5f;
    const DetailPlan lr = *plan_of(p);
    EXPECT_TRUE(lr.lightroom_dehaze);
    // About 0.45 for a slider at 0.5.
    EXPECT_FLOAT_EQ(lr.dehaze_amount, 0.82f * std::pow(0.5f, 0.866f));
    EXPECT_FLOAT_EQ(lr.dehaze_eps, 0.01f);
    // A partial film amount already counts as film on, so the other strength curve applies, giving
    // about 0.49.
    p.film_amount = 0.5f;
    EXPECT_FLOAT_EQ(plan_of(p)->dehaze_amount, 0.87f * std::pow(0.5f, 0.83f));
}

TEST(DetailPlan, OpposedSlidersDampBothToneSetsWithoutAMap) {
    EditParams p;
    p.shadows = 0.6f;
    p.highlights = -0.2f;
    const DetailPlan d = *plan_of(p);
    // The Highlights set made with the factor 1 − 0.1 · 0.2.
    const auto h = detail::gain_curve(
        p, preview, tone_ranges::HIGHLIGHTS_TABLE,
        {std::clamp(1.7785f - 0.3641f * (defaults.median - defaults.p1), -1.0f, 2.5f),
         std::clamp(-0.5327f - 0.5229f * defaults.mean, 0.1f, 1.4f),
         std::fmin(std::fmax(0.2435f * defaults.kurtosis - 0.2332f, 0.0f), 0.6f)},
        -0.2f, 0.98f, curves::lightroom_highlights);
    EXPECT_EQ(d.tone_sets[0].gains, h.gains);
    EXPECT_GT(d.tone_sets[0].radius, 0u);
    EXPECT_GT(d.tone_sets[1].radius, 0u);
    // Tone sets alone do not turn on the photo gains; without a map they stay off.
    EXPECT_FALSE(d.photo_gains_on());
}

TEST(DetailPlan, TheMapSwitchesThePhotoGainsAndItsOpposedWeights) {
    LinearImage img = LinearImage::zeros(64, 48);
    // A grey ramp from left to right, the same in every row, from 0.01 to about 0.50, which gives
    // the measures a spread of tones.
    for (std::size_t i = 0; i < 64 * 48; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            img.pixels[4 * i + c] = 0.01f + 0.5f * float(i % 64) / 64;
    EditParams p;
    p.shadows = 0.6f;
    p.highlights = -0.2f;
    const auto m = pipeline::measure_photo(img, p, LensCorrection{});
    // Stops the test here if no map was made, since the lines below dereference it.
    ASSERT_TRUE(m.map);
    const DetailPlan d = *DetailPlan::new_plan(p, Frame::of(64, 48), m.tone_ranges, m.map.get());
    EXPECT_TRUE(d.photo_gains_on());
    // With a map the opposed sliders are weighted from its own tone curves, in place of the fixed
    // factor of the test above.
    const photo_map::OpposedWeights w =
        photo_map::opposed_weights(m.map->tone_map().curves, 0.6f, -0.2f);
    const auto sets = detail::photo_gains(p, m.tone_ranges, w, Frame::of(64, 48));
    EXPECT_EQ(d.tone_sets[0].gains, sets[0].gains);
    EXPECT_EQ(d.tone_sets[1].gains, sets[1].gains);
}

}  // namespace
}  // namespace orvan
