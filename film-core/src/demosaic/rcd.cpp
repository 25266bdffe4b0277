#include "demosaic/rcd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "demosaic/demosaic.h"
#include "support/vector_math.h"

namespace orvan::rcd {
namespace {

constexpr float kEps = 1e-5f;    // gradients and ratios
constexpr float kEps2 = 1e-10f;  // directional sums

// Output rows per work item. A band's steps run over its rows and the rows
// around them that later steps read (kReach at most), in planes of the
// band's own that stay in the cache, instead of over whole-picture planes
// that each step streams through memory again.
constexpr std::size_t kBand = 32;
constexpr std::size_t kReach = 7;

// The neighbourhood average is kept only in the outer frame of 5; inside it
// every value but the photosite's own is replaced before any step reads it,
// so the interior starts from the own samples alone.
constexpr std::size_t kFrame = 5;

// Rows of one plane of a band, read and written by the picture's index
// (y × width + x).
struct Rows {
    float* data;
    std::size_t first;  // the picture's index of data[0]

    float* at(std::size_t i) const { return data + (i - first); }
};

// The mosaic as every step reads it: the samples and the colour class of
// each photosite.
struct Mosaic {
    const float* c;
    std::size_t width, height;
    std::vector<std::uint8_t> classes;
};

// Colour class of every photosite (0 red, 1 green, 2 blue), so the steps
// need no division.
std::vector<std::uint8_t> colour_classes(const CfaPattern& pattern, std::size_t width,
                                         std::size_t height) {
    std::vector<std::uint8_t> classes(width * height);
    parallel::rows(height, [&](std::size_t y) {
        const std::size_t pw = pattern.width;
        const std::uint8_t* codes = pattern.codes.data() + (y % pattern.height) * pw;
        for (std::size_t x = 0, xm = 0; x < width; ++x, xm = xm + 1 == pw ? 0 : xm + 1) {
            const std::uint8_t k = codes[xm];
            classes[y * width + x] = k == 0 || k == 2 ? k : 1;
        }
    });
    return classes;
}

// The steps are written once for one float and for eight photosites side
// by side (V is float or Lanes): every lane computes what the float does.
using vector_math::Lanes;
using vector_math::LANES;

template <class V>
V load(const float* p) {
    if constexpr (std::is_same_v<V, float>) {
        return *p;
    } else {
        V v;
        std::memcpy(v.data(), p, sizeof(float) * LANES);
        return v;
    }
}
void store(float* p, const Lanes& v) { std::memcpy(p, v.data(), sizeof(float) * LANES); }
float magnitude(float v) { return std::abs(v); }
Lanes magnitude(const Lanes& v) {
    Lanes out;
    for (std::size_t k = 0; k < LANES; ++k) out[k] = std::abs(v[k]);
    return out;
}
template <class V>
V clamp01(const V& x) {
    return vector_math::min(vector_math::max(x, 0.0f), 1.0f);
}
float squared(float v) { return v * v; }
Lanes squared(const Lanes& v) { return v * v; }

// Where the photosite at i (and the seven after it) is of colour class k.
bool of_class(const Mosaic& m, std::size_t i, int k, float) { return int{m.classes[i]} == k; }
vector_math::Mask of_class(const Mosaic& m, std::size_t i, int k, const Lanes&) {
    vector_math::Mask out;
    for (std::size_t l = 0; l < LANES; ++l) out.m[l] = int{m.classes[i + l]} == k ? ~0u : 0u;
    return out;
}
vector_math::Mask negated(const vector_math::Mask& m) { return !m; }
bool negated(bool m) { return !m; }

// Every photosite; the steps that replace only some say which.
constexpr auto kEvery = [](auto v, std::size_t) {
    if constexpr (std::is_same_v<decltype(v), float>)
        return true;
    else
        return vector_math::Mask{[] {
            std::array<std::uint32_t, LANES> all;
            all.fill(~0u);
            return all;
        }()};
};

constexpr auto kZero = [](auto v, std::size_t) {
    return decltype(v)(vector_math::splat<decltype(v)>(0.0f));
};

// One step over rows [a, b) of the picture: every photosite at least
// `border` from each edge where `use` holds takes f's value, every other
// keeps before(i), the value the step started from. f(v, i) and use(v, i)
// give one float (v a float) or eight (v Lanes) from photosite i on.
template <class F, class Use, class Before>
void step(const Mosaic& m, const Rows& out, std::size_t a, std::size_t b, std::size_t border, F&& f,
          Use&& use, Before&& before) {
    const std::size_t w = m.width, h = m.height;
    const auto keep = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) *out.at(i) = before(0.0f, i);
    };
    for (std::size_t y = a; y < b; ++y) {
        const std::size_t row = y * w;
        if (y < border || y + border >= h) {
            keep(row, row + w);
            continue;
        }
        keep(row, row + border);
        std::size_t x = border;
        for (; x + LANES <= w - border; x += LANES) {
            const std::size_t i = row + x;
            const Lanes v{};
            store(out.at(i), vector_math::select(use(v, i), f(v, i), before(v, i)));
        }
        for (; x < w - border; ++x) {
            const std::size_t i = row + x;
            *out.at(i) = use(0.0f, i) ? f(0.0f, i) : before(0.0f, i);
        }
        keep(row + w - border, row + w);
    }
}

