/*
 * The tests check how a picture is turned, mirrored, straightened and cropped, first as pure
 * geometry and then on rendered pixels. Framing::geometry derives the output size, the rotation
 * and the fill scale, its forward and inverse maps link source and output points, and apply
 * renders by those rules with framing::sample reading between pixels. The rendering tests use a
 * picture whose colours are its own coordinates, so an output pixel names the source position it
 * was read from.
 */
#include "edit/geometry/framing.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

namespace orvan {
namespace {

// A picture whose pixel (x, y) holds (x, y, x + 10y, 1): every sample tells
// where it came from.
LinearImage coordinates(std::uint32_t w, std::uint32_t h) {
    // Small whole numbers are exact in a float, so the tests can compare copied pixels with
    // EXPECT_EQ.
    LinearImage image = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Widening y first makes the index product 64-bit, where y * w alone would be computed
            // in 32 bits.
            float* p = image.pixels.data() + (std::size_t{y} * w + x) * 4;
            p[0] = static_cast<float>(x);
            p[1] = static_cast<float>(y);
            p[2] = static_cast<float>(x + 10 * y);
            p[3] = 1;
        }
    return image;
}

std::array<float, 4> pixel(const LinearImage& image, std::uint32_t x, std::uint32_t y) {
    const float* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(FramingGeometry, SizesOfTurnsAndCrops) {
    struct Case {
        std::uint8_t turns;
        // The crop holds fractions of the picture after its quarter turns. With one turn 3000 ×
        // 2000 becomes 2000 × 3000, and half of each side is 1000 × 1500; without a turn, 0.1 to
        // 0.6 of 3000 is 1500.
        CropRect crop;
        std::uint32_t width, height;
    } cases[] = {
        {0, {}, 3000, 2000},
        {1, {}, 2000, 3000},
        {2, {}, 3000, 2000},
        {3, {}, 2000, 3000},
        {5, {}, 2000, 3000},                      // used modulo 4
        {0, {0.1f, 0.25f, 0.6f, 0.75f}, 1500, 1000},
        {1, {0, 0, 0.5f, 0.5f}, 1000, 1500},
        {0, {0.6f, 0, 0.4f, 1}, 1, 2000},          // right < left: 1 pixel
        {0, {0, 0, 0, 0}, 1, 1},
        {0, {-0.1f, 0, 1.2f, 1}, 3000, 2000},      // never wider than the picture
    };
    for (const Case& c : cases) {
        Framing f;
        f.quarter_turns = c.turns;
        const FramingGeometry g = Framing::geometry(f, c.crop, 3000, 2000);
        // The cast prints the turns as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(g.width, c.width) << int(c.turns) << " " << c.crop.left << " " << c.crop.right;
        EXPECT_EQ(g.height, c.height) << int(c.turns) << " " << c.crop.top;
    }
}

TEST(FramingGeometry, StraightenIsClampedAndFills) {
    Framing f;
    // Angles are limited to 45° either way: 50 acts as 45 and −90 as −45, which is why the sine is
    // compared by its size only.
    for (float angle : {50.0f, 45.0f, -90.0f}) {
        f.straighten = angle;
        const FramingGeometry g = f.geometry(300, 200);
        EXPECT_NEAR(std::fabs(g.sin), std::sqrt(0.5f), 1e-6f) << angle;
        // cos 45° + 1.5 × sin 45°
        EXPECT_NEAR(g.fill, 2.5f * std::sqrt(0.5f), 1e-5f) << angle;
    }
    // An angle that is not a number counts as no rotation, so the sine is 0 and the fill scale 1.
    f.straighten = std::nanf("");
    EXPECT_EQ(f.geometry(300, 200).sin, 0.0f);
    EXPECT_EQ(f.geometry(300, 200).fill, 1.0f);
    // An empty picture keeps a finite fill.
    f.straighten = 10;
    // The fill depends on the ratio of the sides, which is 0 / 0 for this picture and must not
    // reach the result as NaN.
    EXPECT_TRUE(std::isfinite(f.geometry(0, 0).fill));
}

TEST(FramingGeometry, InverseUndoesForward) {
    for (std::uint8_t turns = 0; turns < 4; ++turns)
        for (bool mirrored : {false, true})
            for (float angle : {0.0f, 7.5f, -30.0f}) {
                // The source corner (0, 0) falls outside this crop when nothing is turned, so the
                // round trip also needs maps that don't clamp to the visible area.
                Framing f{{0.1f, 0.2f, 0.9f, 0.7f}, angle, turns, mirrored};
                const FramingGeometry g = f.geometry(640, 480);
                for (Point p : {Point{0, 0}, Point{100, 37}, Point{639, 479}}) {
                    const Point back = g.inverse(g.forward(p));
                    EXPECT_NEAR(back.x, p.x, 1e-3f);
                    EXPECT_NEAR(back.y, p.y, 1e-3f);
                }
            }
}

TEST(Framing, IdentityRendersACopy) {
    const LinearImage image = coordinates(7, 5);
    EXPECT_TRUE(Framing::is_identity(Framing{}));
    EXPECT_EQ(Framing::apply(Framing{}, image), image);
}

TEST(Framing, QuarterTurnPutsBottomLeftOnTop) {
    const LinearImage image = coordinates(4, 3);
    Framing f;
    f.quarter_turns = 1;
    const LinearImage out = Framing::apply(f, image);
    ASSERT_EQ(out.width, 3u);
    ASSERT_EQ(out.height, 4u);
    // A clockwise turn moves the left column to the top row, bottom pixel first: output (0, 0)
    // reads source (0, 2) and output (2, 0) reads source (0, 0).
    const auto tl = pixel(out, 0, 0);
    EXPECT_EQ(tl[0], 0);  // source column 0 …
    EXPECT_EQ(tl[1], 2);  // … of the bottom row
    const auto tr = pixel(out, 2, 0);
    EXPECT_EQ(tr[0], 0);
    EXPECT_EQ(tr[1], 0);
    f.quarter_turns = 0;
    f.mirrored = true;
    // Mirroring swaps left and right, so the first output column reads the last source column, 3.
    EXPECT_EQ(pixel(Framing::apply(f, image), 0, 0)[0], 3);
}

TEST(Framing, CropCutsTheTurnedPicture) {
    const LinearImage image = coordinates(10, 8);
    Framing f;
    f.crop = {0.2f, 0.25f, 0.7f, 0.75f};
    const LinearImage out = Framing::apply(f, image);
    // Width is (0.7 − 0.2) × 10 = 5 and height (0.75 − 0.25) × 8 = 4; the first pixel kept is (0.2
    // × 10, 0.25 × 8) = (2, 2).
    ASSERT_EQ(out.width, 5u);
    ASSERT_EQ(out.height, 4u);
    EXPECT_EQ(pixel(out, 0, 0)[0], 2);
    EXPECT_EQ(pixel(out, 0, 0)[1], 2);
    // With no turn, mirror or angle set, leaving out the crop must give the source back unchanged.
    EXPECT_EQ(Framing::apply_uncropped(f, image), image);
}

TEST(Framing, TurnsBackAndForth) {
    const Framing f{{0.1f, 0.2f, 0.6f, 0.9f}, 3, 3, true};
    // turn carries the crop along, so the same part of the picture stays selected. Clockwise, the
    // new left is 1 − the old bottom and the new top is the old left, while the turns go from 3
    // past 4 to 0.
    const Framing cw = Framing::turn(f, 1);
    EXPECT_EQ(cw.quarter_turns, 0);
    EXPECT_FLOAT_EQ(cw.crop.left, 1 - 0.9f);
    EXPECT_FLOAT_EQ(cw.crop.top, 0.1f);
    // 255 is 3 modulo 4, which is one turn anticlockwise. Going there and back in either order
    // must restore the crop, within rounding.
    for (const Framing& back : {Framing::turn(cw, 255), Framing::turn(Framing::turn(f, 255), 1)}) {
        EXPECT_EQ(back.quarter_turns, f.quarter_turns);
        EXPECT_NEAR(back.crop.left, f.crop.left, 1e-6f);
        EXPECT_NEAR(back.crop.top, f.crop.top, 1e-6f);
        EXPECT_NEAR(back.crop.right, f.crop.right, 1e-6f);
        EXPECT_NEAR(back.crop.bottom, f.crop.bottom, 1e-6f);
        EXPECT_EQ(back.mirrored, f.mirrored);
    }
}

TEST(Framing, StraightenedCornersStayInsideThePicture) {
    // The fill scale keeps the rotated picture over its whole frame: every
    // corner of the frame comes from inside the source.
    for (float angle : {12.0f, -45.0f, 3.0f})
        for (auto [w, h] : {std::pair{400u, 300u}, std::pair{300u, 400u}}) {
            Framing f;
            f.straighten = angle;
            const FramingGeometry g = f.geometry(w, h);
            const float W = static_cast<float>(w), H = static_cast<float>(h);
            for (Point corner : {Point{0, 0}, Point{W, 0}, Point{0, H}, Point{W, H}}) {
                // inverse leads from an output corner to the source point it shows. The 1e-3
                // allowance covers float rounding, as the tightest corners lie right on the
                // source's border.
                const Point s = g.inverse(corner);
                EXPECT_GE(s.x, -1e-3f) << angle;
                EXPECT_LE(s.x, W + 1e-3f) << angle;
                EXPECT_GE(s.y, -1e-3f) << angle;
                EXPECT_LE(s.y, H + 1e-3f) << angle;
            }
        }
}

TEST(Framing, EmptySourceGivesOnePixelOfZeros) {
    const LinearImage out = Framing::apply(Framing{}, LinearImage{});
    EXPECT_EQ(out.width, 1u);
    EXPECT_EQ(out.height, 1u);
    // Alpha is 0 as well: with no source pixel to read, the single output pixel stays fully
    // transparent.
    EXPECT_EQ(out.pixels, big::Vector<float>(4, 0.0f));
}

TEST(FramingSample, BilinearAndClamped) {
    const LinearImage image = coordinates(4, 3);
    struct Case {
        // Pixel centres lie at half coordinates, so pixel n has its centre at n + 0.5. At x = 1.0
        // the sample is midway between columns 0 and 1 and gives 0.5; at x = 2.25 it gives 1.75. A
        // NaN coordinate reads column 0.
        float x, y, r, g;
    } cases[] = {
        {-10, -10, 0, 0},   // outside: the top-left pixel
        {4, 3, 3, 2},       // (width, height): the bottom-right pixel
        {0.5f, 0.5f, 0, 0},  // a pixel centre
        {1.0f, 0.5f, 0.5f, 0},
        {2.25f, 2.0f, 1.75f, 1.5f},
        {std::nanf(""), 1.5f, 0, 1},
    };
    for (const Case& c : cases) {
        const auto s = framing::sample(image, c.x, c.y);
        EXPECT_FLOAT_EQ(s[0], c.r) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(s[1], c.g) << c.x << "," << c.y;
        EXPECT_EQ(s[3], 1.0f);
    }
    // A single pixel has no neighbour to blend with, so both sample positions must fall back on
    // that pixel.
    const LinearImage one = coordinates(1, 1);
    EXPECT_EQ(framing::sample(one, 0.7f, 3.0f)[3], 1.0f);
}

TEST(Framing, SameResultWithOneThread) {
    const LinearImage image = coordinates(64, 48);
    const Framing f{{0.05f, 0.1f, 0.95f, 0.8f}, -8, 1, true};
    const LinearImage all = Framing::apply(f, image);
    // The limit lasts as long as this object lives, so it must come after the first render, which
    // may use several threads. Equal images then show that the split into tasks doesn't affect the
    // pixels.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_EQ(Framing::apply(f, image), all);
}

}  // namespace
}  // namespace orvan
