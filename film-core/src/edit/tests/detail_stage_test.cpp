// The detail stage and the plan it executes.

#include <gtest/gtest.h>

#include <cmath>

#include "edit/detail_stage.h"
#include "edit/photo_map.h"
#include "edit/tests/render_testing.h"
#include "lens/correction.h"

namespace orvan {
namespace {

using render_testing::same_bits;
using render_testing::scene;

// Resting settings give an empty result, so a caller has to test the plan before reading it.
TEST(DetailPlan, NothingAtRest) {
    EXPECT_FALSE(DetailPlan::new_plan(EditParams{}, Frame::of(2048, 1365), PhotoMeasures{}));
}

TEST(DetailPlan, RadiiScaleWithThePicture) {
    EditParams p;
    p.noise_chroma = 0.5f;
    p.noise_luma = 0.5f;
    p.texture = 0.3f;
    p.dehaze = 0.4f;
    p.clarity = -0.5f;
    const auto full = DetailPlan::new_plan(p, Frame::of(2048, 1365), {});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->chroma_radius, 6u);
    EXPECT_EQ(full->luma_radius, 1u);
    EXPECT_EQ(full->texture_radius, 4u);
    EXPECT_EQ(full->clarity_radius, 32u);
    EXPECT_EQ(full->dehaze_radius, 160u);
    EXPECT_EQ(full->dehaze_mean, 2u);
    EXPECT_EQ(full->dehaze_patch, 20u);
    EXPECT_FLOAT_EQ(full->clarity_eps, 9.0f);
    // Half the long side halves the chroma radius from 6 to 3 and texture from 4 to 2, while luma
    // stays at 1 rather than vanishing.
    const auto half = DetailPlan::new_plan(p, Frame::of(1024, 700), {});
    EXPECT_EQ(half->chroma_radius, 3u);
    EXPECT_EQ(half->luma_radius, 1u);
    EXPECT_EQ(half->texture_radius, 2u);
    // The film switches the same sliders to other constants: clarity 0.5 becomes an amount of 1.25
    // at radius 128, and dehaze goes from radius 160 to 128 with no mean radius.
    p.film_amount = 1;
    p.clarity = 0.5f;
    const auto film = DetailPlan::new_plan(p, Frame::of(2048, 1365), {});
    EXPECT_EQ(film->clarity_radius, 128u);
    EXPECT_FLOAT_EQ(film->clarity_amount, 1.25f);
    EXPECT_EQ(film->dehaze_radius, 128u);
    EXPECT_EQ(film->dehaze_mean, 0u);
    // Noise, texture and dehaze are still set, so a plan exists to dereference; only its clarity
    // is off.
    p.film_amount = 0;
    EXPECT_EQ(DetailPlan::new_plan(p, Frame::of(2048, 1365), {})->clarity_radius, 0u)
        << "positive clarity with the film off belongs to the photo map";
}

TEST(DetailPlan, SharpeningKernelAndNegativeDehaze) {
    EditParams p;
    p.sharpen_amount = 1;
    p.sharpen_radius = 1;
    EXPECT_EQ(DetailPlan::new_plan(p, Frame::of(2048, 10), {})->sharpen_kernel, 3u);
    // An extreme radius checks the upper bound: the kernel stops at 96.
    p.sharpen_radius = 1000;
    EXPECT_EQ(DetailPlan::new_plan(p, Frame::of(2048, 10), {})->sharpen_kernel, 96u);
    EditParams d;
    d.dehaze = -0.2f;
    const auto plan = DetailPlan::new_plan(d, Frame::of(2048, 10), {});
    EXPECT_FLOAT_EQ(plan->dehaze_amount, -1.8f);
    EXPECT_EQ(plan->dehaze_radius, 128u);
    EXPECT_EQ(plan->dehaze_patch, 0u);
}

// Takes the picture by value, so the caller's source stays intact for comparison. Measures come
// from the picture before the stage changes it, and the frame is its own size, so radii shrink
// with these small scenes.
LinearImage detailed(const EditParams& p, LinearImage img) {
    detail::apply(img, p, Frame::of(img.width, img.height), pipeline::measure_photo(img, p, {}));
    return img;
}

TEST(DetailStage, RestingPlanLeavesThePictureBitForBit) {
    EXPECT_TRUE(same_bits(detailed(EditParams{}, scene(30, 20)), scene(30, 20)));
}

TEST(DetailStage, ColourNoiseKeepsBrightness) {
    EditParams p;
    p.noise_chroma = 1;
    const LinearImage src = scene(40, 30);
    const LinearImage out = detailed(p, src);
    EXPECT_FALSE(same_bits(out, src));
    for (std::size_t i = 0; i < src.pixel_count(); ++i) {
        const float* a = src.pixels.data() + 4 * i;
        const float* b = out.pixels.data() + 4 * i;
        const float la = 0.2126f * a[0] + 0.7152f * a[1] + 0.0722f * a[2];
        const float lb = 0.2126f * b[0] + 0.7152f * b[1] + 0.0722f * b[2];
        // The tolerance is relative for bright pixels but never falls below 1e-4, so black pixels
        // do not demand an exact match. Alpha, checked next, must be exact.
        ASSERT_NEAR(lb, la, 1e-4f * (la + 1));
        ASSERT_EQ(a[3], b[3]);
    }
}

// Columns 0 to 8 are black and 9 to 15 are 0.6, a hard edge where sharpening would undershoot
// below zero on the dark side. The corner pixel must stay exactly 0.
TEST(DetailStage, BlackStaysBlackAndSharpeningNeverGoesBelowZero) {
    EditParams p;
    p.sharpen_amount = 3;
    p.sharpen_radius = 2;
    p.noise_chroma = 1;
    LinearImage img = LinearImage::zeros(16, 16);
    for (std::size_t i = 0; i < img.pixel_count(); ++i)
        if ((i % 16) > 8) img.pixels[4 * i] = img.pixels[4 * i + 1] = img.pixels[4 * i + 2] = 0.6f;
    const LinearImage out = detailed(p, img);
    for (float v : out.pixels) EXPECT_GE(v, 0.0f);
    EXPECT_EQ(out.pixels[0], 0.0f);
}

// The slope is half the difference of the two neighbours, read from the fourth component. With
// values 0, 1, 4, 9, 16, index 2 gives (9 − 1) / 2 = 4. An index past the end falls back to the
// last texel, so index 4 gives (16 − 9) / 2 = 3.5, and a line of one texel gives 0.
TEST(DetailStage, OnePixelWideHasNoSideSlope) {
    std::vector<Texel> column(5);
    for (std::size_t i = 0; i < 5; ++i) column[i] = {0, 0, 0, float(i * i)};
    EXPECT_EQ(detail::edge_slope(column.data(), 0, 1, 1), 0.0f);
    EXPECT_EQ(detail::edge_slope(column.data(), 2, 5, 1), 4.0f);
    EXPECT_EQ(detail::edge_slope(column.data(), 4, 5, 1), 3.5f);
}

TEST(DetailStage, ClarityLiftsLocalContrastWithTheFilm) {
    EditParams p;
    p.film_amount = 1;
    p.clarity = 1;
    const LinearImage src = scene(64, 48);
    const LinearImage out = detailed(p, src);
    EXPECT_FALSE(same_bits(out, src));
    // Without the film, clarity has to be negative to act here, because a positive value gets a
    // radius of 0 in the plan.
    p.film_amount = 0;
    p.clarity = -1;  // Lightroom's, on scene light
    EXPECT_FALSE(same_bits(detailed(p, src), src));
}

}  // namespace
}  // namespace orvan
