/*
 * These tests frame flat grey pictures and compare border widths, output sizes and single pixels
 * with numbers worked out by hand. A uniform picture makes each place easy to tell apart: 0.18
 * with alpha 0.5 is the picture, other values are the frame, a hole or the edge print.
 * Border::sides gives the widths, framed_size adds them to the picture's size, and apply draws the
 * result, so the sizes checked for the first two explain the pixel positions used with the third.
 */
#include "edit/geometry/border.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan {
namespace {

// The alpha of 0.5 differs from the frame's 1.0, so a test can tell whether apply keeps the
// picture's alpha or overwrites it.
LinearImage grey(std::uint32_t w, std::uint32_t h, float alpha = 0.5f) {
    LinearImage image = LinearImage::zeros(w, h);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = 0.18f;
        image.pixels[i + 3] = alpha;
    }
    return image;
}

// There is no bounds check; the tests assert the output size first, then index into it. The
// std::size_t coordinates keep the index arithmetic from wrapping at 32 bits.
std::array<float, 4> pixel(const LinearImage& image, std::size_t x, std::size_t y) {
    const float* p = image.pixels.data() + (y * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(Border, SidesOfEachStyle) {
    using S = Border::Sides;
    struct Case {
        BorderStyle style;
        float size;
        std::uint32_t w, h;
        // The order is left, top, right, bottom, and the widths are shares of the shorter side.
        // For 3000 × 2000, Instant gives 0.06 × 2000 = 120 on three sides and 0.24 × 2000 = 480 at
        // the bottom; FilmEdge gives 0.04 × 2000 = 80 and 0.23 × 2000 = 460.
        S sides;
    } cases[] = {
        {BorderStyle::None, 0.05f, 3000, 2000, {0, 0, 0, 0}},
        {BorderStyle::White, 0.05f, 3000, 2000, {100, 100, 100, 100}},
        {BorderStyle::Black, 0.0f, 3000, 2000, {1, 1, 1, 1}},      // at least 1 pixel
        {BorderStyle::White, 0.8f, 3000, 2000, {1000, 1000, 1000, 1000}},  // used as 0.5
        {BorderStyle::White, std::nanf(""), 30, 20, {1, 1, 1, 1}},
        {BorderStyle::Instant, 0, 3000, 2000, {120, 120, 120, 480}},
        {BorderStyle::Instant, 0, 2, 2, {1, 1, 1, 1}},
        {BorderStyle::FilmEdge, 0, 3000, 2000, {80, 460, 80, 460}},
        {BorderStyle::FilmEdge, 0, 2000, 3000, {460, 80, 460, 80}},
        {BorderStyle::FilmEdge, 0, 2000, 2000, {80, 460, 80, 460}},  // square: landscape
        {BorderStyle::FilmEdge, 0, 12, 10, {0, 2, 0, 2}},  // no lower bound
    };
    for (const Case& c : cases) {
        const Border b{c.style, c.size, 400, 12};
        EXPECT_EQ(Border::sides(b, c.w, c.h), c.sides) << border::style_name(c.style) << " " << c.w;
    }
    const Border instant{BorderStyle::Instant, 0, 400, 12};
    // Left plus right is 240, giving 3240; top plus bottom is 120 + 480 = 600, giving 2600.
    EXPECT_EQ(Border::framed_size(instant, 3000, 2000), (std::array<std::uint32_t, 2>{3240, 2600}));
}

TEST(Border, PlainFrameKeepsThePictureAndItsAlpha) {
    const LinearImage image = grey(30, 20);
    const Border white{BorderStyle::White, 0.1f, 400, 12};
    const LinearImage out = Border::apply(white, image);
    // The border is 0.1 × 20 = 2 pixels on each side, so 30 × 20 grows to 34 × 24 and the picture
    // fills columns 2 to 31 and rows 2 to 21.
    ASSERT_EQ(out.width, 34u);
    ASSERT_EQ(out.height, 24u);
    EXPECT_EQ(pixel(out, 0, 0), (std::array<float, 4>{0.92f, 0.91f, 0.88f, 1.0f}));
    EXPECT_EQ(pixel(out, 2, 2), (std::array<float, 4>{0.18f, 0.18f, 0.18f, 0.5f}));
    EXPECT_EQ(pixel(out, 31, 21), (std::array<float, 4>{0.18f, 0.18f, 0.18f, 0.5f}));
    // Column 32 is the first one right of the picture, so an offset wrong by one pixel shows up
    // here.
    EXPECT_EQ(pixel(out, 32, 21)[0], 0.92f);
    const Border black{BorderStyle::Black, 0.1f, 400, 12};
    EXPECT_EQ(pixel(Border::apply(black, image), 0, 23)[0], 0.003f);
    EXPECT_EQ(Border::apply(Border{}, image), image);
}

TEST(Border, FilmEdgeHasSprocketsAndPrint) {
    const LinearImage image = grey(300, 200);
    const Border edge{BorderStyle::FilmEdge, 0, 400, 12};
    const LinearImage out = Border::apply(edge, image);
    // c = 46, d = 8
    ASSERT_EQ(out.width, 316u);
    ASSERT_EQ(out.height, 292u);
    // The side strips are 8 wide and the top one 46 high, which makes (8, 46) the picture's first
    // pixel.
    EXPECT_EQ(pixel(out, 8, 46)[0], 0.18f);
    EXPECT_EQ(pixel(out, 0, 45)[2], 0.004f);  // film base beside the picture
    // The middle of the first top hole: pitch 39.5, hole 18.96 × 19.32,
    // upper edge 0.52 × 46 − 19.32 = 4.6.
    const auto hole = pixel(out, 19, 14);
    EXPECT_EQ(hole[0], 0.85f);
    EXPECT_EQ(hole[3], 1.0f);
    // The bottom row sits as far from the bottom edge.
    EXPECT_EQ(pixel(out, 19, 292 - 1 - 14)[0], 0.85f);
    // Edge print: the top-left dot of the O of ORVAN at (0.06 F, 0.66 c),
    // in the strip between the holes and the picture.
    const float u = 0.2f * 46 / 7;
    // Offsets of 1.5 u and 0.5 u aim at the middle of the second dot column and the first dot row:
    // x = 18.96 + 1.97 gives 20, y = 30.36 + 0.66 gives 31.
    const auto dot = pixel(out, static_cast<std::size_t>(0.06f * 316 + 1.5f * u),
                           static_cast<std::size_t>(0.66f * 46 + 0.5f * u));
    EXPECT_EQ(dot[0], 0.8f);
    EXPECT_EQ(dot[1], 0.32f);
}

TEST(Border, TheEdgePrintSitsBesideTheHolesNeverOverThem) {
    for (const auto& [w, h] :
         {std::pair{300u, 200u}, std::pair{1200u, 800u}, std::pair{900u, 900u}}) {
        const LinearImage out =
            Border::apply(Border{BorderStyle::FilmEdge, 0, 400, 36}, grey(w, h));
        // The strip's height comes from h because h is the shorter side in each of the three
        // sizes, the square included. It is 46, 184 and 207 pixels.
        const float c = std::round(0.23f * static_cast<float>(h));
        const float G = static_cast<float>(out.height);
        // The rows the holes take (with a pixel of their soft edge).
        const auto in_holes = [&](float y) {
            // A hole spans 0.1 c to 0.52 c from the outer edge, mirrored at the bottom through G.
            // For c = 46 that is 4.6 to 23.92, widened to 3.6 and 24.92.
            return (y >= 0.1f * c - 1 && y < 0.52f * c + 1) ||
                   (y >= G - 0.52f * c - 1 && y < G - 0.1f * c + 1);
        };
        // Without these counts the test would pass on a film with no print at all, because the
        // loop would find nothing to check.
        std::size_t top = 0, bottom = 0;
        for (std::size_t y = 0; y < out.height; ++y)
            for (std::size_t x = 0; x < out.width; ++x) {
                const auto p = pixel(out, x, y);
                // The exact comparison picks only pixels fully covered by the print colour;
                // blended ones at the edge of a dot are passed over.
                if (p[0] != 0.8f || p[1] != 0.32f || p[2] != 0.05f) continue;
                // Pixel y covers y to y + 1, so its centre is what gets compared with the
                // fractional hole limits.
                const float row = static_cast<float>(y) + 0.5f;
                ASSERT_FALSE(in_holes(row)) << w << "×" << h << " at " << x << "," << y;
                ASSERT_TRUE(row < c || row >= G - c) << "print on the picture at " << x << "," << y;
                (row < c ? top : bottom) += 1;
            }
        EXPECT_GT(top, 0u) << w << "×" << h;
        EXPECT_GT(bottom, 0u) << w << "×" << h;
    }
}

TEST(Border, TallFilmEdgeRunsAlongTheLongSides) {
    const LinearImage tall = grey(200, 300);
    const Border edge{BorderStyle::FilmEdge, 0, 400, 12};
    const LinearImage out = Border::apply(edge, tall);
    ASSERT_EQ(out.width, 292u);
    ASSERT_EQ(out.height, 316u);
    EXPECT_EQ(pixel(out, 46, 8)[0], 0.18f);
    // The wide output, turned: the same film as the landscape picture's.
    const LinearImage wide = Border::apply(edge, grey(300, 200));
    // Output (x, y) matches wide (y, 291 − x): the left edge of the tall film is the bottom edge
    // of the wide one. The uniform grey lets the picture area match too, and the steps of 7 and 5
    // only save time.
    for (std::size_t y = 0; y < out.height; y += 7)
        for (std::size_t x = 0; x < out.width; x += 5)
            ASSERT_EQ(pixel(out, x, y), pixel(wide, y, out.width - 1 - x)) << x << "," << y;
}

TEST(Border, FrameNumbersAreClamped) {
    // 0 prints as frame 1 (1A, >2); 120 as frame 99 (99A, >100).
    const LinearImage image = grey(600, 400);
    const auto film = [&](std::uint32_t frame) {
        return Border::apply(Border{BorderStyle::FilmEdge, 0, 400, frame}, image);
    };
    EXPECT_EQ(film(0), film(1));
    EXPECT_EQ(film(120), film(99));
    // The two equalities above would also hold if no number were drawn at this size; this line
    // shows that the frame number does change pixels.
    EXPECT_NE(film(1), film(2));
}

TEST(Border, TinyFilmEdgeIsClipped) {
    // The strips round down to nothing or to one pixel here: for 5 × 3, 0.23 × 3 = 0.69 becomes 1
    // and 0.04 × 3 = 0.12 becomes 0, so the result is 5 × 5.
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{5u, 3u}, std::pair{3u, 40u}}) {
        // The third value is the largest a 32-bit unsigned holds, so the print is at its longest
        // while there is almost no room for it.
        const Border edge{BorderStyle::FilmEdge, 0, 4294967295u, 0};
        const LinearImage out = Border::apply(edge, grey(w, h));
        const auto size = Border::framed_size(edge, w, h);
        EXPECT_EQ(out.width, size[0]);
        EXPECT_EQ(out.height, size[1]);
        EXPECT_EQ(out.pixels.size(), std::size_t{size[0]} * size[1] * 4);
    }
}

TEST(Border, GlyphsAndStyleNames) {
    EXPECT_EQ(border::glyph('A'),
              (std::array<std::uint8_t, 7>{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}));
    for (char c : std::string_view("0123456789>ORVAN")) EXPECT_TRUE(border::glyph(c)) << c;
    EXPECT_FALSE(border::glyph(' '));
    // Glyph lookup is case-sensitive and has no entry for a space, so callers must handle an empty
    // result.
    EXPECT_FALSE(border::glyph('a'));
    for (auto s : {BorderStyle::None, BorderStyle::White, BorderStyle::Black, BorderStyle::Instant,
                   BorderStyle::FilmEdge})
        EXPECT_EQ(border::style_from_name(border::style_name(s)), s);
    EXPECT_EQ(border::style_name(BorderStyle::FilmEdge), "FilmEdge");
    // Names must match the exact spelling that style_name returns; another spelling gives no
    // style.
    EXPECT_FALSE(border::style_from_name("film_edge"));
}

}  // namespace
}  // namespace orvan
