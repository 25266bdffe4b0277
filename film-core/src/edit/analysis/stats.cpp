/*
 * Measures a photo's tones and bases and turns the measurements into tone-dependent gain curves
 * and the weights for mixing them. The main path sorts and blurs the planes into statistics,
 * builds a feature vector for each curve level, runs the networks on it, and then smooths out any
 * step that would reverse the order of tones. Base curves must be finished before tone curves,
 * which build on their slope, and both before the mixes. The detail lists are stored in base
 * order, so an index range found in the sorted bases selects the same pixels in them. Percentile
 * and share lookups need ascending lists.
 */
#include "edit/analysis/stats.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"
#include "support/sort.h"

namespace orvan::photo_rules {
namespace {

// Blurs a copy, because the box mean is taken in place and the caller's tones are needed again for
// other radii.
std::vector<float> box_mean_of(std::span<const float> plane, std::size_t w, std::size_t h,
                               std::size_t r) {
    std::vector<float> out(plane.begin(), plane.end());
    parallel::box_mean_grid(out, w, h, r);
    return out;
}

// s(d) = (3 − 2d)·d², the fade of the Shadows-raised and Highlights-raised
// base curves.
float smooth(float d) { return (3.0f - 2.0f * d) * (d * d); }

}  // namespace

// Rounds down to an existing element and never interpolates: q = 0.25 with n = 10 gives
// floor(2.25) = 2. With q = 0.5 and n = 4 it picks index 1, the lower middle value, unlike
// median_of, which averages the two.
std::size_t percentile_index(double q, std::size_t n) {
    check(n != 0, "a percentile needs values");
    const double at = std::floor(q * static_cast<double>(n - 1));
    return std::min(numeric::index_in(at, n - 1), n - 1);
}

float percentile(std::span<const float> sorted, double q) {
    return sorted[percentile_index(q, sorted.size())];
}

// Values equal to t count: for 1, 2, 2, 3 and t = 2 the result is 3/4. The list must be non-empty
// and sorted by the same total order as the search.
float share_at_or_below(std::span<const float> sorted, float t) {
    const auto count =
        std::upper_bound(sorted.begin(), sorted.end(), t, sort::float_total_less) - sorted.begin();
    return static_cast<float>(static_cast<double>(count) / static_cast<double>(sorted.size()));
}

// Shares of the tones in bands above x (0–1, 1–2, 2–3, 3–5) and then below it. A band includes its
// upper edge but not its lower one, and tones more than 5 above x are in none. For tones 0, 0.5,
// 1.5, 4 and x = 0 the bands above hold 0.25, 0.25, 0, 0.25. `at_x` must be the share at x, which
// the caller has already looked up.
std::array<float, 8> share_steps(std::span<const float> sorted, float x, float at_x) {
    const auto P = [&](float t) { return share_at_or_below(sorted, t); };
    return {P(x + 1) - at_x, P(x + 2) - P(x + 1), P(x + 3) - P(x + 2), P(x + 5) - P(x + 3),
            at_x - P(x - 1), P(x - 1) - P(x - 2), P(x - 2) - P(x - 3), P(x - 3) - P(x - 5)};
}

float median_of(std::span<const float> values) {
    check(!values.empty(), "a median needs values");
    // Selection on the total-order keys: plain integer comparisons.
    std::vector<std::uint32_t> keys(values.size());
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = sort::total_key(values[i]);
    const std::size_t mid = keys.size() / 2;
    std::nth_element(keys.begin(), keys.begin() + std::ptrdiff_t(mid), keys.end());
    // Undoes total_key: a set top bit marks a non-negative float whose sign bit was flipped,
    // otherwise all bits were inverted. Key 0xbf800000 gives 1.0 and key 0x407fffff gives −1.0.
    const auto value = [](std::uint32_t k) {
        return std::bit_cast<float>((k & 0x80000000u) ? (k & 0x7fffffffu) : ~k);
    };
    const float upper = value(keys[mid]);
    if (keys.size() % 2 == 1) return upper;
    // The selection left everything before `mid` no larger than keys[mid], so the lower middle
    // value is simply the maximum of that part. For 4, 1, 3, 2 the two are 3 and 2, and the median
    // is 2.5.
    const float lower = value(*std::max_element(keys.begin(), keys.begin() + std::ptrdiff_t(mid)));
    return (lower + upper) / 2.0f;
}

// Gathers everything the curve features need in one pass over the photo. `tones` must match the
// grid exactly, while `bases` may be longer; only its first n entries are used.
PhotoStats photo_stats(std::span<const float> tones, std::span<const float> bases,
                       std::size_t width, std::size_t height) {
    const std::size_t n = width * height;
    check(tones.size() == n, "grid size must match dimensions");
    check(bases.size() >= n && n != 0, "photo statistics need a base for every pixel");
    PhotoStats s;

    // Pixels by base; ties keep pixel order, so the order is the same on
    // every run.
    s.base_order.resize(n);
    for (std::size_t i = 0; i < n; ++i) s.base_order[i] = static_cast<std::uint32_t>(i);
    tbb::parallel_sort(
        s.base_order.begin(), s.base_order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const auto ka = sort::total_key(bases[a]), kb = sort::total_key(bases[b]);
            return ka < kb || (ka == kb && a < b);
        });
    s.sorted_bases = parallel::map(n, [&](std::size_t i) { return bases[s.base_order[i]]; });

