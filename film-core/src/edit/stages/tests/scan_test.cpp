// The scan stage on the shown brightness.

#include <gtest/gtest.h>

#include "color.h"
#include "edit/stages/scan.h"
#include "linear_image.h"

namespace orvan {
namespace {

// A picture with one upright edge in the middle, at column w / 2. Green and blue are a half and a
// quarter of red, so the channels can be told apart, and alpha is 0.5 throughout.
LinearImage bar(std::uint32_t w, std::uint32_t h, float left, float right) {
    LinearImage img = LinearImage::zeros(w, h);
    for (std::size_t i = 0; i < img.pixel_count(); ++i) {
        const float v = (i % w) < w / 2 ? left : right;
        img.pixels[4 * i] = v;
        img.pixels[4 * i + 1] = v * 0.5f;
        img.pixels[4 * i + 2] = v * 0.25f;
        img.pixels[4 * i + 3] = 0.5f;
    }
    return img;
}

TEST(Scan, NothingPlannedOnlyClampsThroughTheCurve) {
    LinearImage img = bar(8, 4, -0.5f, 3.0f);
    // Replaces a negative green by a value inside 0..1, which must survive the way through the
    // curve and back.
    img.pixels[1] = 0.2f;
    scan::apply(img, {});
    EXPECT_EQ(img.pixels[0], 0.0f);
    EXPECT_NEAR(img.pixels[1], 0.2f, 1e-6f);
    // The last pixel of the first row lies in the bright half, so its 3.0 is cut to 1.
    EXPECT_EQ(img.pixels[4 * 7], 1.0f);
    EXPECT_EQ(img.pixels[3], 0.5f) << "alpha stays";
}

TEST(Scan, SharpnessRaisesEdgesAndSofteningLowersThem) {
    const LinearImage src = bar(32, 8, 0.05f, 0.5f);
    LinearImage sharp = src, soft = src;
    scan::apply(sharp, {2, 1.5f, 0, 0});
    scan::apply(soft, {2, -0.75f, 0, 0});
    // Row 3, in the columns right and left of the edge: 16 is the first bright one, 15 the last
    // dark one. Sharpening pushes the two apart, softening draws them together.
    const std::size_t bright_edge = 4 * (3 * 32 + 16), dark_edge = 4 * (3 * 32 + 15);
    EXPECT_GT(sharp.pixels[bright_edge], src.pixels[bright_edge]);
    EXPECT_LT(sharp.pixels[dark_edge], src.pixels[dark_edge]);
    EXPECT_LT(soft.pixels[bright_edge], src.pixels[bright_edge]);
    EXPECT_GT(soft.pixels[dark_edge], src.pixels[dark_edge]);
    // Far from the edge nothing moves (within rounding of the curve).
    EXPECT_NEAR(sharp.pixels[4 * (3 * 32 + 2)], src.pixels[4 * (3 * 32 + 2)], 1e-5f);
}

TEST(Scan, MistLiftsBlackBesideBright) {
    LinearImage img = bar(64, 8, 0.0f, 1.0f);
    scan::apply(img, {0, 0, 6, 0.3f});
    // Column 30 lies two pixels from the bright half and column 2 lies thirty away, so the glow
    // has to fall off with distance.
    EXPECT_GT(img.pixels[4 * (3 * 64 + 30)], 0.0f);
    EXPECT_GT(img.pixels[4 * (3 * 64 + 30)], img.pixels[4 * (3 * 64 + 2)]);
    for (float v : img.pixels) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(Scan, MapsKeepTheirLevelAtTheEdges) {
    // An even picture blurred stays even: the edges are divided by the share
    // of the kernel inside.
    std::vector<float> flat(20 * 10, 0.4f);
    const auto map = scan::scan_map(flat, 20, 10, scan::paper_light, 3);
    ASSERT_TRUE(map);
    for (float v : *map) EXPECT_NEAR(v, scan::paper_light(0.4f), 1e-4f);
    // A size of 0 yields no map at all, not an unblurred one.
    EXPECT_FALSE(scan::scan_map(flat, 20, 10, scan::paper_light, 0));
}

}  // namespace
}  // namespace orvan