// A plane's value at i (and the seven after it).
auto from(const Rows& p) {
    return [p](auto v, std::size_t i) { return load<decltype(v)>(p.at(i)); };
}

// The direction value farther from 0.5 of the centre and its four diagonal
// neighbours' mean (a tie keeps the centre).
template <class V>
V refined(const Rows& d, std::size_t i, std::size_t w) {
    const auto D = [&](std::size_t k) { return load<V>(d.at(k)); };
    const V centre = D(i);
    const V around = 0.25f * (D(i - w - 1) + D(i - w + 1) + D(i + w - 1) + D(i + w + 1));
    return vector_math::select(magnitude(0.5f - around) > magnitude(0.5f - centre), around, centre);
}

// The start of rows [a, b) in three planes: the neighbourhood average in
// the frame, the own sample elsewhere (the other channels 0).
void start_rows(const Mosaic& m, std::span<const float> samples, const CfaPattern& pattern,
                std::size_t a, std::size_t b, const Rows (&start)[3], std::vector<float>& rgba) {
    const std::size_t w = m.width, height = m.height;
    rgba.resize(w * 4);
    for (std::size_t y = a; y < b; ++y) {
        const std::size_t row = y * w;
        if (y < kFrame || y >= height - kFrame) {
            demosaic::generic_row(samples, w, height, pattern, y, rgba);
            for (std::size_t x = 0; x < w; ++x)
                for (std::size_t k = 0; k < 3; ++k) *start[k].at(row + x) = rgba[4 * x + k];
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) std::fill_n(start[k].at(row), w, 0.0f);
        demosaic::generic_columns(samples, w, height, pattern, y, 0, kFrame, rgba);
        demosaic::generic_columns(samples, w, height, pattern, y, w - kFrame, w, rgba);
        for (const auto& [x0, x1] : {std::pair{std::size_t{0}, kFrame}, std::pair{w - kFrame, w}})
            for (std::size_t x = x0; x < x1; ++x)
                for (std::size_t k = 0; k < 3; ++k) *start[k].at(row + x) = rgba[4 * x + k];
        for (std::size_t x = kFrame; x < w - kFrame; ++x)
            *start[m.classes[row + x]].at(row + x) = m.c[row + x];
    }
}

// The squared high-pass of the mosaic along step `s` (w vertical, 1
// horizontal, w + 1 and w − 1 the diagonals).
void high_pass(const Mosaic& m, const Rows& out, std::size_t a, std::size_t b, std::ptrdiff_t s) {
    step(
        m, out, a, b, 3,
        [&](auto v, std::size_t i) {
            using V = decltype(v);
            const auto c = [&](std::ptrdiff_t k) { return load<V>(m.c + i + k); };
            return squared(c(-3 * s) - c(-s) - c(s) + c(3 * s) - 3.0f * (c(-2 * s) + c(2 * s)) +
                           6.0f * c(0));
        },
        kEvery, kZero);
}

