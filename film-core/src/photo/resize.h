#pragma once
// Steps of LinearImage::resized: separable Lanczos-3 weights per axis and
// the two passes over rows.

#include <cstddef>
#include <span>
#include <vector>

namespace orvan::resize {

struct AxisWeights {
    std::vector<float> weights;  // normalised, one per source index from `first`
    std::size_t first = 0;
    std::size_t near = 0;  // source index at or just before the sample centre
    std::size_t next = 0;  // near + 1, clamped
};

// One entry per output index; source and target lengths at least 1.
std::vector<AxisWeights> axis_weights(std::size_t source, std::size_t target);

// Kernel values for source indices first..last around `centre`.
std::vector<float> lanczos3(float centre, float support, std::size_t first, std::size_t last);

// Lanczos-3 kernel at x.
float lanczos3_at(float x) noexcept;

// Source row (RGBA) into an output row of weights.size() pixels. When
// growing, works in the 1/2.2 power domain (the output stays there) and
// clamps each sample near its two nearest source samples; `scratch` holds
// the mapped copy (same length as the source row).
void horizontal_row(std::span<const float> source, std::span<float> out,
                    std::span<const AxisWeights> weights, bool growing, std::span<float> scratch);

// Output row of the vertical pass from the intermediate image (row length
// `row_floats`); when growing clamps against rows `near` and `next`, then
// maps back from the power domain.
void vertical_row(std::span<float> out, const AxisWeights& weights,
                  std::span<const float> intermediate, std::size_t row_floats, bool growing);

}  // namespace orvan::resize
