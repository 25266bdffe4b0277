/*
 * Finds corner points in a grey map and describes the patch around each with 64 numbers. Control
 * runs through detect_corners: it smooths the map, turns its gradients into a corner response,
 * collects local peaks, thins them per grid cell and passes the survivors to descriptor along with
 * two wider blurs of the same map. Parallel work items write only their own rows or their own
 * list, so nothing needs a lock, and the lists are joined in a fixed order afterwards. Each pass
 * reads neighbouring rows of the map before it, which must therefore be complete.
 */
#include "merge/features.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "parallel.h"
#include "support/numeric.h"
#include "support/sort.h"

namespace orvan::features {
namespace {

// Rows per work item of the map passes.
constexpr std::size_t kRows = 8;

// The responses a candidate must beat.
constexpr float kWeakest = 1e-7f;

// The centre tap sits at index `radius`. Dividing by the sum makes the taps add up to 1, so a flat
// map keeps its level even though the tails are cut off.
std::vector<float> kernel_of(float sigma, std::size_t radius) {
    std::vector<float> k(2 * radius + 1);
    const float two_s2 = 2.0f * sigma * sigma;
    float sum = 0.0f;
    for (std::size_t i = 0; i < k.size(); ++i) {
        const float d = static_cast<float>(i) - static_cast<float>(radius);
        k[i] = std::exp(-(d * d) / two_s2);
        sum += k[i];
    }
    for (float& v : k) v /= sum;
    return k;
}

// Σ kernel[k] × line[x + k] over k ascending, for every x of `out`, `line`
// being padded by the radius on both sides.
void convolve_line(std::span<float> out, std::span<const float> line, std::span<const float> kern) {
    std::fill(out.begin(), out.end(), 0.0f);
    // The kernel is the outer loop, so that the inner one runs over adjacent floats. The last read
    // is line[out.size() − 1 + 2 × radius], which is why `line` must be padded on both sides.
    for (std::size_t k = 0; k < kern.size(); ++k) {
        const float w = kern[k];
        const float* src = line.data() + k;
        for (std::size_t x = 0; x < out.size(); ++x) out[x] += w * src[x];
    }
}

GreyMap same_size(const GreyMap& map) {
    return {map.width, map.height, std::vector<float>(map.values.size())};
}

}  // namespace

GreyMap gaussian_blur(const GreyMap& map, float sigma) {
    // The negated test also catches a NaN sigma. Empty maps must leave here, because the padding
    // below reads the first and last pixel of a row.
    if (!(sigma > 0.0f) || map.width == 0 || map.height == 0) return map;
    const auto radius = static_cast<std::size_t>(std::ceil(3.0f * sigma));
    const std::vector<float> kern = kernel_of(sigma, radius);
    const std::size_t w = map.width, h = map.height;

    GreyMap across = same_size(map);
    parallel::chunks(h, kRows, [&](std::size_t y0, std::size_t y1) {
        // One buffer per work item, refilled for each row. For w = 100 and σ = 1 the radius is 3
        // and the buffer holds 106 values.
        std::vector<float> padded(w + 2 * radius);
        for (std::size_t y = y0; y < y1; ++y) {
            const float* row = map.values.data() + y * w;
            std::fill_n(padded.begin(), radius, row[0]);
            std::copy_n(row, w, padded.begin() + static_cast<std::ptrdiff_t>(radius));
            std::fill_n(padded.begin() + static_cast<std::ptrdiff_t>(radius + w), radius,
                        row[w - 1]);
            convolve_line({across.values.data() + y * w, w}, padded, kern);
        }
    });

    GreyMap out = same_size(map);
    parallel::chunks(h, kRows, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            float* dst = out.values.data() + y * w;
            std::fill_n(dst, w, 0.0f);
            for (std::size_t k = 0; k < kern.size(); ++k) {
                // Signed, because y + k − radius goes below 0 near the top: row 0 with radius 3
                // starts at −3, which clamps to row 0 and so repeats the edge.
                const auto at =
                    static_cast<std::ptrdiff_t>(y + k) - static_cast<std::ptrdiff_t>(radius);
                const auto src_y = static_cast<std::size_t>(
                    std::clamp<std::ptrdiff_t>(at, 0, static_cast<std::ptrdiff_t>(h) - 1));
                const float* src = across.values.data() + src_y * w;
                const float kw = kern[k];
                for (std::size_t x = 0; x < w; ++x) dst[x] += kw * src[x];
            }
        }
    });
    return out;
}

