/*
 * Resamples RGBA float rows in two separable Lanczos-3 passes. axis_weights is computed once per
 * axis; horizontal_row then fills the intermediate rows, and vertical_row sums those into an
 * output row. When growing, samples enter the 1/2.2 power domain in the first pass and leave it in
 * the second, so both passes need the same growing flag.
 */
#include "photo/resize.h"

#include <algorithm>
#include <cmath>

#include "support/check.h"
#include "support/numeric.h"

namespace orvan::resize {
namespace {

constexpr float kToPower = 0.45454544f;  // 1 / 2.2
constexpr float kFromPower = 2.2f;

// pow of a negative base with a fractional exponent is NaN, so the magnitude is raised and the
// sign put back.
float signed_pow(float v, float e) noexcept { return std::copysign(std::pow(std::fabs(v), e), v); }

// Clamp into the range of a and b widened by a tenth of it on each side; a
// NaN bound is ignored when the other is a number.
float clamp_near(float v, float a, float b) noexcept {
    const float hi = std::fmax(a, b), lo = std::fmin(a, b);
    const float margin = (hi - lo) * 0.1f;
    return numeric::clampf(v, lo - margin, hi + margin);
}

}  // namespace

float lanczos3_at(float x) noexcept {
    const float a = std::fabs(x);
    // The formula would be 0 / 0 at the centre, where its limit is 1.
    if (a < 0.00001f) return 1.0f;
    if (!(a < 3.0f)) return 0.0f;
    const float p = a * 3.1415927f;
    return 3.0f * std::sin(p) * std::sin(p / 3.0f) / (p * p);
}

std::vector<float> lanczos3(float centre, float support, std::size_t first, std::size_t last) {
    std::vector<float> w;
    if (last < first) return w;
    w.reserve(last - first + 1);
    for (std::size_t k = first; k <= last; ++k)
        w.push_back(lanczos3_at((static_cast<float>(k) - centre) / support));
    return w;
}

std::vector<AxisWeights> axis_weights(std::size_t source, std::size_t target) {
    check(source > 0 && target > 0, "resize lengths must be at least 1");
    const float scale = static_cast<float>(source) / static_cast<float>(target);
    // Shrinking widens the kernel to cover the skipped samples: 100 to 25 gives a reach of 12 on
    // each side, while growing keeps 3.
    const float s = std::max(scale, 1.0f);
    const std::size_t top = source - 1;
    std::vector<AxisWeights> out(target);
    for (std::size_t i = 0; i < target; ++i) {
        // Aligns pixel centres, not edges: from 4 to 2, output 0 falls at 0.5, midway between
        // sources 0 and 1.
        const float c = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
        AxisWeights& a = out[i];
        a.first = numeric::index_in(std::ceil(c - 3.0f * s), top);
        const std::size_t last = numeric::index_in(std::floor(c + 3.0f * s), top);
        a.weights = lanczos3(c, s, a.first, std::max(last, a.first));
        float sum = 0.0f;
        for (float v : a.weights) sum += v;
        // Restores a sum of 1, also at the borders where part of the kernel is cut off, so flat
        // areas keep their value.
        for (float& v : a.weights) v /= sum;
        a.near = numeric::index_in(std::floor(c), top);
        a.next = std::min(a.near + 1, top);
    }
    return out;
}

void horizontal_row(std::span<const float> source, std::span<float> out,
                    std::span<const AxisWeights> weights, bool growing, std::span<float> scratch) {
    std::span<const float> row = source;
    if (growing) {
        for (std::size_t k = 0; k < source.size(); ++k)
            scratch[k] = signed_pow(source[k], kToPower);
        row = std::span<const float>(scratch.data(), source.size());
    }
    for (std::size_t x = 0; x < weights.size(); ++x) {
        const AxisWeights& w = weights[x];
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (std::size_t j = 0; j < w.weights.size(); ++j) {
            const float* p = row.data() + (w.first + j) * 4;
            for (int c = 0; c < 4; ++c) acc[c] += w.weights[j] * p[c];
        }
        for (int c = 0; c < 4; ++c) {
            if (growing) acc[c] = clamp_near(acc[c], row[w.near * 4 + c], row[w.next * 4 + c]);
            out[x * 4 + c] = acc[c];
        }
    }
}

void vertical_row(std::span<float> out, const AxisWeights& weights,
                  std::span<const float> intermediate, std::size_t row_floats, bool growing) {
    // Adds to what out holds, so the caller must pass it zeroed.
    for (std::size_t j = 0; j < weights.weights.size(); ++j) {
        const float wj = weights.weights[j];
        const float* src = intermediate.data() + (weights.first + j) * row_floats;
        for (std::size_t k = 0; k < row_floats; ++k) out[k] += wj * src[k];
    }
    if (!growing) return;
    const float* a = intermediate.data() + weights.near * row_floats;
    const float* b = intermediate.data() + weights.next * row_floats;
    // The clamp comes before the power, since rows a and b are still in the power domain.
    for (std::size_t k = 0; k < row_floats; ++k)
        out[k] = signed_pow(clamp_near(out[k], a[k], b[k]), kFromPower);
}

}  // namespace orvan::resize
