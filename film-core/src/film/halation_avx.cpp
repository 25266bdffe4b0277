// Built with -mavx (see film-core's CMakeLists.txt): nothing here but
// intrinsics and plain loops, so that no inline function of a shared header
// is ever compiled for AVX in this object.
#include "film/halation_avx.h"

#include <immintrin.h>

namespace orvan::halation::avx {

// Takes the output in runs of 64 floats, then of 8, then one by one, and finishes all side × side
// offsets for a run before storing it. Nothing is read from out, so it may start uninitialised,
// but it must not overlap the rows. Each rows[r] must hold n + stride · (side − 1) floats: for
// side 33 and stride 3 that is n + 96, exactly one padded row of Halo::spread.
void gather(const float* const* rows, const float* weights, std::size_t side, std::size_t stride,
            float* out, std::size_t n) {
    // Runs of 64 floats keep their sums in registers through every offset.
    constexpr std::size_t kRun = 64;
    // Shared by the three loops, each going on where the last stopped: n = 300 gives four runs of
    // 64 (to 256), five of 8 (to 296) and four single floats.
    std::size_t i0 = 0;
    for (; i0 + kRun <= n; i0 += kRun) {
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0,
               s7 = s0;
        for (std::size_t r = 0; r < side; ++r) {
            const float* row = rows[r] + i0;
            const float* w = weights + r * side;
            for (std::size_t a = 0; a < side; ++a) {
                const __m256 k = _mm256_broadcast_ss(w + a);
                // With stride 3 a step of a moves one whole cell, so each lane stays on its own
                // colour channel; such addresses are mostly not 32-byte aligned, hence the
                // unaligned loads.
                const float* p = row + stride * a;
                s0 = _mm256_add_ps(s0, _mm256_mul_ps(k, _mm256_loadu_ps(p)));
                s1 = _mm256_add_ps(s1, _mm256_mul_ps(k, _mm256_loadu_ps(p + 8)));
                s2 = _mm256_add_ps(s2, _mm256_mul_ps(k, _mm256_loadu_ps(p + 16)));
                s3 = _mm256_add_ps(s3, _mm256_mul_ps(k, _mm256_loadu_ps(p + 24)));
                s4 = _mm256_add_ps(s4, _mm256_mul_ps(k, _mm256_loadu_ps(p + 32)));
                s5 = _mm256_add_ps(s5, _mm256_mul_ps(k, _mm256_loadu_ps(p + 40)));
                s6 = _mm256_add_ps(s6, _mm256_mul_ps(k, _mm256_loadu_ps(p + 48)));
                s7 = _mm256_add_ps(s7, _mm256_mul_ps(k, _mm256_loadu_ps(p + 56)));
            }
        }
        _mm256_storeu_ps(out + i0, s0);
        _mm256_storeu_ps(out + i0 + 8, s1);
        _mm256_storeu_ps(out + i0 + 16, s2);
        _mm256_storeu_ps(out + i0 + 24, s3);
        _mm256_storeu_ps(out + i0 + 32, s4);
        _mm256_storeu_ps(out + i0 + 40, s5);
        _mm256_storeu_ps(out + i0 + 48, s6);
        _mm256_storeu_ps(out + i0 + 56, s7);
    }
    // Same order of r and a as above, so a float's bits do not depend on which loop sums it.
    for (; i0 + 8 <= n; i0 += 8) {
        __m256 s = _mm256_setzero_ps();
        for (std::size_t r = 0; r < side; ++r)
            for (std::size_t a = 0; a < side; ++a)
                s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_broadcast_ss(weights + r * side + a),
                                                   _mm256_loadu_ps(rows[r] + i0 + stride * a)));
        _mm256_storeu_ps(out + i0, s);
    }
    // At most seven floats remain; a store of eight would run past out[n − 1], into the next row
    // of cells.
    for (; i0 < n; ++i0) {
        float s = 0.0f;
        for (std::size_t r = 0; r < side; ++r)
            for (std::size_t a = 0; a < side; ++a)
                s += weights[r * side + a] * rows[r][i0 + stride * a];
        out[i0] = s;
    }
}

}  // namespace orvan::halation::avx
