/*
 * Smooths a plane of tones by comparing it with a row of sample tones half a stop apart. For each
 * sample, smooth_tones pulls the whole plane towards it, takes the detail this version has at each
 * pyramid level, and adds that detail where the unfiltered pyramid is close to the sample. The
 * sums are then collapsed onto the coarsest level to give the result. Each change of size goes
 * through resample with the tables of reduce_taps and expand_taps, so both builders must agree on
 * where a coarse cell lies.
 */
#include "edit/analysis/tone_smoothing.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "parallel.h"
#include "support/check.h"
#include "support/sort.h"

namespace orvan::photo_map {
namespace {

// `length` is the line the taps read from, which for expanding is the coarse one. Entries the list
// leaves out keep weight 0, the mark at which resample stops.
Taps taps_of(std::initializer_list<std::pair<std::int64_t, float>> list, std::size_t length) {
    Taps t{};
    std::size_t k = 0;
    for (auto [index, weight] : list) t[k++] = {reflect(index, length), weight};
    return t;
}

// The length must be at least 1, since a clamp to an upper bound of −1 is undefined.
std::int64_t clamp_index(std::int64_t i, std::size_t length) {
    return std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(length) - 1);
}

// Tone samples handled by one group, one after the other.
constexpr std::size_t kSamplesPerGroup = 4;

// The coarsest level has only its size and plane: nothing is reduced from it and no range test is
// made on it.
struct Level {
    std::size_t width = 0, height = 0;
    std::vector<float> plane;
    std::vector<Taps> reduce_rows, reduce_columns;  // to the next level
    std::vector<Taps> expand_rows, expand_columns;  // from the next level
    std::vector<float> sorted;                      // the plane's values, for the range test
};

// Whether some value of `sorted` lies strictly within 0.5 of g.
bool has_value_near(const std::vector<float>& sorted, float g) {
    // Both bounds are strict because a value exactly 0.5 away gets weight 0 in smooth_tones. For g
    // = 2 the values 1.5 and 2.5 do not count, but 1.6 does.
    const auto it =
        std::upper_bound(sorted.begin(), sorted.end(), g - 0.5f, sort::float_total_less);
    return it != sorted.end() && *it < g + 0.5f;
}

}  // namespace

std::uint32_t reflect(std::int64_t i, std::size_t length) {
    const auto n = static_cast<std::int64_t>(length);
    // In a line of 5, −2 becomes 2 and 5 becomes 3. On very short lines one mirroring can still
    // land outside: for length 1, index 1 becomes −1, which the final clamp brings to 0.
    if (i < 0) i = -i;
    if (i >= n) i = 2 * n - 2 - i;
    return static_cast<std::uint32_t>(clamp_index(i, length));
}

std::size_t tone_map_levels(std::size_t width, std::size_t height) {
    // The floor of 5 gives tiny pictures one level and keeps the subtraction from wrapping. A
    // shorter side of 80 has bit width 7, so 5 levels.
    const std::size_t shorter = std::max<std::size_t>(std::min(width, height), 5);
    return static_cast<std::size_t>(std::bit_width(shorter)) - 2;
}

std::size_t clarity_map_levels(std::size_t width, std::size_t height) {
    const std::size_t longer = std::max<std::size_t>(std::max(width, height), 1);
    // This many halvings, each rounded up, bring the longer side to 1: 120 and 128 both need 7,
    // 129 needs 8.
    return static_cast<std::size_t>(std::bit_width(longer - 1));
}

float remap_tone(float t, float g) {
    const float d = g - t;
    // 2/9 is 1 / (2 · 1.5²), so it must change together with SIGMA. A tone one stop from g moves
    // about 0.8 stops towards it, one six stops away only about 0.002.
    return t + d * std::exp(-(d * d) * (2.0f / 9.0f));
}

