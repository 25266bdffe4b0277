#include "merge/panorama/drawing.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

#include "merge/tests/scene.h"

namespace orvan::panorama {
namespace {

constexpr double kF = 500;

// A perspective canvas that shows a forward photo of w × h pixel for pixel.
CanvasFrame flat_canvas(std::uint32_t w, std::uint32_t h, std::uint32_t cw, std::uint32_t ch) {
    return {Projection::Perspective, -(cw / 2.0) / kF, -(ch / 2.0) / kF, kF, cw, ch};
}

Box box_of(const geometry::Pose& pose, std::uint32_t w, std::uint32_t h, Projection kind) {
    return outline_bounds(std::vector<Outline>{outline(pose, kF, w, h, kind)})[0];
}

TEST(Drawing, OnePhotoGivesItsOwnPixelsTimesItsGain) {
    const LinearImage photo = merge_test::procedural_scene(120, 80);
    const geometry::Pose pose{60, 40, geometry::kIdentity};
    const CanvasFrame canvas = flat_canvas(120, 80, 160, 100);
    LinearImage image = LinearImage::zeros(canvas.width, canvas.height);
    const DrawnPhoto drawn{&photo, 1, pose, kF, 1.5f};
    draw(image, canvas, drawn, box_of(pose, 120, 80, canvas.kind));
    const auto mask = coverage(image);
    normalise(image);
    // The photo sits in columns 20 .. 139 and rows 10 .. 89, its pixels
    // falling on canvas pixel centres.
    for (std::uint32_t y = 0; y < canvas.height; ++y)
        for (std::uint32_t x = 0; x < canvas.width; ++x) {
            const float* p = image.pixels.data() + (std::size_t{y} * canvas.width + x) * 4;
            const bool inside = x >= 20 && x < 140 && y >= 10 && y < 90;
            ASSERT_EQ(mask[std::size_t{y} * canvas.width + x], inside) << x << " " << y;
            if (!inside) {
                EXPECT_EQ(p[0], 0.0f);
                EXPECT_EQ(p[3], 0.0f);  // transparent black
                continue;
            }
            const float* q = photo.pixels.data() + (std::size_t{y - 10} * 120 + (x - 20)) * 4;
            for (int k = 0; k < 3; ++k) ASSERT_NEAR(p[k], q[k] * 1.5f, 1e-5f * q[k] + 1e-7f);
            EXPECT_EQ(p[3], 1.0f);
        }
}

TEST(Drawing, EdgesWeighLittleButCount) {
    // Two photos side by side overlapping by 40 columns: in the overlap the
    // result leans to the photo whose centre is nearer.
    LinearImage dark = LinearImage::zeros(100, 60), light = LinearImage::zeros(100, 60);
    for (std::size_t i = 0; i < dark.pixel_count(); ++i)
        for (int k = 0; k < 3; ++k) dark.pixels[i * 4 + k] = 0.2f, light.pixels[i * 4 + k] = 0.6f;
    const CanvasFrame canvas = flat_canvas(100, 60, 160, 60);
    LinearImage image = LinearImage::zeros(canvas.width, canvas.height);
    // Principal points placed so that the left photo covers canvas columns
    // 0 .. 99 and the right one 60 .. 159.
    const geometry::Pose left{80, 30, geometry::kIdentity};
    const geometry::Pose right{20, 30, geometry::kIdentity};
    for (const auto& [img, pose] : {std::pair{&dark, left}, {&light, right}})
        draw(image, canvas, {img, 1, pose, kF, 1.0f}, box_of(pose, 100, 60, canvas.kind));
    normalise(image);
    const auto at = [&](std::uint32_t x) { return image.pixels[(30 * canvas.width + x) * 4]; };
    EXPECT_FLOAT_EQ(at(5), 0.2f);
    EXPECT_FLOAT_EQ(at(155), 0.6f);
    // Either side of half way the weights swap.
    EXPECT_NEAR((at(79) + at(80)) / 2, 0.4f, 1e-6f);
    EXPECT_LT(at(65), 0.3f);
    EXPECT_GT(at(95), 0.5f);
    // The left photo's outermost column, of tiny weight, still covers.
    EXPECT_EQ(image.pixels[(30 * canvas.width + 0) * 4 + 3], 1.0f);
}

TEST(Drawing, ReducedPhotoAndTheSameWithOneThreadAndAll) {
    // Smooth light, so that the full photo's samples, four times finer than
    // the canvas, do not alias.
    LinearImage full = LinearImage::zeros(400, 300);
    for (std::uint32_t y = 0; y < 300; ++y)
        for (std::uint32_t x = 0; x < 400; ++x) {
            float* p = full.pixels.data() + (std::size_t{y} * 400 + x) * 4;
            p[0] = 0.1f + 0.6f * x / 400, p[1] = 0.2f + 0.5f * y / 300, p[2] = 0.3f, p[3] = 1;
        }
    const LinearImage reduced = full.downscale(100);  // by 4
    const geometry::Pose pose{200, 150, merge_test::camera_rotation(0.1, 0.05, 0.02)};
    CanvasFrame canvas{Projection::Cylindrical, -0.5, -0.4, 125, 130, 100};
    const Box box = box_of(pose, 400, 300, canvas.kind);
    const auto paint = [&] {
        LinearImage image = LinearImage::zeros(canvas.width, canvas.height);
        draw(image, canvas, {&reduced, 0.25, pose, kF, 1.0f}, box);
        return image;
    };
    LinearImage one;
    {
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        one = paint();
    }
    const LinearImage all = paint();
    EXPECT_EQ(one, all);
    // The reduced photo stands where the full one would.
    LinearImage from_full = LinearImage::zeros(canvas.width, canvas.height);
    draw(from_full, canvas, {&full, 1, pose, kF, 1.0f}, box);
    normalise(from_full);
    LinearImage from_reduced = all;
    normalise(from_reduced);
    EXPECT_EQ(coverage(from_full).size(), coverage(from_reduced).size());
    double diff = 0, sum = 0;
    for (std::size_t i = 0; i < from_full.pixels.size(); i += 4)
        if (from_full.pixels[i + 3] > 0 && from_reduced.pixels[i + 3] > 0)
            diff += std::fabs(from_full.pixels[i] - from_reduced.pixels[i]),
                sum += from_full.pixels[i];
    EXPECT_LT(diff / sum, 0.01);
}

TEST(CanvasBox, ClampsToTheCanvas) {
    const CanvasFrame canvas{Projection::Perspective, -1, -1, 100, 200, 200};
    const PixelBox b = canvas_box({-0.5, -2, 0.255, 3}, canvas);
    EXPECT_EQ(b.x0, 50u);
    EXPECT_EQ(b.x1, 126u);
    EXPECT_EQ(b.y0, 0u);
    EXPECT_EQ(b.y1, 200u);
    constexpr double big = std::numeric_limits<double>::max();
    EXPECT_TRUE(canvas_box({big, big, -big, -big}, canvas).empty());
}

// The largest rectangle of full blocks by trying every one.
std::optional<Rect> brute_force(const std::vector<std::uint8_t>& mask, std::uint32_t w,
                                std::uint32_t h) {
    std::size_t best = 0;
    std::optional<Rect> out;
    // Bottom row first, then right edge, as the scan finds them.
    for (std::uint32_t y1 = 1; y1 <= h; ++y1)
        for (std::uint32_t x1 = 1; x1 <= w; ++x1)
            for (std::uint32_t y0 = 0; y0 < y1; ++y0)
                for (std::uint32_t x0 = 0; x0 < x1; ++x0) {
                    const std::size_t area = std::size_t{x1 - x0} * (y1 - y0);
                    if (area <= best) continue;
                    bool full = true;
                    for (std::uint32_t y = y0; y < y1 && full; ++y)
                        for (std::uint32_t x = x0; x < x1 && full; ++x) full = mask[y * w + x];
                    if (full) best = area, out = Rect{x0, y0, x1 - x0, y1 - y0};
                }
    return out;
}

TEST(LargestFilledRect, AgreesWithTryingEveryRectangle) {
    std::uint64_t seed = 99;
    for (int trial = 0; trial < 60; ++trial) {
        const std::uint32_t w = 3 + static_cast<std::uint32_t>(merge_test::uniform(seed) * 14);
        const std::uint32_t h = 3 + static_cast<std::uint32_t>(merge_test::uniform(seed) * 10);
        const double fill = 0.6 + 0.35 * merge_test::uniform(seed);
        std::vector<std::uint8_t> mask(std::size_t{w} * h);
        for (auto& m : mask) m = merge_test::uniform(seed) < fill;
        const auto found = largest_filled_rect(mask, w, h);
        const auto truth = brute_force(mask, w, h);
        ASSERT_EQ(found.has_value(), truth.has_value()) << trial;
        if (!found) continue;
        EXPECT_EQ(found->width * found->height, truth->width * truth->height) << trial;
        for (std::uint32_t y = found->y; y < found->y + found->height; ++y)
            for (std::uint32_t x = found->x; x < found->x + found->width; ++x)
                ASSERT_TRUE(mask[y * w + x]) << trial;
    }
}

TEST(LargestFilledRect, BlocksTiesAndEmptyMasks) {
    EXPECT_EQ(rect_block(1000, 500), 1u);
    EXPECT_EQ(rect_block(8000, 3000), 10u);
    EXPECT_EQ(rect_block(799, 100), 1u);
    EXPECT_EQ(rect_block(1600, 1600), 2u);

    // Two 2 × 2 squares, one above the other: the higher one wins; two on
    // one row: the left one.
    const std::uint32_t w = 6, h = 6;
    std::vector<std::uint8_t> mask(w * h, 0);
    const auto fill = [&](std::uint32_t x0, std::uint32_t y0) {
        for (std::uint32_t y = y0; y < y0 + 2; ++y)
            for (std::uint32_t x = x0; x < x0 + 2; ++x) mask[y * w + x] = 1;
    };
    fill(3, 0);
    fill(0, 4);
    EXPECT_EQ(largest_filled_rect(mask, w, h), (Rect{3, 0, 2, 2}));
    std::fill(mask.begin(), mask.end(), 0);
    fill(4, 1);
    fill(0, 1);
    EXPECT_EQ(largest_filled_rect(mask, w, h), (Rect{0, 1, 2, 2}));

    std::fill(mask.begin(), mask.end(), 0);
    EXPECT_FALSE(largest_filled_rect(mask, w, h));

    // With blocks of 10 pixels a block with one hole is not full, and the
    // last, narrower column of blocks counts when it is full.
    const std::uint32_t bw = 8005, bh = 30;
    std::vector<std::uint8_t> big(std::size_t{bw} * bh, 1);
    big[15 * bw + 3995] = 0;  // in block column 399 of 801
    const auto r = largest_filled_rect(big, bw, bh);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Rect{4000, 0, 4005, 30}));
    EXPECT_FALSE(block_full(big, bw, bh, 10, 399, 1));
    EXPECT_TRUE(block_full(big, bw, bh, 10, 800, 2));
}

TEST(Crop, InPlaceEqualsACopyOfThePart) {
    const LinearImage image = merge_test::procedural_scene(50, 40);
    const Rect rect{7, 5, 30, 22};
    const LinearImage cut = crop(image, rect);
    ASSERT_EQ(cut.width, 30u);
    ASSERT_EQ(cut.height, 22u);
    for (std::uint32_t y = 0; y < rect.height; ++y)
        for (std::uint32_t x = 0; x < rect.width; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(cut.pixels[(std::size_t{y} * 30 + x) * 4 + k],
                          image.pixels[(std::size_t{y + 5} * 50 + x + 7) * 4 + k]);
    EXPECT_EQ(crop(image, {0, 0, 50, 40}), image);
}

}  // namespace
}  // namespace orvan::panorama