    // These are blurred tones, so the percentiles, shares, brightest and darkest values below
    // describe small areas, and a single extreme pixel moves them little.
    s.sorted_tones = box_mean_of(tones, width, height, 4);
    tbb::parallel_sort(s.sorted_tones.begin(), s.sorted_tones.end(), sort::float_total_less);
    const std::vector<float> near = box_mean_of(tones, width, height, 2);
    const std::vector<float> wide = box_mean_of(tones, width, height, 12);

    const auto fine = [&](std::size_t i) { return tones[i] - near[i]; };
    // Bright pixels are those whose base lies less than 2 stops below the highest base.
    const float top = s.sorted_bases.back() - 2.0f;
    const double squares = parallel::sum(n, [&](std::size_t i) {
        const double d = fine(i);
        return d * d;
    });
    const double bright_squares = parallel::sum(n, [&](std::size_t i) {
        const double d = fine(i);
        return bases[i] > top ? d * d : 0.0;
    });
    const double bright_count =
        parallel::sum(n, [&](std::size_t i) { return bases[i] > top ? 1.0 : 0.0; });
    s.detail_rms = static_cast<float>(std::sqrt(squares / static_cast<double>(n)));
    // The highest base normally exceeds its own value minus 2, so the count is at least 1. The
    // fallback avoids 0 / 0 for bases such as NaN or infinity, where the comparison can fail for
    // every pixel.
    s.bright_detail_rms = bright_count > 0
                              ? static_cast<float>(std::sqrt(bright_squares / bright_count))
                              : s.detail_rms;

    // Entry i belongs to the pixel with the i-th smallest base, not to pixel i. band_detail relies
    // on this when it applies ranges of sorted_bases to this list and to the coarse one.
    s.fine_detail = parallel::map(n, [&](std::size_t i) {
        const std::uint32_t p = s.base_order[i];
        return std::fabs(tones[p] - near[p]);
    });
    s.coarse_detail = parallel::map(n, [&](std::size_t i) {
        const std::uint32_t p = s.base_order[i];
        return std::fabs(tones[p] - wide[p]);
    });
    // Whole-photo medians, which stand in for a band that holds too few pixels.
    s.fine_median = median_of(s.fine_detail);
    s.coarse_median = median_of(s.coarse_detail);

