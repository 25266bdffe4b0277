#include "demosaic/xtrans.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

#include "demosaic/demosaic.h"

namespace orvan::xtrans {
namespace {

constexpr std::size_t kStripRows = 128;
constexpr std::size_t kTileWidth = 480;
constexpr std::size_t kMargin = 16;
constexpr std::size_t kFrame = 8;
constexpr float kFloatMax = std::numeric_limits<float>::max();

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
float squared(float v) { return v * v; }

// The cube root of x > 0, rounded to float: a first guess from the bits,
// then two Halley steps in double precision (error far below float's).
float cube_root(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x) / 3 + 709921077u;
    double y = std::bit_cast<float>(bits);
    const double v = x;
    for (int k = 0; k < 2; ++k) {
        const double y3 = y * y * y;
        y = y * (y3 + 2.0 * v) / (2.0 * y3 + v);
    }
    return static_cast<float>(y);
}

float lab_f(float x) { return x > 0.008856f ? cube_root(x) : 7.787f * x + 16.0f / 116.0f; }

}  // namespace

XtransTables XtransTables::build(const CfaPattern& pattern) {
    XtransTables t;
    for (std::size_t r = 0; r < 6; ++r)
        for (std::size_t c = 0; c < 6; ++c)
            t.colour[r][c] = static_cast<std::uint8_t>(pattern.colour_at(c, r));
    static constexpr int orth[12] = {1, 0, 0, 1, -1, 0, 0, -1, 1, 0, 0, 1};
    static constexpr int patt[2][16] = {{0, 1, 0, -1, 2, 0, -1, 0, 1, 1, 1, -1, 0, 0, 0, 0},
                                        {0, 1, 0, -2, 1, 0, -2, 0, 1, 1, -2, -2, 1, -1, -1, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int g = t.colour[r][c] == 1 ? 1 : 0;
            int ng = 0;
            for (int d = 0; d < 10; d += 2) {
                const int nr = (r + orth[d] + 6) % 6;
                const int nc = (c + orth[d + 2] + 6) % 6;
                ng = t.colour[nr][nc] == 1 ? 0 : ng + 1;
                if (ng == 4) t.solitary_row = r, t.solitary_column = c;
                if (ng == g + 1)
                    for (int k = 0; k < 8; ++k) {
                        const int dy = orth[d] * patt[g][2 * k] + orth[d + 1] * patt[g][2 * k + 1];
                        const int dx =
                            orth[d + 2] * patt[g][2 * k] + orth[d + 3] * patt[g][2 * k + 1];
                        t.hexagon[r][c][k ^ (2 * g & d)] = {dy, dx};
                    }
            }
        }
    return t;
}

void demosaic_tile(TileScratch& s, std::span<const float> mosaic, std::size_t width,
                   std::size_t height, const XtransTables& tables, std::size_t first_row,
                   std::size_t row_count, std::size_t first_column, std::size_t column_count) {
    // 1. Geometry: the region with a margin, cut at the photo's edge.
    s.top = first_row >= kMargin ? first_row - kMargin : 0;
    s.left = first_column >= kMargin ? first_column - kMargin : 0;
    const std::size_t bottom = std::min(first_row + row_count + kMargin, height);
    const std::size_t right = std::min(first_column + column_count + kMargin, width);
    s.rows = bottom - s.top;
    s.cols = right - s.left;
    const std::size_t rows = s.rows, cols = s.cols, np = rows * cols;
    const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(cols);

    s.samples.resize(3 * np);
    s.ceiling.resize(np);
    for (auto& v : s.direction) v.resize(3 * np);
    s.lab.resize(3 * np);
    for (auto& d : s.derivative) d.resize(np);
    for (auto& m : s.homogeneity) m.resize(np);
    s.result.resize(3 * np);
    s.row_sums.resize(np);
    for (auto& b : s.block_sums) b.resize(np);

    const auto colour = [&](std::size_t row, std::size_t col) -> int {
        return tables.colour[(s.top + row) % 6][(s.left + col) % 6];
    };
    const auto hexagon = [&](std::size_t row, std::size_t col) {
        std::array<std::ptrdiff_t, 8> h;
        const auto& entry = tables.hexagon[(s.top + row) % 3][(s.left + col) % 3];
        for (int k = 0; k < 8; ++k) h[k] = entry[k][0] * w + entry[k][1];
        return h;
    };
    const auto solitary_row = [&](std::size_t row) {
        return (s.top + row + 3 - static_cast<std::size_t>(tables.solitary_row)) % 3 == 0;
    };
    const auto solitary_col = [&](std::size_t col) {
        return (s.left + col + 3 - static_cast<std::size_t>(tables.solitary_column)) % 3 == 0;
    };
    const auto off = [w](std::ptrdiff_t dy, std::ptrdiff_t dx) { return dy * w + dx; };

    // 2. Samples in their own channel; a green ceiling of 1.
    float* T = s.samples.data();
    float* C = s.ceiling.data();
    for (std::size_t row = 0; row < rows; ++row) {
        const float* m = mosaic.data() + (s.top + row) * width + s.left;
        for (std::size_t col = 0; col < cols; ++col) {
            float* t = T + 3 * (row * cols + col);
            t[0] = t[1] = t[2] = 0.0f;
            t[colour(row, col)] = m[col];
            C[row * cols + col] = 1.0f;
        }
    }
    const auto tg = [&](std::ptrdiff_t p) -> float& { return T[3 * p + 1]; };

    // 3. Green bounds of non-green photosites from their six nearest greens.
    for (std::size_t row = 2; row + 2 < rows; ++row)
        for (std::size_t col = 2; col + 2 < cols; ++col) {
            if (colour(row, col) == 1) continue;
            const auto h = hexagon(row, col);
            const auto p = static_cast<std::ptrdiff_t>(row * cols + col);
            float lo = kFloatMax, hi = 0.0f;
            for (int k = 0; k < 6; ++k) {
                const float g = tg(p + h[k]);
                lo = std::min(lo, g);
                hi = std::max(hi, g);
            }
            tg(p) = lo;
            C[p] = hi;
        }

    // 4. Direction images start as copies of the samples.
    for (auto& v : s.direction) std::copy(s.samples.begin(), s.samples.end(), v.begin());
    float* V[4] = {s.direction[0].data(), s.direction[1].data(), s.direction[2].data(),
                   s.direction[3].data()};

    // 5. Directional green at non-green photosites.
    for (std::size_t row = 3; row + 3 < rows; ++row)
        for (std::size_t col = 3; col + 3 < cols; ++col) {
            const int f = colour(row, col);
            if (f == 1) continue;
            const auto h = hexagon(row, col);
            const auto p = static_cast<std::ptrdiff_t>(row * cols + col);
            const auto tf = [&](std::ptrdiff_t q) { return T[3 * q + f]; };
            float e[4];
            e[0] = (174.0f * (tg(p + h[1]) + tg(p + h[0])) -
                    46.0f * (tg(p + 2 * h[1]) + tg(p + 2 * h[0]))) /
                   256.0f;
            e[1] = (223.0f * tg(p + h[3]) + 33.0f * tg(p + h[2]) + 92.0f * (tf(p) - tf(p - h[2]))) /
                   256.0f;
            for (int k = 2; k < 4; ++k) {
                const std::ptrdiff_t hk = h[k + 2];
                e[k] = (164.0f * tg(p + hk) + 92.0f * tg(p - 2 * hk) +
                        33.0f * (2.0f * tf(p) - tf(p + 3 * hk) - tf(p - 3 * hk))) /
                       256.0f;
            }
            const float lo = tg(p);
            const float hi = std::max(C[p], lo);
            const int flip = solitary_row(row) ? 1 : 0;
            for (int k = 0; k < 4; ++k) V[k ^ flip][3 * p + 1] = std::min(std::max(e[k], lo), hi);
        }

    // 6. Red and blue at solitary greens.
    for (std::size_t row = 2; row + 2 < rows; ++row) {
        if (!solitary_row(row)) continue;
        for (std::size_t col = 2; col + 2 < cols; ++col) {
            if (!solitary_col(col)) continue;
            const auto p = static_cast<std::ptrdiff_t>(row * cols + col);
            int h = tables.colour[(s.top + row) % 6][(s.left + col + 1) % 6];
            float diff[6] = {};
            float col_value[3][6] = {};
            int j = 0;
            for (int d = 0; d < 6; ++d) {
                const std::ptrdiff_t u = d % 2 == 0 ? off(0, 1) : off(1, 0);
                const float* v = V[j];
                for (int c = 0; c < 2; ++c) {
                    const std::ptrdiff_t o = c == 0 ? u : 2 * u;
                    const float gp = v[3 * p + 1], ga = v[3 * (p + o) + 1], gb = v[3 * (p - o) + 1];
                    const float ha = v[3 * (p + o) + h], hb = v[3 * (p - o) + h];
                    const float g = 2.0f * gp - ga - gb;
                    col_value[h][d] = g + ha + hb;
                    if (d > 1) diff[d] += squared(ga - gb - ha + hb) + squared(g);
                    h ^= 2;
                }
                h ^= 2;
                if (d > 1 && d % 2 == 1 && diff[d - 1] < diff[d]) {
                    col_value[0][d] = col_value[0][d - 1];
                    col_value[2][d] = col_value[2][d - 1];
                }
                if (d < 2 || d % 2 == 1) {
                    V[j][3 * p] = clamp01(col_value[0][d] / 2.0f);
                    V[j][3 * p + 2] = clamp01(col_value[2][d] / 2.0f);
                    ++j;
                }
            }
        }
    }

    // 7. Red at blue and blue at red photosites.
    for (std::size_t row = 3; row + 3 < rows; ++row)
        for (std::size_t col = 3; col + 3 < cols; ++col) {
            const int own = colour(row, col);
            if (own == 1) continue;
            const int f = 2 - own;
            const auto p = static_cast<std::ptrdiff_t>(row * cols + col);
            const bool vertical = !solitary_row(row);
            const std::ptrdiff_t c = vertical ? off(1, 0) : off(0, 1);
            const std::ptrdiff_t t = vertical ? off(0, 3) : off(3, 0);
            for (int d = 0; d < 4; ++d) {
                float* v = V[d];
                const auto g = [&](std::ptrdiff_t q) { return v[3 * q + 1]; };
                std::ptrdiff_t i;
                if (d > 1 || (d == 0 && !vertical) || (d == 1 && vertical))
                    i = c;
                else
                    i = std::abs(g(p) - g(p + c)) + std::abs(g(p) - g(p - c)) <
                                2.0f * (std::abs(g(p) - g(p + t)) + std::abs(g(p) - g(p - t)))
                            ? c
                            : t;
                v[3 * p + f] = clamp01(
                    (v[3 * (p + i) + f] + v[3 * (p - i) + f] + 2.0f * g(p) - g(p + i) - g(p - i)) /
                    2.0f);
            }
        }

    // 8. Red and blue in the 2 × 2 green blocks.
    for (std::size_t row = 2; row + 2 < rows; ++row) {
        if (solitary_row(row)) continue;
        for (std::size_t col = 2; col + 2 < cols; ++col) {
            if (solitary_col(col)) continue;
            const auto p = static_cast<std::ptrdiff_t>(row * cols + col);
            const auto& entry = tables.hexagon[(s.top + row) % 3][(s.left + col) % 3];
            for (int m = 0; m < 4; ++m) {
                float* v = V[m];
                const auto& ea = entry[2 * m];
                const auto& eb = entry[2 * m + 1];
                const std::ptrdiff_t a = off(ea[0], ea[1]);
                const std::ptrdiff_t b = off(eb[0], eb[1]);
                const float gp = v[3 * p + 1], ga = v[3 * (p + a) + 1], gb = v[3 * (p + b) + 1];
                if (ea[0] + eb[0] != 0 || ea[1] + eb[1] != 0) {
                    const float g = 3.0f * gp - 2.0f * ga - gb;
                    for (int k = 0; k < 3; k += 2)
                        v[3 * p + k] =
                            clamp01((g + 2.0f * v[3 * (p + a) + k] + v[3 * (p + b) + k]) / 3.0f);
                } else {
                    const float g = 2.0f * gp - ga - gb;
                    for (int k = 0; k < 3; k += 2)
                        v[3 * p + k] =
                            clamp01((g + v[3 * (p + a) + k] + v[3 * (p + b) + k]) / 2.0f);
                }
            }
        }
    }

    // 9. CIELAB of each direction and its derivative along that direction.
    float* lab = s.lab.data();
    const std::ptrdiff_t steps[4] = {off(0, 1), off(1, 0), off(1, 1), off(1, -1)};
    for (int d = 0; d < 4; ++d) {
        const float* v = V[d];
        for (std::size_t p = 0; p < np; ++p) {
            const float r = v[3 * p], g = v[3 * p + 1], b = v[3 * p + 2];
            const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.9505f;
            const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.089f;
            const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
            lab[3 * p] = 116.0f * fy - 16.0f;
            lab[3 * p + 1] = 500.0f * (fx - fy);
            lab[3 * p + 2] = 200.0f * (fy - fz);
        }
        float* D = s.derivative[d].data();
        std::fill(D, D + np, kFloatMax);
        const std::ptrdiff_t u = steps[d];
        for (std::size_t row = 3; row + 3 < rows; ++row)
            for (std::size_t col = 3; col + 3 < cols; ++col) {
                const auto p = static_cast<std::ptrdiff_t>(row * cols + col);
                const float* l0 = lab + 3 * p;
                const float* la = lab + 3 * (p + u);
                const float* lb = lab + 3 * (p - u);
                const float dl = 2.0f * l0[0] - la[0] - lb[0];
                const float da = 2.0f * l0[1] - la[1] - lb[1];
                const float db = 2.0f * l0[2] - la[2] - lb[2];
                D[p] = squared(dl) + squared(da + dl * 500.0f / 232.0f) +
                       squared(db - dl * 500.0f / 580.0f);
            }
    }

    // 10. Homogeneity: how many of the 3 × 3 neighbours are near the best.
    for (auto& m : s.homogeneity) std::fill(m.begin(), m.end(), std::uint8_t{0});
    for (std::size_t row = 4; row + 4 < rows; ++row)
        for (std::size_t col = 4; col + 4 < cols; ++col) {
            const std::size_t p = row * cols + col;
            float best = s.derivative[0][p];
            for (int d = 1; d < 4; ++d) best = std::min(best, s.derivative[d][p]);
            const float t = 8.0f * best;
            for (int d = 0; d < 4; ++d) {
                const float* D = s.derivative[d].data();
                std::uint8_t count = 0;
                for (std::size_t q = p - cols; q <= p + cols; q += cols)
                    for (std::size_t k = q - 1; k <= q + 1; ++k) count += D[k] <= t ? 1 : 0;
                s.homogeneity[d][p] = count;
            }
        }

    // 11. The mean of the most homogeneous directions.
    float* out = s.result.data();
    std::fill(out, out + 3 * np, 0.0f);
    if (rows <= 2 * kFrame || cols <= 2 * kFrame) return;
    // Sums of each homogeneity map over 5 × 5 blocks, as rows of five, then
    // five of those rows (integers: the order of adding does not matter).
    for (int d = 0; d < 4; ++d) {
        const std::uint8_t* M = s.homogeneity[d].data();
        std::uint16_t* across = s.row_sums.data();
        std::uint16_t* block = s.block_sums[d].data();
        for (std::size_t row = kFrame - 2; row + kFrame - 2 < rows; ++row)
            for (std::size_t col = kFrame; col + kFrame < cols; ++col) {
                const std::size_t p = row * cols + col;
                across[p] =
                    static_cast<std::uint16_t>(M[p - 2] + M[p - 1] + M[p] + M[p + 1] + M[p + 2]);
            }
        for (std::size_t row = kFrame; row + kFrame < rows; ++row)
            for (std::size_t col = kFrame; col + kFrame < cols; ++col) {
                const std::size_t p = row * cols + col;
                block[p] =
                    static_cast<std::uint16_t>(across[p - 2 * cols] + across[p - cols] + across[p] +
                                               across[p + cols] + across[p + 2 * cols]);
            }
    }
    for (std::size_t row = kFrame; row + kFrame < rows; ++row)
        for (std::size_t col = kFrame; col + kFrame < cols; ++col) {
            const std::size_t p = row * cols + col;
            unsigned sum[4];
            unsigned most = 0;
            for (int d = 0; d < 4; ++d) {
                sum[d] = s.block_sums[d][p];
                most = std::max(most, sum[d]);
            }
            const unsigned threshold = most - most / 8;
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            int chosen = 0;
            for (int d = 0; d < 4; ++d) {
                if (sum[d] < threshold) continue;
                for (int k = 0; k < 3; ++k) rgb[k] += V[d][3 * p + k];
                ++chosen;
            }
            for (int k = 0; k < 3; ++k) out[3 * p + k] = rgb[k] / static_cast<float>(chosen);
        }
}

void worker(StripQueue& queue, std::size_t width, std::size_t tile_width,
            std::span<const float> mosaic, std::size_t height, const XtransTables& tables) {
    TileScratch scratch;
    for (;;) {
        Strip strip;
        {
            std::lock_guard guard(queue.lock);
            if (queue.strips.empty()) return;
            strip = queue.strips.front();
            queue.strips.pop_front();
        }
        for (std::size_t c0 = kFrame; c0 + kFrame < width;) {
            const std::size_t w = std::min(tile_width, width - c0 - kFrame);
            demosaic_tile(scratch, mosaic, width, height, tables, strip.first_row, strip.rows, c0,
                          w);
            for (std::size_t r = strip.first_row; r < strip.first_row + strip.rows; ++r) {
                const float* src = scratch.result.data() +
                                   3 * ((r - scratch.top) * scratch.cols + (c0 - scratch.left));
                float* dst = strip.out.data() + ((r - strip.first_row) * width + c0) * 4;
                for (std::size_t c = 0; c < w; ++c) {
                    dst[4 * c] = src[3 * c];
                    dst[4 * c + 1] = src[3 * c + 1];
                    dst[4 * c + 2] = src[3 * c + 2];
                }
            }
            c0 += w;
        }
    }
}

std::vector<float> demosaic(std::span<const float> mosaic, std::size_t width, std::size_t height,
                            const CfaPattern& pattern) {
    std::vector<float> out = demosaic::generic(mosaic, width, height, pattern);
    if (width < 40 || height < 40) return out;
    const XtransTables tables = XtransTables::build(pattern);

    StripQueue queue;
    for (std::size_t r = kFrame; r < height - kFrame; r += kStripRows) {
        const std::size_t rows = std::min(kStripRows, height - kFrame - r);
        queue.strips.push_back(
            Strip{r, rows, std::span<float>(out).subspan(r * width * 4, rows * width * 4)});
    }

    // A failing worker empties the queue so the others stop soon; its
    // exception is raised here once every thread has ended.
    std::exception_ptr failure;
    std::mutex failure_lock;
    const auto run = [&] {
        try {
            worker(queue, width, kTileWidth, mosaic, height, tables);
        } catch (...) {
            std::lock_guard guard(failure_lock);
            if (!failure) failure = std::current_exception();
            std::lock_guard queue_guard(queue.lock);
            queue.strips.clear();
        }
    };
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    {
        std::vector<std::jthread> threads;
        try {
            threads.reserve(count);
            for (unsigned k = 0; k < count; ++k) threads.emplace_back(run);
        } catch (const std::system_error&) {
            // Fewer threads only slow the work down; the tiles do not change.
        }
        if (threads.empty()) run();
    }
    if (failure) std::rethrow_exception(failure);
    return out;
}

}  // namespace orvan::xtrans
