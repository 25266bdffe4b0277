// The detail stage, executing its plan.

#include <gtest/gtest.h>

#include <algorithm>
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

// Mean distance of each pixel's luminance (in stops) from the mean of its
// 5 × 5 neighbourhood: what Clarity raises and lowers.
double local_contrast(const LinearImage& img) {
    const auto stops = [&](std::size_t x, std::size_t y) {
        const float* p = img.pixels.data() + 4 * (y * img.width + x);
        return std::log2(std::max(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2], 1e-6));
    };
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t y = 2; y + 2 < img.height; ++y)
        for (std::size_t x = 2; x + 2 < img.width; ++x) {
            double mean = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) mean += stops(x + dx, y + dy);
            sum += std::fabs(stops(x, y) - mean / 25);
            ++n;
        }
    return sum / static_cast<double>(n);
}

// The mean share of each pixel's brightest channel that its darkest one
// reaches: haze greys colours (a veil of the same light over all of them),
// so it lifts this share; dehaze lowers it.
double veil(const LinearImage& img) {
    double sum = 0;
    for (std::size_t i = 0; i < img.pixel_count(); ++i) {
        const float* p = img.pixels.data() + 4 * i;
        sum += std::min({p[0], p[1], p[2]}) / std::max({p[0], p[1], p[2], 1e-6f});
    }
    return sum / static_cast<double>(img.pixel_count());
}

TEST(DetailStage, ClarityRaisesLocalContrastAndNegativeClarityLowersIt) {
    const LinearImage src = scene(64, 48);
    const double before = local_contrast(src);
    for (const float film : {1.0f, 0.0f}) {  // the film's clarity, and Lightroom's on scene light
        EditParams p;
        p.film_amount = film;
        p.clarity = 1;
        const double up = local_contrast(detailed(p, src));
        p.clarity = -1;
        const double down = local_contrast(detailed(p, src));
        EXPECT_GT(up, before * 1.02) << "film " << film;
        EXPECT_LT(down, before * 0.98) << "film " << film;
    }
}

TEST(DetailStage, LightroomShadowsAndDehazeWorkThroughThePhotoMap) {
    const LinearImage src = scene(96, 64);
    EditParams p;
    p.shadows = 0.8f;
    const LinearImage lifted = detailed(p, src);
    // The darkest corner (top left) comes up.
    EXPECT_GT(lifted.pixels[1], src.pixels[1]);
    // Dehaze takes the veil away, more with more dehaze; a negative dehaze
    // adds one.
    const auto dehazed = [&](float amount) {
        EditParams haze;
        haze.dehaze = amount;
        return veil(detailed(haze, src));
    };
    const double none = veil(src), some = dehazed(0.3f), more = dehazed(0.8f);
    EXPECT_LT(some, none);
    EXPECT_LT(more, some);
    EXPECT_GT(dehazed(-0.6f), none);
}

}  // namespace
}  // namespace orvan