std::array<float, 2> gradient(const GreyMap& map, std::size_t x, std::size_t y) noexcept {
    // At an edge one of the two samples is the pixel itself, and the difference is still halved: a
    // ramp of 1 per pixel gives 1 inside and 0.5 in the first column. The map must not be empty,
    // or width − 1 would wrap.
    const std::size_t xl = x == 0 ? 0 : x - 1, xr = std::min(x + 1, map.width - 1);
    const std::size_t yu = y == 0 ? 0 : y - 1, yd = std::min(y + 1, map.height - 1);
    return {(map.at(xr, y) - map.at(xl, y)) * 0.5f, (map.at(x, yd) - map.at(x, yu)) * 0.5f};
}

std::optional<Feature> descriptor(const GreyMap& orientation, const GreyMap& samples, std::size_t x,
                                  std::size_t y) {
    const auto [gx, gy] = gradient(orientation, x, y);
    // atan2 of two zeros is 0, so a point without any gradient is sampled unturned instead of
    // being refused.
    const double theta = std::atan2(static_cast<double>(gy), static_cast<double>(gx));
    // A value that is not finite within the blur's reach leaves the point
    // without an orientation.
    if (!std::isfinite(theta)) return std::nullopt;
    const double c = std::cos(theta), s = std::sin(theta);
    const std::size_t last_x = samples.width - 1, last_y = samples.height - 1;
    const auto clamp_index = [](double v, std::size_t last) { return numeric::index_in(v, last); };

    Feature f;
    for (std::size_t i = 0; i < kDescriptorSize; ++i) {
        // Offsets run from −17.5 to 17.5 in both directions. A corner of the pattern lies 17.5 ×
        // √2 ≈ 24.7 pixels from the point, more than kMargin, so samples can still fall outside
        // the map and need the clamping below.
        const double u = static_cast<double>(i % 8) * 5.0 - 17.5;
        const double v = static_cast<double>(i / 8) * 5.0 - 17.5;
        // Turns (u, v) by theta, so that the pattern's u axis follows the gradient and turns with
        // the picture.
        const double px = static_cast<double>(x) + u * c - v * s;
        const double py = static_cast<double>(y) + u * s + v * c;
        const double fx = std::floor(px), fy = std::floor(py);
        const double tx = px - fx, ty = py - fy;
        // Both neighbours are clamped separately: at px = −2.25 they are −3 and −2, both become
        // column 0, and the blend returns the edge value whatever tx is.
        const std::size_t x0 = clamp_index(fx, last_x), x1 = clamp_index(fx + 1, last_x);
        const std::size_t y0 = clamp_index(fy, last_y), y1 = clamp_index(fy + 1, last_y);
        const double top = samples.at(x0, y0) * (1 - tx) + samples.at(x1, y0) * tx;
        const double bottom = samples.at(x0, y1) * (1 - tx) + samples.at(x1, y1) * tx;
        f.descriptor[i] = static_cast<float>(top * (1 - ty) + bottom * ty);
    }
    double mean = 0.0;
    for (float v : f.descriptor) mean += v;
    mean /= kDescriptorSize;
    double spread = 0.0;
    for (float v : f.descriptor) spread += (v - mean) * (v - mean);
    spread = std::sqrt(spread / kDescriptorSize);
    // Flat, or sampled from values that are not finite.
    if (!(spread >= 1e-4) || !std::isfinite(spread)) return std::nullopt;
    // Subtracting the mean removes a brightness offset and dividing by the spread removes a
    // contrast factor. The check above keeps the divisor at 1e-4 or more.
    for (float& v : f.descriptor) v = static_cast<float>((v - mean) / spread);
    f.x = static_cast<float>(x);
    f.y = static_cast<float>(y);
    return f;
}

