#pragma once
// The halo's gather in AVX lanes, in a source of its own built for AVX;
// called only where the processor has it. Each sum is the scalar one, term
// by term in the same order (AVX without fused multiply-add rounds each
// product and each sum as one float does), so it equals the SSE2 gather.

#include <cstddef>

namespace orvan::halation::avx {

// out[i] for i < n: Σ over the rows r = 0 … side − 1 (outer) and the
// offsets a = 0 … side − 1 (inner) of weights[r · side + a] ·
// rows[r][i + stride · a], summed from +0 in that order.
void gather(const float* const* rows, const float* weights, std::size_t side, std::size_t stride,
            float* out, std::size_t n);

}  // namespace orvan::halation::avx