std::vector<Taps> reduce_taps(std::size_t n, bool half_phase) {
    std::vector<Taps> out((n + 1) / 2);
    for (std::size_t k = 0; k < out.size(); ++k) {
        const auto c = 2 * static_cast<std::int64_t>(k);
        if (n == 1)
            out[k] = taps_of({{0, 1.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}}, n);
        else if (n % 2 == 0 && half_phase)
            out[k] = taps_of({{clamp_index(c - 1, n), 0.125f},
                              {clamp_index(c, n), 0.375f},
                              {clamp_index(c + 1, n), 0.375f},
                              {clamp_index(c + 2, n), 0.125f},
                              {0, 0.0f}},
                             n);
        else
            out[k] = taps_of(
                {{c - 2, 0.0625f}, {c - 1, 0.25f}, {c, 0.375f}, {c + 1, 0.25f}, {c + 2, 0.0625f}},
                n);
    }
    return out;
}

std::vector<Taps> expand_taps(std::size_t n, bool half_phase) {
    const std::size_t m = (n + 1) / 2;
    std::vector<Taps> out(n);
    for (std::size_t j = 0; j < n; ++j) {
        // Cell h is the coarse cell that j came from. The case is chosen by the fine length n, as
        // in reduce_taps, or the two tables would shift the picture against each other. In the
        // half-phase case the 0.25 goes to the neighbour on j's side: j = 2 reads cells 1 and 0, j
        // = 3 reads 1 and 2.
        const auto h = static_cast<std::int64_t>(j / 2);
        if (n == 1)
            out[j] = taps_of({{0, 1.0f}}, m);
        else if (n % 2 == 0 && half_phase)
            out[j] = taps_of(
                {{clamp_index(h, m), 0.75f}, {clamp_index(j % 2 == 0 ? h - 1 : h + 1, m), 0.25f}},
                m);
        else if (j % 2 == 0)
            out[j] = taps_of({{h - 1, 0.125f}, {h, 0.75f}, {h + 1, 0.125f}}, m);
        else
            out[j] = taps_of({{h, 0.5f}, {h + 1, 0.5f}}, m);
    }
    return out;
}

std::vector<float> resample(std::span<const float> plane, std::size_t width,
                            std::span<const Taps> rows, std::span<const Taps> columns) {
    check(width != 0 && plane.size() % width == 0, "grid size must match dimensions");
    const std::size_t height = plane.size() / width, out_w = rows.size();
    std::vector<float> across(height * out_w);
    for (std::size_t y = 0; y < height; ++y) {
        const float* in = plane.data() + y * width;
        float* o = across.data() + y * out_w;
        for (std::size_t x = 0; x < out_w; ++x) {
            float s = 0.0f;
            for (const Tap& t : rows[x]) {
                // Stopping here also keeps a NaN or infinity at index 0 from entering the sum
                // through a zero weight.
                if (t.weight == 0.0f) break;  // unused taps come last
                s += t.weight * in[t.index];
            }
            o[x] = s;
        }
    }
    // Starts at zero because the column pass adds whole weighted rows into it, walking memory in
    // order instead of down each column.
    std::vector<float> out(columns.size() * out_w, 0.0f);
    for (std::size_t y = 0; y < columns.size(); ++y) {
        float* o = out.data() + y * out_w;
        for (const Tap& t : columns[y]) {
            if (t.weight == 0.0f) break;
            const float* in = across.data() + std::size_t{t.index} * out_w;
            for (std::size_t x = 0; x < out_w; ++x) o[x] += t.weight * in[x];
        }
    }
    return out;
}

