#include "edit/analysis/tone_smoothing.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orvan::photo_map {
namespace {

float weight_sum(const Taps& t) {
    float s = 0;
    for (const Tap& tap : t) s += tap.weight;
    return s;
}

TEST(ToneSmoothingTaps, ReflectMirrorsWithoutRepeatingTheEdge) {
    struct Case {
        std::int64_t index;
        std::size_t length;
        std::uint32_t want;
    };
    for (const Case& c :
         {Case{-1, 5, 1}, Case{-2, 5, 2}, Case{0, 5, 0}, Case{4, 5, 4}, Case{5, 5, 3},
          Case{6, 5, 2}, Case{-2, 1, 0}, Case{3, 2, 0}, Case{-9, 3, 0}})
        EXPECT_EQ(reflect(c.index, c.length), c.want) << c.index << " in " << c.length;
}

TEST(ToneSmoothingTaps, ReduceRecords) {
    const auto one = reduce_taps(1, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0][0].index, 0u);
    EXPECT_EQ(one[0][0].weight, 1.0f);
    for (std::size_t k = 1; k < 5; ++k) EXPECT_EQ(one[0][k].weight, 0.0f);

    const auto even = reduce_taps(6, true);
    ASSERT_EQ(even.size(), 3u);
    const float four[] = {0.125f, 0.375f, 0.375f, 0.125f, 0.0f};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(even[1][k].weight, four[k]);
    EXPECT_EQ(even[1][0].index, 1u);
    EXPECT_EQ(even[1][3].index, 4u);
    // Half-phase indices are clamped to the line first: the edge repeats.
    EXPECT_EQ(even[0][0].index, 0u);
    EXPECT_EQ(even[2][3].index, 5u);

    const auto odd = reduce_taps(7, false);
    ASSERT_EQ(odd.size(), 4u);
    const float five[] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
    const std::uint32_t first[] = {2, 1, 0, 1, 2};  // −2, −1 mirrored
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(odd[0][k].weight, five[k]);
        EXPECT_EQ(odd[0][k].index, first[k]);
    }
    // Without the flag even lines use the five taps too.
    EXPECT_EQ(reduce_taps(6, false)[1][4].weight, 0.0625f);
}

TEST(ToneSmoothingTaps, ExpandRecordsAndEveryTableSumsToOne) {
    const auto odd = expand_taps(5, false);  // coarse length 3
    ASSERT_EQ(odd.size(), 5u);
    EXPECT_EQ(odd[2][0].index, 0u);
    EXPECT_EQ(odd[2][1].index, 1u);
    EXPECT_EQ(odd[2][1].weight, 0.75f);
    EXPECT_EQ(odd[3][0].index, 1u);
    EXPECT_EQ(odd[3][1].index, 2u);
    EXPECT_EQ(odd[3][1].weight, 0.5f);
    const auto half = expand_taps(4, true);  // coarse length 2
    EXPECT_EQ(half[0][0].index, 0u);
    EXPECT_EQ(half[0][1].index, 0u);  // neighbour −1 clamped
    EXPECT_EQ(half[1][1].index, 1u);
    EXPECT_EQ(half[1][1].weight, 0.25f);
    for (bool flag : {false, true})
        for (std::size_t n : {1u, 2u, 3u, 8u, 13u}) {
            for (const Taps& t : reduce_taps(n, flag)) EXPECT_EQ(weight_sum(t), 1.0f) << n;
            for (const Taps& t : expand_taps(n, flag)) EXPECT_EQ(weight_sum(t), 1.0f) << n;
        }
}

TEST(ToneSmoothingTaps, ResampleRowsThenColumns) {
    // 3 × 2 plane, halved across and kept down.
    const std::vector<float> plane = {1, 2, 3, 10, 20, 30};
    const std::vector<Taps> rows = {Taps{{{0, 0.5f}, {2, 0.5f}}}, Taps{{{1, 1.0f}}}};
    const std::vector<Taps> columns = {Taps{{{1, 1.0f}}}, Taps{{{0, 0.25f}, {1, 0.75f}}}};
    const std::vector<float> out = resample(plane, 3, rows, columns);
    EXPECT_EQ(out, (std::vector<float>{20, 20, 0.25f * 2 + 0.75f * 20, 0.25f * 2 + 0.75f * 20}));
}

