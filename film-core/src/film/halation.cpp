#include "film/halation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>

#include "film/halation_avx.h"
#include "film/lanes.h"
#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan::halation {
namespace {

// Rows a work item; any split gives the same result.
constexpr std::size_t kRowsPerItem = 8;

bool holds(std::size_t size, std::size_t width, std::size_t height) {
    return parallel::holds(size, width, height, 1);
}

}  // namespace

std::size_t box_radius(float sigma) {
    // σ² first: (12σ)·σ rounds differently right at the half-way radii.
    const float r = std::round((std::sqrt(12.0f * (sigma * sigma) / 3.0f + 1.0f) - 1.0f) * 0.5f);
    // Saturated to 32 bits so that 2r + 1 stays exact in the count.
    return numeric::saturate<std::uint32_t>(std::max(r, 0.0f));
}

void box_blur_line(std::span<float> line, std::size_t radius, std::vector<float>& scratch) {
    const std::size_t n = line.size();
    if (n == 0) return;
    if (scratch.size() < n) scratch.resize(n);
    std::copy(line.begin(), line.end(), scratch.begin());
    const float* v = scratch.data();
    const std::size_t r = radius;
    // v(j) is 0 outside the line; adding those zeros to a sum that starts at
    // +0 changes nothing, so only the values inside are added.
    float sum = 0.0f;
    for (std::size_t j = 0; j < n && j <= r; ++j) sum += v[j];
    const float width = static_cast<float>(2 * static_cast<std::uint64_t>(r) + 1);
    for (std::size_t k = 0; k < n; ++k) {
        line[k] = sum / width;
        const float enter = (r < n && k + r + 1 < n) ? v[k + r + 1] : 0.0f;
        const float leave = k >= r ? v[k - r] : 0.0f;
        sum += enter - leave;
    }
}

void box_blur(std::span<float> map, std::size_t width, std::size_t height, float sigma) {
    check(holds(map.size(), width, height), "buffer size must match dimensions");
    const std::size_t r = box_radius(sigma);
    if (r == 0) return;
    parallel::separable(map, width, height, 1,
                        [r](std::span<float> line, std::vector<float>& scratch) {
                            for (int pass = 0; pass < 3; ++pass) box_blur_line(line, r, scratch);
                        });
}

std::vector<float> blurred_ones(std::size_t n, float sigma) {
    std::vector<float> ones(n, 1.0f);
    const std::size_t r = box_radius(sigma);
    if (r > 0) {
        std::vector<float> scratch;
        for (int pass = 0; pass < 3; ++pass) box_blur_line(ones, r, scratch);
    }
    return ones;
}

namespace {

Halo made(float radius_um, float side);

}  // namespace

Halo Halo::make(float radius_um, float side) {
    // The weights cost more than a small picture's whole halo: the last few
    // made are kept (the searches render one size again and again).
    struct Entry {
        std::uint32_t radius, side;
        Halo halo;
    };
    static std::mutex lock;
    static std::array<std::optional<Entry>, 4> kept;
    static std::size_t next = 0;
    const std::uint32_t r = std::bit_cast<std::uint32_t>(radius_um);
    const std::uint32_t s = std::bit_cast<std::uint32_t>(side);
    {
        std::lock_guard guard(lock);
        for (const auto& e : kept)
            if (e && e->radius == r && e->side == s) return e->halo;
    }
    const Halo halo = made(radius_um, side);
    std::lock_guard guard(lock);
    kept[next] = Entry{r, s, halo};
    next = (next + 1) % kept.size();
    return halo;
}