// The direction between two high-passes, along steps `a` and `b`: from their
// sums over three photosites along each, 0 wholly along a, 1 along b.
void direction(const Mosaic& m, const Rows& along_a, std::ptrdiff_t a, const Rows& along_b,
               std::ptrdiff_t b, const Rows& out, std::size_t from_row, std::size_t to_row) {
    step(
        m, out, from_row, to_row, 4,
        [&](auto v, std::size_t i) {
            using V = decltype(v);
            const auto A = [&](std::ptrdiff_t k) { return load<V>(along_a.at(i + k)); };
            const auto B = [&](std::ptrdiff_t k) { return load<V>(along_b.at(i + k)); };
            const V sa = vector_math::max(A(-a) + A(0) + A(a), kEps2);
            const V sb = vector_math::max(B(-b) + B(0) + B(b), kEps2);
            return sa / (sa + sb);
        },
        kEvery, kZero);
}

// The low-pass of the mosaic, which weighs the green estimates.
void low_pass(const Mosaic& m, const Rows& out, std::size_t a, std::size_t b) {
    const auto w = static_cast<std::ptrdiff_t>(m.width);
    step(
        m, out, a, b, 2,
        [&](auto v, std::size_t i) {
            using V = decltype(v);
            const auto c = [&](std::ptrdiff_t k) { return load<V>(m.c + i + k); };
            return c(0) + 0.5f * (c(-w) + c(w) + c(-1) + c(1)) +
                   0.25f * (c(-w - 1) + c(-w + 1) + c(w - 1) + c(w + 1));
        },
        kEvery, kZero);
}

// Green at red and blue photosites, between the vertical and horizontal
// estimates as the axis direction says; green photosites keep the start.
void green_at_red_and_blue(const Mosaic& m, const Rows& green, const Rows& start, const Rows& vh,
                           const Rows& low, std::size_t a, std::size_t b) {
    const auto w = static_cast<std::ptrdiff_t>(m.width);
    step(
        m, green, a, b, 5,
        [&](auto v, std::size_t i) {
            using V = decltype(v);
            const auto c = [&](std::ptrdiff_t k) { return load<V>(m.c + i + k); };
            const auto L = [&](std::ptrdiff_t k) { return load<V>(low.at(i + k)); };
            const auto abs = [](const V& x) { return magnitude(x); };
            const V d = refined<V>(vh, i, m.width);
            const V gn = kEps + abs(c(-w) - c(w)) + abs(c(0) - c(-2 * w)) + abs(c(-w) - c(-3 * w)) +
                         abs(c(-2 * w) - c(-4 * w));
            const V gs = kEps + abs(c(w) - c(-w)) + abs(c(0) - c(2 * w)) + abs(c(w) - c(3 * w)) +
                         abs(c(2 * w) - c(4 * w));
            const V gw = kEps + abs(c(-1) - c(1)) + abs(c(0) - c(-2)) + abs(c(-1) - c(-3)) +
                         abs(c(-2) - c(-4));
            const V ge =
                kEps + abs(c(1) - c(-1)) + abs(c(0) - c(2)) + abs(c(1) - c(3)) + abs(c(2) - c(4));
            const V en = c(-w) * (1.0f + (L(0) - L(-2 * w)) / (kEps + L(0) + L(-2 * w)));
            const V es = c(w) * (1.0f + (L(0) - L(2 * w)) / (kEps + L(0) + L(2 * w)));
            const V ew = c(-1) * (1.0f + (L(0) - L(-2)) / (kEps + L(0) + L(-2)));
            const V ee = c(1) * (1.0f + (L(0) - L(2)) / (kEps + L(0) + L(2)));
            const V vertical = (gs * en + gn * es) / (gn + gs);
            const V horizontal = (ge * ew + gw * ee) / (gw + ge);
            return clamp01((1.0f - d) * vertical + d * horizontal);
        },
        [&](auto v, std::size_t i) { return negated(of_class(m, i, 1, v)); }, from(start));
}