std::vector<Feature> detect_corners(const GreyMap& map, std::size_t wanted) {
    const std::size_t w = map.width, h = map.height;
    if (w < kSmallestSide || h < kSmallestSide) return {};

    // The structure tensor of the lightly smoothed map, smoothed again.
    const GreyMap smooth = gaussian_blur(map, 1.0f);
    GreyMap xx = same_size(map), yy = same_size(map), xy = same_size(map);
    parallel::chunks(h, kRows, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const auto [gx, gy] = gradient(smooth, x, y);
                const std::size_t i = y * w + x;
                xx.values[i] = gx * gx;
                yy.values[i] = gy * gy;
                xy.values[i] = gx * gy;
            }
    });
    // This second smoothing is essential: for a single pixel's products a × b equals c × c, so
    // without it the response would be 0 everywhere but for rounding.
    xx = gaussian_blur(xx, 1.5f);
    yy = gaussian_blur(yy, 1.5f);
    xy = gaussian_blur(xy, 1.5f);
    GreyMap response = same_size(map);
    parallel::chunks(h, kRows, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * w; i < y1 * w; ++i) {
            const float a = xx.values[i], b = yy.values[i], c = xy.values[i];
            // Determinant over trace, large only where the map varies in two directions. With a =
            // b = 0.02 and c = 0 it is 0.01; on a straight vertical edge b and c are 0 and so is
            // the response. The small term avoids 0 / 0 on flat ground.
            response.values[i] = (a * b - c * c) / (a + b + 1e-12f);
        }
    });

    // Local maxima away from the edges, row by row.
    struct Candidate {
        std::size_t x, y;
        float response;
    };
    // The size check at the top keeps these subtractions from wrapping. A side of 64 leaves
    // positions 22 to 41, and the margin also keeps the neighbour reads below inside the map.
    const std::size_t first = kMargin, end_y = h - kMargin, end_x = w - kMargin;
    // One list per row lets rows be searched at the same time, and reading them back in order
    // gives the same sequence however the work was shared out.
    std::vector<std::vector<Candidate>> by_row(end_y - first);
    parallel::rows(end_y - first, [&](std::size_t r) {
        const std::size_t y = first + r;
        for (std::size_t x = first; x < end_x; ++x) {
            const float v = response.at(x, y);
            // Written so that a NaN response is skipped too.
            if (!(v > kWeakest)) continue;
            // A peak must be strictly above all eight neighbours: of two equal adjacent pixels
            // neither counts, and a NaN neighbour also rules the pixel out.
            bool peak = true;
            for (std::size_t ny = y - 1; ny <= y + 1 && peak; ++ny)
                for (std::size_t nx = x - 1; nx <= x + 1; ++nx)
                    if ((nx != x || ny != y) && !(v > response.at(nx, ny))) {
                        peak = false;
                        break;
                    }
            if (peak) by_row[r].push_back({x, y, v});
        }
    });

    std::vector<std::vector<Candidate>> cells(kCells);
    for (const auto& row : by_row)
        for (const Candidate& c : row) cells[cell_of(c.x, c.y, w, h)].push_back(c);
    // Rounded up, so the total can pass `wanted`: 1000 gives 6 per cell and up to 1152 points.
    // Cells with fewer corners don't hand their places to others.
    const std::size_t per_cell = std::max<std::size_t>(1, (wanted + kCells - 1) / kCells);
    std::vector<Candidate> kept;
    for (auto& cell : cells) {
        sort::by_key(
            std::span(cell), [](const Candidate& c) { return c.response; },
            sort::Order::descending);
        kept.insert(kept.end(), cell.begin(),
                    cell.begin() + static_cast<std::ptrdiff_t>(std::min(per_cell, cell.size())));
    }

    const GreyMap orientation = gaussian_blur(map, 4.5f);
    const GreyMap samples = gaussian_blur(map, 2.0f);
    const auto described = parallel::map(kept.size(), [&](std::size_t i) {
        return descriptor(orientation, samples, kept[i].x, kept[i].y);
    });
    std::vector<Feature> out;
    out.reserve(described.size());
    // Points without a descriptor drop out only now, after the limit per cell, so the next
    // strongest corner of that cell does not replace them.
    for (const auto& d : described)
        if (d) out.push_back(*d);
    return out;
}

}  // namespace orvan::features
