/*
 * Checks how a linear picture is counted into bars per channel, which pixels count as clipped, and
 * how those pixels are painted. A pixel is clipped white when any of its channels shows as code
 * 255 and clipped black when all three show as 0, so the thresholds are tested against the display
 * conversion itself. Small pictures with known counts cover the edge cases, and a film render
 * confirms that the histogram's share, a direct count of display codes and the painted marks
 * agree.
 */
#include "edit/analysis/histogram.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

#include "color.h"
#include "edit/pipeline/render.h"
#include "edit/settings/params.h"
#include "film/stock.h"

namespace orvan::histogram {
namespace {

// The values repeat in order until the picture is full, so a single value makes a uniform picture.
// The list must not be empty, as the index is taken modulo its size.
LinearImage pixels(std::uint32_t w, std::uint32_t h, std::vector<std::array<float, 4>> values) {
    LinearImage image = LinearImage::zeros(w, h);
    for (std::size_t i = 0; i < image.pixel_count(); ++i)
        for (int c = 0; c < 4; ++c) image.pixels[i * 4 + c] = values[i % values.size()][c];
    return image;
}

std::uint32_t total(const std::array<std::uint32_t, BINS>& bars) {
    return std::accumulate(bars.begin(), bars.end(), 0u);
}

TEST(Histogram, Bins) {
    struct Case {
        float v;
        std::size_t bin;
    } cases[] = {{0, 0},         {-3, 0},  {NAN, 0},
                 {1, 127},       {7, 127}, {0.18f, 59},  // encoded 0.4614
                 {0.0031308f, 5}};                       // encoded 0.0404
    // Bins follow the encoded value: 0.18 lands in bin 59, where a linear scale would put it near
    // 23. Values past 1 share the last bin; negative ones and NaN share the first.
    for (const Case& c : cases) EXPECT_EQ(bin(c.v), c.bin) << c.v;
}

// With no pixels there is nothing to divide the shares by. The result must equal a fresh
// Histogram, which a NaN share would not.
TEST(Histogram, EmptyImage) {
    const Histogram h = Histogram::of(LinearImage{}, 2);
    EXPECT_EQ(h, Histogram{});
    EXPECT_EQ(Histogram::tallest(h), 0u);
}

TEST(Histogram, ClippedWhereTheScreenShowsItsWhiteOrItsBlack) {
    // The thresholds are the edges of the display codes 255 and 0.
    EXPECT_EQ(color::linear_to_srgb8(CLIP_HIGH), 255);
    // One float below the threshold already shows as 254, so CLIP_HIGH is the lowest light shown
    // as 255; CLIP_LOW is likewise the highest light shown as 0.
    EXPECT_EQ(color::linear_to_srgb8(std::nextafter(CLIP_HIGH, 0.0f)), 254);
    EXPECT_EQ(color::linear_to_srgb8(CLIP_LOW), 0);
    EXPECT_EQ(color::linear_to_srgb8(std::nextafter(CLIP_LOW, 1.0f)), 1);
    struct Case {
        std::array<float, 4> rgba;
        bool white, black;
    } cases[] = {
        {{1, 0, 0, 1}, true, false},
        {{7, 0.5f, 0.5f, 1}, true, false},
        {{0.99963f, 0.6f, 0.4f, 1}, true, false},  // a film's shoulder, shown as 255
        {{CLIP_HIGH, 0, 0, 1}, true, false},
        {{std::nextafter(CLIP_HIGH, 0.0f), 0.5f, 0.5f, 1}, false, false},
        {{CLIP_LOW, CLIP_LOW, CLIP_LOW, 1}, false, true},
        {{0, -1, 0.0001f, 1}, false, true},
        {{0.0003f, 0.0003f, 0.0003f, 1}, false, false},  // code 1: still a shade
        {{CLIP_LOW, std::nextafter(CLIP_LOW, 1.0f), 0, 1}, false, false},
        {{NAN, NAN, NAN, 1}, false, false},
    };
    // One channel is enough for white, but black needs all three: a single channel just above
    // CLIP_LOW keeps the pixel a shade. NaN is neither.
    for (const Case& c : cases) {
        const Histogram h = Histogram::of(pixels(1, 1, {c.rgba}), 1);
        EXPECT_EQ(h.clipped_white, c.white ? 1.0f : 0.0f) << c.rgba[0] << " " << c.rgba[1];
        EXPECT_EQ(h.clipped_black, c.black ? 1.0f : 0.0f) << c.rgba[0] << " " << c.rgba[1];
    }
    const Histogram four = Histogram::of(
        pixels(4, 1, {{1, 0, 0, 1}, {0, 0, 0, 1}, {0.5f, 0, 0, 1}, {NAN, NAN, NAN, 1}}), 1);
    EXPECT_FLOAT_EQ(four.clipped_white, 0.25f);
    // Only the second pixel counts. The third has two channels at 0 but a red of 0.5, and the NaN
    // pixel is left out here although the bars place it in bin 0.
    EXPECT_FLOAT_EQ(four.clipped_black, 0.25f);
    EXPECT_EQ(four.bars[0][127], 1u);
    EXPECT_EQ(four.bars[0][0], 2u);  // NaN in bin 0
}

TEST(Histogram, AnOverexposedFilmRenderCountsWhatShowsAsWhite) {
    // The film's shoulder never reaches 1.0; three stops over, a good part
    // of the picture still shows as the screen's white.
    LinearImage ramp = LinearImage::zeros(256, 16);
    for (std::size_t i = 0; i < ramp.pixel_count(); ++i) {
        const float v = static_cast<float>(i % 256) / 255.0f * 0.9f;
        ramp.pixels[i * 4] = v, ramp.pixels[i * 4 + 1] = v * 0.9f,
                        ramp.pixels[i * 4 + 2] = v * 0.8f;
        ramp.pixels[i * 4 + 3] = 1;
    }
    EditParams p;
    p.film_amount = 1;
    p.exposure_ev = 3;
    const FilmStock stock = FilmStock::built_in_slide();
    // The render replaces the ramp in place, so everything below reads the film's output and not
    // the input.
    ASSERT_TRUE(pipeline::apply_preview(ramp, p, nullptr, &stock));
    std::size_t shown_white = 0, above_one = 0;
    for (std::size_t i = 0; i < ramp.pixel_count(); ++i) {
        const float* px = &ramp.pixels[i * 4];
        // The span covers the three colours only; the alpha of 1 would otherwise make every pixel
        // count as white.
        shown_white += std::ranges::any_of(
            std::span(px, 3), [](float v) { return color::linear_to_srgb8(v) == 255; });
        above_one += px[0] >= 1.0f || px[1] >= 1.0f || px[2] >= 1.0f;
    }
    // No channel reaches 1, so a clip test at 1.0 would find nothing and the share below must come
    // from the display threshold.
    ASSERT_EQ(above_one, 0u);
    const Histogram h = Histogram::of(ramp, 1);
    EXPECT_GE(h.clipped_white, 0.05f);
    EXPECT_FLOAT_EQ(h.clipped_white,
                    static_cast<float>(shown_white) / static_cast<float>(ramp.pixel_count()));
    // The marks paint exactly those pixels.
    const LinearImage marked = mark_clipping(ramp);
    // As no rendered channel reaches 1, a pixel of exactly (1, 0, 0) can only be a mark.
    std::size_t red = 0;
    for (std::size_t i = 0; i < marked.pixel_count(); ++i)
        red += marked.pixels[i * 4] == 1 && marked.pixels[i * 4 + 1] == 0 &&
               marked.pixels[i * 4 + 2] == 0;
    EXPECT_EQ(red, shown_white);
}

TEST(Histogram, StepSamplesRowsAndColumns) {
    const LinearImage image = pixels(10, 10, {{0.5f, 0.5f, 0.2f, 1}});
    const Histogram three = Histogram::of(image, 3);
    EXPECT_EQ(total(three.bars[0]), 16u);  // rows and columns 0, 3, 6, 9
    // All pixels are alike, so the 4 × 4 samples of a channel fall into one bar, which is then the
    // tallest.
    EXPECT_EQ(Histogram::tallest(three), 16u);
    EXPECT_EQ(total(Histogram::of(image, 0).bars[2]), 100u);  // step 0 counts as 1
    EXPECT_EQ(total(Histogram::of(image, 20).bars[1]), 1u);
}

TEST(Histogram, SameWithOneThread) {
    LinearImage image = LinearImage::zeros(300, 200);
    // The values sweep from 0 to 1.3 again and again, filling the bars and passing the white
    // threshold, so bars and shares both have something to differ in.
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = std::fmod(static_cast<float>(i) * 0.0137f, 1.3f);
    const Histogram all = Histogram::of(image, 2);
    // The limit holds for as long as this object lives, so the parallel count has to be taken
    // before it.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_EQ(Histogram::of(image, 2), all);
}

TEST(MarkClipping, PaintsOnlyClippedPixels) {
    const LinearImage image =
        pixels(3, 1, {{1, 0.5f, 0.2f, 0.3f}, {0.00015f, 0.0001f, 0, 0.4f}, {0.0004f, 0, 0, 0.5f}});
    const LinearImage out = mark_clipping(image);
    const std::vector<float> got(out.pixels.begin(), out.pixels.end());
    // White clipping becomes (1, 0, 0) and black clipping (0, 0.1, 1), each with its own alpha
    // kept. The third pixel's red of 0.0004 is above the black threshold, so it passes through
    // unchanged.
    EXPECT_EQ(got, (std::vector<float>{1, 0, 0, 0.3f, 0, 0.1f, 1, 0.4f, 0.0004f, 0, 0, 0.5f}));
    const LinearImage plain = pixels(5, 5, {{0.2f, 0.3f, 0.4f, 1}});
    EXPECT_EQ(mark_clipping(plain), plain);
}

}  // namespace
}  // namespace orvan::histogram
