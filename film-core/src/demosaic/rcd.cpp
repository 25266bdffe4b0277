#include "demosaic/rcd.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "demosaic/demosaic.h"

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

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
float squared(float v) { return v * v; }

// The neighbourhood average is kept only in the outer frame of 5; inside it
// every value but the photosite's own is replaced before any step reads it,
// so the interior starts from the own samples alone.
constexpr std::size_t kFrame = 5;

// Rows of one plane of a band, read and written by the picture's index
// (y × width + x); `stride` floats a photosite (4 for one channel of the
// RGBA start).
struct Rows {
    float* data;
    std::size_t first;  // the picture's index of data[0]
    std::size_t stride = 1;

    float operator[](std::size_t i) const { return data[(i - first) * stride]; }
    float& at(std::size_t i) const { return data[(i - first) * stride]; }
};

// The mosaic as every step reads it: the samples and the colour class of
// each photosite.
struct Mosaic {
    const float* c;
    std::size_t width, height;
    std::vector<std::uint8_t> classes;

    int colour(std::size_t i) const { return int{classes[i]}; }
};

constexpr auto kNoValue = std::optional<float>{};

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

// One step over rows [a, b) of the picture: every photosite at least
// `border` from each edge takes f(i) where f gives a value, every other
// keeps before(i), the value the step started from.
template <class F, class Before>
void step(const Mosaic& m, const Rows& out, std::size_t a, std::size_t b, std::size_t border, F&& f,
          Before&& before) {
    const std::size_t w = m.width, h = m.height;
    for (std::size_t y = a; y < b; ++y) {
        const std::size_t row = y * w;
        if (y < border || y + border >= h) {
            for (std::size_t x = 0; x < w; ++x) out.at(row + x) = before(row + x);
            continue;
        }
        for (std::size_t x = 0; x < border; ++x) out.at(row + x) = before(row + x);
        for (std::size_t x = border; x < w - border; ++x) {
            const std::size_t i = row + x;
            const std::optional<float> v = f(i);
            out.at(i) = v ? *v : before(i);
        }
        for (std::size_t x = w - border; x < w; ++x) out.at(row + x) = before(row + x);
    }
}

constexpr auto kZero = [](std::size_t) { return 0.0f; };

// The direction value farther from 0.5 of the centre and its four diagonal
// neighbours' mean (a tie keeps the centre).
float refined(const Rows& d, std::size_t i, std::size_t w) {
    const float centre = d[i];
    const float around = 0.25f * (d[i - w - 1] + d[i - w + 1] + d[i + w - 1] + d[i + w + 1]);
    return std::abs(0.5f - around) > std::abs(0.5f - centre) ? around : centre;
}

// The RGBA start of rows [a, b): the neighbourhood average in the frame,
// the own sample elsewhere (the other channels 0).
void start_rows(const Mosaic& m, std::span<const float> samples, const CfaPattern& pattern,
                std::size_t a, std::size_t b, float* out) {
    const std::size_t w = m.width, height = m.height;
    for (std::size_t y = a; y < b; ++y) {
        const std::span<float> row(out + (y - a) * w * 4, w * 4);
        if (y < kFrame || y >= height - kFrame) {
            demosaic::generic_row(samples, w, height, pattern, y, row);
            continue;
        }
        std::fill(row.begin(), row.end(), 0.0f);
        demosaic::generic_columns(samples, w, height, pattern, y, 0, kFrame, row);
        demosaic::generic_columns(samples, w, height, pattern, y, w - kFrame, w, row);
        for (std::size_t x = kFrame; x < w - kFrame; ++x)
            row[4 * x + m.classes[y * w + x]] = m.c[y * w + x];
    }
}

// The squared high-pass of the mosaic along step `s` (w vertical, 1
// horizontal, w + 1 and w − 1 the diagonals).
void high_pass(const Mosaic& m, const Rows& out, std::size_t a, std::size_t b, std::ptrdiff_t s) {
    step(
        m, out, a, b, 3,
        [&](std::size_t i) -> std::optional<float> {
            const float* c = m.c + i;
            return squared(c[-3 * s] - c[-s] - c[s] + c[3 * s] - 3.0f * (c[-2 * s] + c[2 * s]) +
                           6.0f * c[0]);
        },
        kZero);
}

// The direction between two high-passes, along steps `a` and `b`: from their
// sums over three photosites along each, 0 wholly along a, 1 along b.
void direction(const Mosaic& m, const Rows& along_a, std::ptrdiff_t a, const Rows& along_b,
               std::ptrdiff_t b, const Rows& out, std::size_t from, std::size_t to) {
    step(
        m, out, from, to, 4,
        [&](std::size_t i) -> std::optional<float> {
            const float sa = std::max(along_a[i - a] + along_a[i] + along_a[i + a], kEps2);
            const float sb = std::max(along_b[i - b] + along_b[i] + along_b[i + b], kEps2);
            return sa / (sa + sb);
        },
        kZero);
}

