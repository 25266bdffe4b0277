#include "edit/detail/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "parallel.h"
#include "support/check.h"
#include "support/running_sum.h"
#include "support/vector_math.h"

namespace orvan::detail {
namespace {

template <std::size_t L>
std::span<float> floats_of(std::span<std::array<float, L>> grid) {
    return {grid.data()->data(), grid.size() * L};
}

// The box mean of n cells of M floats side by side (`in`, cell i at
// i × M), the window counting only cells inside the line. The M floats of a
// cell are G groups of M / G, group g of cell i written at out[g] + i ×
// step: one group for a line or a strip of columns, a group for each line
// of a strip of rows. Compensated sums: the guided filters' variances are
// differences of two such means and magnify any drift of a plain running
// sum. The sums and their carries are separate arrays, so the M lanes of a
// step go through the vector units together.
template <std::size_t M, std::size_t G>
[[gnu::always_inline]] inline void box_cells_of(const float* in, float* const* out,
                                                std::size_t step, std::size_t n, std::size_t r) {
    constexpr std::size_t L = M / G;
    float sum[M] = {}, carry[M] = {};
    for (std::size_t j = 0; j < n && j <= r; ++j)
        for (std::size_t k = 0; k < M; ++k)
            numeric::running_add(sum[k], carry[k], 1.0f * in[j * M + k]);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t first = i > r ? i - r : 0;
        const std::size_t last = std::min(n - 1, r >= n ? n - 1 : i + r);
        const float count = static_cast<float>(last - first + 1);
        float mean[M];
        for (std::size_t k = 0; k < M; ++k) mean[k] = sum[k] / count;
        for (std::size_t g = 0; g < G; ++g)
            for (std::size_t c = 0; c < L; ++c) out[g][i * step + c] = mean[g * L + c];
        if (r < n && i + r + 1 < n) {
            const float* enter = in + (i + r + 1) * M;
            for (std::size_t k = 0; k < M; ++k)
                numeric::running_add(sum[k], carry[k], 1.0f * enter[k]);
        }
        if (i >= r) {
            const float* leave = in + (i - r) * M;
            for (std::size_t k = 0; k < M; ++k)
                numeric::running_add(sum[k], carry[k], -1.0f * leave[k]);
        }
    }
}

// The same steps built for AVX (eight lanes a vector instead of four), for
// processors that have it; the operations and so the bits are the same.
template <std::size_t M, std::size_t G>
[[gnu::target("avx")]] void box_cells_avx(const float* in, float* const* out, std::size_t step,
                                          std::size_t n, std::size_t r) {
    box_cells_of<M, G>(in, out, step, n, r);
}

template <std::size_t M, std::size_t G>
void box_cells_sse2(const float* in, float* const* out, std::size_t step, std::size_t n,
                    std::size_t r) {
    box_cells_of<M, G>(in, out, step, n, r);
}

template <std::size_t M, std::size_t G = 1>
void box_cells(const float* in, float* const* out, std::size_t step, std::size_t n, std::size_t r) {
    static const bool avx = vector_math::best_path() == vector_math::Path::avx;
    if (avx)
        box_cells_avx<M, G>(in, out, step, n, r);
    else
        box_cells_sse2<M, G>(in, out, step, n, r);
}

// One box-mean line of n cells of L floats.
template <std::size_t L>
void box_line(std::span<float> line, std::size_t r, std::vector<float>& copy) {
    copy.assign(line.begin(), line.end());
    float* const out = line.data();
    box_cells<L>(copy.data(), &out, L, line.size() / L, r);
}

// The row passes take a strip of lines side by side: a line's running sums
// wait on each other step by step, so one line at a time leaves the vector
// units idle, while the lines of a strip are independent. Cell i of every
// line of the strip is laid side by side, the strip goes through the sums
// of box_line as one line of wider cells, each line's cells written back
// in place; every float takes the same operations in the same order as in
// box_line.
// A strip's cells are kStripCell floats, whatever the lines' cells.
constexpr std::size_t kStripCell = 32;

// The rows of cells of L floats in strips of kStripCell / L rows: `strip`
// (the strip's cells side by side in `in`, cell i at i × M floats, and its
// rows' starts) takes each whole strip, `line` (a row and a scratch vector)
// each row left over.
template <std::size_t L, class Strip, class Line>
void row_strips(std::span<float> grid, std::size_t width, std::size_t height, Strip&& strip,
                Line&& line) {
    constexpr std::size_t kRowStrip = kStripCell / L;
    constexpr std::size_t M = L * kRowStrip;
    const std::size_t row = L * width;
    parallel::PerThread<std::vector<float>> scratch;
    parallel::chunks(height, kRowStrip, [&](std::size_t y0, std::size_t y1) {
        std::vector<float>& in = scratch.local();
        if (y1 - y0 < kRowStrip) {
            for (std::size_t y = y0; y < y1; ++y) line(grid.subspan(y * row, row), in);
            return;
        }
        in.resize(width * M);
        float* lines[kRowStrip];
        for (std::size_t l = 0; l < kRowStrip; ++l) {
            lines[l] = grid.data() + (y0 + l) * row;
            for (std::size_t i = 0; i < width; ++i)
                std::memcpy(in.data() + i * M + L * l, lines[l] + L * i, L * sizeof(float));
        }
        strip(in.data(), lines);
    });
}

// box_line along the rows of cells of L floats, the rows in strips and the
// rows left over one at a time.
template <std::size_t L>
void box_rows(std::span<float> grid, std::size_t width, std::size_t height, std::size_t r) {
    row_strips<L>(
        grid, width, height,
        [&](float* in, float** lines) {
            box_cells<L*(kStripCell / L), kStripCell / L>(in, lines, L, width, r);
        },
        [&](std::span<float> line, std::vector<float>& in) { box_line<L>(line, r, in); });
}

// The Gaussian of n cells of M floats side by side (`in`, cell i at i × M),
// 2k + 1 weights, edge cells repeated, each sum taken in window order and
// divided by `total`; written in G groups as by box_cells_of.
template <std::size_t M, std::size_t G>
[[gnu::always_inline]] inline void gaussian_cells_of(const float* in, float* const* out,
                                                     std::size_t step, std::size_t n,
                                                     const float* weights, long k, float total) {
    constexpr std::size_t L = M / G;
    for (std::size_t i = 0; i < n; ++i) {
        float sum[M] = {};
        for (long j = -k; j <= k; ++j) {
            const long at = std::clamp(static_cast<long>(i) + j, 0L, static_cast<long>(n) - 1);
            const float w = weights[static_cast<std::size_t>(j + k)];
            const float* c = in + static_cast<std::size_t>(at) * M;
            for (std::size_t q = 0; q < M; ++q) sum[q] += w * c[q];
        }
        for (std::size_t g = 0; g < G; ++g)
            for (std::size_t c = 0; c < L; ++c) out[g][i * step + c] = sum[g * L + c] / total;
    }
}

template <std::size_t M, std::size_t G>
[[gnu::target("avx")]] void gaussian_cells_avx(const float* in, float* const* out, std::size_t step,
                                               std::size_t n, const float* weights, long k,
                                               float total) {
    gaussian_cells_of<M, G>(in, out, step, n, weights, k, total);
}

template <std::size_t M, std::size_t G>
void gaussian_cells_sse2(const float* in, float* const* out, std::size_t step, std::size_t n,
                         const float* weights, long k, float total) {
    gaussian_cells_of<M, G>(in, out, step, n, weights, k, total);
}

template <std::size_t M, std::size_t G = 1>
void gaussian_cells(const float* in, float* const* out, std::size_t step, std::size_t n,
                    std::span<const float> weights, float total) {
    static const bool avx = vector_math::best_path() == vector_math::Path::avx;
    const long k = static_cast<long>(weights.size() / 2);
    if (avx)
        gaussian_cells_avx<M, G>(in, out, step, n, weights.data(), k, total);
    else
        gaussian_cells_sse2<M, G>(in, out, step, n, weights.data(), k, total);
}

void gaussian_line(std::span<float> line, std::size_t lanes, std::span<const float> weights,
                   float total, std::vector<float>& copy) {
    const std::size_t n = line.size() / lanes;
    const long k = static_cast<long>(weights.size() / 2);
    copy.assign(line.begin(), line.end());
    for (std::size_t i = 0; i < n; ++i) {
        float sum[4] = {0, 0, 0, 0};
        for (long j = -k; j <= k; ++j) {
            const long at = std::clamp(static_cast<long>(i) + j, 0L, static_cast<long>(n) - 1);
            const float w = weights[static_cast<std::size_t>(j + k)];
            for (std::size_t c = 0; c < lanes; ++c)
                sum[c] += w * copy[static_cast<std::size_t>(at) * lanes + c];
        }
        for (std::size_t c = 0; c < lanes; ++c) line[i * lanes + c] = sum[c] / total;
    }
}

// The column passes walk the grid down in strips of kStrip floats side by
// side, each float a column of its own, copied out first so the pass can
// write in place. Every column goes through the same operations in the same
// order as a line pass over it would, so the results are those of a pass
// over the transposed grid, without transposing it twice; the floats of a
// strip go through them together, in vector lanes.
constexpr std::size_t kStrip = 128;

// Calls strip.template operator()<M>(first) for every strip of columns of a
// grid whose rows are `row_floats` floats, `first` its first column: full
// strips with M = kStrip, the columns left over L at a time with M = L (a
// cell of L floats at a time, row_floats being a multiple of L).
template <std::size_t L = 1, class Strip>
void column_strips(std::size_t row_floats, Strip&& strip) {
    const std::size_t full = row_floats / kStrip;
    parallel::chunks(row_floats, kStrip, [&](std::size_t begin, std::size_t end) {
        if (begin / kStrip < full) {
            strip.template operator()<kStrip>(begin);
            return;
        }
        for (std::size_t c = begin; c < end; c += L) strip.template operator()<L>(c);
    });
}

// The strip of M columns from column `first`, copied out row after row.
template <std::size_t M>
void copy_strip(std::vector<float>& copy, const float* grid, std::size_t row_floats,
                std::size_t first, std::size_t n) {
    copy.resize(n * M);
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(copy.data() + i * M, grid + i * row_floats + first, M * sizeof(float));
}

// box_line down the columns of cells of L floats: the means written back,
// or, given `finish`, handed to it a strip's row at a time (the cells of
// the row, and the index of the first in the grid).
template <std::size_t L>
void box_columns(std::span<float> grid, std::size_t row_floats, std::size_t n, std::size_t r,
                 const Finish<L>* finish) {
    struct Scratch {
        std::vector<float> copy, means;
    };
    parallel::PerThread<Scratch> scratch;
    column_strips<L>(row_floats, [&]<std::size_t M>(std::size_t first) {
        Scratch& s = scratch.local();
        copy_strip<M>(s.copy, grid.data(), row_floats, first, n);
        if (!finish) {
            float* const out = grid.data() + first;
            box_cells<M>(s.copy.data(), &out, row_floats, n, r);
            return;
        }
        s.means.resize(n * M);
        float* const out = s.means.data();
        box_cells<M>(s.copy.data(), &out, M, n, r);
        using Cell = std::array<float, L>;
        for (std::size_t i = 0; i < n; ++i)
            (*finish)(std::span<const Cell>(reinterpret_cast<const Cell*>(out + i * M), M / L),
                      (i * row_floats + first) / L);
    });
}

// gaussian_line down the columns.
void gaussian_columns(std::span<float> grid, std::size_t row_floats, std::size_t n,
                      std::span<const float> weights, float total) {
    parallel::PerThread<std::vector<float>> scratch;
    column_strips(row_floats, [&]<std::size_t M>(std::size_t first) {
        std::vector<float>& copy = scratch.local();
        copy_strip<M>(copy, grid.data(), row_floats, first, n);
        float* const out = grid.data() + first;
        gaussian_cells<M>(copy.data(), &out, row_floats, n, weights, total);
    });
}

// gaussian_line along the rows of cells of L floats, in strips of rows side
// by side as the box means take them, the rows left over one at a time.
template <std::size_t L>
void gaussian_rows(std::span<float> grid, std::size_t width, std::size_t height,
                   std::span<const float> weights, float total) {
    row_strips<L>(
        grid, width, height,
        [&](float* in, float** lines) {
            gaussian_cells<L*(kStripCell / L), kStripCell / L>(in, lines, L, width, weights, total);
        },
        [&](std::span<float> line, std::vector<float>& in) {
            gaussian_line(line, L, weights, total, in);
        });
}

void gaussian_grid(std::span<float> grid, std::size_t width, std::size_t height, std::size_t lanes,
                   float sigma, std::size_t radius) {
    check(parallel::holds(grid.size(), width, height, lanes), "grid size must match dimensions");
    if (width == 0 || height == 0) return;
    // A radius beyond any picture side only repeats edge texels.
    const long r = static_cast<long>(std::min<std::size_t>(radius, 1u << 20));
    const std::vector<float> weights = gaussian_weights(-r, r, 1.0f / (2.0f * sigma * sigma));
    float total = 0.0f;
    for (float w : weights) total += w;
    if (lanes == 1)
        gaussian_rows<1>(grid, width, height, weights, total);
    else
        gaussian_rows<4>(grid, width, height, weights, total);
    gaussian_columns(grid, width * lanes, height, weights, total);
}

template <std::size_t L>
void box_grid(std::span<std::array<float, L>> grid, std::size_t width, std::size_t height,
              std::size_t radius, const Finish<L>* finish) {
    check(parallel::holds(grid.size(), width, height, 1), "grid size must match dimensions");
    if (width == 0 || height == 0) return;
    box_rows<L>(floats_of(grid), width, height, radius);
    box_columns<L>(floats_of(grid), width * L, height, radius, finish);
}

}  // namespace