namespace {

Halo made(float radius_um, float side) {
    const float p = radius_um / FRAME_WIDTH_UM * side;
    const std::uint32_t factor =
        std::max<std::uint32_t>(1, numeric::saturate<std::uint32_t>(std::round(0.5f * p)));
    const float q = p / static_cast<float>(factor);

    Halo halo;
    halo.factor = factor;
    auto& w = halo.weights;
    for (std::size_t i = 0; i < HALO_SIDE; ++i) {
        for (std::size_t j = 0; j < HALO_SIDE; ++j) {
            for (int s = 0; s < 256; ++s) {
                const int a = s / 16;
                const int b = s % 16;
                const float y =
                    (static_cast<float>(a) + 0.5f) * 0.0625f - 0.5f + static_cast<float>(i);
                const float x =
                    (static_cast<float>(b) + 0.5f) * 0.0625f - 0.5f + static_cast<float>(j);
                const float d = std::hypot(y, x) / q;
                const float c = 1.0f / std::sqrt(0.25f * (d * d) + 1.0f);
                const float t = BASE_INDEX * std::sqrt(std::max(1.0f - c * c, 0.0f));
                float reflectance = 1.0f;
                if (!(t >= 1.0f)) {
                    const float u = std::sqrt(1.0f - t * t);
                    const float rs = (c - BASE_INDEX * u) / (c + BASE_INDEX * u);
                    const float rp = (BASE_INDEX * c - u) / (BASE_INDEX * c + u);
                    reflectance = (rs * rs + rp * rp) * 0.5f;
                }
                const float c2 = c * c;
                w[i][j] += c2 * c2 * reflectance;
            }
        }
    }

    float first_row = 0.0f;
    for (std::size_t j = 1; j < HALO_SIDE; ++j) first_row += w[0][j];
    float others = 0.0f;
    for (std::size_t i = 1; i < HALO_SIDE; ++i) {
        float row = 0.0f;
        for (std::size_t j = 1; j < HALO_SIDE; ++j) row += w[i][j];
        others += 2.0f * w[i][0] + 4.0f * row;
    }
    const float total = w[0][0] + 2.0f * first_row + others;
    if (!(total > 0.0f) || !std::isfinite(total)) {
        // A radius so small (or not a number) that every weight underflows:
        // the halo stays on its own cell.
        for (auto& row : w) row.fill(0.0f);
        w[0][0] = 1.0f;
        return halo;
    }
    for (auto& row : w)
        for (float& v : row) v /= total;
    return halo;
}

}  // namespace

big::Vector<Rgb> Halo::spread(std::span<const Rgb> cells, std::size_t columns,
                              std::size_t rows) const {
    check(holds(cells.size(), columns, rows), "grid size must match dimensions");
    // Every cell is written by its row's gather, and every padded float by
    // the padding pass: neither is cleared first.
    auto out = big::uninitialised<Rgb>(cells.size());
    if (cells.empty()) return out;
    constexpr std::size_t reach = HALO_REACH;
    // Every row padded with `reach` copies of its edge cells on each side, so
    // that a whole row of cells gathers one offset (dy, dx) at a time. Each
    // cell still adds its terms in the order dy outer, dx inner.
    const std::size_t stride = 3 * (columns + 2 * reach);
    auto padded = big::uninitialised<float>(rows * stride);
    parallel::chunks(rows, kRowsPerItem, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            float* dst = padded.data() + y * stride;
            for (std::size_t i = 0; i < columns + 2 * reach; ++i) {
                const std::size_t x = std::clamp(i, reach, reach + columns - 1) - reach;
                std::copy_n(cells[y * columns + x].data(), 3, dst + 3 * i);
            }
        }
    });
    const std::size_t n = 3 * columns;
    // The 33 rows and their 33 × 33 weights an output row of cells reads.
    const auto gather = [&](std::size_t cy, auto&& add) {
        for (std::size_t ay = 0; ay < 2 * reach + 1; ++ay) {
            // Row cy + dy with dy = ay − reach, clamped to the grid.
            const std::size_t y = std::clamp(cy + ay, reach, reach + rows - 1) - reach;
            const float* row = padded.data() + y * stride;
            const auto& wy = weights[ay < reach ? reach - ay : ay - reach];
            for (std::size_t ax = 0; ax < 2 * reach + 1; ++ax)
                add(row + 3 * ax, wy[ax < reach ? reach - ax : ax - reach]);
        }
    };
    if (vector_math::detail::AVX) {
        // The same sums eight lanes at a time: the 33 × 33 weights laid out
        // in the order they are added, each row's 33 rows of cells.
        constexpr std::size_t side = 2 * reach + 1;
        std::array<float, side * side> full;
        for (std::size_t ay = 0; ay < side; ++ay)
            for (std::size_t ax = 0; ax < side; ++ax)
                full[ay * side + ax] = weights[ay < reach ? reach - ay : ay - reach]
                                              [ax < reach ? reach - ax : ax - reach];
        parallel::rows(rows, [&](std::size_t cy) {
            std::array<const float*, side> read;
            for (std::size_t ay = 0; ay < side; ++ay)
                read[ay] =
                    padded.data() + (std::clamp(cy + ay, reach, reach + rows - 1) - reach) * stride;
            avx::gather(read.data(), full.data(), side, 3, out[cy * columns].data(), n);
        });
        return out;
    }
    parallel::rows(rows, [&](std::size_t cy) {
        float* acc = out[cy * columns].data();
        // Runs of 32 floats keep their sums in registers through all 1089
        // offsets; the tail is summed in place.
        constexpr std::size_t kRun = 32;
        std::size_t i0 = 0;
        for (; i0 + kRun <= n; i0 += kRun) {
            lanes::F4 sum[kRun / 4] = {};
            gather(cy, [&](const float* src, float k) {
                const lanes::F4 kk = {k, k, k, k};
#pragma GCC unroll 8
                for (std::size_t j = 0; j < kRun / 4; ++j)
                    sum[j] += kk * lanes::load(src + i0 + 4 * j);
            });
            for (std::size_t j = 0; j < kRun / 4; ++j) lanes::store(acc + i0 + 4 * j, sum[j]);
        }
        if (i0 < n) {
            std::fill_n(acc + i0, n - i0, 0.0f);
            gather(cy, [&](const float* src, float k) {
                lanes::add_scaled(acc + i0, src + i0, k, n - i0);
            });
        }
    });
    return out;
}

