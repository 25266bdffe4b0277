/*
 * Turns a picture's tone and base planes into a pair of curves over brightness levels, using two
 * learned predictors. The picture is measured once into a ClarityValues, which the level workers
 * then only read. For each level those measurements become 72 inputs, the predictors give two
 * numbers, and the finished sequences are made monotone and split between the base and tone
 * curves. A flat picture leaves early, before most measurements exist, so the per-level functions
 * must not be called for it.
 */
#include "edit/analysis/clarity_rule.h"

#include <algorithm>
#include <cmath>

#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"
#include "support/sort.h"

namespace orvan::photo_rules {
namespace {

// The value at `index` of the values in ascending order, by selection.
float selected(std::vector<float> values, std::size_t index) {
    // The selection reorders its data, so the vector is taken by value: callers pass a temporary
    // or move in one they no longer need.
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(index), values.end(),
                     sort::float_total_less);
    return values[index];
}

// sqrt(max(mean of squares − square of mean, 0)) of f(i) over i < n.
template <class F>
float deviation(std::size_t n, F&& f) {
    // `f` runs twice per index, possibly on several threads, so it must be pure. Values 1 and 3
    // give mean 2, mean square 5 and deviation 1. Rounding can take the difference just below zero
    // for flat data, hence the floor before the root.
    const double mean = parallel::sum(n, f) / static_cast<double>(n);
    const double squares = parallel::sum(n,
                                         [&](std::size_t i) {
                                             const double v = f(i);
                                             return v * v;
                                         }) /
                           static_cast<double>(n);
    return static_cast<float>(std::sqrt(std::fmax(squares - mean * mean, 0.0)));
}

// Blurs a copy because box_mean_grid works in place, and each radius has to start from the
// unblurred plane.
std::vector<float> box_of(const std::vector<float>& plane, std::size_t w, std::size_t h,
                          std::size_t r) {
    std::vector<float> out = plane;
    parallel::box_mean_grid(out, w, h, r);
    return out;
}

}  // namespace