void box_mean(std::span<Texel> grid, std::size_t width, std::size_t height, std::size_t radius) {
    box_grid<4>(grid, width, height, radius, nullptr);
}

void box_mean(std::span<Pair> grid, std::size_t width, std::size_t height, std::size_t radius) {
    box_grid<2>(grid, width, height, radius, nullptr);
}

void box_mean(std::span<Texel> grid, std::size_t width, std::size_t height, std::size_t radius,
              const Finish<4>& finish) {
    box_grid<4>(grid, width, height, radius, &finish);
}

void box_mean(std::span<Pair> grid, std::size_t width, std::size_t height, std::size_t radius,
              const Finish<2>& finish) {
    box_grid<2>(grid, width, height, radius, &finish);
}

std::vector<float> gaussian_weights(long lo, long hi, float k) {
    std::vector<float> w;
    for (long i = lo; i <= hi; ++i) w.push_back(std::exp(-static_cast<float>(i * i) * k));
    return w;
}

void gaussian(std::span<Texel> grid, std::size_t width, std::size_t height, float sigma,
              std::size_t radius) {
    gaussian_grid(floats_of(grid), width, height, 4, sigma, radius);
}

void gaussian_plane(std::span<float> plane, std::size_t width, std::size_t height, float sigma,
                    std::size_t radius) {
    gaussian_grid(plane, width, height, 1, sigma, radius);
}

