/*
 * Provides the steps of edge-preserving smoothing with guided filters. split separates pixels into
 * colour ratios and the square root of luminance, and join reverses it. In between, box means of a
 * guide and its products are turned into the slope and offset of a local linear fit, which are
 * applied to the guide to give the smoothed value. The coefficient functions overwrite their input
 * and expect it to be averaged already; guided_log_luma shows the full order, with a second
 * averaging of the coefficients.
 */
#include "edit/detail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "parallel.h"
#include "support/check.h"

namespace orvan::detail {
namespace {

// A view of the same memory, four floats to a texel, so writing to it changes the grid.
std::span<float> floats_of(std::span<Texel> grid) {
    return {grid.data()->data(), grid.size() * 4};
}

// One box-mean line of n texels; the window counts only cells inside it.
void box_line(std::span<float> line, std::size_t r, std::vector<float>& copy) {
    const std::size_t n = line.size() / 4;
    // The line is overwritten from the left while cells behind the centre must still be
    // subtracted, so the sums read from a copy.
    copy.assign(line.begin(), line.end());
    float sum[4] = {0, 0, 0, 0};
    for (std::size_t j = 0; j < n && j <= r; ++j)
        for (int k = 0; k < 4; ++k) sum[k] += copy[j * 4 + k];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t first = i > r ? i - r : 0;
        // Testing r against n first keeps i + r from overflowing for a huge radius. With n = 5 and
        // r = 1, the first cell averages 2 cells and the third averages 3.
        const std::size_t last = std::min(n - 1, r >= n ? n - 1 : i + r);
        const float count = static_cast<float>(last - first + 1);
        for (int k = 0; k < 4; ++k) line[i * 4 + k] = sum[k] / count;
        if (r < n && i + r + 1 < n)
            for (int k = 0; k < 4; ++k) sum[k] += copy[(i + r + 1) * 4 + k];
        // Cell i − r is the first of this window and not part of the next one. Until i reaches r,
        // the window still starts at cell 0 and nothing leaves.
        if (i >= r)
            for (int k = 0; k < 4; ++k) sum[k] -= copy[(i - r) * 4 + k];
    }
}

void gaussian_line(std::span<float> line, std::span<const float> weights, float total,
                   std::vector<float>& copy) {
    const std::size_t n = line.size() / 4;
    const long k = static_cast<long>(weights.size() / 2);
    copy.assign(line.begin(), line.end());
    for (std::size_t i = 0; i < n; ++i) {
        float sum[4] = {0, 0, 0, 0};
        for (long j = -k; j <= k; ++j) {
            // Positions past an end read the edge texel again, so each window uses the full set of
            // weights and one `total` fits every cell, unlike the box mean with its varying count.
            const long at = std::clamp(static_cast<long>(i) + j, 0L, static_cast<long>(n) - 1);
            const float w = weights[static_cast<std::size_t>(j + k)];
            for (int c = 0; c < 4; ++c) sum[c] += w * copy[static_cast<std::size_t>(at) * 4 + c];
        }
        for (int c = 0; c < 4; ++c) line[i * 4 + c] = sum[c] / total;
    }
}

}  // namespace

void box_mean(std::span<Texel> grid, std::size_t width, std::size_t height, std::size_t radius) {
    parallel::separable(floats_of(grid), width, height, 4,
                        [radius](std::span<float> line, std::vector<float>& scratch) {
                            box_line(line, radius, scratch);
                        });
}

// The weights are not normalised; gaussian sums them and divides by that. Both ends are included,
// so −r to r gives the odd count gaussian_line needs to find its centre.
std::vector<float> gaussian_weights(long lo, long hi, float k) {
    std::vector<float> w;
    for (long i = lo; i <= hi; ++i) w.push_back(std::exp(-static_cast<float>(i * i) * k));
    return w;
}

void gaussian(std::span<Texel> grid, std::size_t width, std::size_t height, float sigma,
              std::size_t radius) {
    // A radius beyond any picture side only repeats edge texels.
    const long r = static_cast<long>(std::min<std::size_t>(radius, 1u << 20));
    // sigma must not be 0. For sigma = 2 the factor is 0.125, and a texel two away weighs about
    // 0.61 of the centre.
    const std::vector<float> weights = gaussian_weights(-r, r, 1.0f / (2.0f * sigma * sigma));
    float total = 0.0f;
    for (float w : weights) total += w;
    parallel::separable(floats_of(grid), width, height, 4,
                        [&](std::span<float> line, std::vector<float>& scratch) {
                            gaussian_line(line, weights, total, scratch);
                        });
}