// The low-pass of the mosaic, which weighs the green estimates.
void low_pass(const Mosaic& m, const Rows& out, std::size_t a, std::size_t b) {
    const float* c = m.c;
    const std::size_t w = m.width;
    step(
        m, out, a, b, 2,
        [&](std::size_t i) -> std::optional<float> {
            return c[i] + 0.5f * (c[i - w] + c[i + w] + c[i - 1] + c[i + 1]) +
                   0.25f * (c[i - w - 1] + c[i - w + 1] + c[i + w - 1] + c[i + w + 1]);
        },
        kZero);
}

// Green at red and blue photosites, between the vertical and horizontal
// estimates as the axis direction says; green photosites keep the start.
void green_at_red_and_blue(const Mosaic& m, const Rows& green, const Rows& start, const Rows& vh,
                           const Rows& L, std::size_t a, std::size_t b) {
    const float* c = m.c;
    const std::size_t w = m.width;
    step(
        m, green, a, b, 5,
        [&](std::size_t i) -> std::optional<float> {
            if (m.colour(i) == 1) return kNoValue;
            const float d = refined(vh, i, w);
            const float gn = kEps + std::abs(c[i - w] - c[i + w]) + std::abs(c[i] - c[i - 2 * w]) +
                             std::abs(c[i - w] - c[i - 3 * w]) +
                             std::abs(c[i - 2 * w] - c[i - 4 * w]);
            const float gs = kEps + std::abs(c[i + w] - c[i - w]) + std::abs(c[i] - c[i + 2 * w]) +
                             std::abs(c[i + w] - c[i + 3 * w]) +
                             std::abs(c[i + 2 * w] - c[i + 4 * w]);
            const float gw = kEps + std::abs(c[i - 1] - c[i + 1]) + std::abs(c[i] - c[i - 2]) +
                             std::abs(c[i - 1] - c[i - 3]) + std::abs(c[i - 2] - c[i - 4]);
            const float ge = kEps + std::abs(c[i + 1] - c[i - 1]) + std::abs(c[i] - c[i + 2]) +
                             std::abs(c[i + 1] - c[i + 3]) + std::abs(c[i + 2] - c[i + 4]);
            const float en =
                c[i - w] * (1.0f + (L[i] - L[i - 2 * w]) / (kEps + L[i] + L[i - 2 * w]));
            const float es =
                c[i + w] * (1.0f + (L[i] - L[i + 2 * w]) / (kEps + L[i] + L[i + 2 * w]));
            const float ew = c[i - 1] * (1.0f + (L[i] - L[i - 2]) / (kEps + L[i] + L[i - 2]));
            const float ee = c[i + 1] * (1.0f + (L[i] - L[i + 2]) / (kEps + L[i] + L[i + 2]));
            const float vertical = (gs * en + gn * es) / (gn + gs);
            const float horizontal = (ge * ew + gw * ee) / (gw + ge);
            return clamp01((1.0f - d) * vertical + d * horizontal);
        },
        [&](std::size_t i) { return start[i]; });
}

// Red at blue photosites (at = 2), or blue at red ones (at = 0), along the
// diagonals, from the channel as it started (C).
void colour_on_diagonals(const Mosaic& m, const Rows& out, const Rows& C, const Rows& G,
                         const Rows& pq, int at, std::size_t a, std::size_t b) {
    const std::size_t w = m.width;
    step(
        m, out, a, b, 5,
        [&](std::size_t i) -> std::optional<float> {
            if (m.colour(i) != at) return kNoValue;
            const float d = refined(pq, i, w);
            const float gnw = kEps + std::abs(C[i - w - 1] - C[i + w + 1]) +
                              std::abs(C[i - w - 1] - C[i - 3 * w - 3]) +
                              std::abs(G[i] - G[i - 2 * w - 2]);
            const float gne = kEps + std::abs(C[i - w + 1] - C[i + w - 1]) +
                              std::abs(C[i - w + 1] - C[i - 3 * w + 3]) +
                              std::abs(G[i] - G[i - 2 * w + 2]);
            const float gsw = kEps + std::abs(C[i + w - 1] - C[i - w + 1]) +
                              std::abs(C[i + w - 1] - C[i + 3 * w - 3]) +
                              std::abs(G[i] - G[i + 2 * w - 2]);
            const float gse = kEps + std::abs(C[i + w + 1] - C[i - w - 1]) +
                              std::abs(C[i + w + 1] - C[i + 3 * w + 3]) +
                              std::abs(G[i] - G[i + 2 * w + 2]);
            const float enw = C[i - w - 1] - G[i - w - 1];
            const float ene = C[i - w + 1] - G[i - w + 1];
            const float esw = C[i + w - 1] - G[i + w - 1];
            const float ese = C[i + w + 1] - G[i + w + 1];
            const float p = (gse * enw + gnw * ese) / (gnw + gse);
            const float q = (gne * esw + gsw * ene) / (gne + gsw);
            return clamp01(G[i] + (1.0f - d) * p + d * q);
        },
        [&](std::size_t i) { return C[i]; });
}

