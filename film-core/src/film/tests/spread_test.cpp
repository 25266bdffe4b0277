/*
 * Tests the kernels that spread light over neighbouring pixels, then the blurs made with them on
 * float RGB pictures. Spreads given in micrometres become pixel sigmas on a picture whose longer
 * side stands for 36000 µm, and kernels too small to matter must come back as none. The blurs are
 * compared bit for bit with reference_blur, a plain loop without threads, and around_map is
 * rebuilt from two such blurs. Pictures come from seeded noise, so a run can be repeated.
 */
#include "film/spread.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "film/tests/film_tests.h"

namespace orvan {
namespace {

using spread::Rgb;
using spread::RgbKernel;

// Serves as bad input for the kernels and as a fill for output buffers, where a pixel that a blur
// failed to write would stay NaN and differ from the expected bits.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The spread in µm that makes σ pixels on a picture with a longer side of n.
float spread_for(float sigma, float n) { return sigma * 36000.0f / n; }

// The full two-sided sum of one channel of one-sided taps.
float two_sided_sum(const std::vector<float>& taps) {
    // The centre tap is stored once and the others stand for both sides, so {0.4, 0.3} sums to 0.4
    // + 2 * 0.3 = 1.
    double sum = taps[0];
    for (std::size_t t = 1; t < taps.size(); ++t) sum += 2.0 * taps[t];
    return static_cast<float>(sum);
}

std::vector<float> channel(const RgbKernel& k, std::size_t c) {
    std::vector<float> out;
    for (const Rgb& t : k.taps) out.push_back(t[c]);
    return out;
}

// A radius of r pixels is stored as r + 1 taps, which is why radius 3 expects 4.
struct KernelCase {
    const char* what;
    float spread_um;
    float side;
    std::size_t taps;  // 0: no kernel
};

class GaussianKernel : public testing::TestWithParam<KernelCase> {};

// A sum of 1 keeps a blur from brightening or darkening the picture, and the taps may not grow
// away from the centre.
TEST_P(GaussianKernel, HasItsLengthAndSumsToOne) {
    const KernelCase& c = GetParam();
    const auto k = spread::gaussian_kernel(c.spread_um, c.side);
    if (c.taps == 0) {
        EXPECT_FALSE(k.has_value());
        return;
    }
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->size(), c.taps);
    EXPECT_NEAR(two_sided_sum(*k), 1.0f, 1e-5f);  // float sums of up to 144 taps
    for (std::size_t t = 1; t < k->size(); ++t) EXPECT_LE((*k)[t], (*k)[t - 1]) << "tap " << t;
}

// Sigma in pixels is spread * side / 36000, and the radius is 3 sigma rounded up: 36 µm on 1000 px
// gives sigma 1, radius 3 and 4 taps, while 5 µm gives about 0.14 px and no kernel. The lower
// limit of 0.2 px is inclusive, so 7200 µm on a side of 1 passes and the next float below does
// not. Radii stop at 143, even for an infinite spread.
INSTANTIATE_TEST_SUITE_P(
    Spreads, GaussianKernel,
    testing::Values(KernelCase{"five_um_on_1000_px_is_none", 5.0f, 1000.0f, 0},
                    KernelCase{"sigma_0_2_gives_radius_1", 7200.0f, 1.0f, 2},
                    KernelCase{"sigma_below_0_2_is_none", std::nextafter(7200.0f, 0.0f), 1.0f, 0},
                    KernelCase{"sigma_1_gives_radius_3", 36.0f, 1000.0f, 4},
                    KernelCase{"sigma_10_gives_radius_30", 360.0f, 1000.0f, 31},
                    KernelCase{"huge_spread_stops_at_radius_143", 1e6f, 2048.0f, 144},
                    KernelCase{"infinite_spread_stops_at_radius_143",
                               std::numeric_limits<float>::infinity(), 2048.0f, 144},
                    KernelCase{"negative_spread_is_none", -50.0f, 2048.0f, 0},
                    KernelCase{"nan_spread_is_none", kNaN, 2048.0f, 0},
                    KernelCase{"nan_side_is_none", 50.0f, kNaN, 0}),
    [](const testing::TestParamInfo<KernelCase>& info) { return std::string(info.param.what); });

TEST(GaussianKernel, TapsAreTheNormalisedGaussian) {
    const auto k = spread::gaussian_kernel(spread_for(1.5f, 2000.0f), 2000.0f);
    ASSERT_TRUE(k.has_value());
    ASSERT_EQ(k->size(), 6u);  // ceil(4.5) = 5
    // The weights are divided by their own two-sided total, in which the centre counts as 1 and
    // taps 1 to 5 count twice.
    double total = 1.0;
    for (int t = 1; t <= 5; ++t) total += 2.0 * std::exp(-0.5 * (t / 1.5) * (t / 1.5));
    for (int t = 0; t <= 5; ++t)
        EXPECT_NEAR((*k)[t], std::exp(-0.5 * (t / 1.5) * (t / 1.5)) / total, 1e-6) << t;
}

TEST(LayerKernels, FarUnderTheSmallestSpreadIsNone) {
    // The spot alone would make a kernel, but without a far spread there is
    // nothing to hold back.
    EXPECT_FALSE(spread::layer_kernels(spread_for(0.1f, 1000), spread_for(3.0f, 1000), 1000));
    EXPECT_FALSE(spread::layer_kernels(kNaN, 5.0f, 1000));
}

TEST(LayerKernels, SpotWiderThanFarIsTheFarKernel) {
    // A spot of 6 px would need radius 18, but it is held to the far kernel, whose 2 px give
    // radius 6 and 7 taps.
    const auto k = spread::layer_kernels(spread_for(2.0f, 1000), spread_for(6.0f, 1000), 1000);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->far.taps, k->spot.taps);
    EXPECT_EQ(k->far.taps.size(), 7u);
}