    const std::span<const float> sorted = s.sorted_tones;
    s.brightest = sorted.back();
    // A low percentile rather than the minimum, while `brightest` is the true maximum of the
    // blurred tones. With 5000 pixels this is index floor(4.999) = 4, the fifth smallest.
    s.darkest = percentile(sorted, 0.001);
    s.p1 = percentile(sorted, 0.01);
    s.p10 = percentile(sorted, 0.1);
    s.p25 = percentile(sorted, 0.25);
    s.p50 = percentile(sorted, 0.5);
    s.p75 = percentile(sorted, 0.75);
    s.p90 = percentile(sorted, 0.9);
    s.p99 = percentile(sorted, 0.99);
    const double total = parallel::sum(n, [&](std::size_t i) { return sorted[i]; });
    // Averages linear light instead of stops, then converts back, which weights bright areas more.
    // Tones 0 and 2 have a mean of 1, but a light mean of log2((1 + 4) / 2) ≈ 1.32.
    const double light =
        parallel::sum(n, [&](std::size_t i) { return std::exp2(double(sorted[i])); });
    s.mean = static_cast<float>(total / static_cast<double>(n));
    s.light_mean = static_cast<float>(std::log2(light / static_cast<double>(n)));
    return s;
}

// The first test must precede the subtraction, which would wrap for unsigned indices when b < a.
float band_median(std::span<const float> list, std::size_t a, std::size_t b, float whole) {
    if (b <= a || b - a < BAND_MINIMUM) return whole;
    return median_of(list.subspan(a, b - a));
}

// Half-open index range of the bases from x − 0.5 to x + 0.5, both ends included; a equals b when
// there are none.
std::array<std::size_t, 2> band_of(std::span<const float> sorted_bases, float x) {
    const auto first = sorted_bases.begin();
    const auto a = std::lower_bound(first, sorted_bases.end(), x - 0.5f, sort::float_total_less);
    const auto b = std::upper_bound(first, sorted_bases.end(), x + 0.5f, sort::float_total_less);
    return {static_cast<std::size_t>(a - first), static_cast<std::size_t>(b - first)};
}

std::array<float, 2> band_detail(const PhotoStats& s, float x) {
    const auto [a, b] = band_of(s.sorted_bases, x);
    return {std::fmin(band_median(s.fine_detail, a, b, s.fine_median), 1.0f),
            std::fmin(band_median(s.coarse_detail, a, b, s.coarse_median), 1.0f)};
}

// Builds 28 values whose positions are fixed by the model's means and weights: ten at 0–9, the
// eight share steps at 10–17 and ten more at 18–27. Reordering them would feed inputs to the wrong
// weights without any check failing. `r` is the dark reference, which differs between the compress
// and expand inputs.
LevelFeatures level_features(const PhotoStats& s, float x, float r,
                             const std::array<float, 2>& band) {
    const auto P = [&](float t) { return share_at_or_below(s.sorted_tones, t); };
    const float px = P(x);
    LevelFeatures f = {s.brightest - x, x - r,     s.mean - x, s.p50 - x, s.p75 - x,
                       s.p90 - x,       s.p25 - x, s.p10 - x,  px,        s.brightest - r};
    const std::array<float, 8> steps = share_steps(s.sorted_tones, x, px);
    std::copy(steps.begin(), steps.end(), f.begin() + 10);
    // The caps keep unusually noisy photos within a bounded input. The bright detail is also
    // rescaled to 0..1, so 0.02 becomes 0.4 and anything from 0.05 up becomes 1.
    const float rest[] = {std::fmin(s.detail_rms, 0.6f),
                          std::fmin(s.bright_detail_rms, 0.05f) / 0.05f,
                          band[0],
                          band[1],
                          1.0f - P(s.brightest - 1),
                          1.0f - P(s.brightest - 2),
                          s.light_mean - x,
                          s.p99 - x,
                          x - s.p1,
                          s.light_mean - s.mean};
    std::copy(std::begin(rest), std::end(rest), f.begin() + 18);
    return f;
}

// Levels sit in the middle of equal steps, so the first lies half a step above the span's start
// and the last half a step below its end. Curve::at assumes the same placement.
float level_centre(const Span& span, std::size_t k) {
    return span[0] +
           (span[1] - span[0]) / static_cast<float>(LEVELS) * (static_cast<float>(k) + 0.5f);
}

// Raises very dark levels to a floor. With darkest −12 and p10 −6 the floor is −9.5, so −11
// becomes −9.5 while −5 stays.
float expand_level(const PhotoStats& s, float x) {
    return std::fmax(x, std::fmax(s.darkest, s.p10 - 3.5f));
}