Split split(std::span<const float> pixels, std::size_t stride) {
    check(stride >= 3, "a pixel holds at least three floats");
    const std::size_t n = pixels.size() / stride;
    Split s{big::uninitialised<Rgb>(n), big::uninitialised<float>(n)};
    parallel::each(n, [&](std::size_t i) {
        const float* c = pixels.data() + i * stride;
        const float y = std::fmax(0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2], 0.0f);
        const float d = y + 1e-5f;
        s.ratios[i] = {c[0] / d, c[1] / d, c[2] / d};
        s.v[i] = std::sqrt(y);
    });
    return s;
}

big::Vector<Rgb> join(std::span<const Rgb> ratios, std::span<const float> v) {
    check(ratios.size() == v.size(), "too many values pushed to consumer");
    return parallel::big_map(v.size(), [&](std::size_t i) {
        const float m = v[i] * v[i] + 1e-5f;
        return Rgb{ratios[i][0] * m, ratios[i][1] * m, ratios[i][2] * m};
    });
}

ChromaGuides chroma_guides(std::span<const Rgb> ratios, std::span<const float> v) {
    check(ratios.size() == v.size(), "too many values pushed to consumer");
    ChromaGuides g{big::uninitialised<Texel>(v.size()), big::uninitialised<Texel>(v.size())};
    parallel::each(v.size(), [&](std::size_t i) {
        const Rgb& c = ratios[i];
        const float b = v[i];
        g.mean[i] = {c[0], c[1], c[2], b};
        g.product[i] = {c[0] * b, c[1] * b, c[2] * b, b * b};
    });
    return g;
}