TEST(LayerKernels, SmallSpotIsOneTapAndChannelsAgree) {
    // A spot too small to blur becomes a single tap of 1, which copies the pixel, and does not
    // make the whole result none.
    const auto k = spread::layer_kernels(spread_for(2.0f, 1000), spread::SPOT_SPREAD_UM, 1000);
    ASSERT_TRUE(k.has_value());
    ASSERT_EQ(k->spot.taps.size(), 1u);
    EXPECT_EQ(k->spot.taps[0], (Rgb{1.0f, 1.0f, 1.0f}));
    const auto far = spread::gaussian_kernel(spread_for(2.0f, 1000), 1000);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(channel(k->far, c), *far);
}

TEST(ScatterKernel, AllChannelsTooSmallIsNone) {
    EXPECT_FALSE(spread::scatter_kernel(1.0f, 2.0f, kNaN, 1000));
}

TEST(ScatterKernel, ChannelsKeepTheirOwnTapsPaddedToTheLongest) {
    const float n = 1000;
    // Red at 3 px has radius 9 and sets the common length of 10. Blue at 1 px has 4 taps of its
    // own, followed by six zeros.
    const auto k = spread::scatter_kernel(spread_for(3.0f, n), 1.0f, spread_for(1.0f, n), n);
    ASSERT_TRUE(k.has_value());
    ASSERT_EQ(k->taps.size(), 10u);
    const auto red = spread::gaussian_kernel(spread_for(3.0f, n), n);
    const auto blue = spread::gaussian_kernel(spread_for(1.0f, n), n);
    EXPECT_EQ(channel(*k, 0), *red);
    std::vector<float> sharp(10, 0.0f);
    sharp[0] = 1.0f;
    EXPECT_EQ(channel(*k, 1), sharp);  // under 0.2 px: passes unblurred
    std::vector<float> padded = *blue;
    padded.resize(10, 0.0f);
    EXPECT_EQ(channel(*k, 2), padded);
}

// The blur written out directly from its definition, clamping every tap.
std::vector<Rgb> reference_blur(const std::vector<Rgb>& p, std::size_t w, const RgbKernel& k) {
    const std::size_t h = p.size() / w;
    const auto pass = [&](const std::vector<Rgb>& in, bool along_rows) {
        std::vector<Rgb> out(in.size());
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x)
                for (std::size_t c = 0; c < 3; ++c) {
                    const auto at = [&](std::ptrdiff_t d) {
                        const std::ptrdiff_t n = along_rows ? std::ptrdiff_t(w) : std::ptrdiff_t(h);
                        // For a negative d the sum is unsigned and wraps, and the conversion to
                        // ptrdiff_t for the clamp brings the negative value back: x = 1 and d = -3
                        // give -2, which clamps to 0.
                        const std::ptrdiff_t i =
                            std::clamp<std::ptrdiff_t>((along_rows ? x : y) + d, 0, n - 1);
                        return along_rows ? in[y * w + i][c] : in[i * w + x][c];
                    };
                    // Bit equality needs the same float steps as the tested blur: centre first,
                    // then taps outwards, each pair added before it is multiplied. Regrouping the
                    // sum could round differently.
                    float v = k.taps[0][c] * at(0);
                    for (std::size_t t = 1; t < k.taps.size(); ++t) {
                        const auto d = static_cast<std::ptrdiff_t>(t);
                        v += k.taps[t][c] * (at(-d) + at(d));
                    }
                    out[y * w + x][c] = v;
                }
        return out;
    };
    // Rows go first and the columns read their result; the other order could round differently.
    return pass(pass(p, true), false);
}

