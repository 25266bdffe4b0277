#pragma once
// A photo's tone statistics and the rule curves of the film-off Highlights
// and Shadows: the compress and expand blocks of the photo rules evaluated
// at 48 tone levels on the statistics of the photo map's tone plane and its
// local base (the edge-aware smoothing of the tones).
//
// Tones are in stops; floats sort in the IEEE total order; a percentile q of
// n sorted values is the value at min(⌊q·(n − 1)⌋, n − 1); sums over pixels
// run in 64-bit floats in a fixed order, so nothing depends on the number of
// threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "edit/analysis/rules.h"

namespace orvan::photo_rules {

// Levels of a rule curve.
inline constexpr std::size_t LEVELS = 48;
// Base quantiles kept with the rule curves.
inline constexpr std::size_t BASE_QUANTILES = 512;
// Bands with fewer values than this take the whole photo's median.
inline constexpr std::size_t BAND_MINIMUM = 50;

struct PhotoStats {
    std::vector<float> sorted_tones;        // tones after a 9 × 9 box mean, ascending
    std::vector<std::uint32_t> base_order;  // pixel indices by base, ascending
    std::vector<float> sorted_bases;        // the bases in that order
    std::vector<float> fine_detail;         // |tone − 5 × 5 box mean|, in base order
    float fine_median = 0;
    std::vector<float> coarse_detail;  // |tone − 25 × 25 box mean|, in base order
    float coarse_median = 0;
    float brightest = 0;  // the largest smoothed tone
    float darkest = 0;    // the 0.1 % smoothed tone
    float mean = 0;
    float light_mean = 0;  // log2 of the mean of 2^tone
    float p1 = 0, p10 = 0, p25 = 0, p50 = 0, p75 = 0, p90 = 0, p99 = 0;
    float detail_rms = 0;         // root mean square of tone − 5 × 5 box mean
    float bright_detail_rms = 0;  // the same over pixels whose base is within 2 stops of the top
};

// One rule curve over the tone span lo..hi: level k covers lo + k·step ..
// lo + (k + 1)·step (step = (hi − lo) / 48) and stands at its centre.
struct Curve {
    std::array<float, LEVELS> values{};
    float lo = 0;
    float hi = 0;

    // Linear between level centres; tones beyond the outer centres take the
    // end values.
    float at(float tone) const;
};

// Stops to add at full strength: `base` looked up at a pixel's local base,
// `tone` at its own tone.
struct CurvePair {
    Curve base;
    Curve tone;
};

// How two directions combine when both sliders move.
struct PairMix {
    float shadows_share = 0;  // 0..1
    float highlights_share = 0;
    float shadows_reference = 0;
    float highlights_reference = 0;
    float shift = 0;  // −1.5..1.5
};

// Pair numbers of `RuleCurves::pairs`.
inline constexpr std::size_t SHADOWS_RAISED = 0, HIGHLIGHTS_LOWERED = 1, SHADOWS_LOWERED = 2,
                             HIGHLIGHTS_RAISED = 3;

struct RuleCurves {
    std::array<float, BASE_QUANTILES> base_quantiles{};
    // Shadows raised, Highlights lowered, Shadows lowered, Highlights raised.
    std::array<CurvePair, 4> pairs{};
    // (Shadows raised, Highlights raised), (lowered, lowered), (raised,
    // lowered), (lowered, raised).
    std::array<PairMix, 4> mixes{};
};

using LevelFeatures = std::array<float, 28>;
using Span = std::array<float, 2>;  // lo, hi

// min(⌊q·(n − 1)⌋, n − 1).
std::size_t percentile_index(double q, std::size_t n);
// The value at that index of an ascending list.
float percentile(std::span<const float> sorted, double q);
// The share of an ascending list at or below t.
float share_at_or_below(std::span<const float> sorted, float t);
// The shares between whole stops around x (`at_x` the share at x): x+1, +2,
// +3 and +5 above x, then the same below it, each the share of the next
// interval out.
std::array<float, 8> share_steps(std::span<const float> sorted, float x, float at_x);
// The median of the values (a copy is selected, nothing sorted); the mean
// of the two middle values for an even count.
float median_of(std::span<const float> values);

// The tones must hold width × height values, the bases at least as many.
PhotoStats photo_stats(std::span<const float> tones, std::span<const float> bases,
                       std::size_t width, std::size_t height);

// The median of list[a, b), or `whole` when the range holds fewer than 50.
float band_median(std::span<const float> list, std::size_t a, std::size_t b, float whole);
// The index range of the bases within [x − 0.5, x + 0.5].
std::array<std::size_t, 2> band_of(std::span<const float> sorted_bases, float x);
// Fine and coarse detail of the pixels whose base lies within half a stop
// of x, each at most 1.
std::array<float, 2> band_detail(const PhotoStats& stats, float x);
// The 28 features of the photo around tone x against reference tone r.
LevelFeatures level_features(const PhotoStats& stats, float x, float r,
                             const std::array<float, 2>& band);

// The centre of level k of a span.
float level_centre(const Span& span, std::size_t k);
// The expand block's level for x: max(x, max(darkest, p10 − 3.5)).
float expand_level(const PhotoStats& stats, float x);
// Raw inputs of both blocks at tone x: the compress block's 28 features
// against the darkest tone; the expand block's 28 features at its level
// against max(darkest, p10 − 3.5), then brightest, p50, mean and the level.
struct LevelInputs {
    LevelFeatures compress{};
    std::array<float, 32> expand{};
};
LevelInputs level_inputs(const PhotoStats& stats, float x);

// The four pair values at level k of `span`: compress outputs, then expand
// outputs; `second` picks each block's second ensemble.
std::array<float, 4> curve_pair_at(const PhotoStats& stats, const PhotoRules& model,
                                   const Span& span, bool second, std::size_t k);

// In place over 48 levels (pool-adjacent violators): the least-squares
// change that makes values[k] + offsets[k] non-decreasing.
void monotone(std::span<float, LEVELS> values, std::span<const float, LEVELS> offsets);

// The linear rule and its 14 raw inputs for a mix of two pairs, with the two
// references (the Shadows base curve at the 1 % base, the Highlights base
// curve at the 99 % base).
struct MixInputs {
    std::size_t rule = 0;
    float shadows_reference = 0;
    float highlights_reference = 0;
    std::array<float, MIX_INPUTS> inputs{};
};
MixInputs mix_inputs(const PhotoStats& stats, const std::array<CurvePair, 4>& pairs,
                     std::size_t shadows, std::size_t highlights);

// The mix of Shadows pair `shadows` (0 or 2) with Highlights pair
// `highlights` (3 or 1).
PairMix pair_mix(const PhotoStats& stats, const PhotoRules& model,
                 const std::array<CurvePair, 4>& pairs, std::size_t shadows,
                 std::size_t highlights);

// The photo's rule curves, with the given model or the compiled-in one.
RuleCurves rule_curves(const PhotoRules& model, std::span<const float> tones,
                       std::span<const float> bases, std::size_t width, std::size_t height);
RuleCurves rule_curves(std::span<const float> tones, std::span<const float> bases,
                       std::size_t width, std::size_t height);

}  // namespace orvan::photo_rules
