// Orientation, box downscale and Lanczos resize of linear images.

#include "linear_image.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

#include "photo/resize.h"

namespace orvan {
namespace {

// Pixel (x, y) holds x, y, 10 x + y, 1.
LinearImage ramp(std::uint32_t w, std::uint32_t h) {
    LinearImage im = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Widening y to size_t first keeps the whole index in size_t arithmetic. Each pixel
            // records its own source column and row, so a moved pixel can be recognised at its new
            // place: in a 3 × 2 ramp, pixel (2, 1) holds 2, 1, 21, 1.
            float* p = im.pixels.data() + (std::size_t{y} * w + x) * 4;
            p[0] = float(x), p[1] = float(y), p[2] = float(10 * x + y), p[3] = 1;
        }
    return im;
}

// Points at the four floats of one pixel inside the image's own buffer. Nothing checks the bounds,
// so x and y must lie within the image, and the pointer is good only while that image and its
// buffer live.
const float* at(const LinearImage& im, std::uint32_t x, std::uint32_t y) {
    return im.pixels.data() + (std::size_t{y} * im.width + x) * 4;
}

// One row of the orientation table: a code, the output size it must give, and two functions that
// map a source position to its output position.
struct OrientCase {
    Orientation code;
    std::uint32_t w, h;  // output size of a 3 × 2 source
    // Output column and row of source (x, y).
    std::uint32_t (*col)(std::uint32_t x, std::uint32_t y);
    std::uint32_t (*row)(std::uint32_t x, std::uint32_t y);
};

// Walks the source pixels and looks each one up at its mapped output position, where the ramp must
// still show the source coordinates. For code 5, source (0, 1) maps to column 2 - 1 - 1 = 0 and
// row 0, so the output's first pixel must begin with 0, 1.
TEST(Oriented, EveryCodeMovesEveryPixelWhereTheTableSays) {
    constexpr std::uint32_t W = 3, H = 2;
    // W and H are constexpr, so the lambdas can use them without capturing; a lambda with a
    // capture would not convert to the function pointers in OrientCase. Codes 4 to 7 exchange the
    // sides, hence their 2 × 3 output.
    const OrientCase cases[] = {
        {1, 3, 2, [](auto x, auto) { return W - 1 - x; }, [](auto, auto y) { return y; }},
        {2, 3, 2, [](auto x, auto) { return W - 1 - x; }, [](auto, auto y) { return H - 1 - y; }},
        {3, 3, 2, [](auto x, auto) { return x; }, [](auto, auto y) { return H - 1 - y; }},
        {4, 2, 3, [](auto, auto y) { return y; }, [](auto x, auto) { return x; }},
        {5, 2, 3, [](auto, auto y) { return H - 1 - y; }, [](auto x, auto) { return x; }},
        {6, 2, 3, [](auto, auto y) { return H - 1 - y; }, [](auto x, auto) { return W - 1 - x; }},
        {7, 2, 3, [](auto, auto y) { return y; }, [](auto x, auto) { return W - 1 - x; }},
    };
    for (const auto& c : cases) {
        const LinearImage src = ramp(W, H);
        const LinearImage out = LinearImage::oriented(src, c.code);
        // The size must be right before pixels are looked up, as a wrong width would send at() to
        // other pixels or past the buffer. The code is cast to int so that a failure prints it as
        // a number.
        ASSERT_EQ(out.width, c.w) << int(c.code);
        ASSERT_EQ(out.height, c.h) << int(c.code);
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const float* p = at(out, c.col(x, y), c.row(x, y));
                EXPECT_EQ(p[0], float(x)) << int(c.code);
                EXPECT_EQ(p[1], float(y)) << int(c.code);
            }
    }
}

TEST(Oriented, CodeZeroKeepsTheBufferAndFiveThenSevenRoundTrips) {
    LinearImage src = ramp(4, 3);
    // Taken before the move, so the comparison below can tell a handed-over buffer from an equal
    // copy.
    const float* data = src.pixels.data();
    const LinearImage same = LinearImage::oriented(std::move(src), 0);
    EXPECT_EQ(same.pixels.data(), data);
    // On an image of height h, code 5 sends (x, y) to (h - 1 - y, x), and code 7 on that result
    // sends it back to (x, y). The sides are exchanged twice, so the size returns to 4 × 3 as
    // well.
    EXPECT_EQ(LinearImage::oriented(LinearImage::oriented(same, 5), 7), same);
    EXPECT_EQ(LinearImage::oriented(same, 9), same);  // not an orientation: unchanged
}