LevelInputs level_inputs(const PhotoStats& s, float x) {
    LevelInputs in;
    const std::array<float, 2> band = band_detail(s, x);
    in.compress = level_features(s, x, s.darkest, band);
    const float m = std::fmax(s.darkest, s.p10 - 3.5f);
    const float at = expand_level(s, x);
    // The band detail is searched again only if the floor moved the level; otherwise the medians
    // already computed are reused.
    const LevelFeatures f = level_features(s, at, m, at == x ? band : band_detail(s, at));
    std::copy(f.begin(), f.end(), in.expand.begin());
    // The shared features are mostly differences and shares, so these four give the expand
    // networks the absolute tones as well, completing their 32 inputs.
    in.expand[28] = s.brightest;
    in.expand[29] = s.p50;
    in.expand[30] = s.mean;
    in.expand[31] = at;
    return in;
}

// Evaluates one level for all four control pairs, in the order in which rule_curves indexes
// RuleCurves::pairs: two compress outputs, then two expand outputs. `second` selects the ensembles
// for the tone curves instead of those for the base curves. Inputs are normalised without
// clamping, so values beyond ±4 reach the networks unchanged.
std::array<float, 4> curve_pair_at(const PhotoStats& s, const PhotoRules& model, const Span& span,
                                   bool second, std::size_t k) {
    const LevelInputs in = level_inputs(s, level_centre(span, k));
    const auto cx = model.compress.normalise(in.compress, false);
    const auto ex = model.expand.normalise(in.expand, false);
    const Outputs co = (second ? model.compress.second : model.compress.first).predict(cx);
    const Outputs eo = (second ? model.expand.second : model.expand.first).predict(ex);
    return {co[0], co[1], eo[0], eo[1]};
}

float Curve::at(float tone) const {
    // Subtracting 0.5 converts from step edges to level centres. Tones beyond the first or last
    // centre take that end's value, so the curve is flat outside. `hi` must be above `lo`.
    const float pos = numeric::clampf((tone - lo) / (hi - lo) * static_cast<float>(LEVELS) - 0.5f,
                                      0.0f, static_cast<float>(LEVELS - 1));
    // The index must not exceed LEVELS − 2, because the interpolation also reads the next value.
    const std::size_t i = numeric::index_in(pos, LEVELS - 2);
    return values[i] + (pos - static_cast<float>(i)) * (values[i + 1] - values[i]);
}

// Adjusts values so that values + offsets never falls, up to rounding, by replacing each falling
// run of sums with its mean. With offsets 0, 1, 2 and values 0, −3, 0 the sums are 0, −2, 2; the
// first two merge to −1, and the values become −1, −2, 0. Sums that already rise are left as they
// are.
void monotone(std::span<float, LEVELS> values, std::span<const float, LEVELS> offsets) {
    struct Block {
        double sum;
        std::size_t count;
        double mean() const { return sum / static_cast<double>(count); }
    };
    std::array<Block, LEVELS> blocks{};
    std::size_t used = 0;
    for (std::size_t k = 0; k < LEVELS; ++k) {
        blocks[used++] = {static_cast<double>(values[k]) + offsets[k], 1};
        // Repeats because a merge lowers the last block's mean, which may then undercut the block
        // before it.
        while (used > 1 && blocks[used - 1].mean() < blocks[used - 2].mean()) {
            blocks[used - 2].sum += blocks[used - 1].sum;
            blocks[used - 2].count += blocks[used - 1].count;
            --used;
        }
    }
    std::size_t k = 0;
    for (std::size_t b = 0; b < used; ++b)
        for (std::size_t c = 0; c < blocks[b].count; ++c, ++k)
            values[k] = static_cast<float>(blocks[b].mean() - offsets[k]);
}

