// The detail stage, executing its plan.

#include <gtest/gtest.h>

#include <cmath>

#include "edit/analysis/measures.h"
#include "edit/detail/stage.h"
#include "edit/pipeline/tests/render_testing.h"
#include "lens/correction.h"

namespace orvan {
namespace {

using render_testing::same_bits;
using render_testing::scene;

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
        ASSERT_NEAR(lb, la, 1e-4f * (la + 1));
        ASSERT_EQ(a[3], b[3]);
    }
}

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

TEST(DetailStage, OnePixelWideHasNoSideSlope) {
    std::vector<float> column(5);
    for (std::size_t i = 0; i < 5; ++i) column[i] = float(i * i);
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
    p.film_amount = 0;
    p.clarity = -1;  // Lightroom's, on scene light
    EXPECT_FALSE(same_bits(detailed(p, src), src));
}

TEST(DetailStage, LightroomShadowsAndDehazeWorkThroughThePhotoMap) {
    const LinearImage src = scene(96, 64);
    EditParams p;
    p.shadows = 0.8f;
    const LinearImage lifted = detailed(p, src);
    // The darkest corner (top left) comes up.
    EXPECT_GT(lifted.pixels[1], src.pixels[1]);
    EditParams haze;
    haze.dehaze = 0.6f;
    EXPECT_FALSE(same_bits(detailed(haze, src), src));
}

}  // namespace
}  // namespace orvan