void chroma_coeffs(std::span<Texel> mean, std::span<Texel> product, float epsilon) {
    check(mean.size() == product.size(), "too many values pushed to consumer");
    parallel::each(mean.size(), [&](std::size_t i) {
        const Texel m = mean[i], p = product[i];
        const float vbar = m[3];
        const float variance = std::fmax(p[3] - vbar * vbar, 0.0f) + epsilon;
        Texel a{}, b{};
        for (int c = 0; c < 3; ++c) {
            a[c] = (p[c] - m[c] * vbar) / variance;
            b[c] = m[c] - a[c] * vbar;
        }
        mean[i] = a;
        product[i] = b;
    });
}

void denoise(std::span<float> v, std::span<const Pair> coeffs) {
    check(coeffs.size() == v.size(), "too many values pushed to consumer");
    parallel::each(v.size(), [&](std::size_t i) { v[i] = coeffs[i][0] * v[i] + coeffs[i][1]; });
}

big::Vector<Pair> square(std::span<const float> u) {
    return parallel::big_map(u.size(), [&](std::size_t i) { return Pair{u[i], u[i] * u[i]}; });
}

Pair luma_coeff(const Pair& means, float epsilon) noexcept {
    const float mu = means[0];
    const float variance = std::fmax(means[1] - mu * mu, 0.0f);
    const float a = variance / (variance + epsilon);
    return {a, mu * (1.0f - a)};
}