ClarityValues clarity_values(std::span<const float> tones, std::span<const float> bases,
                             std::size_t width, std::size_t height) {
    const std::size_t n = width * height;
    // `bases` may be longer than the grid; only its first n values are read.
    check(tones.size() == n && bases.size() >= n && n != 0, "grid size must match dimensions");
    ClarityValues v;
    // One below the 1 % tone. The planes are treated as log2 values, so that is half its light.
    // With a 1 % tone of −8, a stray −20 counts as −9 in everything that follows.
    v.floor =
        selected(std::vector<float>(tones.begin(), tones.end()), percentile_index(0.01, n)) - 1.0f;
    // fmax also turns a NaN into the floor.
    const std::vector<float> t =
        parallel::map(n, [&](std::size_t i) { return std::fmax(tones[i], v.floor); });
    const std::vector<float> b =
        parallel::map(n, [&](std::size_t i) { return std::fmax(bases[i], v.floor); });
    v.stats = photo_stats(t, b, width, height);
    const PhotoStats& s = v.stats;
    // Covers both planes with a margin of one on each side, so the span has width even when all
    // values are equal.
    v.span = {std::fmin(s.darkest, s.sorted_bases.front()) - 1.0f,
              std::fmax(s.brightest, s.sorted_bases.back()) + 1.0f};
    // Both conditions are needed: a flat base with visible detail still gets curves. The span 0..1
    // is a placeholder, and the measurements below keep their initial values.
    if (s.sorted_bases.back() - s.sorted_bases.front() < 0.0001f && s.detail_rms < 0.0001f) {
        v.neutral = true;
        v.span = {0, 1};
        return v;
    }

    const std::vector<float> box12 = box_of(b, width, height, 12);
    const std::vector<float> box24 = box_of(b, width, height, 24);
    const std::vector<float> box36 = box_of(b, width, height, 36);
    const std::vector<float> box72 = box_of(b, width, height, 72);
    const std::vector<float> box96 = box_of(b, width, height, 96);
    const auto detail = [&](std::size_t which, std::uint32_t p) {
        switch (which) {
            case 0:
                return std::fabs(t[p] - b[p]);
            case 1:
                return t[p] - b[p];
            case 2:
                return std::fabs(b[p] - box24[p]);
            case 3:
                return b[p] - box24[p];
            default:
                return b[p] - box72[p];
        }
    };
    for (std::size_t d = 0; d < 5; ++d) {
        // Stored in order of ascending base, not by pixel, so a range of positions in sorted_bases
        // picks out the same pixels here. clarity_inputs depends on that.
        v.details[d] = parallel::map(n, [&](std::size_t i) { return detail(d, s.base_order[i]); });
        v.detail_medians[d] = median_of(v.details[d]);
    }

    const std::span<const float> sorted = s.sorted_bases;
    v.base_hi = percentile(sorted, 0.999);
    v.base_lo = percentile(sorted, 0.001);
    v.base_mean = static_cast<float>(parallel::sum(n, [&](std::size_t i) { return sorted[i]; }) /
                                     static_cast<double>(n));
    // Averages light, then returns to log2: bases 0 and 2 give log2(2.5) ≈ 1.32, against a plain
    // mean of 1. The gap between the two means is itself an input.
    v.base_light_mean = static_cast<float>(
        std::log2(parallel::sum(n, [&](std::size_t i) { return std::exp2(double(sorted[i])); }) /
                  static_cast<double>(n)));
    v.base_sd = deviation(n, [&](std::size_t i) { return b[i]; });
    v.tone_sd = deviation(n, [&](std::size_t i) { return t[i]; });
    // An almost flat tone plane would make the quotient meaningless or divide by zero, so the
    // ratio is then 1.
    v.sd_ratio = v.tone_sd > 0.0001f ? v.base_sd / v.tone_sd : 1.0f;
    if (v.base_sd > 0.0001f) {
        const double mean = v.base_mean, sd = v.base_sd;
        // The mean cubed distance in deviations: nine bases at 0 and one at 1 give about 2.67. A
        // base that is nearly flat skips this and keeps the initial skew.
        const double cubes = parallel::sum(n, [&](std::size_t i) {
            const double z = (sorted[i] - mean) / sd;
            return z * z * z;
        });
        v.skew = numeric::clampf(static_cast<float>(cubes / static_cast<double>(n)), -4.0f, 4.0f);
    }
    v.gap_sd = deviation(n, [&](std::size_t i) { return t[i] - b[i]; });
    // clarity_inputs picks these by index, so the order must not change.
    constexpr double kPercents[8] = {0.01, 0.05, 0.1, 0.25, 0.5, 0.75, 0.95, 0.99};
    for (std::size_t i = 0; i < 8; ++i) v.base_percentiles[i] = percentile(sorted, kPercents[i]);
    v.base_p90 = percentile(sorted, 0.9);

    std::vector<float> gaps =
        parallel::map(n, [&](std::size_t i) { return std::fabs(t[i] - b[i]); });
    const double gap_mean =
        parallel::sum(n, [&](std::size_t i) { return gaps[i]; }) / static_cast<double>(n);
    const double gap_share =
        parallel::sum(n, [&](std::size_t i) { return gaps[i] > 0.5f ? 1.0 : 0.0; }) /
        static_cast<double>(n);
    const auto at90 = static_cast<std::size_t>(std::round(0.9 * static_cast<double>(n - 1)));
    // `gaps` is given away here, so its mean and share have to be taken first. The index is the
    // nearest rank: 90 for 101 values, 0 for one.
    const float gap90 = selected(std::move(gaps), at90);
    // These fill inputs 58 to 66 in this order.
    v.globals = {deviation(n, [&](std::size_t i) { return box12[i]; }),
                 deviation(n, [&](std::size_t i) { return box36[i]; }),
                 deviation(n, [&](std::size_t i) { return box96[i]; }),
                 deviation(n, [&](std::size_t i) { return b[i] - box12[i]; }),
                 deviation(n, [&](std::size_t i) { return b[i] - box36[i]; }),
                 deviation(n, [&](std::size_t i) { return b[i] - box96[i]; }),
                 static_cast<float>(gap_mean),
                 gap90,
                 static_cast<float>(gap_share)};
    return v;
}

float clarity_level(const ClarityValues& v, std::size_t k) {
    // The span starts one below the darkest value, so the lowest centres can fall under the floor,
    // where no value lies. Those levels all use the floor and get the same inputs.
    return std::fmax(level_centre(v.span, k), v.floor);
}

