#include "merge/align.h"

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "parallel.h"
#include "support/sort.h"

namespace orvan::align {
namespace {

constexpr double kNothingCompared = std::numeric_limits<double>::max();
constexpr double kTie = 1e-12;
// Maps of one scene, even exposures three stops apart in 8 bits, differ on
// a seventh of the pixels chance would or fewer; unrelated photos mostly
// on more than two thirds of them.
constexpr double kUnrelated = 0.5;
// Too few pixels, or nearly all of them on one side of the threshold (a
// clipped exposure), tell nothing.
constexpr std::uint64_t kFewestCompared = 256;
constexpr double kLeastChance = 0.1;

// Position of fraction p in a sorted list of k values (k > 0).
std::size_t rank_of(float p, std::size_t k) {
    const auto at = static_cast<std::size_t>(std::floor(p * static_cast<float>(k)));
    return std::min(at, k - 1);
}

std::vector<float> sorted_sample(std::span<const float> map) {
    std::vector<float> sample;
    sample.reserve(map.size() / 13 + 1);
    for (std::size_t i = 0; i < map.size(); i += 13) sample.push_back(map[i]);
    tbb::parallel_sort(sample.begin(), sample.end(), sort::float_total_less);
    return sample;
}

// Whether the value at fraction p of a sorted sample lies in its usable band,
// away from black and from the clipped highlights.
bool in_band(std::span<const float> sample, float p) {
    const float top = std::fmax(sample.back(), 1e-6f);
    const float v = sample[rank_of(p, sample.size())];
    return v >= 0.01f * top && v < 0.8f * top;
}

// The one percentile both exposures are cut at.
float common_fraction(std::span<const float> reference, std::span<const float> other) {
    const std::vector<float> a = sorted_sample(reference), b = sorted_sample(other);
    for (float p : {0.5f, 0.4f, 0.6f, 0.3f, 0.7f, 0.2f, 0.8f, 0.12f, 0.88f})
        if (in_band(a, p) && in_band(b, p)) return p;
    return 0.5f;
}

struct Bitmaps {
    std::size_t width = 0, height = 0;
    std::vector<std::uint8_t> bits;   // 1 above the threshold
    std::vector<std::uint8_t> valid;  // 1 clearly away from it
};

// A pixel counts when it lies more than 5 % of the threshold away from it:
// on the exposure's own scale, so that frames stops apart of one scene
// count the same pixels. (A fixed distance in linear light would leave a
// dark frame, whose threshold is near it, with hardly a pixel below the
// threshold that counts, and its shift undecided.)
Bitmaps bitmaps_of(std::span<const float> values, std::size_t width, std::size_t height, float p) {
    const float t = parallel::select(values, rank_of(p, values.size()));
    const float apart = 0.05f * std::fabs(t);
    Bitmaps out{width, height, parallel::flags_above(values, t), {}};
    out.valid = parallel::map(values.size(), [&](std::size_t i) {
        return std::uint8_t{std::fabs(values[i] - t) > apart};
    });
    return out;
}

// Half of each side (at least 1), each pixel the mean of a 2 × 2 block, the
// last column and row repeated where the block passes the edge.
std::vector<float> halved(std::span<const float> v, std::size_t w, std::size_t h, std::size_t hw,
                          std::size_t hh) {
    std::vector<float> out(hw * hh);
    parallel::rows(hh, [&](std::size_t y) {
        const float* r0 = &v[std::min(2 * y, h - 1) * w];
        const float* r1 = &v[std::min(2 * y + 1, h - 1) * w];
        for (std::size_t x = 0; x < hw; ++x) {
            const std::size_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            out[y * hw + x] = (r0[x0] + r0[x1] + r1[x0] + r1[x1]) * 0.25f;
        }
    });
    return out;
}

// The bitmaps of every level, finest first.
std::vector<Bitmaps> pyramid(const LumaView& map, std::size_t levels, float p) {
    std::vector<Bitmaps> out;
    out.push_back(bitmaps_of(map.values, map.width, map.height, p));
    std::vector<float> level;
    std::span<const float> values = map.values;
    std::size_t w = map.width, h = map.height;
    while (out.size() < levels) {
        const std::size_t hw = std::max<std::size_t>(w / 2, 1),
                          hh = std::max<std::size_t>(h / 2, 1);
        if (std::min(hw, hh) < 32) break;
        level = halved(values, w, h, hw, hh);
        values = level;
        w = hw, h = hh;
        out.push_back(bitmaps_of(values, w, h, p));
    }
    return out;
}

struct Counts {
    std::uint64_t compared = 0, differing = 0;
    // Of the compared, those above the threshold in a and in b (counted
    // only for the agreement).
    std::uint64_t above_a = 0, above_b = 0;