void luma_coeffs(std::span<Pair> means, float epsilon) {
    parallel::each(means.size(), [&](std::size_t i) { means[i] = luma_coeff(means[i], epsilon); });
}

float log_luma(const Rgb& rgb) noexcept {
    return std::log2(std::max(0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2], 1e-5f));
}

void guided_log_luma(Guided& g, std::span<const Rgb> rgb, std::size_t width, std::size_t height,
                     std::size_t radius, float epsilon, float (*brightness)(const Rgb&),
                     const Finish<2>& finish) {
    const std::size_t n = rgb.size();
    g.u = big::uninitialised<float>(n);
    g.moments = big::uninitialised<Pair>(n);
    parallel::each(n, [&](std::size_t i) {
        const float u = brightness(rgb[i]);
        g.u[i] = u;
        g.moments[i] = {u, u * u};
    });
    // The moments are written back and the coefficients made from them as
    // the column pass finishes them: one pass over the grids fewer.
    g.coeffs = big::uninitialised<Pair>(n);
    box_mean(g.moments, width, height, radius, [&](std::span<const Pair> m, std::size_t first) {
        for (std::size_t k = 0; k < m.size(); ++k) {
            g.moments[first + k] = m[k];
            g.coeffs[first + k] = luma_coeff(m[k], epsilon);
        }
    });
    box_mean(g.coeffs, width, height, radius, finish);
}

}  // namespace orvan::detail
