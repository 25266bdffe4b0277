/*
 * Checks the photo statistics and the curves built from them against values worked out by hand or
 * by slow, direct loops. Synthetic tone planes go through photo_stats, and the sorted statistics
 * it returns feed the checks of bands, level features and mix inputs. For the curves, a parameter
 * stream is edited by offset, loaded into a PhotoRules and run by rule_curves on such a plane.
 * With known biases and zero weights the network outputs are known, so what remains visible is the
 * fading, spans and caps applied afterwards. A pseudo-random model then covers tone order and
 * independence from the thread count.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "edit/analysis/stats.h"
#include "edit/analysis/tests/rules_fixture.h"
#include "edit/analysis/tests/tone_planes.h"

namespace orvan::photo_rules {
namespace {

using rules_fixture::Stream;

// The (2r + 1)² box mean with the edge pixels repeated, written out.
std::vector<float> box_brute(const std::vector<float>& t, std::size_t w, std::size_t h, int r) {
    std::vector<float> out(t.size());
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) {
            // Summed in double, so that rounding over a large window (625 terms at r = 12) stays
            // well below the 1e-5 tolerances used below.
            double s = 0;
            // Each index is clamped on its own, so a window hanging over the border counts the
            // edge pixel once per step outside, and the divisor stays (2r + 1)² everywhere. The
            // window may be larger than the picture.
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    s += t[std::size_t(std::clamp(y + dy, 0, int(h) - 1)) * w +
                           std::size_t(std::clamp(x + dx, 0, int(w) - 1))];
            out[std::size_t(y) * w + std::size_t(x)] = float(s / ((2 * r + 1) * (2 * r + 1)));
        }
    return out;
}

TEST(RuleCurve, LooksUpBetweenLevelCentres) {
    Curve c;
    for (std::size_t k = 0; k < LEVELS; ++k) c.values[k] = float(k) * 2;
    c.lo = -24;
    // With step = (hi − lo) / LEVELS, a tone sits at level (x − lo) / step − 0.5. Tone −13.5 gives
    // 10.5 − 0.5 = level 10, value 20; −13 gives level 10.5, halfway between 20 and 22. Below the
    // first centre and above the last the end values hold, 0 and 94.
    c.hi = 24;  // one stop a level
    EXPECT_EQ(c.at(-30), 0.0f);
    EXPECT_EQ(c.at(-24), 0.0f);
    EXPECT_EQ(c.at(30), 94.0f);
    EXPECT_EQ(c.at(-24 + 10.5f), 20.0f);  // a level centre
    EXPECT_EQ(c.at(-24 + 11.0f), 21.0f);
    EXPECT_EQ(c.at(23.5f), 94.0f);
}

TEST(Monotone, PoolsFallsAndKeepsRisingInput) {
    std::array<float, LEVELS> offsets{}, rising{};
    for (std::size_t k = 0; k < LEVELS; ++k) {
        // What must not fall is value + offset, not the value alone. Here the offset climbs 0.25 a
        // level, so a value may drop by up to that much from one level to the next and still be
        // left exactly as it is.
        offsets[k] = 0.25f * float(k);
        rising[k] = std::sin(0.1f * float(k)) * 0.2f;  // slope ≥ −0.02 > −0.25
    }
    std::array<float, LEVELS> same = rising;
    monotone(same, offsets);
    EXPECT_EQ(same, rising);

    std::array<float, LEVELS> values{}, zero{};
    for (std::size_t k = 0; k < LEVELS; ++k) values[k] = float(k);
    values[0] = 3;  // 3, 1, 2 pool to 2, 2, 2; 3 and on stay
    monotone(values, zero);
    EXPECT_EQ(values[0], 2.0f);
    EXPECT_EQ(values[1], 2.0f);
    EXPECT_EQ(values[2], 2.0f);
    EXPECT_EQ(values[3], 3.0f);

    std::array<float, LEVELS> wild{};
    // The sawtooth falls faster than the offsets climb: from k = 2 to 3 it goes from 8 to 1, and
    // value + offset from 7.3 to −0.05. Pools therefore have to form in many places.
    for (std::size_t k = 0; k < LEVELS; ++k) wild[k] = float((k * 37) % 11) - 0.6f * float(k);
    const double before = std::accumulate(wild.begin(), wild.end(), 0.0);
    monotone(wild, offsets);
    for (std::size_t k = 1; k < LEVELS; ++k)
        EXPECT_GE(wild[k] + offsets[k], wild[k - 1] + offsets[k - 1] - 1e-5f) << k;
    // A pool takes the mean of its members' value + offset. The offsets do not change, so the sum
    // of the values has to survive, up to rounding.
    EXPECT_NEAR(std::accumulate(wild.begin(), wild.end(), 0.0), before, 1e-3);
}

TEST(PhotoStatistics, MatchTheirDefinitions) {
    // 37 · 23 = 851 pixels. The odd count gives a single middle element, and the percentile
    // indices below are ⌊q · 850⌋, for example ⌊0.99 · 850⌋ = ⌊841.5⌋ = 841.
    const auto p = tone_planes::scene(37, 23);
    const std::size_t n = p.tones.size();
    std::vector<float> bases = box_brute(p.tones, p.width, p.height, 3);
    const PhotoStats s = photo_stats(p.tones, bases, p.width, p.height);

    // The tone percentiles come from a lightly smoothed plane (radius 4), not from the raw tones.
    // It is separate from the bases, which the caller passes in.
    std::vector<float> smooth = box_brute(p.tones, p.width, p.height, 4);
    std::sort(smooth.begin(), smooth.end());
    ASSERT_EQ(s.sorted_tones.size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(s.sorted_tones[i], smooth[i], 1e-5f);
    EXPECT_EQ(s.brightest, s.sorted_tones.back());
    EXPECT_EQ(s.darkest, s.sorted_tones[0]);  // ⌊0.001 · 850⌋ = 0
    EXPECT_EQ(s.p10, s.sorted_tones[85]);
    EXPECT_EQ(s.p50, s.sorted_tones[425]);
    EXPECT_EQ(s.p99, s.sorted_tones[841]);
    double mean = 0, light = 0;
    for (float t : s.sorted_tones) {
        mean += t;
        // The mean of the light is taken in linear units and turned back into stops. For tones −1
        // and −3 that is log2((0.5 + 0.125) / 2) ≈ −1.68, while the plain mean is −2.
        light += std::exp2(double(t));
    }
    EXPECT_NEAR(s.mean, mean / double(n), 1e-5);
    EXPECT_NEAR(s.light_mean, std::log2(light / double(n)), 1e-5);

    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Stability fixes the order of pixels with equal bases: the lower index comes first. Without
    // that rule base_order could not be compared exactly.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return bases[a] < bases[b]; });
    EXPECT_EQ(s.base_order, order);
    const std::vector<float> near = box_brute(p.tones, p.width, p.height, 2);
    const std::vector<float> wide = box_brute(p.tones, p.width, p.height, 12);
    double squares = 0, bright = 0, bright_n = 0;
    // Bright pixels are those whose base lies strictly within 2 stops of the largest base. The
    // pixel holding the maximum always qualifies, so bright_n cannot be 0 in the division below.
    const float top = *std::max_element(bases.begin(), bases.end()) - 2;
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(s.sorted_bases[i], bases[order[i]]);
        // The detail arrays run in base order, parallel to sorted_bases: entry i belongs to pixel
        // order[i]. This lets a range of bases be used directly as a range of details.
        EXPECT_NEAR(s.fine_detail[i], std::fabs(p.tones[order[i]] - near[order[i]]), 1e-5f);
        EXPECT_NEAR(s.coarse_detail[i], std::fabs(p.tones[order[i]] - wide[order[i]]), 1e-5f);
        const double d = p.tones[i] - near[i];
        squares += d * d;
        if (bases[i] > top) bright += d * d, bright_n += 1;
    }
    EXPECT_NEAR(s.detail_rms, std::sqrt(squares / double(n)), 1e-5);
    EXPECT_NEAR(s.bright_detail_rms, std::sqrt(bright / bright_n), 1e-5);
    // Sorted as a copy, since fine_detail itself has to stay in base order.
    std::vector<float> fine = s.fine_detail;
    std::sort(fine.begin(), fine.end());
    EXPECT_EQ(s.fine_median, fine[n / 2]);  // n is odd
}

TEST(PhotoStatistics, MedianOfAnEvenCountIsTheMeanOfTheMiddleTwo) {
    // Sorted this is −2, 1, 3, 4, 7, 9, so the median is (3 + 4) / 2 = 3.5.
    const std::vector<float> v = {9, 1, 4, 7, -2, 3};
    EXPECT_EQ(median_of(v), 3.5f);
    EXPECT_EQ(median_of(std::vector<float>{5}), 5.0f);
}

TEST(BandDetail, SmallBandsUseThePhotosMediansAndBandsNeverExceedOne) {
    auto p = tone_planes::scene(40, 30, -8, -2, 3.0f);  // strong texture: detail above 1
    const PhotoStats s = photo_stats(p.tones, p.tones, p.width, p.height);
    // Above the brightest base no pixel is in the band.
    const auto above = band_detail(s, s.sorted_bases.back() + 3);
    // The cap at 1 applies to the photo-wide medians too when they stand in for a band with too
    // few pixels.
    EXPECT_EQ(above[0], std::fmin(s.fine_median, 1.0f));
    EXPECT_EQ(above[1], std::fmin(s.coarse_median, 1.0f));
    // The band at the median tone must hold enough pixels to use its own medians, so that the
    // fallback is not the only case this plane offers.
    const auto [a, b] = band_of(s.sorted_bases, s.p50);
    ASSERT_GE(b - a, BAND_MINIMUM);
    for (float x = s.darkest; x < s.brightest; x += 0.25f) {
        const auto band = band_detail(s, x);
        EXPECT_LE(band[0], 1.0f);
        EXPECT_LE(band[1], 1.0f);
    }
    // Details are absolute values, so −7 can only be the fallback. One entry short of BAND_MINIMUM
    // returns it; exactly BAND_MINIMUM entries give a real median.
    EXPECT_EQ(band_median(s.fine_detail, 10, 10 + BAND_MINIMUM - 1, -7.0f), -7.0f);
    EXPECT_NE(band_median(s.fine_detail, 10, 10 + BAND_MINIMUM, -7.0f), -7.0f);
}

TEST(LevelFeatures, ShareAndDifferences) {
    const auto p = tone_planes::scene(30, 20);
    const PhotoStats s = photo_stats(p.tones, p.tones, p.width, p.height);
    const float x = s.p50 + 0.3f, r = s.darkest;
    const LevelFeatures f = level_features(s, x, r, {0.1f, 0.2f});
    // The share of tones at or below t, counted directly. A difference of two shares is thus the
    // share in a half-open interval: f[13] covers (x + 3, x + 5].
    const auto share = [&](float t) {
        return float(std::count_if(s.sorted_tones.begin(), s.sorted_tones.end(),
                                   [&](float v) { return v <= t; })) /
               float(s.sorted_tones.size());
    };
    EXPECT_EQ(f[0], s.brightest - x);
    EXPECT_EQ(f[1], x - r);
    EXPECT_FLOAT_EQ(f[8], share(x));
    EXPECT_EQ(f[9], s.brightest - r);
    EXPECT_FLOAT_EQ(f[13], share(x + 5) - share(x + 3));
    EXPECT_FLOAT_EQ(f[17], share(x - 3) - share(x - 5));
    EXPECT_EQ(f[20], 0.1f);
    EXPECT_EQ(f[21], 0.2f);
    // The share of tones strictly above one stop below the brightest.
    EXPECT_FLOAT_EQ(f[22], 1 - share(s.brightest - 1));
    EXPECT_EQ(f[26], x - s.p1);
}

TEST(PairMix, ZeroReferencesGiveNoShareAndTheCappedInverse) {
    const auto p = tone_planes::scene(20, 20);
    const PhotoStats s = photo_stats(p.tones, p.tones, p.width, p.height);
    const std::array<CurvePair, 4> zero{};
    // The zero curves make both references 0, where a ratio or an inverse would divide by zero.
    // The shares are expected to be 0 and the inverses to stop at 20.
    const MixInputs in = mix_inputs(s, zero, SHADOWS_LOWERED, HIGHLIGHTS_RAISED);
    EXPECT_EQ(in.rule, 3u);
    EXPECT_EQ(in.inputs[0], 0.0f);
    EXPECT_EQ(in.inputs[1], 0.0f);
    EXPECT_EQ(in.inputs[4], 20.0f);
    EXPECT_EQ(in.inputs[5], 20.0f);
    EXPECT_EQ(in.inputs[9], s.darkest);
    EXPECT_EQ(mix_inputs(s, zero, SHADOWS_RAISED, HIGHLIGHTS_LOWERED).rule, 2u);
}

// A model whose every network outputs its biases: compress (a, b), expand
// (c, d) for both ensembles.
Stream constant_model(float a, float b, float c, float d) {
    Stream m;
    // The stream starts with zero weights, so nothing from the inputs or hidden layers reaches the
    // output and the last biases are the prediction. They lie in pairs: even entries hold the
    // first output, odd entries the second.
    for (const auto* e : {&m.compress.first, &m.compress.second})
        for (std::size_t j = 0; j < 4; ++j) {
            m.v[e->b3 + 2 * j] = a;
            m.v[e->b3 + 2 * j + 1] = b;
        }
    for (const auto* e : {&m.expand.first, &m.expand.second})
        for (std::size_t j = 0; j < 4; ++j) {
            m.v[e->b3 + 2 * j] = c;
            m.v[e->b3 + 2 * j + 1] = d;
        }
    return m;
}

TEST(RuleCurves, FadesSpansAndMixesOfAConstantModel) {
    Stream m = constant_model(0.8f, -0.6f, -0.4f, 0.5f);
    // Rule 1 gives a Shadows share of 0.3 and a shift beyond the cap.
    m.v[m.mix_weights + 45] = 0.3f;
    m.v[m.mix_weights + 45 + 30] = 5.0f;
    const PhotoRules model = m.load();
    // The range from −13 to 1 stops is wide enough for level centres at both ends of the fades,
    // below −11 and above 0; low_seen and high_seen confirm it.
    const auto p = tone_planes::scene(48, 32, -13.0f, 1.0f);
    const RuleCurves r = rule_curves(model, p.tones, p.tones, p.width, p.height);
    const PhotoStats s = photo_stats(p.tones, p.tones, p.width, p.height);

    const Curve& raised = r.pairs[SHADOWS_RAISED].base;
    // The base curve must cover the bases as well as the smoothed tones, whichever reach further,
    // with a stop to spare at each end. The tone curves checked below span only darkest to
    // brightest.
    EXPECT_EQ(raised.lo, std::fmin(s.darkest, s.sorted_bases.front()) - 1);
    EXPECT_EQ(raised.hi, std::fmax(s.brightest, s.sorted_bases.back()) + 1);
    const Curve& lifted = r.pairs[HIGHLIGHTS_RAISED].base;
    bool low_seen = false, high_seen = false;
    for (std::size_t k = 0; k < LEVELS; ++k) {
        // Centres computed from raised serve for lifted as well, which holds because the base
        // curves share one span.
        const float c = level_centre({raised.lo, raised.hi}, k);
        if (c <= -11) {
            // The fade is 0.65 and the model's output 0.8, giving 0.52 in the deepest shadows;
            // from −7 up the output applies in full.
            EXPECT_FLOAT_EQ(raised.values[k], 0.65f * 0.8f) << c;
            low_seen = true;
        }
        if (c >= -7) {
            EXPECT_FLOAT_EQ(raised.values[k], 0.8f) << c;
        }
        if (c >= 0) {
            // Here 0.8 is the fade and 0.5 the model's output, giving 0.4 from tone 0 up; up to
            // −2.5 the output is unfaded.
            EXPECT_FLOAT_EQ(lifted.values[k], 0.8f * 0.5f) << c;
            high_seen = true;
        }
        if (c <= -2.5f) {
            EXPECT_FLOAT_EQ(lifted.values[k], 0.5f) << c;
        }
        EXPECT_EQ(r.pairs[HIGHLIGHTS_LOWERED].base.values[k], -0.6f);
        EXPECT_EQ(r.pairs[SHADOWS_LOWERED].base.values[k], -0.4f);
        // The fade belongs to the base curve; the tone curve keeps the plain 0.5 at each level.
        EXPECT_EQ(r.pairs[HIGHLIGHTS_RAISED].tone.values[k], 0.5f);
    }
    EXPECT_TRUE(low_seen && high_seen);
    EXPECT_EQ(r.pairs[SHADOWS_LOWERED].tone.lo, s.darkest);
    EXPECT_EQ(r.pairs[SHADOWS_LOWERED].tone.hi, s.brightest);

    EXPECT_EQ(r.mixes[1].shadows_share, 0.3f);
    // The raw shift of 5 is capped at 1.5.
    EXPECT_EQ(r.mixes[1].shift, 1.5f);
    EXPECT_EQ(r.mixes[0].shadows_share, 0.0f);
    EXPECT_FLOAT_EQ(r.mixes[0].shadows_reference, raised.at(percentile(s.sorted_bases, 0.01)));
    EXPECT_FLOAT_EQ(r.mixes[3].highlights_reference, lifted.at(percentile(s.sorted_bases, 0.99)));
    // Quantiles are taken at the middle of each of 512 equal parts, index rounded down. With 1536
    // pixels, k = 0 reads ⌊0.5 / 512 · 1535⌋ = entry 1.
    for (std::size_t k = 0; k < BASE_QUANTILES; ++k)
        EXPECT_EQ(r.base_quantiles[k],
                  s.sorted_bases[std::size_t((k + 0.5) / 512 * double(s.sorted_bases.size() - 1))]);
}

TEST(RuleCurves, FlatPhotoGetsATinyToneSpanAndAWideBaseSpan) {
    const PhotoRules model = Stream().load();
    const std::vector<float> flat(16 * 12, -3.0f);
    const RuleCurves r = rule_curves(model, flat, flat, 16, 12);
    for (const CurvePair& pair : r.pairs) {
        EXPECT_EQ(pair.tone.lo, -3.0f);
        // Darkest equals brightest here; the extra 0.001 keeps the span, and so the width of a
        // level, above zero.
        EXPECT_EQ(pair.tone.hi, -3.0f + 0.001f);
        EXPECT_EQ(pair.base.lo, -4.0f);
        EXPECT_EQ(pair.base.hi, -2.0f);
        for (float v : pair.base.values) EXPECT_EQ(v, 0.0f);
    }
}

Stream wiggled_model() {
    Stream m;
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < m.v.size(); ++i) {
        if (i < 256 || (i >= m.compress.means && i < m.compress.first.w1) ||
            (i >= m.expand.means && i < m.expand.first.w1) ||
            (i >= m.clarity.means && i < m.clarity.first.w1) || i >= m.mix_means)
            continue;  // levels, normalisation and linear rules as they are
        // A fixed-seed generator that relies on unsigned wrap-around, so each run gets the same
        // model. The top 24 bits fit a float exactly and give values in [−0.15, 0.15). Skipped
        // entries do not advance the seed.
        seed = seed * 1664525u + 1013904223u;
        m.v[i] = (float(seed >> 8) / 16777216.0f - 0.5f) * 0.3f;
    }
    for (const auto* b : {&m.compress, &m.expand}) {
        // The scales directly follow the means, so their distance is the number of inputs.
        const std::size_t d = b->scales - b->means;
        for (std::size_t i = 0; i < d; ++i) {
            m.v[b->means + i] = -2.0f;
            m.v[b->scales + i] = 3.0f;
        }
    }
    return m;
}

TEST(RuleCurves, KeepToneOrderAndDoNotDependOnTheThreadCount) {
    const PhotoRules model = wiggled_model().load();
    const auto p = tone_planes::scene(64, 40);
    const std::vector<float> bases = box_brute(p.tones, p.width, p.height, 5);
    const RuleCurves all = rule_curves(model, p.tones, bases, p.width, p.height);
    RuleCurves one;
    tbb::task_arena single(1);
    // An arena of one thread forces serial execution. The comparisons are exact, so splitting the
    // work must not change even the last bit.
    single.execute([&] { one = rule_curves(model, p.tones, bases, p.width, p.height); });
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(all.pairs[i].base.values, one.pairs[i].base.values);
        EXPECT_EQ(all.pairs[i].tone.values, one.pairs[i].tone.values);
        const Curve& base = all.pairs[i].base;
        // A level's tone rises by step each time, so step · k acts as the offset in monotone: base
        // plus its change must not fall, or brighter areas would end up darker than dimmer ones.
        const float step = (base.hi - base.lo) / LEVELS;
        for (std::size_t k = 1; k < LEVELS; ++k)
            EXPECT_GE(base.values[k] + step * k, base.values[k - 1] + step * (k - 1) - 1e-5f);
    }
    for (std::size_t m = 0; m < 4; ++m) {
        EXPECT_EQ(all.mixes[m].shadows_share, one.mixes[m].shadows_share);
        EXPECT_EQ(all.mixes[m].shadows_reference, one.mixes[m].shadows_reference);
    }
}

}  // namespace
}  // namespace orvan::photo_rules
