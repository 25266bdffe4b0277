/*
 * Checks the rule that turns a photo's tones and their smoothed bases into a pair of clarity
 * curves. Small synthetic planes supply the photo, and Stream supplies a model whose numbers a
 * test can set before load(). The tests follow the path of the data: clarity_values measures the
 * picture, clarity_at evaluates the model at one level from those values, and clarity_curves joins
 * the levels into the base and tone curves. Expected values are worked out again from their
 * definitions, or follow from a model left at zero or given constants.
 */
#include "edit/analysis/clarity_rule.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

#include "edit/analysis/tests/rules_fixture.h"
#include "edit/analysis/tests/tone_planes.h"
#include "edit/analysis/tone_smoothing.h"

namespace orvan::photo_rules {
namespace {

using rules_fixture::Stream;

struct Photo {
    tone_planes::Plane plane;
    std::vector<float> bases;
};

// The bases are smoothed from the scene as built, so a test that changes the tones afterwards
// still has the bases of the unchanged scene.
Photo photo(std::size_t w, std::size_t h) {
    Photo p{tone_planes::scene(w, h), {}};
    p.bases =
        photo_map::smooth_tones(p.plane.tones, w, h, photo_map::clarity_map_levels(w, h), true);
    return p;
}

// One single tone leaves no range to spread the levels over, so both curves fall back to the span
// 0 to 1 with every value 0.
TEST(ClarityRule, UniformPhotoGivesTheZeroPair) {
    const PhotoRules model = Stream().load();
    const std::vector<float> flat(20 * 10, -4.0f);
    const CurvePair c = clarity_curves(model, flat, flat, 20, 10);
    EXPECT_EQ(c.base.lo, 0.0f);
    EXPECT_EQ(c.base.hi, 1.0f);
    EXPECT_EQ(c.tone.lo, 0.0f);
    EXPECT_EQ(c.tone.hi, 1.0f);
    for (std::size_t k = 0; k < LEVELS; ++k) {
        EXPECT_EQ(c.base.values[k], 0.0f);
        EXPECT_EQ(c.tone.values[k], 0.0f);
    }
}

TEST(ClarityRule, DarkOutliersSitAtTheFloor) {
    Photo p = photo(40, 30);
    // Five of 1200 tones, which as the darkest fill places 0 to 4. The floor is taken from place
    // 11, so it still follows an ordinary tone, and the outliers are raised to it.
    for (std::size_t i = 0; i < 5; ++i) p.plane.tones[i * 97] = -14.0f;  // under 1 %
    const ClarityValues v = clarity_values(p.plane.tones, p.bases, 40, 30);
    std::vector<float> sorted = p.plane.tones;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(v.floor, sorted[11] - 1.0f);  // ⌊0.01 · 1199⌋
    EXPECT_GE(v.stats.sorted_tones.front(), v.floor);
    for (std::size_t k = 0; k < LEVELS; ++k) EXPECT_GE(clarity_level(v, k), v.floor);
    EXPECT_EQ(v.span[0], std::fmin(v.stats.darkest, v.stats.sorted_bases.front()) - 1);
}

TEST(ClarityRule, WorkingValuesMatchTheirDefinitions) {
    const Photo p = photo(36, 28);
    const ClarityValues v = clarity_values(p.plane.tones, p.bases, 36, 28);
    const std::size_t n = p.plane.tones.size();
    double t1 = 0, t2 = 0, b1 = 0, b2 = 0, g = 0, over = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = std::fmax(p.plane.tones[i], v.floor), b = std::fmax(p.bases[i], v.floor);
        t1 += t, t2 += t * t, b1 += b, b2 += b * b;
        g += std::fabs(t - b);
        // Compared in float, since a difference close to 0.5 could fall on the other side in
        // double. One pixel of 1008 is about 0.001 of the share, far above the tolerance, so a
        // single miscount fails.
        over += std::fabs(float(t) - float(b)) > 0.5f;
    }
    const auto sd = [&](double s, double q) { return std::sqrt(q / n - (s / n) * (s / n)); };
    EXPECT_NEAR(v.tone_sd, sd(t1, t2), 1e-4);
    EXPECT_NEAR(v.base_sd, sd(b1, b2), 1e-4);
    EXPECT_NEAR(v.sd_ratio, v.base_sd / v.tone_sd, 1e-6);
    EXPECT_NEAR(v.base_mean, b1 / n, 1e-5);
    EXPECT_NEAR(v.globals[6], g / n, 1e-5);
    EXPECT_NEAR(v.globals[8], over / n, 1e-6);
    // Percentiles cut the rank down and do not interpolate, hence exact equality: with 1008 values
    // 0.9 × 1007 = 906.3 reads place 906, and 0.05 reads place 50.
    EXPECT_EQ(v.base_p90, v.stats.sorted_bases[std::size_t(0.9 * (n - 1))]);
    EXPECT_EQ(v.base_hi, v.stats.sorted_bases[std::size_t(0.999 * (n - 1))]);
    EXPECT_EQ(v.base_percentiles[1], v.stats.sorted_bases[std::size_t(0.05 * (n - 1))]);
    EXPECT_LE(std::fabs(v.skew), 4.0f);
}

TEST(ClarityRule, FixedTermsOfAZeroModel) {
    const PhotoRules model = Stream().load();
    const Photo p = photo(40, 30);
    const ClarityValues v = clarity_values(p.plane.tones, p.bases, 40, 30);
    for (std::size_t k = 0; k < LEVELS; ++k) {
        const float L = clarity_level(v, k);
        const auto out = clarity_at(v, model, k);
        EXPECT_EQ(out[1], 0.0f);
        EXPECT_GE(out[0], -0.21f - 1e-6f);
        EXPECT_LE(out[0], 0.06f + 1e-6f);
        // From 1 above the bases' 90th percentile the fixed term has reached its upper limit and
        // stays there.
        if (L >= v.base_p90 + 1) {
            EXPECT_FLOAT_EQ(out[0], 0.06f);
        }
    }
}

// Where a pixel's tone equals its base, both curves are read at the same place, so their sum must
// be the model's first output. The tone curve carries the second output alone, here 1.08 × 0.1 =
// 0.108 at every level, and the base curve the remainder.
TEST(ClarityRule, FlatAreasGetTheFirstCurve) {
    Stream m;
    for (std::size_t j = 0; j < 6; ++j) {
        m.v[m.clarity.first.b3 + j] = 0.2f;
        m.v[m.clarity.second.b3 + j] = 0.1f;
    }
    const PhotoRules model = m.load();
    const Photo p = photo(40, 30);
    const CurvePair c = clarity_curves(model, p.plane.tones, p.bases, 40, 30);
    const ClarityValues v = clarity_values(p.plane.tones, p.bases, 40, 30);
    for (std::size_t k = 0; k < LEVELS; ++k) {
        const float x = level_centre(v.span, k);
        EXPECT_FLOAT_EQ(c.tone.values[k], 1.08f * 0.1f);
        EXPECT_NEAR(c.base.at(x) + c.tone.at(x), clarity_at(v, model, k)[0], 1e-5f) << k;
    }
}

TEST(ClarityRule, SameCurvesAtOneThreadAndAtAll) {
    Stream m;
    std::uint32_t seed = 5;
    for (std::size_t i = m.clarity.first.w1; i < m.mix_means; ++i) {
        // The product wraps at 32 bits, which unsigned arithmetic allows, and the fixed seed
        // repeats the same model on each run. The upper 24 bits fit a float exactly and give
        // weights from −0.1 up to 0.1.
        seed = seed * 1664525u + 1013904223u;
        m.v[i] = (float(seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
    }
    const PhotoRules model = m.load();
    const Photo p = photo(70, 50);
    const CurvePair all = clarity_curves(model, p.plane.tones, p.bases, 70, 50);
    CurvePair one;
    // An arena of one slot keeps the parallel work inside it on one thread. The curves are then
    // compared bit for bit, so no sum may depend on how the work was split.
    tbb::task_arena single(1);
    single.execute([&] { one = clarity_curves(model, p.plane.tones, p.bases, 70, 50); });
    EXPECT_EQ(all.base.values, one.base.values);
    EXPECT_EQ(all.tone.values, one.tone.values);
}

}  // namespace
}  // namespace orvan::photo_rules