    Counts& operator+=(const Counts& o) {
        compared += o.compared, differing += o.differing;
        above_a += o.above_a, above_b += o.above_b;
        return *this;
    }
};

// The 0/1 bytes of a and b at once, eight at a time.
template <bool kAbove = false>
Counts count_row(const std::uint8_t* bits_a, const std::uint8_t* valid_a,
                 const std::uint8_t* bits_b, const std::uint8_t* valid_b, std::size_t n) {
    Counts c;
    std::size_t x = 0;
    const auto word = [](const std::uint8_t* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    // The sum of eight bytes of 0 or 1 is in the top byte of this product.
    const auto ones = [](std::uint64_t w) { return (w * 0x0101010101010101ull) >> 56; };
    for (; x + 8 <= n; x += 8) {
        const std::uint64_t v = word(valid_a + x) & word(valid_b + x);
        c.compared += ones(v);
        c.differing += ones((word(bits_a + x) ^ word(bits_b + x)) & v);
        if constexpr (kAbove) {
            c.above_a += ones(word(bits_a + x) & v);
            c.above_b += ones(word(bits_b + x) & v);
        }
    }
    for (; x < n; ++x) {
        const unsigned v = valid_a[x] & valid_b[x];
        c.compared += v;
        c.differing += (bits_a[x] ^ bits_b[x]) & v;
        if constexpr (kAbove) c.above_a += bits_a[x] & v, c.above_b += bits_b[x] & v;
    }
    return c;
}

template <bool kAbove = false>
Counts counts(const Bitmaps& ref, const Bitmaps& other, Offset shift) {
    const auto w = static_cast<std::int64_t>(ref.width), h = static_cast<std::int64_t>(ref.height);
    const std::int64_t y0 = std::max<std::int64_t>(0, shift.dy), y1 = std::min(h, h + shift.dy);
    const std::int64_t x0 = std::max<std::int64_t>(0, shift.dx), x1 = std::min(w, w + shift.dx);
    if (y0 >= y1 || x0 >= x1) return {};
    constexpr std::size_t kRowsPerItem = 16;
    const auto rows = static_cast<std::size_t>(y1 - y0);
    std::vector<Counts> partial(rows / kRowsPerItem + 1);
    parallel::chunks(rows, kRowsPerItem, [&](std::size_t b, std::size_t e) {
        Counts sum;
        for (std::size_t i = b; i < e; ++i) {
            const auto y = static_cast<std::size_t>(y0) + i;
            const std::size_t a = y * ref.width + static_cast<std::size_t>(x0);
            const std::size_t o = (y - static_cast<std::size_t>(shift.dy)) * ref.width +
                                  static_cast<std::size_t>(x0 - shift.dx);
            sum += count_row<kAbove>(&ref.bits[a], &ref.valid[a], &other.bits[o], &other.valid[o],
                                     static_cast<std::size_t>(x1 - x0));
        }
        partial[b / kRowsPerItem] = sum;
    });
    Counts total;
    for (const Counts& c : partial) total += c;
    return total;
}

double cost(const Bitmaps& ref, const Bitmaps& other, Offset shift) {
    const Counts total = counts(ref, other, shift);
    if (total.compared == 0) return kNothingCompared;
    return static_cast<double>(total.differing) / static_cast<double>(total.compared);
}

Agreement agreement_of(const Bitmaps& ref, const Bitmaps& other, Offset shift) {
    const Counts c = counts<true>(ref, other, shift);
    if (c.compared == 0) return {};
    const auto n = static_cast<double>(c.compared);
    const double a = static_cast<double>(c.above_a) / n, b = static_cast<double>(c.above_b) / n;
    return {c.compared, static_cast<double>(c.differing) / n, a * (1 - b) + b * (1 - a)};
}

// The best shift within r of the centre; ties go to the centre, else to
// the first candidate visited.
Offset search(const Bitmaps& ref, const Bitmaps& other, Offset centre, std::int64_t r) {
    double best = kNothingCompared;
    Offset at = centre;
    for (std::int64_t sy = -r; sy <= r; ++sy)
        for (std::int64_t sx = -r; sx <= r; ++sx) {
            const Offset candidate{centre.dx + sx, centre.dy + sy};
            const double c = cost(ref, other, candidate);
            const bool is_centre = sx == 0 && sy == 0;
            if (c < best - kTie || (is_centre && c <= best + kTie)) best = c, at = candidate;
        }
    return at;
}

}  // namespace

bool Agreement::none() const noexcept {
    return compared >= kFewestCompared && chance >= kLeastChance && differing > kUnrelated * chance;
}

Offset offset(const LumaView& reference, const LumaView& other, std::size_t levels) {
    return line_up(reference, other, levels).offset;
}

Agreement agreement(const LumaView& reference, const LumaView& other, Offset shift) {
    if (reference.width == 0 || reference.height == 0) return {};
    const float p = common_fraction(reference.values, other.values);
    return agreement_of(bitmaps_of(reference.values, reference.width, reference.height, p),
                        bitmaps_of(other.values, other.width, other.height, p), shift);
}

Alignment line_up(const LumaView& reference, const LumaView& other, std::size_t levels) {
    if (reference.width == 0 || reference.height == 0) return {};
    const float p = common_fraction(reference.values, other.values);
    const std::vector<Bitmaps> ref = pyramid(reference, std::max<std::size_t>(levels, 1), p);
    const std::vector<Bitmaps> oth = pyramid(other, ref.size(), p);
    Offset result;
    const std::size_t coarsest = ref.size() - 1;
    for (std::size_t level = coarsest + 1; level-- > 0;) {
        const Bitmaps& a = ref[level];
        std::int64_t r = 2;
        Offset centre{2 * result.dx, 2 * result.dy};
        if (level == coarsest) {
            r = std::max<std::int64_t>(6,
                                       static_cast<std::int64_t>(std::min(a.width, a.height) / 4));
            centre = {};
        } else if (level == 0) {
            r = 1;
        }
        result = search(a, oth[level], centre, r);
    }
    return {result, agreement_of(ref[0], oth[0], result)};
}

}  // namespace orvan::align