TEST(Oriented, TurnedClockwiseTopLeftIsSourceBottomLeft) {
    const LinearImage src = ramp(40, 30);
    // Code 5 puts source (x, y) at column 29 - y and row x. Output (0, 0) therefore comes from x =
    // 0, y = 29, the last source row.
    const LinearImage out = LinearImage::oriented(src, 5);
    EXPECT_EQ(out.width, 30u);
    EXPECT_EQ(out.height, 40u);
    EXPECT_EQ(at(out, 0, 0)[0], 0.0f);
    EXPECT_EQ(at(out, 0, 0)[1], 29.0f);
}

// The expected sizes follow one whole factor for both sides: the longer side over the limit,
// rounded up. 4000 / 2048 gives 2, hence 2000 × 1500; 4001 / 2000 gives 3, hence 1333 × 1000 with
// the remainder dropped. For 7 × 3000 with limit 100 the factor is 30, and the width, which would
// come to 0, is held at 1.
TEST(Downscale, FactorAndSizes) {
    struct Case {
        std::uint32_t w, h, limit, ow, oh;
    };
    for (const auto& c : {Case{4000, 3000, 2048, 2000, 1500}, Case{4001, 3000, 2000, 1333, 1000},
                          Case{4000, 3000, 0, 1, 1}, Case{7, 3000, 100, 1, 100}}) {
        const LinearImage out = LinearImage::zeros(c.w, c.h).downscale(c.limit);
        EXPECT_EQ(out.width, c.ow) << c.w << "x" << c.h << " / " << c.limit;
        EXPECT_EQ(out.height, c.oh) << c.w << "x" << c.h << " / " << c.limit;
        EXPECT_EQ(out.pixels.size(), std::size_t{c.ow} * c.oh * 4);
    }
}

TEST(Downscale, BlockMeansAndUnusedRemainder) {
    // 5 × 3 with limit 2: factor 3, one output column from columns 0..2 and
    // one row from rows 0..2; columns 3 and 4 do not count.
    const LinearImage out = ramp(5, 3).downscale(2);
    ASSERT_EQ(out.width, 1u);
    ASSERT_EQ(out.height, 1u);
    // Columns 0..2 average 1 and rows 0..2 average 1, so the third channel averages 10 · 1 + 1 =
    // 11. Letting columns 3 and 4 in would raise the first mean to 2.
    EXPECT_FLOAT_EQ(out.pixels[0], 1.0f);
    EXPECT_FLOAT_EQ(out.pixels[1], 1.0f);
    EXPECT_FLOAT_EQ(out.pixels[2], 11.0f);
    // With limit 0 a single pixel averages everything.
    const LinearImage all = ramp(4, 2).downscale(0);
    // Columns 0..3 average 1.5 and rows 0..1 average 0.5.
    EXPECT_FLOAT_EQ(all.pixels[0], 1.5f);
    EXPECT_FLOAT_EQ(all.pixels[1], 0.5f);
}

TEST(Downscale, AveragesAlphaAndCopiesSmallImages) {
    LinearImage im = LinearImage::zeros(2, 2);
    // Pixels 0 and 1, the top row, get alpha 1 and the bottom row 0, so the single pixel left by
    // limit 1 must hold their mean, 0.5.
    for (int i = 0; i < 4; ++i) im.pixels[i * 4 + 3] = i < 2 ? 1.0f : 0.0f;
    EXPECT_FLOAT_EQ(im.downscale(1).pixels[3], 0.5f);
    const LinearImage small = ramp(100, 50);
    // The longer side, 100, is already within the limit of 160, so size and pixels must come back
    // equal.
    EXPECT_EQ(small.downscale(160), small);
}

// A side of zero must stay zero here, unlike a thin side, which is held at one pixel. The other
// side keeps its 5000 even though the limit is 16, since there are no pixels to average.
TEST(Downscale, EmptyImagesStayEmpty) {
    for (const auto& [w, h] : {std::pair{0u, 0u}, std::pair{0u, 5000u}, std::pair{5000u, 0u}}) {
        const LinearImage out = LinearImage::zeros(w, h).downscale(16);
        EXPECT_EQ(out.width, w);
        EXPECT_EQ(out.height, h);
        EXPECT_TRUE(out.pixels.empty());
    }
}

