/*
 * Rebuilds full colour from a 6 × 6 mosaic by interpolating along four directions and averaging
 * the directions that look smoothest around each pixel. demosaic starts from the generic picture
 * and overwrites only its interior, in strips of rows spread over threads; demosaic_strip walks a
 * strip in tiles, and demosaic_tile runs the passes in a fixed order. The passes hand data on
 * through one scratch: samples, green bounds, four colour images, their derivatives, smoothness
 * counts and the blended result.
 */
#include "demosaic/xtrans.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "demosaic/demosaic.h"
#include "parallel.h"

namespace orvan::xtrans {
namespace {

constexpr std::size_t kStripRows = 128;
constexpr std::size_t kTileWidth = 480;
// Has to cover the distance from which one output pixel draws data, or tile seams would show. The
// reaches add up to at most 14: block sums 2, homogeneity 1, derivatives 1, the three red and blue
// passes 2, 3 and 2, directional green 3.
constexpr std::size_t kMargin = 16;
// Pixels this close to the photo's edge keep the generic result. kMargin must not be smaller,
// since a tile leaves its own outer 8 pixels unblended.
constexpr std::size_t kFrame = 8;
constexpr float kFloatMax = std::numeric_limits<float>::max();

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
float squared(float v) { return v * v; }

// The cube root of x > 0, rounded to float: a first guess from the bits,
// then two Halley steps in double precision (error far below float's).
float cube_root(float x) {
    // A positive float's bits grow roughly with its logarithm, so a third of them plus an offset
    // lands near the cube root. Zero does not fit this, and lab_f never passes it.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x) / 3 + 709921077u;
    double y = std::bit_cast<float>(bits);
    const double v = x;
    for (int k = 0; k < 2; ++k) {
        const double y3 = y * y * y;
        // An exact root stays put: for v = 8 and y = 2 the step gives 2 × (8 + 16) / (16 + 8) = 2.
        y = y * (y3 + 2.0 * v) / (2.0 * y3 + v);
    }
    return static_cast<float>(y);
}

// The straight piece takes over near zero and meets the cube root at the threshold, both about
// 0.2069, so there is no jump.
float lab_f(float x) { return x > 0.008856f ? cube_root(x) : 7.787f * x + 16.0f / 116.0f; }

}  // namespace

XtransTables XtransTables::build(const CfaPattern& pattern) {
    XtransTables t;
    for (std::size_t r = 0; r < 6; ++r)
        for (std::size_t c = 0; c < 6; ++c)
            t.colour[r][c] = static_cast<std::uint8_t>(pattern.colour_at(c, r));
    // Four entries from d on form a 2 × 2 matrix that turns by a quarter for each step of 2. The
    // pair orth[d], orth[d + 2] is also a neighbour's row and column step: below, left, above,
    // right, below.
    static constexpr int orth[12] = {1, 0, 0, 1, -1, 0, 0, -1, 1, 0, 0, 1};
    static constexpr int patt[2][16] = {{0, 1, 0, -1, 2, 0, -1, 0, 1, 1, 1, -1, 0, 0, 0, 0},
                                        {0, 1, 0, -2, 1, 0, -2, 0, 1, 1, -2, -2, 1, -1, -1, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int g = t.colour[r][c] == 1 ? 1 : 0;
            int ng = 0;
            // The fifth step visits the lower neighbour again, so that a run of non-greens from
            // right to below is found too.
            for (int d = 0; d < 10; d += 2) {
                const int nr = (r + orth[d] + 6) % 6;
                const int nc = (c + orth[d + 2] + 6) % 6;
                ng = t.colour[nr][nc] == 1 ? 0 : ng + 1;
                if (ng == 4) t.solitary_row = r, t.solitary_column = c;
                // Red and blue sites orient themselves on their one non-green neighbour, block
                // greens on the corner between two. A red with blue below gets these greens in
                // order: right, left, two below, above, lower right, lower left.
                if (ng == g + 1)
                    for (int k = 0; k < 8; ++k) {
                        const int dy = orth[d] * patt[g][2 * k] + orth[d + 1] * patt[g][2 * k + 1];
                        const int dx =
                            orth[d + 2] * patt[g][2 * k] + orth[d + 3] * patt[g][2 * k + 1];
                        // For greens turned by a quarter (d = 2 or 6) the index flips by 2,
                        // swapping the row pair with the column pair and one diagonal with the
                        // other. Entries 2m and 2m + 1 thus lie along direction m whatever the
                        // turn.
                        t.hexagon[r][c][k ^ (2 * g & d)] = {dy, dx};
                    }
            }
        }
    return t;
}

namespace {

// What every step reads of one tile: its buffers, where it sits in the
// photo and the pattern there.
struct Tile {
    TileScratch& s;
    const XtransTables& tables;
    std::size_t rows, cols, np;
    std::ptrdiff_t w;

    // place must have sized the scratch before this runs, because rows, cols and the signed row
    // stride w are copied here.
    Tile(TileScratch& scratch, const XtransTables& t)
        : s(scratch),
          tables(t),
          rows(scratch.rows),
          cols(scratch.cols),
          np(scratch.rows * scratch.cols),
          w(static_cast<std::ptrdiff_t>(scratch.cols)) {}

    // Adding the tile's corner makes colours follow the photo, so a tile may start at any phase of
    // the pattern.
    int colour(std::size_t row, std::size_t col) const {
        return tables.colour[(s.top + row) % 6][(s.left + col) % 6];
    }
    // The offsets of the eight hexagon neighbours.
    std::array<std::ptrdiff_t, 8> hexagon(std::size_t row, std::size_t col) const {
        std::array<std::ptrdiff_t, 8> h;
        const auto& entry = hexagon_entry(row, col);
        for (int k = 0; k < 8; ++k) h[k] = entry[k][0] * w + entry[k][1];
        return h;
    }
    const std::array<std::array<int, 2>, 8>& hexagon_entry(std::size_t row, std::size_t col) const {
        return tables.hexagon[(s.top + row) % 3][(s.left + col) % 3];
    }
    // Solitary greens repeat every three rows. Adding 3 before subtracting keeps the unsigned
    // value from wrapping: top 4, row 1 and solitary_row 2 give 6 % 3 = 0.
    bool solitary_row(std::size_t row) const {
        return (s.top + row + 3 - static_cast<std::size_t>(tables.solitary_row)) % 3 == 0;
    }
    bool solitary_col(std::size_t col) const {
        return (s.left + col + 3 - static_cast<std::size_t>(tables.solitary_column)) % 3 == 0;
    }
    std::ptrdiff_t off(std::ptrdiff_t dy, std::ptrdiff_t dx) const { return dy * w + dx; }
    std::ptrdiff_t at(std::size_t row, std::size_t col) const {
        return static_cast<std::ptrdiff_t>(row * cols + col);
    }
    float& green(std::ptrdiff_t p) const { return s.samples[3 * p + 1]; }
    float* direction(int d) const { return s.direction[d].data(); }
};

// The region with a margin, cut at the photo's edge, and buffers to fit.
void place(TileScratch& s, std::size_t width, std::size_t height, std::size_t first_row,
           std::size_t row_count, std::size_t first_column, std::size_t column_count) {
    s.top = first_row >= kMargin ? first_row - kMargin : 0;
    s.left = first_column >= kMargin ? first_column - kMargin : 0;
    const std::size_t bottom = std::min(first_row + row_count + kMargin, height);
    const std::size_t right = std::min(first_column + column_count + kMargin, width);
    s.rows = bottom - s.top;
    s.cols = right - s.left;
    const std::size_t np = s.rows * s.cols;
    // A reused scratch keeps old values through a resize, so each pass has to write or clear
    // whatever a later pass reads.
    s.samples.resize(3 * np);
    s.ceiling.resize(np);
    for (auto& v : s.direction) v.resize(3 * np);
    s.lab.resize(3 * np);
    for (auto& d : s.derivative) d.resize(np);
    for (auto& m : s.homogeneity) m.resize(np);
    s.result.resize(3 * np);
    s.row_sums.resize(np);
    for (auto& b : s.block_sums) b.resize(np);
}

// Samples in their own channel; a green ceiling of 1.
void spread_samples(const Tile& t, std::span<const float> mosaic, std::size_t width) {
    for (std::size_t row = 0; row < t.rows; ++row) {
        const float* m = mosaic.data() + (t.s.top + row) * width + t.s.left;
        for (std::size_t col = 0; col < t.cols; ++col) {
            float* v = t.s.samples.data() + 3 * (row * t.cols + col);
            v[0] = v[1] = v[2] = 0.0f;
            v[t.colour(row, col)] = m[col];
            t.s.ceiling[row * t.cols + col] = 1.0f;
        }
    }
}

// Green bounds of non-green photosites from their six nearest greens: the
// lower one into the green sample, the upper one into the ceiling.
void green_bounds(const Tile& t) {
    for (std::size_t row = 2; row + 2 < t.rows; ++row)
        for (std::size_t col = 2; col + 2 < t.cols; ++col) {
            if (t.colour(row, col) == 1) continue;
            const auto h = t.hexagon(row, col);
            const std::ptrdiff_t p = t.at(row, col);
            float lo = kFloatMax, hi = 0.0f;
            for (int k = 0; k < 6; ++k) {
                const float g = t.green(p + h[k]);
                lo = std::min(lo, g);
                hi = std::max(hi, g);
            }
            t.green(p) = lo;
            t.s.ceiling[p] = hi;
        }
}

// The four direction images start as copies of the samples, then get their
// directional green at non-green photosites, held within the green bounds.
void directional_green(const Tile& t) {
    for (auto& v : t.s.direction) std::copy(t.s.samples.begin(), t.s.samples.end(), v.begin());
    const float* T = t.s.samples.data();
    for (std::size_t row = 3; row + 3 < t.rows; ++row)
        for (std::size_t col = 3; col + 3 < t.cols; ++col) {
            const int f = t.colour(row, col);
            if (f == 1) continue;
            const auto h = t.hexagon(row, col);
            const std::ptrdiff_t p = t.at(row, col);
            const auto tg = [&](std::ptrdiff_t q) { return T[3 * q + 1]; };
            const auto tf = [&](std::ptrdiff_t q) { return T[3 * q + f]; };
            float e[4];
            // Greens one and two steps to either side on one line. The weights 2 × 174 - 2 × 46 =
            // 256 leave a flat area unchanged.
            e[0] = (174.0f * (tg(p + h[1]) + tg(p + h[0])) -
                    46.0f * (tg(p + 2 * h[1]) + tg(p + 2 * h[0]))) /
                   256.0f;
            // On the other axis the greens lie one step back, h[3], and two ahead, h[2], weighted
            // 223 + 33 = 256. The site at p - h[2] has the colour of p, and their difference
            // corrects the mean.
            e[1] = (223.0f * tg(p + h[3]) + 33.0f * tg(p + h[2]) + 92.0f * (tf(p) - tf(p - h[2]))) /
                   256.0f;
            // Each diagonal has green one step ahead and two back, 164 + 92 = 256, plus a second
            // difference of the own colour over three steps, which sets the border of 3.
            for (int k = 2; k < 4; ++k) {
                const std::ptrdiff_t hk = h[k + 2];
                e[k] = (164.0f * tg(p + hk) + 92.0f * tg(p - 2 * hk) +
                        33.0f * (2.0f * tf(p) - tf(p + 3 * hk) - tf(p - 3 * hk))) /
                       256.0f;
            }
            const float lo = tg(p);
            const float hi = std::max(t.s.ceiling[p], lo);
            // In solitary rows the hexagon is turned by a quarter, so the estimates change
            // partners. The flip keeps image 0 horizontal, image 1 vertical and each of the others
            // on its own diagonal.
            const int flip = t.solitary_row(row) ? 1 : 0;
            for (int k = 0; k < 4; ++k)
                t.direction(k ^ flip)[3 * p + 1] = std::min(std::max(e[k], lo), hi);
        }
}

// Red and blue at solitary greens.
void red_blue_at_solitary_greens(const Tile& t) {
    for (std::size_t row = 2; row + 2 < t.rows; ++row) {
        if (!t.solitary_row(row)) continue;
        for (std::size_t col = 2; col + 2 < t.cols; ++col) {
            if (!t.solitary_col(col)) continue;
            const std::ptrdiff_t p = t.at(row, col);
            // The colour next to the green on this axis; the other colour sits two away. On the
            // perpendicular axis they trade places, which the flips of h by 2 keep track of.
            int h = t.colour(row, col + 1);
            float diff[6] = {};
            float col_value[3][6] = {};
            int j = 0;
            for (int d = 0; d < 6; ++d) {
                const std::ptrdiff_t u = d % 2 == 0 ? t.off(0, 1) : t.off(1, 0);
                const float* v = t.direction(j);
                for (int c = 0; c < 2; ++c) {
                    const std::ptrdiff_t o = c == 0 ? u : 2 * u;
                    const float gp = v[3 * p + 1], ga = v[3 * (p + o) + 1], gb = v[3 * (p - o) + 1];
                    const float ha = v[3 * (p + o) + h], hb = v[3 * (p - o) + h];
                    const float g = 2.0f * gp - ga - gb;
                    // Twice the green plus the colour differences of both sides. Greens 0.4, 0.5,
                    // 0.6 with colours 0.3 and 0.5 give 0 + 0.8, so 0.4 after halving.
                    col_value[h][d] = g + ha + hb;
                    if (d > 1) diff[d] += squared(ga - gb - ha + hb) + squared(g);
                    h ^= 2;
                }
                h ^= 2;
                // The horizontal try at d - 1 wins only when strictly smoother; its values then
                // move into d, the slot that is written.
                if (d > 1 && d % 2 == 1 && diff[d - 1] < diff[d]) {
                    col_value[0][d] = col_value[0][d - 1];
                    col_value[2][d] = col_value[2][d - 1];
                }
                if (d < 2 || d % 2 == 1) {
                    float* out = t.direction(j);
                    out[3 * p] = clamp01(col_value[0][d] / 2.0f);
                    out[3 * p + 2] = clamp01(col_value[2][d] / 2.0f);
                    ++j;
                }
            }
        }
    }
}

// Red at blue and blue at red photosites.
void red_blue_at_each_other(const Tile& t) {
    for (std::size_t row = 3; row + 3 < t.rows; ++row)
        for (std::size_t col = 3; col + 3 < t.cols; ++col) {
            const int own = t.colour(row, col);
            if (own == 1) continue;
            const int f = 2 - own;
            const std::ptrdiff_t p = t.at(row, col);
            const bool vertical = !t.solitary_row(row);
            const std::ptrdiff_t c = vertical ? t.off(1, 0) : t.off(0, 1);
            const std::ptrdiff_t across = vertical ? t.off(0, 3) : t.off(3, 0);
            for (int d = 0; d < 4; ++d) {
                float* v = t.direction(d);
                const auto g = [&](std::ptrdiff_t q) { return v[3 * q + 1]; };
                std::ptrdiff_t i;
                // The diagonal images and the one running along c use the near pair. The remaining
                // one keeps it only while its green differences stay below twice those of the pair
                // three away: 0.3 against 0.2 stays near, 0.5 does not.
                if (d > 1 || (d == 0 && !vertical) || (d == 1 && vertical))
                    i = c;
                else
                    i = std::abs(g(p) - g(p + c)) + std::abs(g(p) - g(p - c)) <
                                2.0f * (std::abs(g(p) - g(p + across)) +
                                        std::abs(g(p) - g(p - across)))
                            ? c
                            : across;
                v[3 * p + f] = clamp01(
                    (v[3 * (p + i) + f] + v[3 * (p - i) + f] + 2.0f * g(p) - g(p + i) - g(p - i)) /
                    2.0f);
            }
        }
}

// Red and blue in the 2 × 2 green blocks.
void red_blue_in_green_blocks(const Tile& t) {
    for (std::size_t row = 2; row + 2 < t.rows; ++row) {
        if (t.solitary_row(row)) continue;
        for (std::size_t col = 2; col + 2 < t.cols; ++col) {
            if (t.solitary_col(col)) continue;
            const std::ptrdiff_t p = t.at(row, col);
            const auto& entry = t.hexagon_entry(row, col);
            for (int m = 0; m < 4; ++m) {
                float* v = t.direction(m);
                const auto& ea = entry[2 * m];
                const auto& eb = entry[2 * m + 1];
                const std::ptrdiff_t a = t.off(ea[0], ea[1]);
                const std::ptrdiff_t b = t.off(eb[0], eb[1]);
                const float gp = v[3 * p + 1], ga = v[3 * (p + a) + 1], gb = v[3 * (p + b) + 1];
                // Here a is one step away and b two steps on the other side, so a counts double.
                // Otherwise both are equally far and count the same.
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
}

// CIELAB of each direction and its derivative along that direction.
void lab_derivatives(const Tile& t) {
    float* lab = t.s.lab.data();
    const std::ptrdiff_t steps[4] = {t.off(0, 1), t.off(1, 0), t.off(1, 1), t.off(1, -1)};
    for (int d = 0; d < 4; ++d) {
        const float* v = t.direction(d);
        for (std::size_t p = 0; p < t.np; ++p) {
            const float r = v[3 * p], g = v[3 * p + 1], b = v[3 * p + 2];
            // The weights in each line add up to its divisor, 1 for y, so r = g = b gives x = y =
            // z and leaves a and b at 0.
            const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.9505f;
            const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
            const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.089f;
            const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
            lab[3 * p] = 116.0f * fy - 16.0f;
            lab[3 * p + 1] = 500.0f * (fx - fy);
            lab[3 * p + 2] = 200.0f * (fy - fz);
        }
        float* D = t.s.derivative[d].data();
        std::fill(D, D + t.np, kFloatMax);
        const std::ptrdiff_t u = steps[d];
        for (std::size_t row = 3; row + 3 < t.rows; ++row)
            for (std::size_t col = 3; col + 3 < t.cols; ++col) {
                const std::ptrdiff_t p = t.at(row, col);
                const float* l0 = lab + 3 * p;
                const float* la = lab + 3 * (p + u);
                const float* lb = lab + 3 * (p - u);
                const float dl = 2.0f * l0[0] - la[0] - lb[0];
                const float da = 2.0f * l0[1] - la[1] - lb[1];
                const float db = 2.0f * l0[2] - la[2] - lb[2];
                // As L is 116 fy - 16, the last two terms are second differences of 500 fx - 250
                // fy and 100 fy - 200 fz. An even change along the direction gives a low value.
                D[p] = squared(dl) + squared(da + dl * 500.0f / 232.0f) +
                       squared(db - dl * 500.0f / 580.0f);
            }
    }
}

// Homogeneity: how many of the 3 × 3 neighbours are near the best.
void homogeneity(const Tile& t) {
    TileScratch& s = t.s;
    const std::size_t cols = t.cols;
    for (auto& m : s.homogeneity) std::fill(m.begin(), m.end(), std::uint8_t{0});
    for (std::size_t row = 4; row + 4 < t.rows; ++row)
        for (std::size_t col = 4; col + 4 < cols; ++col) {
            const std::size_t p = row * cols + col;
            float best = s.derivative[0][p];
            for (int d = 1; d < 4; ++d) best = std::min(best, s.derivative[d][p]);
            // All four directions share one limit, taken from the best at the centre. If that is 0
            // the limit is 0 too, and <= still counts neighbours whose derivative is 0.
            const float limit = 8.0f * best;
            for (int d = 0; d < 4; ++d) {
                const float* D = s.derivative[d].data();
                std::uint8_t count = 0;
                for (std::size_t q = p - cols; q <= p + cols; q += cols)
                    for (std::size_t k = q - 1; k <= q + 1; ++k) count += D[k] <= limit ? 1 : 0;
                s.homogeneity[d][p] = count;
            }
        }
}

// Sums of each homogeneity map over 5 × 5 blocks, as rows of five, then
// five of those rows (integers: the order of adding does not matter).
void homogeneity_sums(const Tile& t) {
    TileScratch& s = t.s;
    const std::size_t rows = t.rows, cols = t.cols;
    // row_sums is reused for each direction, so its blocks must be summed before d moves on. A
    // block holds at most 25 × 9 = 225.
    for (int d = 0; d < 4; ++d) {
        const std::uint8_t* M = s.homogeneity[d].data();
        std::uint16_t* across = s.row_sums.data();
        std::uint16_t* block = s.block_sums[d].data();
        // Covers two rows more than the blocks at each end, because every block adds the rows from
        // two above to two below.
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
}

// The mean of the most homogeneous directions.
void blend_most_homogeneous(const Tile& t) {
    TileScratch& s = t.s;
    float* out = s.result.data();
    for (std::size_t row = kFrame; row + kFrame < t.rows; ++row)
        for (std::size_t col = kFrame; col + kFrame < t.cols; ++col) {
            const std::size_t p = row * t.cols + col;
            unsigned sum[4];
            unsigned most = 0;
            for (int d = 0; d < 4; ++d) {
                sum[d] = s.block_sums[d][p];
                most = std::max(most, sum[d]);
            }
            // With most = 200 the threshold is 175, so a sum of 175 joins and 174 does not; below
            // 8 only ties join. The best direction passes in every case, so chosen is at least 1,
            // even when all sums are 0.
            const unsigned threshold = most - most / 8;
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            int chosen = 0;
            for (int d = 0; d < 4; ++d) {
                if (sum[d] < threshold) continue;
                for (int k = 0; k < 3; ++k) rgb[k] += t.direction(d)[3 * p + k];
                ++chosen;
            }
            for (int k = 0; k < 3; ++k) out[3 * p + k] = rgb[k] / static_cast<float>(chosen);
        }
}

}  // namespace

// The result is in tile coordinates, offset by s.top and s.left. The region asked for must stay
// kFrame away from the photo's edge, since pixels nearer to it come out as 0.
void demosaic_tile(TileScratch& s, std::span<const float> mosaic, std::size_t width,
                   std::size_t height, const XtransTables& tables, std::size_t first_row,
                   std::size_t row_count, std::size_t first_column, std::size_t column_count) {
    place(s, width, height, first_row, row_count, first_column, column_count);
    const Tile t(s, tables);
    spread_samples(t, mosaic, width);
    green_bounds(t);
    directional_green(t);
    red_blue_at_solitary_greens(t);
    red_blue_at_each_other(t);
    red_blue_in_green_blocks(t);
    lab_derivatives(t);
    homogeneity(t);
    // Clears what a former tile left, as blending skips the outer 8 pixels and does not run at all
    // on tiles without an interior.
    std::fill(s.result.begin(), s.result.end(), 0.0f);
    if (t.rows <= 2 * kFrame || t.cols <= 2 * kFrame) return;
    homogeneity_sums(t);
    blend_most_homogeneous(t);
}

// Writes only the colours of the given rows between the left and right frame, so strips with
// separate rows can run at the same time if each has its own scratch. The rows must lie outside
// the frame.
void demosaic_strip(TileScratch& scratch, std::span<float> out, std::span<const float> mosaic,
                    std::size_t width, std::size_t height, const XtransTables& tables,
                    std::size_t first_row, std::size_t rows) {
    // A width of 497 gives 480 columns at 8 and one at 488; then 489 + 8 is no longer below 497.
    // The test also keeps w at 1 or more.
    for (std::size_t c0 = kFrame; c0 + kFrame < width;) {
        const std::size_t w = std::min(kTileWidth, width - c0 - kFrame);
        demosaic_tile(scratch, mosaic, width, height, tables, first_row, rows, c0, w);
        for (std::size_t r = first_row; r < first_row + rows; ++r) {
            const float* src = scratch.result.data() +
                               3 * ((r - scratch.top) * scratch.cols + (c0 - scratch.left));
            float* dst = out.data() + (r * width + c0) * 4;
            // Three floats in, four out: alpha keeps its value from the generic picture.
            for (std::size_t c = 0; c < w; ++c) {
                dst[4 * c] = src[3 * c];
                dst[4 * c + 1] = src[3 * c + 1];
                dst[4 * c + 2] = src[3 * c + 2];
            }
        }
        c0 += w;
    }
}

big::Vector<float> demosaic(std::span<const float> mosaic, std::size_t width, std::size_t height,
                            const CfaPattern& pattern) {
    big::Vector<float> out = demosaic::generic(mosaic, width, height, pattern);
    if (width < 40 || height < 40) return out;
    const XtransTables tables = XtransTables::build(pattern);
    // Strips are cut by the picture alone; each thread of the pool reuses
    // its own buffers for every strip it takes.
    parallel::PerThread<TileScratch> scratch;
    // Chunks count interior rows from 0, and adding kFrame turns them into photo rows. The size
    // test above keeps the subtraction from wrapping.
    parallel::chunks(height - 2 * kFrame, kStripRows, [&](std::size_t begin, std::size_t end) {
        demosaic_strip(scratch.local(), out, mosaic, width, height, tables, begin + kFrame,
                       end - begin);
    });
    return out;
}

}  // namespace orvan::xtrans