std::vector<Rgb> noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 3.0f);
    std::vector<Rgb> v(n);
    for (Rgb& p : v) p = {u(gen), u(gen), u(gen)};
    return v;
}

using film_tests::same_bits;

// sigma is in pixels and applies to red; the test halves it for blue and leaves green sharp.
struct BlurCase {
    const char* what;
    std::size_t width;
    std::size_t height;
    float sigma;
};

class BlurLayers : public testing::TestWithParam<BlurCase> {};

TEST_P(BlurLayers, MatchesTheDefinitionBitForBit) {
    const BlurCase& c = GetParam();
    const float side = static_cast<float>(std::max(c.width, c.height));
    // Channels of different widths, the middle one sharp.
    const auto k = spread::scatter_kernel(spread_for(c.sigma, side), 0.0f,
                                          spread_for(0.5f * c.sigma, side), side);
    ASSERT_TRUE(k.has_value());
    std::vector<Rgb> p = noise(c.width * c.height, 7);
    const std::vector<Rgb> expected = reference_blur(p, c.width, *k);
    // Into a buffer of its own, the source left as it was.
    const std::vector<Rgb> source = p;
    std::vector<Rgb> into(p.size(), Rgb{kNaN, kNaN, kNaN});
    spread::blur_layers(source, into, c.width, *k);
    EXPECT_TRUE(same_bits(into, expected));
    EXPECT_TRUE(same_bits(source, p));
    // The colours of RGBA pixels, their alpha kept.
    std::vector<float> rgba(4 * p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        std::copy_n(p[i].data(), 3, &rgba[4 * i]);
        // A different alpha for each pixel shows a swap as well as a change, and i + 0.25 is exact
        // in a float at these sizes, so plain equality works.
        rgba[4 * i + 3] = static_cast<float>(i) + 0.25f;
    }
    spread::blur_colours(rgba, c.width, *k);
    std::vector<Rgb> colours(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        std::copy_n(&rgba[4 * i], 3, colours[i].data());
        EXPECT_EQ(rgba[4 * i + 3], static_cast<float>(i) + 0.25f) << "alpha of pixel " << i;
    }
    EXPECT_TRUE(same_bits(colours, expected));
    // The call in place comes last because it overwrites p, which the checks above still read.
    spread::blur_layers(p, c.width, *k);
    EXPECT_TRUE(same_bits(p, expected));
}

// With sigma 4 on 9 by 5 pixels the radius of 12 reaches past both sides from every pixel. Single
// rows and columns make one of the passes clamp all taps to the same pixel, and sigma 60 would
// need radius 180 but is cut to 143.
INSTANTIATE_TEST_SUITE_P(
    Pictures, BlurLayers,
    testing::Values(BlurCase{"small_kernel", 40, 30, 0.7f}, BlurCase{"one_pixel", 1, 1, 1.0f},
                    BlurCase{"rows_not_whole_runs", 13, 11, 1.5f},
                    BlurCase{"kernel_wider_than_the_picture", 9, 5, 4.0f},
                    BlurCase{"one_pixel_wide", 1, 50, 2.0f}, BlurCase{"one_row", 50, 1, 2.0f},
                    BlurCase{"longest_kernel", 300, 20, 60.0f}),
    [](const testing::TestParamInfo<BlurCase>& info) { return std::string(info.param.what); });

// Clamping repeats the constant beyond the edge and the taps sum to 1, so even blue, with a radius
// of 30 on 48 rows, must keep its value up to float rounding.
TEST(BlurLayers, ConstantPictureStaysConstantUpToTheEdges) {
    const auto k = spread::scatter_kernel(spread_for(3.0f, 64), spread_for(1.0f, 64),
                                          spread_for(10.0f, 64), 64);
    std::vector<Rgb> p(64 * 48, Rgb{0.5f, 1.25f, 2.0f});
    spread::blur_layers(p, 64, *k);
    for (const Rgb& v : p) {
        EXPECT_NEAR(v[0], 0.5f, 1e-6f);
        EXPECT_NEAR(v[1], 1.25f, 2e-6f);
        EXPECT_NEAR(v[2], 2.0f, 2e-6f);
    }
}

TEST(BlurLayers, OnePixelWidePictureBlursOnlyDownwards) {
    // Sigma 1 gives radius 3, so the point at row 10 of 20 spreads without touching an edge and
    // the column shows the taps themselves, scaled by the point's colour.
    const auto k = spread::layer_kernels(spread_for(1.0f, 20), 0.0f, 20)->far;
    std::vector<Rgb> p(20, Rgb{0.0f, 0.0f, 0.0f});
    p[10] = {1.0f, 2.0f, 4.0f};
    spread::blur_layers(p, 1, k);
    for (std::size_t t = 0; t < k.taps.size(); ++t) {
        EXPECT_NEAR(p[10 + t][0], k.taps[t][0], 1e-7f);
        EXPECT_NEAR(p[10 - t][2], 4.0f * k.taps[t][2], 1e-6f);
    }
}