TEST(Resized, SameSizeCopiesAndZeroMeansOne) {
    const LinearImage im = ramp(7, 5);
    EXPECT_EQ(im.resized(7, 5), im);
    // A target side of 0 is taken as 1, so the result is one pixel and not an empty image.
    const LinearImage one = im.resized(0, 0);
    EXPECT_EQ(one.width, 1u);
    EXPECT_EQ(one.height, 1u);
}

TEST(Resized, EmptySourceGivesZerosOfTheTargetSize) {
    const LinearImage out = LinearImage{}.resized(3, 2);
    EXPECT_EQ(out.width, 3u);
    EXPECT_EQ(out.height, 2u);
    // 3 × 2 pixels of four floats make 24, and alpha is zero like the colours.
    EXPECT_EQ(out.pixels, big::Vector<float>(24, 0.0f));
    // Both rules together: the source has no pixels and the target sides are raised from 0 to 1,
    // which leaves one pixel of four floats.
    EXPECT_EQ(LinearImage::zeros(0, 9).resized(0, 0).pixels.size(), 4u);
}

LinearImage constant(std::uint32_t w, std::uint32_t h, float v) {
    LinearImage im = LinearImage::zeros(w, h);
    // Every fourth float is alpha and stays 1; the three colours take v.
    for (std::size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = (i % 4 == 3) ? 1.0f : v;
    return im;
}

TEST(Resized, ConstantsStayConstant) {
    struct Case {
        std::uint32_t w, h, tw, th;
        bool exact;
    };
    // Shrinking keeps the constant up to rounding; growing exactly, through
    // the clamp between two equal neighbours.
    for (const auto& c : {Case{100, 80, 37, 21, false}, Case{64, 64, 16, 64, false},
                          Case{10, 10, 25, 17, true}, Case{100, 100, 200, 100, true}}) {
        const float v = 0.3f;
        const LinearImage out = constant(c.w, c.h, v).resized(c.tw, c.th);
        ASSERT_EQ(out.width, c.tw);
        ASSERT_EQ(out.height, c.th);
        // Growing works on samples raised to 1/2.2 and maps the result back with 2.2, and that
        // round trip need not return 0.3 bit for bit. The expected value makes the same trip,
        // which allows an exact comparison; shrinking skips the mapping and is held to a
        // tolerance.
        const float expect = c.exact ? std::pow(std::pow(v, 0.45454544f), 2.2f) : v;
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
            if (c.exact)
                ASSERT_EQ(out.pixels[i], expect) << c.tw << "x" << c.th;
            else
                ASSERT_NEAR(out.pixels[i], v, 1e-5f) << c.tw << "x" << c.th;
        }
    }
}

// One row resampled by hand from the weights: plain weighted sums when
// shrinking; when growing, sums of the 1/2.2-mapped samples clamped to the
// two nearest sources widened by a tenth, then mapped back. A single row
// keeps the vertical pass to one weight of exactly 1.
TEST(Resized, OneRowFollowsTheWeights) {
    // The power is taken of the magnitude and the sign put back, because a negative base with a
    // fractional exponent gives NaN. The samples below go down to -0.2, so this matters.
    const auto mapped = [](float v) {
        return std::copysign(std::pow(std::fabs(v), 0.45454544f), v);
    };
    for (const auto& [w, tw] : {std::pair{12u, 5u}, std::pair{4u, 9u}}) {
        LinearImage im = LinearImage::zeros(w, 1);
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                im.pixels[x * 4 + c] = float((x * 7 + c * 3) % 5) * 0.3f - 0.2f;
        const bool growing = tw > w;
        const auto weights = resize::axis_weights(w, tw);
        const LinearImage out = im.resized(tw, 1);
        ASSERT_EQ(out.width, tw);
        ASSERT_EQ(out.height, 1u);
        for (std::uint32_t x = 0; x < tw; ++x)
            for (int c = 0; c < 4; ++c) {
                // Sample k of the current channel, in the space where the sums are made. Alpha
                // goes through the mapping like the colours, as c runs over all four channels.
                const auto v = [&](std::size_t k) {
                    const float s = im.pixels[k * 4 + c];
                    return growing ? mapped(s) : s;
                };
                const auto& a = weights[x];
                // Summed in float from the first weight to the last. The final comparison is
                // exact, so another order or a wider type here could differ in the last bit.
                float sum = 0;
                for (std::size_t j = 0; j < a.weights.size(); ++j)
                    sum += a.weights[j] * v(a.first + j);
                if (growing) {
                    // The limits come from the mapped samples, and the clamp must come before the
                    // mapping back. With neighbours 0 and 1 the margin is 0.1, so the sum is held
                    // to -0.1..1.1 before it is raised to 2.2.
                    const float hi = std::max(v(a.near), v(a.next));
                    const float lo = std::min(v(a.near), v(a.next));
                    const float m = (hi - lo) * 0.1f;
                    sum = std::min(std::max(sum, lo - m), hi + m);
                    sum = std::copysign(std::pow(std::fabs(sum), 2.2f), sum);
                }
                ASSERT_EQ(out.pixels[x * 4 + c], sum) << w << "→" << tw << " at " << x << "," << c;
            }
    }
}