std::vector<float> smooth_tones(std::span<const float> tones, std::size_t width, std::size_t height,
                                std::size_t levels, bool half_phase) {
    check(tones.size() == width * height, "grid size must match dimensions");
    std::vector<float> result(tones.begin(), tones.end());
    // The range of the finite tones (NaN and infinities would make the
    // number of samples undefined).
    float lo = INFINITY, hi = -INFINITY;
    for (float t : tones) {
        if (!std::isfinite(t)) continue;
        if (t < lo) lo = t;
        if (t > hi) hi = t;
    }
    // Also true when no tone is finite, as lo and hi then keep their starting values. A flat plane
    // has no detail to remove, so the input is returned.
    if (!(hi > lo)) return result;

    // The Gaussian pyramid G0..GL with the tables between its levels.
    std::vector<Level> pyramid(levels + 1);
    pyramid[0] = {width, height, result, {}, {}, {}, {}, {}};
    for (std::size_t i = 0; i < levels; ++i) {
        Level& f = pyramid[i];
        f.reduce_rows = reduce_taps(f.width, half_phase);
        f.reduce_columns = reduce_taps(f.height, half_phase);
        f.expand_rows = expand_taps(f.width, half_phase);
        f.expand_columns = expand_taps(f.height, half_phase);
        Level& c = pyramid[i + 1];
        c.width = f.reduce_rows.size();
        c.height = f.reduce_columns.size();
        c.plane = resample(f.plane, f.width, f.reduce_rows, f.reduce_columns);
    }
    for (std::size_t i = 0; i < levels; ++i) {
        pyramid[i].sorted = pyramid[i].plane;
        sort::values(std::span<float>(pyramid[i].sorted));
    }
    const auto reduce = [&](const std::vector<float>& e, std::size_t i) {
        return resample(e, pyramid[i].width, pyramid[i].reduce_rows, pyramid[i].reduce_columns);
    };
    const auto expand = [&](const std::vector<float>& e, std::size_t i) {
        return resample(e, pyramid[i + 1].width, pyramid[i].expand_rows, pyramid[i].expand_columns);
    };

    // Tone samples every half stop.
    const auto u = static_cast<std::int64_t>(std::floor(2.0f * lo));
    const auto count = static_cast<std::size_t>(std::ceil(2.0f * hi - static_cast<float>(u))) + 1;
    const std::size_t groups = (count + kSamplesPerGroup - 1) / kSamplesPerGroup;
    // Laplacian accumulators, one plane per level, for each group.
    std::vector<std::vector<std::vector<float>>> sums(groups);
    parallel::chunks(count, kSamplesPerGroup, [&](std::size_t first, std::size_t end) {
        // Each group writes only to its own planes, so no lock is needed. They are sized even if
        // all its samples are skipped, because the collapse reads every group.
        auto& acc = sums[first / kSamplesPerGroup];
        acc.resize(levels);
        for (std::size_t i = 0; i < levels; ++i) acc[i].assign(pyramid[i].plane.size(), 0.0f);
        for (std::size_t k = first; k < end; ++k) {
            const float g = static_cast<float>(u + static_cast<std::int64_t>(k)) / 2.0f;
            // One past the coarsest level with a value near g. Finer levels without one are still
            // walked, since each remapped level is reduced from the one before it.
            std::size_t visit = 0;
            for (std::size_t i = 0; i < levels; ++i)
                if (has_value_near(pyramid[i].sorted, g)) visit = i + 1;
            if (visit == 0) continue;
            std::vector<float> e(tones.size());
            for (std::size_t j = 0; j < e.size(); ++j) e[j] = remap_tone(tones[j], g);
            for (std::size_t i = 0; i < visit; ++i) {
                std::vector<float> coarser = reduce(e, i);
                const std::vector<float> back = expand(coarser, i);
                const std::vector<float>& gi = pyramid[i].plane;
                std::vector<float>& a = acc[i];
                for (std::size_t j = 0; j < gi.size(); ++j) {
                    // The weights of the two samples around a value add up to 1: 0.3 gets 0.4 from
                    // sample 0 and 0.6 from sample 0.5.
                    const float w = 1.0f - 2.0f * std::fabs(gi[j] - g);
                    if (w > 0.0f) a[j] += w * (e[j] - back[j]);
                }
                e = std::move(coarser);
            }
        }
    });

    // Collapse from the coarsest Gaussian level, adding the summed
    // accumulators of each level in group order.
    std::vector<float> r = pyramid[levels].plane;
    // Counts down to level 0 without the unsigned index wrapping. With no levels the loop is
    // skipped and the input plane is returned.
    for (std::size_t i = levels; i-- > 0;) {
        std::vector<float> up = expand(r, i);
        parallel::chunks(up.size(), parallel::kItemsPerTask, [&](std::size_t b, std::size_t e) {
            for (std::size_t j = b; j < e; ++j) {
                float total = 0.0f;
                for (const auto& acc : sums) total += acc[i][j];
                up[j] += total;
            }
        });
        r = std::move(up);
    }
    return r;
}

}  // namespace orvan::photo_map