TEST(BlurLayers, EmptyPictureOrNoWidthIsLeftAlone) {
    const auto k = spread::layer_kernels(spread_for(1.0f, 20), 0.0f, 20)->far;
    std::vector<Rgb> empty;
    spread::blur_layers(empty, 4, k);
    EXPECT_TRUE(empty.empty());
    std::vector<Rgb> p = noise(12, 3);
    const std::vector<Rgb> before = p;
    // A width of 0 must leave the picture as it was, unlike a width that leaves a part row, which
    // ends the program in the next test.
    spread::blur_layers(p, 0, k);
    EXPECT_TRUE(same_bits(p, before));
}

TEST(BlurLayersDeathTest, RefusesPartRows) {
    // This style runs the test program afresh for the child process and does not just fork it,
    // which matters once TBB has started worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto k = spread::layer_kernels(spread_for(1.0f, 20), 0.0f, 20)->far;
    std::vector<Rgb> p(10);
    EXPECT_DEATH(spread::blur_layers(p, 4, k), "buffer size must match dimensions");
}

TEST(AroundMap, IsOwnPlusFarMinusSpot) {
    const std::size_t w = 37, h = 23;
    const auto k = spread::layer_kernels(spread_for(3.0f, w), spread_for(1.0f, w), w);
    ASSERT_TRUE(k.has_value());
    // With a one-tap spot the spot blur would be a plain copy and this test would not exercise it.
    ASSERT_GT(k->spot.taps.size(), 1u);
    std::vector<Rgb> d = noise(w * h, 11);
    const std::vector<Rgb> far = reference_blur(d, w, k->far);
    const std::vector<Rgb> spot = reference_blur(d, w, k->spot);
    std::vector<Rgb> expected(d.size());
    for (std::size_t i = 0; i < d.size(); ++i) expected[i] = spread::around(d[i], far[i], spot[i]);
    const std::vector<Rgb> own = d;
    std::vector<Rgb> apart(d.size(), Rgb{kNaN, kNaN, kNaN});
    spread::around_map(own, apart, w, *k);
    EXPECT_TRUE(same_bits(apart, expected));
    EXPECT_TRUE(same_bits(own, d));
    // In place, both blurs must still come from the original densities although d is overwritten.
    spread::around_map(d, w, *k);
    EXPECT_TRUE(same_bits(d, expected));
}

TEST(AroundMap, SpotWiderThanFarKeepsEveryDensity) {
    const std::size_t w = 30, h = 20;
    // The spot is held to the far kernel, so the two blurs are equal and cancel, and each density
    // must keep its exact bits.
    const auto k = spread::layer_kernels(spread_for(2.0f, w), spread_for(9.0f, w), w);
    std::vector<Rgb> d = noise(w * h, 5);
    const std::vector<Rgb> before = d;
    spread::around_map(d, w, *k);
    EXPECT_TRUE(same_bits(d, before));
}

TEST(AroundMap, OneTapSpotGivesTheFarCopy) {
    const std::size_t w = 30, h = 20;
    // A one-tap spot is the pixel itself, so own + far - own leaves far, but only up to rounding;
    // hence the tolerance.
    const auto k = spread::layer_kernels(spread_for(2.0f, w), 0.0f, w);
    std::vector<Rgb> d = noise(w * h, 9);
    const std::vector<Rgb> far = reference_blur(d, w, k->far);
    spread::around_map(d, w, *k);
    for (std::size_t i = 0; i < d.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(d[i][c], far[i][c], 1e-6f);
}

TEST(Threads, BlursAreTheSameWithOneThreadAndWithAll) {
    const std::size_t w = 513, h = 301;
    const auto soft =
        spread::scatter_kernel(spread_for(4.0f, w), spread_for(1.0f, w), spread_for(9.0f, w), w);
    const auto layers = spread::layer_kernels(spread_for(6.0f, w), spread_for(1.5f, w), w);
    const std::vector<Rgb> in = noise(w * h, 13);
    const auto run = [&] {
        std::vector<Rgb> a = in, b = in;
        spread::blur_layers(a, w, *soft);
        spread::around_map(b, w, *layers);
        return std::pair{a, b};
    };
    // An arena with one slot keeps the TBB work on a single thread, while the plain call below may
    // use all workers. Equal bits mean that the result does not depend on how the work is split.
    tbb::task_arena one(1);
    const auto alone = one.execute(run);
    const auto all = run();
    EXPECT_TRUE(same_bits(alone.first, all.first));
    EXPECT_TRUE(same_bits(alone.second, all.second));
}

}  // namespace
}  // namespace orvan
