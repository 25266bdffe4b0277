#include "edit/analysis/histogram.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <numeric>

namespace orvan::histogram {
namespace {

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
    for (const Case& c : cases) EXPECT_EQ(bin(c.v), c.bin) << c.v;
}

TEST(Histogram, EmptyImage) {
    const Histogram h = Histogram::of(LinearImage{}, 2);
    EXPECT_EQ(h, Histogram{});
    EXPECT_EQ(Histogram::tallest(h), 0u);
}

TEST(Histogram, ClipShares) {
    const LinearImage image = pixels(4, 1,
                                     {{1, 0, 0, 1},
                                      {0.0003f, 0.0003f, 0.0003f, 1},
                                      {0.0003f, 0.0004f, 0, 1},
                                      {NAN, NAN, NAN, 1}});
    const Histogram h = Histogram::of(image, 1);
    EXPECT_FLOAT_EQ(h.clipped_white, 0.25f);
    EXPECT_FLOAT_EQ(h.clipped_black, 0.25f);
    EXPECT_EQ(h.bars[0][127], 1u);
    EXPECT_EQ(h.bars[0][0], 3u);  // NaN in bin 0
}

TEST(Histogram, StepSamplesRowsAndColumns) {
    const LinearImage image = pixels(10, 10, {{0.5f, 0.5f, 0.2f, 1}});
    const Histogram three = Histogram::of(image, 3);
    EXPECT_EQ(total(three.bars[0]), 16u);  // rows and columns 0, 3, 6, 9
    EXPECT_EQ(Histogram::tallest(three), 16u);
    EXPECT_EQ(total(Histogram::of(image, 0).bars[2]), 100u);  // step 0 counts as 1
    EXPECT_EQ(total(Histogram::of(image, 20).bars[1]), 1u);
}

TEST(Histogram, SameWithOneThread) {
    LinearImage image = LinearImage::zeros(300, 200);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = std::fmod(static_cast<float>(i) * 0.0137f, 1.3f);
    const Histogram all = Histogram::of(image, 2);
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_EQ(Histogram::of(image, 2), all);
}

TEST(MarkClipping, PaintsOnlyClippedPixels) {
    const LinearImage image =
        pixels(3, 1, {{1, 0.5f, 0.2f, 0.3f}, {0.0003f, 0.0001f, 0, 0.4f}, {0.0004f, 0, 0, 0.5f}});
    const LinearImage out = mark_clipping(image);
    const std::vector<float> got(out.pixels.begin(), out.pixels.end());
    EXPECT_EQ(got, (std::vector<float>{1, 0, 0, 0.3f, 0, 0.1f, 1, 0.4f, 0.0004f, 0, 0, 0.5f}));
    const LinearImage plain = pixels(5, 5, {{0.2f, 0.3f, 0.4f, 1}});
    EXPECT_EQ(mark_clipping(plain), plain);
}

}  // namespace
}  // namespace orvan::histogram