TEST(ToneSmoothing, RemapFlattensNearToneAndSparesFarOnes) {
    EXPECT_NEAR(remap_tone(0.0f, 0.2f) - 0.0f, 0.198f, 0.001f);
    EXPECT_NEAR(remap_tone(0.0f, 4.0f), 0.114f, 0.001f);
    EXPECT_EQ(remap_tone(1.5f, 1.5f), 1.5f);
}

TEST(ToneSmoothing, FlatPlanesAndSinglePixelsComeBackUnchanged) {
    const std::vector<float> flat(12 * 9, -3.25f);
    EXPECT_EQ(smooth_tones(flat, 12, 9, 2, false), flat);
    const std::vector<float> one = {4.0f};
    EXPECT_EQ(smooth_tones(one, 1, 1, 0, true), one);
    EXPECT_EQ(smooth_tones(one, 1, 1, 3, false), one);
}

// A dark left half and a bright right half 4 stops apart, with ±0.15-stop
// texture.
std::vector<float> step_with_texture(std::size_t w, std::size_t h) {
    std::vector<float> t(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            t[y * w + x] = (x < w / 2 ? -6.0f : -2.0f) + 0.15f * std::sin(1.7f * x + 2.3f * y);
    return t;
}

// Bit patterns, so that NaN compares equal to itself.
std::vector<std::uint32_t> bits(const std::vector<float>& v) {
    std::vector<std::uint32_t> out(v.size());
    std::memcpy(out.data(), v.data(), v.size() * sizeof(float));
    return out;
}

TEST(ToneSmoothing, NonFiniteTonesDoNotCountTowardsTheToneRange) {
    // Finite tones all equal: nothing to sample, the plane comes back as it
    // was, its infinities and NaN included.
    for (const std::vector<float>& flat :
         {std::vector<float>{-2, -2, -INFINITY, -2, -2, -2},
          std::vector<float>{-2, std::nanf(""), -2, INFINITY, -2, -2}})
        EXPECT_EQ(bits(smooth_tones(flat, 3, 2, 1, false)), bits(flat));
    // Otherwise the samples span the finite tones only (an infinity would
    // ask for endless samples): the call ends with a plane of the same size.
    const std::vector<float> t = {-3, -1, INFINITY, -2, std::nanf(""), -4};
    EXPECT_EQ(smooth_tones(t, 3, 2, 1, false).size(), 6u);
}

TEST(ToneSmoothing, RemovesSmallDetailAndKeepsLargeSteps) {
    const std::size_t w = 64, h = 48;
    const std::vector<float> t = step_with_texture(w, h);
    const std::vector<float> s = smooth_tones(t, w, h, 4, false);
    double texture_in = 0, texture_out = 0;
    for (std::size_t y = 4; y + 4 < h; ++y)
        for (std::size_t x : {8u, 16u, 44u, 56u}) {
            const float plateau = x < w / 2 ? -6.0f : -2.0f;
            texture_in += std::fabs(t[y * w + x] - plateau);
            texture_out += std::fabs(s[y * w + x] - plateau);
        }
    EXPECT_LT(texture_out, 0.5 * texture_in);
    // The step itself stays: two pixels either side of it keep most of it.
    const std::size_t y = h / 2;
    EXPECT_GT(s[y * w + w / 2 + 1] - s[y * w + w / 2 - 2], 3.0f);
}

TEST(ToneSmoothing, SameResultAtOneThreadAndAtAll) {
    const std::size_t w = 96, h = 70;
    std::vector<float> t = step_with_texture(w, h);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] += 0.01f * float(i % 97) - 4.0f * (i % 13 == 0);
    for (bool flag : {false, true}) {
        const std::vector<float> all = smooth_tones(t, w, h, 6, flag);
        std::vector<float> single;
        tbb::task_arena one(1);
        one.execute([&] { single = smooth_tones(t, w, h, 6, flag); });
        EXPECT_EQ(all, single);
    }
}

}  // namespace
}  // namespace orvan::photo_map