namespace {

// The two cells along one side of the grid between which the pixel
// position p falls, and the fraction of the way from the first.
struct Between {
    std::size_t low, high;
    float fraction;
};

Between between(float p, float pixels_per_cell, std::size_t n) {
    const float g = p / pixels_per_cell - 0.5f;
    const float f0 = std::floor(g);
    const auto clamp_to = [n](std::int64_t v) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(v, 0, std::int64_t(n) - 1));
    };
    // Saturated to 32 bits, so i + 1 cannot overflow in 64.
    const std::int64_t i = numeric::saturate<std::int32_t>(f0);
    return {clamp_to(i), clamp_to(i + 1), g - f0};
}

}  // namespace

Rgb HaloMap::at(float x, float y) const {
    check(columns > 0 && rows > 0 && cells.size() == columns * rows,
          "grid size must match dimensions");
    const Between across = between(x, pixels_per_cell, columns);
    const Between down = between(y, pixels_per_cell, rows);
    const float fx = across.fraction, fy = down.fraction;
    const Rgb& a = cells[down.low * columns + across.low];
    const Rgb& b = cells[down.low * columns + across.high];
    const Rgb& c = cells[down.high * columns + across.low];
    const Rgb& d = cells[down.high * columns + across.high];
    Rgb out;
    for (std::size_t k = 0; k < 3; ++k) {
        const float above = a[k] + (b[k] - a[k]) * fx;
        const float below = c[k] + (d[k] - c[k]) * fx;
        out[k] = above + (below - above) * fy;
    }
    return out;
}

HaloRows::HaloRows(const HaloMap& map, std::size_t width) : map_(&map) {
    // An empty picture has an empty map and reads none of it.
    check(map.cells.size() == map.columns * map.rows &&
              (width == 0 || (map.columns > 0 && map.rows > 0)),
          "grid size must match dimensions");
    constexpr std::size_t L = vector_math::LANES;
    const std::size_t padded = (width + L - 1) / L * L;
    left_.resize(padded);
    right_.resize(padded);
    fx_.resize(padded);
    for (std::size_t x = 0; x < padded; ++x) {
        const std::size_t column = std::min(x, width == 0 ? 0 : width - 1);
        const Between across =
            between(static_cast<float>(column) + 0.5f, map.pixels_per_cell, map.columns);
        left_[x] = static_cast<std::uint32_t>(across.low);
        right_[x] = static_cast<std::uint32_t>(across.high);
        fx_[x] = across.fraction;
    }
}

HaloRows::Row HaloRows::row(std::size_t y) const {
    const HaloMap& m = *map_;
    if (m.cells.empty()) return {};
    const Between down = between(static_cast<float>(y) + 0.5f, m.pixels_per_cell, m.rows);
    return {m.cells.data() + down.low * m.columns, m.cells.data() + down.high * m.columns,
            down.fraction};
}

std::array<vector_math::Lanes, 3> HaloRows::at(const Row& row, std::size_t x0) const {
    constexpr std::size_t L = vector_math::LANES;
    // Plain arrays: a Lanes starts as zeros, which costs more than the
    // sums here; the result is made of its bits.
    float a[3][L], b[3][L], c[3][L], d[3][L];
    for (std::size_t k = 0; k < L; ++k) {
        const Rgb& ta = row.above[left_[x0 + k]];
        const Rgb& tb = row.above[right_[x0 + k]];
        const Rgb& tc = row.below[left_[x0 + k]];
        const Rgb& td = row.below[right_[x0 + k]];
        for (std::size_t ch = 0; ch < 3; ++ch) {
            a[ch][k] = ta[ch];
            b[ch][k] = tb[ch];
            c[ch][k] = tc[ch];
            d[ch][k] = td[ch];
        }
    }
    const float* fx = fx_.data() + x0;
    const float fy = row.fy;
    std::array<std::array<float, L>, 3> out;
    for (std::size_t ch = 0; ch < 3; ++ch)
        for (std::size_t k = 0; k < L; ++k) {
            const float above = a[ch][k] + (b[ch][k] - a[ch][k]) * fx[k];
            const float below = c[ch][k] + (d[ch][k] - c[ch][k]) * fx[k];
            out[ch][k] = above + (below - above) * fy;
        }
    return std::bit_cast<std::array<vector_math::Lanes, 3>>(out);
}

}  // namespace orvan::halation