Split split(std::span<const float> pixels, std::size_t stride) {
    const std::vector<Rgb> rgb = parallel::rgb_out(pixels, stride);
    Split s{std::vector<Rgb>(rgb.size()), std::vector<float>(rgb.size())};
    parallel::each(rgb.size(), [&](std::size_t i) {
        const Rgb& c = rgb[i];
        // Negative luminance counts as 0, which keeps the square root defined. The small offset
        // below avoids dividing by 0 for black.
        const float y = std::fmax(0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2], 0.0f);
        const float d = y + 1e-5f;
        s.ratios[i] = {c[0] / d, c[1] / d, c[2] / d};
        s.v[i] = std::sqrt(y);
    });
    return s;
}

std::vector<Rgb> join(std::span<const Rgb> ratios, std::span<const float> v) {
    check(ratios.size() == v.size(), "too many values pushed to consumer");
    return parallel::map(v.size(), [&](std::size_t i) {
        // Must use the same offset as split, so that unchanged ratios and v give back the original
        // colour, up to rounding.
        const float m = v[i] * v[i] + 1e-5f;
        return Rgb{ratios[i][0] * m, ratios[i][1] * m, ratios[i][2] * m};
    });
}

ChromaGuides chroma_guides(std::span<const Rgb> ratios, std::span<const float> v) {
    check(ratios.size() == v.size(), "too many values pushed to consumer");
    ChromaGuides g{std::vector<Texel>(v.size()), std::vector<Texel>(v.size())};
    parallel::each(v.size(), [&](std::size_t i) {
        const Rgb& c = ratios[i];
        const float b = v[i];
        // v rides in the fourth channel, so one box mean of each grid yields all the averages
        // chroma_coeffs needs, v² included.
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
        // Rounding can push the difference below 0, hence the clamp. A positive epsilon keeps the
        // division defined in flat areas and draws the slopes towards 0, leaving the mean ratio.
        const float variance = std::fmax(p[3] - vbar * vbar, 0.0f) + epsilon;
        Texel a{}, b{};
        for (int c = 0; c < 3; ++c) {
            a[c] = (p[c] - m[c] * vbar) / variance;
            b[c] = m[c] - a[c] * vbar;
        }
        // From here on `mean` holds the slopes and `product` the offsets.
        mean[i] = a;
        product[i] = b;
    });
}

void denoise(std::span<float> v, std::span<const Texel> coeffs) {
    check(coeffs.size() == v.size(), "too many values pushed to consumer");
    // Expects the layout luma_coeffs writes, slope first and offset second.
    parallel::each(v.size(), [&](std::size_t i) { v[i] = coeffs[i][0] * v[i] + coeffs[i][1]; });
}

std::vector<Texel> fourth_channel(std::span<const float> v) {
    return parallel::map(v.size(), [&](std::size_t i) { return Texel{0, 0, 0, v[i]}; });
}

std::vector<Texel> square(std::span<const float> u) {
    return parallel::map(u.size(), [&](std::size_t i) { return Texel{u[i], u[i] * u[i], 0, 0}; });
}

void luma_coeffs(std::span<Texel> means, float epsilon) {
    parallel::each(means.size(), [&](std::size_t i) {
        const float mu = means[i][0];
        const float variance = std::fmax(means[i][1] - mu * mu, 0.0f);
        // A variance of 0.03 with epsilon 0.01 gives slope 0.75, keeping most of the contrast; a
        // flat area gives 0 and becomes its mean. Epsilon must be above 0, or flat areas divide 0
        // by 0.
        const float a = variance / (variance + epsilon);
        means[i] = {a, mu * (1.0f - a), 0, 0};
    });
}

float log_luma(const Rgb& rgb) noexcept {
    // The floor keeps black finite, at about −16.6 stops.
    return std::log2(std::max(0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2], 1e-5f));
}

Guided guided_log_luma(std::span<const Rgb> rgb, std::size_t width, std::size_t height,
                       std::size_t radius, float epsilon, float (*brightness)(const Rgb&)) {
    Guided g;
    g.u = parallel::map(rgb.size(), [&](std::size_t i) { return brightness(rgb[i]); });
    g.moments = square(g.u);
    box_mean(g.moments, width, height, radius);
    // Copied because luma_coeffs works in place and the averaged moments are part of the result.
    g.coeffs = g.moments;
    luma_coeffs(g.coeffs, epsilon);
    box_mean(g.coeffs, width, height, radius);
    return g;
}

}  // namespace orvan::detail