MixInputs mix_inputs(const PhotoStats& s, const std::array<CurvePair, 4>& pairs,
                     std::size_t shadows, std::size_t highlights) {
    check((shadows == SHADOWS_RAISED || shadows == SHADOWS_LOWERED) &&
              (highlights == HIGHLIGHTS_RAISED || highlights == HIGHLIGHTS_LOWERED),
          "a pair mix joins a Shadows pair and a Highlights pair");
    MixInputs m;
    // The number selects the model's weights: 0 both raised, 1 both lowered, 2 Shadows raised with
    // Highlights lowered, 3 the reverse. It must agree with the order of kMixPairs.
    m.rule = shadows == SHADOWS_RAISED ? (highlights == HIGHLIGHTS_RAISED ? 0 : 2)
                                       : (highlights == HIGHLIGHTS_LOWERED ? 1 : 3);
    const Curve& base_s = pairs[shadows].base;
    const Curve& base_h = pairs[highlights].base;
    const std::span<const float> bases = s.sorted_bases;
    const std::size_t n = bases.size();
    // The references are the Shadows curve's gain near the dark end of the bases and the
    // Highlights curve's gain near the bright end.
    m.shadows_reference = base_s.at(percentile(bases, 0.01));
    m.highlights_reference = base_h.at(percentile(bases, 0.99));
    // Mean fraction of the reference gain that the photo's pixels receive. With reference 2 and
    // gains 1, 2, −1, 3 the fractions are 0.5, 1, 0, 1, so the share is 0.625. A gain of the
    // opposite sign counts as 0, and a zero reference returns early to avoid the division.
    const auto share = [&](const Curve& c, float reference) -> float {
        if (reference == 0.0f) return 0.0f;
        const double total = parallel::sum(n, [&](std::size_t i) {
            return numeric::clampf(c.at(bases[i]) / reference, 0.0f, 1.0f);
        });
        return static_cast<float>(total / static_cast<double>(n));
    };
    const float abs_s = std::fabs(m.shadows_reference), abs_h = std::fabs(m.highlights_reference);
    // The order of these 14 inputs is fixed by the rules' stored means, scales and weights. The
    // 0.05 floor limits each reciprocal to 20 when a reference is close to zero.
    m.inputs = {share(base_s, m.shadows_reference),
                share(base_h, m.highlights_reference),
                abs_s,
                abs_h,
                1.0f / std::fmax(abs_s, 0.05f),
                1.0f / std::fmax(abs_h, 0.05f),
                s.brightest,
                s.p50,
                s.mean,
                s.darkest,
                s.brightest - s.p50,
                s.p50 - s.darkest,
                s.p90 - s.p10,
                s.light_mean - s.mean};
    return m;
}

PairMix pair_mix(const PhotoStats& s, const PhotoRules& model,
                 const std::array<CurvePair, 4>& pairs, std::size_t shadows,
                 std::size_t highlights) {
    const MixInputs in = mix_inputs(s, pairs, shadows, highlights);
    PairMix m;
    m.shadows_reference = in.shadows_reference;
    m.highlights_reference = in.highlights_reference;
    // A linear rule has no bounds of its own, so the limits are applied here: shares to 0..1 and
    // the shift to ±1.5.
    m.shadows_share = numeric::clampf(model.linear_rule(in.rule, 0, in.inputs), 0.0f, 1.0f);
    m.highlights_share = numeric::clampf(model.linear_rule(in.rule, 1, in.inputs), 0.0f, 1.0f);
    m.shift = numeric::clampf(model.linear_rule(in.rule, 2, in.inputs), -1.5f, 1.5f);
    return m;
}