// Columns 0..3 are 0 and columns 4..7 are 1 in all four channels, a step at which Lanczos weights
// overshoot. The clamp allows a tenth beyond the two neighbours in mapped space, which after
// mapping back is about -0.006 to 1.233.
TEST(Resized, GrowingAcrossAHardEdgeStaysNearItsNeighbours) {
    LinearImage edge = LinearImage::zeros(8, 4);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 4; x < 8; ++x)
            for (int c = 0; c < 4; ++c) edge.pixels[(y * 8 + x) * 4 + c] = 1.0f;
    const LinearImage out = edge.resized(29, 4);
    const float lo = -std::pow(0.1f, 2.2f), hi = std::pow(1.1f, 2.2f);
    float min = 1, max = 0;
    for (float v : out.pixels) min = std::min(min, v), max = std::max(max, v);
    EXPECT_GE(min, lo);
    EXPECT_LE(max, hi);
}

TEST(LinearImage, ResultsDoNotDependOnTheThreadCount) {
    LinearImage im = LinearImage::zeros(301, 203);
    // Scattered values from 0 to 999 / 700, about 1.43, so the conversions to integer samples also
    // meet values above 1.
    for (std::size_t i = 0; i < im.pixels.size(); ++i)
        im.pixels[i] = static_cast<float>((i * 2654435761u) % 1000) / 700.0f;
    const auto all = [&] {
        return std::tuple(im.downscale(50), im.resized(97, 64), im.resized(640, 410),
                          im.to_srgb16(), im.to_srgba8());
    };
    // Must run before the limit below is created, since that limit holds from its construction
    // until the end of the scope. The second run then has one thread, and the results must match
    // exactly, without a tolerance.
    const auto many = all();
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    EXPECT_TRUE(all() == many);
}

TEST(AxisWeights, NormalisedAndBounded) {
    for (const auto& [l, t] :
         {std::pair{1000u, 500u}, std::pair{10u, 23u}, std::pair{1u, 5u}, std::pair{5u, 1u}}) {
        const auto w = resize::axis_weights(l, t);
        ASSERT_EQ(w.size(), t);
        for (const auto& a : w) {
            float sum = 0;
            for (float v : a.weights) sum += v;
            EXPECT_NEAR(sum, 1.0f, 1e-5f);
            // The window of weights must end inside the source, or a caller summing from first
            // would read past the line.
            EXPECT_LE(a.first + a.weights.size(), l);
            EXPECT_LT(a.near, l);
            // The second neighbour stops at the last source sample. With a source of one sample,
            // near and next are both 0.
            EXPECT_EQ(a.next, std::min<std::size_t>(a.near + 1, l - 1));
        }
    }
    // Halving: output 0 centres at 0.5, support 2, sources 0..6.
    const auto h = resize::axis_weights(1000, 500);
    EXPECT_EQ(h[0].first, 0u);
    EXPECT_EQ(h[0].weights.size(), 7u);
    EXPECT_EQ(h[0].near, 0u);
}

TEST(Lanczos3, Kernel) {
    // The formula is 0 / 0 at zero, so the value there has to be exactly 1 by a case of its own.
    // From 3 outwards the kernel must be exactly 0, while at 1 a sine in float only comes close to
    // it.
    EXPECT_EQ(resize::lanczos3_at(0.0f), 1.0f);
    EXPECT_EQ(resize::lanczos3_at(3.0f), 0.0f);
    EXPECT_EQ(resize::lanczos3_at(-3.5f), 0.0f);
    EXPECT_NEAR(resize::lanczos3_at(1.0f), 0.0f, 1e-6f);
    // sinc(0.5) · sinc(0.5 / 3) = 0.63662 · 0.95493, about 0.60793.
    EXPECT_NEAR(resize::lanczos3_at(0.5f), 0.6079271f, 1e-6f);
    EXPECT_EQ(resize::lanczos3_at(0.5f), resize::lanczos3_at(-0.5f));
}

}  // namespace
}  // namespace orvan