// Red at blue photosites (at = 2), or blue at red ones (at = 0), along the
// diagonals, from the channel as it started (C).
void colour_on_diagonals(const Mosaic& m, const Rows& out, const Rows& channel, const Rows& green,
                         const Rows& pq, int at, std::size_t a, std::size_t b) {
    const auto w = static_cast<std::ptrdiff_t>(m.width);
    step(
        m, out, a, b, 5,
        [&](auto v, std::size_t i) {
            using V = decltype(v);
            const auto C = [&](std::ptrdiff_t k) { return load<V>(channel.at(i + k)); };
            const auto G = [&](std::ptrdiff_t k) { return load<V>(green.at(i + k)); };
            const auto abs = [](const V& x) { return magnitude(x); };
            const V d = refined<V>(pq, i, m.width);
            const V gnw = kEps + abs(C(-w - 1) - C(w + 1)) + abs(C(-w - 1) - C(-3 * w - 3)) +
                          abs(G(0) - G(-2 * w - 2));
            const V gne = kEps + abs(C(-w + 1) - C(w - 1)) + abs(C(-w + 1) - C(-3 * w + 3)) +
                          abs(G(0) - G(-2 * w + 2));
            const V gsw = kEps + abs(C(w - 1) - C(-w + 1)) + abs(C(w - 1) - C(3 * w - 3)) +
                          abs(G(0) - G(2 * w - 2));
            const V gse = kEps + abs(C(w + 1) - C(-w - 1)) + abs(C(w + 1) - C(3 * w + 3)) +
                          abs(G(0) - G(2 * w + 2));
            const V enw = C(-w - 1) - G(-w - 1);
            const V ene = C(-w + 1) - G(-w + 1);
            const V esw = C(w - 1) - G(w - 1);
            const V ese = C(w + 1) - G(w + 1);
            const V p = (gse * enw + gnw * ese) / (gnw + gse);
            const V q = (gne * esw + gsw * ene) / (gne + gsw);
            return clamp01(G(0) + (1.0f - d) * p + d * q);
        },
        [&](auto v, std::size_t i) { return of_class(m, i, at, v); }, from(channel));
}

// Red or blue at green photosites, along the axes, from the channel after
// its diagonal step (C).
void colour_on_axes(const Mosaic& m, const Rows& out, const Rows& channel, const Rows& green,
                    const Rows& vh, std::size_t a, std::size_t b) {
    const auto w = static_cast<std::ptrdiff_t>(m.width);
    step(
        m, out, a, b, 5,
        [&](auto v, std::size_t i) {
            using V = decltype(v);
            const auto C = [&](std::ptrdiff_t k) { return load<V>(channel.at(i + k)); };
            const auto G = [&](std::ptrdiff_t k) { return load<V>(green.at(i + k)); };
            const auto abs = [](const V& x) { return magnitude(x); };
            const V d = refined<V>(vh, i, m.width);
            const V gn = kEps + abs(G(0) - G(-2 * w)) + abs(C(-w) - C(w)) + abs(C(-w) - C(-3 * w));
            const V gs = kEps + abs(G(0) - G(2 * w)) + abs(C(w) - C(-w)) + abs(C(w) - C(3 * w));
            const V gw = kEps + abs(G(0) - G(-2)) + abs(C(-1) - C(1)) + abs(C(-1) - C(-3));
            const V ge = kEps + abs(G(0) - G(2)) + abs(C(1) - C(-1)) + abs(C(1) - C(3));
            const V en = C(-w) - G(-w);
            const V es = C(w) - G(w);
            const V ew = C(-1) - G(-1);
            const V ee = C(1) - G(1);
            const V vertical = (gs * en + gn * es) / (gn + gs);
            const V horizontal = (ge * ew + gw * ee) / (gw + ge);
            return clamp01(G(0) + (1.0f - d) * vertical + d * horizontal);
        },
        [&](auto v, std::size_t i) { return of_class(m, i, 1, v); }, from(channel));
}