RuleCurves rule_curves(const PhotoRules& model, std::span<const float> tones,
                       std::span<const float> bases, std::size_t width, std::size_t height) {
    const PhotoStats s = photo_stats(tones, bases, width, height);
    // Covers both the blurred tones and the bases, with a margin of 1 at each end, so every base
    // of the photo falls inside the curve.
    const Span base_span = {std::fmin(s.darkest, s.sorted_bases.front()) - 1.0f,
                            std::fmax(s.brightest, s.sorted_bases.back()) + 1.0f};
    // A photo of one uniform tone would give a span of zero width and a division by zero in
    // Curve::at, hence the minimum width.
    const Span tone_span = {s.darkest, std::fmax(s.brightest, s.darkest + 0.001f)};
    const float step_b = (base_span[1] - base_span[0]) / static_cast<float>(LEVELS);
    const float step_t = (tone_span[1] - tone_span[0]) / static_cast<float>(LEVELS);
    const auto at_base = parallel::map(
        LEVELS, [&](std::size_t k) { return curve_pair_at(s, model, base_span, false, k); });
    const auto at_tone = parallel::map(
        LEVELS, [&](std::size_t k) { return curve_pair_at(s, model, tone_span, true, k); });

    RuleCurves r;
    std::array<float, LEVELS> base_offsets;
    // The offsets are the rise of the base itself from level to level, so monotone keeps base plus
    // gain from falling and the order of the bases survives.
    for (std::size_t k = 0; k < LEVELS; ++k) base_offsets[k] = static_cast<float>(k) * step_b;
    for (std::size_t i = 0; i < 4; ++i) {
        Curve& base = r.pairs[i].base;
        base.lo = base_span[0];
        base.hi = base_span[1];
        for (std::size_t k = 0; k < LEVELS; ++k) {
            const float c = base_span[0] + (static_cast<float>(k) + 0.5f) * step_b;
            float weight = 1.0f;
            // Softens two of the curves at the ends of the range. Shadows raised is scaled by 0.65
            // up to c = −11, by 0.825 at −9 and by 1 from −7; Highlights raised by 1 up to −2.5,
            // by 0.9 at −1.25 and by 0.8 from 0.
            if (i == SHADOWS_RAISED)
                weight = 0.65f + 0.35f * smooth(numeric::clampf((c + 11.0f) * 0.25f, 0.0f, 1.0f));
            else if (i == HIGHLIGHTS_RAISED)
                weight = 1.0f - 0.2f * smooth(numeric::clampf((c + 2.5f) / 2.5f, 0.0f, 1.0f));
            base.values[k] = at_base[k][i] * weight;
        }
        // Runs after the weighting, since the fade changes the slopes and could itself make the
        // sum fall.
        monotone(base.values, base_offsets);

        Curve& tone = r.pairs[i].tone;
        tone.lo = tone_span[0];
        tone.hi = tone_span[1];
        for (std::size_t k = 0; k < LEVELS; ++k) tone.values[k] = at_tone[k][i];
        // The base curve's own rise along the tone span, each step kept to
        // 0..step: the tone curve on top of it must not fall.
        std::array<float, LEVELS> staircase{};
        const auto centre = [&](std::size_t k) {
            return tone_span[0] + (static_cast<float>(k) + 0.5f) * step_t;
        };
        for (std::size_t k = 1; k < LEVELS; ++k) {
            // Reads the finished base curve. With a step of 0.1, a base gain that falls by 0.04
            // leaves a rise of 0.06, one that rises by 0.03 is capped at 0.1, and one that falls
            // by 0.15 counts as 0. The self-comparison is false only for NaN, which then counts as
            // a full step.
            const float up = step_t + base.at(centre(k)) - base.at(centre(k - 1));
            staircase[k] =
                staircase[k - 1] + (up == up ? numeric::clampf(up, 0.0f, step_t) : step_t);
        }
        monotone(tone.values, staircase);
    }
    // Position m here is also the linear rule number that mix_inputs derives for the pair, so
    // r.mixes is indexed by rule.
    constexpr std::array<std::array<std::size_t, 2>, 4> kMixPairs = {{
        {SHADOWS_RAISED, HIGHLIGHTS_RAISED},
        {SHADOWS_LOWERED, HIGHLIGHTS_LOWERED},
        {SHADOWS_RAISED, HIGHLIGHTS_LOWERED},
        {SHADOWS_LOWERED, HIGHLIGHTS_RAISED},
    }};
    for (std::size_t m = 0; m < 4; ++m)
        r.mixes[m] = pair_mix(s, model, r.pairs, kMixPairs[m][0], kMixPairs[m][1]);
    // Takes the middle of each of BASE_QUANTILES equal shares of the pixels. The values never fall
    // with k, and they repeat when the photo has fewer pixels than quantiles.
    for (std::size_t k = 0; k < BASE_QUANTILES; ++k)
        r.base_quantiles[k] = s.sorted_bases[percentile_index(
            (static_cast<double>(k) + 0.5) / static_cast<double>(BASE_QUANTILES),
            s.sorted_bases.size())];
    return r;
}

}  // namespace orvan::photo_rules