// The predictors know an input only by its position: level features from 0, surroundings from 28,
// share steps from 42, spread from 50, globals from 58, detail medians from 67. Adding or moving
// an entry shifts those after it and changes what the model sees.
std::array<float, 72> clarity_inputs(const ClarityValues& v, std::size_t k) {
    const PhotoStats& s = v.stats;
    const float L = clarity_level(v, k);
    const auto [a, b] = band_of(s.sorted_bases, L);
    const auto B = [&](float t) { return share_at_or_below(s.sorted_bases, t); };
    const auto& p = v.base_percentiles;  // 1, 5, 10, 25, 50, 75, 95, 99 %
    const LevelFeatures f = level_features(s, L, s.darkest, band_detail(s, L));
    std::array<float, 72> in{};
    std::copy(f.begin(), f.end(), in.begin());
    const float bl = B(L);
    // Most entries are distances from L, which stay the same when the whole picture and the level
    // brighten together. The 5 % and 95 % points enter only as the width between them.
    const float around[] = {v.base_hi - L,
                            L - v.base_lo,
                            v.base_mean - L,
                            v.base_light_mean - L,
                            p[0] - L,
                            p[2] - L,
                            p[3] - L,
                            p[4] - L,
                            p[5] - L,
                            v.base_p90 - L,
                            p[7] - L,
                            bl,
                            v.base_hi - v.base_lo,
                            p[6] - p[1]};
    std::copy(std::begin(around), std::end(around), in.begin() + 28);
    const std::array<float, 8> steps = share_steps(s.sorted_bases, L, bl);
    std::copy(steps.begin(), steps.end(), in.begin() + 42);
    // The two shares count bases within one and two units of the bright end, showing how crowded
    // the highlights are.
    const float spread[] = {v.base_sd,
                            v.tone_sd,
                            v.gap_sd,
                            v.sd_ratio,
                            v.skew,
                            1.0f - B(v.base_hi - 1),
                            1.0f - B(v.base_hi - 2),
                            v.base_light_mean - v.base_mean};
    std::copy(std::begin(spread), std::end(spread), in.begin() + 50);
    std::copy(v.globals.begin(), v.globals.end(), in.begin() + 58);
    // a and b are positions among the sorted bases, valid here because the details share that
    // order. The clamp keeps extreme bands from swamping the predictors.
    for (std::size_t d = 0; d < 5; ++d)
        in[67 + d] =
            numeric::clampf(band_median(v.details[d], a, b, v.detail_medians[d]), -3.0f, 3.0f);
    return in;
}

std::array<float, 2> clarity_at(const ClarityValues& v, const PhotoRules& model, std::size_t k) {
    const auto x = model.clarity.normalise(clarity_inputs(v, k), true);
    const float e1 = model.clarity.first.predict(x)[0];
    const float e2 = model.clarity.second.predict(x)[0];
    const float L = clarity_level(v, k);
    // The first output gets a gentle slope around the 90 % base: nothing at that level, −0.12 two
    // units below, and limits of −0.21 and +0.06. The second is only scaled.
    return {e1 + 0.06f * numeric::clampf(L - v.base_p90, -3.5f, 1.0f), 1.08f * e2};
}

CurvePair clarity_curves(const PhotoRules& model, std::span<const float> tones,
                         std::span<const float> bases, std::size_t width, std::size_t height) {
    const ClarityValues v = clarity_values(tones, bases, width, height);
    CurvePair pair;
    // Set before the neutral return so that a flat picture's curves still have a valid range.
    pair.base.lo = pair.tone.lo = v.span[0];
    pair.base.hi = pair.tone.hi = v.span[1];
    if (v.neutral) return pair;
    // Each level depends only on `v` and the model, so levels can run in any order; monotone
    // compares neighbours and must wait for all of them.
    const auto outs = parallel::map(LEVELS, [&](std::size_t k) { return clarity_at(v, model, k); });
    check(outs.size() == LEVELS, "clarity needs 48 level results");
    const float step = (v.span[1] - v.span[0]) / static_cast<float>(LEVELS);
    std::array<float, LEVELS> offsets, c0, c1;
    for (std::size_t k = 0; k < LEVELS; ++k) {
        offsets[k] = static_cast<float>(k) * step;
        c0[k] = outs[k][0];
        c1[k] = outs[k][1];
    }
    monotone(c0, offsets);
    monotone(c1, offsets);
    for (std::size_t k = 0; k < LEVELS; ++k) {
        // Split after both sequences are monotone, so base and tone add up to c0 at each level:
        // 0.3 and 0.2 become base 0.1 and tone 0.2.
        pair.base.values[k] = c0[k] - c1[k];
        pair.tone.values[k] = c1[k];
    }
    return pair;
}

}  // namespace orvan::photo_rules