// Red or blue at green photosites, along the axes, from the channel after
// its diagonal step (C).
void colour_on_axes(const Mosaic& m, const Rows& out, const Rows& C, const Rows& G, const Rows& vh,
                    std::size_t a, std::size_t b) {
    const std::size_t w = m.width;
    step(
        m, out, a, b, 5,
        [&](std::size_t i) -> std::optional<float> {
            if (m.colour(i) != 1) return kNoValue;
            const float d = refined(vh, i, w);
            const float gn = kEps + std::abs(G[i] - G[i - 2 * w]) + std::abs(C[i - w] - C[i + w]) +
                             std::abs(C[i - w] - C[i - 3 * w]);
            const float gs = kEps + std::abs(G[i] - G[i + 2 * w]) + std::abs(C[i + w] - C[i - w]) +
                             std::abs(C[i + w] - C[i + 3 * w]);
            const float gw = kEps + std::abs(G[i] - G[i - 2]) + std::abs(C[i - 1] - C[i + 1]) +
                             std::abs(C[i - 1] - C[i - 3]);
            const float ge = kEps + std::abs(G[i] - G[i + 2]) + std::abs(C[i + 1] - C[i - 1]) +
                             std::abs(C[i + 1] - C[i + 3]);
            const float en = C[i - w] - G[i - w];
            const float es = C[i + w] - G[i + w];
            const float ew = C[i - 1] - G[i - 1];
            const float ee = C[i + 1] - G[i + 1];
            const float vertical = (gs * en + gn * es) / (gn + gs);
            const float horizontal = (ge * ew + gw * ee) / (gw + ge);
            return clamp01(G[i] + (1.0f - d) * vertical + d * horizontal);
        },
        [&](std::size_t i) { return C[i]; });
}

// A band's planes, kept by each thread for its next band.
struct Scratch {
    std::vector<float> start, first, second, vh, low, green;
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
    for (auto* v : {&s.start, &s.first, &s.second, &s.vh, &s.low, &s.green})
        v->resize(rows * w * (v == &s.start ? 4 : 1));
    const std::size_t base = r0 * w;
    const auto plane = [&](std::vector<float>& v) { return Rows{v.data(), base}; };
    const auto channel = [&](std::size_t k) { return Rows{s.start.data() + k, base, 4}; };
    const Rows first = plane(s.first), second = plane(s.second), vh = plane(s.vh),
               low = plane(s.low), green = plane(s.green);
    const auto sw = static_cast<std::ptrdiff_t>(w);

    start_rows(m, samples, pattern, lo(6), hi(6), s.start.data() + (lo(6) - r0) * w * 4);
    high_pass(m, first, lo(7), hi(7), sw);
    high_pass(m, second, lo(6), hi(6), 1);
    direction(m, first, sw, second, 1, vh, lo(6), hi(6));
    low_pass(m, low, lo(7), hi(7));
    green_at_red_and_blue(m, green, channel(1), vh, low, lo(5), hi(5));

    // The low-pass is no longer read: its plane takes the diagonal direction.
    high_pass(m, first, lo(5), hi(5), sw + 1);
    high_pass(m, second, lo(5), hi(5), sw - 1);
    direction(m, first, sw + 1, second, sw - 1, low, lo(4), hi(4));
    const Rows& pq = low;
    // The high-pass planes take the diagonal steps' red and blue.
    colour_on_diagonals(m, first, channel(0), green, pq, 2, lo(3), hi(3));
    colour_on_diagonals(m, second, channel(2), green, pq, 0, lo(3), hi(3));
    const Rows red{out, 0, 4}, blue{out + 2, 0, 4};
    colour_on_axes(m, red, first, green, vh, y0, y1);
    colour_on_axes(m, blue, second, green, vh, y0, y1);
    for (std::size_t i = y0 * w; i < y1 * w; ++i) {
        out[4 * i + 1] = green[i];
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