// A band's planes, kept by each thread for its next band.
struct Scratch {
    std::vector<float> red, green, blue, first, second, vh, low, rgba;
};

// Output rows [y0, y1) of the picture. Each step covers the rows the later
// ones read of it: the axis step reads its channel 3 rows on, the green 2
// and the axis direction 1; the diagonal step its channel 3 more, the green
// 2 and the diagonal direction 1; the green the mosaic 4, the low-pass 2
// and the axis direction 1; a direction its high-passes 1.
void band(const Mosaic& m, std::span<const float> samples, const CfaPattern& pattern,
          std::size_t y0, std::size_t y1, Scratch& s, float* out) {
    const std::size_t w = m.width, h = m.height;
    const auto lo = [&](std::size_t k) { return y0 >= k ? y0 - k : 0; };
    const auto hi = [&](std::size_t k) { return std::min(y1 + k, h); };
    const std::size_t r0 = lo(kReach), rows = hi(kReach) - r0;
    const auto plane = [&](std::vector<float>& v) {
        v.resize(rows * w);
        return Rows{v.data(), r0 * w};
    };
    const Rows red = plane(s.red), green = plane(s.green), blue = plane(s.blue),
               first = plane(s.first), second = plane(s.second), vh = plane(s.vh),
               low = plane(s.low);
    const auto sw = static_cast<std::ptrdiff_t>(w);

    // The start's green is the green plane's own start.
    const Rows start[3] = {red, green, blue};
    start_rows(m, samples, pattern, lo(6), hi(6), start, s.rgba);
    high_pass(m, first, lo(7), hi(7), sw);
    high_pass(m, second, lo(6), hi(6), 1);
    direction(m, first, sw, second, 1, vh, lo(6), hi(6));
    low_pass(m, low, lo(7), hi(7));
    green_at_red_and_blue(m, green, green, vh, low, lo(5), hi(5));

    // The low-pass is no longer read: its plane takes the diagonal direction.
    high_pass(m, first, lo(5), hi(5), sw + 1);
    high_pass(m, second, lo(5), hi(5), sw - 1);
    direction(m, first, sw + 1, second, sw - 1, low, lo(4), hi(4));
    const Rows& pq = low;
    // The high-pass planes take the diagonal steps' red and blue, and the
    // start's planes the axis steps'.
    colour_on_diagonals(m, first, red, green, pq, 2, lo(3), hi(3));
    colour_on_diagonals(m, second, blue, green, pq, 0, lo(3), hi(3));
    colour_on_axes(m, red, first, green, vh, y0, y1);
    colour_on_axes(m, blue, second, green, vh, y0, y1);
    for (std::size_t i = y0 * w; i < y1 * w; ++i) {
        out[4 * i] = *red.at(i);
        out[4 * i + 1] = *green.at(i);
        out[4 * i + 2] = *blue.at(i);
        out[4 * i + 3] = 1.0f;
    }
}

}  // namespace

big::Vector<float> demosaic(std::span<const float> samples, std::size_t width, std::size_t height,
                            const CfaPattern& pattern) {
    if (width < 14 || height < 14) return demosaic::generic(samples, width, height, pattern);
    const Mosaic m{samples.data(), width, height, colour_classes(pattern, width, height)};
    // Every float is written by the band of its row.
    big::Vector<float> out = big::uninitialised<float>(width * height * 4);
    parallel::PerThread<Scratch> scratch;
    parallel::chunks(height, kBand, [&](std::size_t y0, std::size_t y1) {
        band(m, samples, pattern, y0, y1, scratch.local(), out.data());
    });
    return out;
}

}  // namespace orvan::rcd
