// Built with -mavx (see film-core's CMakeLists.txt): nothing here but the
// calls into SLEEF's AVX forms and the softplus kernel's own copy (internal
// linkage), so that no inline function of a shared header is ever compiled
// for AVX in this object.
#include "support/vector_math_avx.h"

#include <immintrin.h>
#include <sleef.h>

#include "support/softplus_kernel.h"

namespace orvan::vector_math::avx {

#define ORVAN_AVX_LANES(name, sleef) \
    void name(const float* x, float* out) { _mm256_storeu_ps(out, sleef(_mm256_loadu_ps(x))); }

ORVAN_AVX_LANES(exp, Sleef_cinz_expf8_u10avx)
ORVAN_AVX_LANES(exp2, Sleef_cinz_exp2f8_u10avx)
ORVAN_AVX_LANES(exp10, Sleef_cinz_exp10f8_u10avx)
ORVAN_AVX_LANES(log, Sleef_cinz_logf8_u10avx)
ORVAN_AVX_LANES(log2, Sleef_cinz_log2f8_u10avx)
ORVAN_AVX_LANES(log10, Sleef_cinz_log10f8_u10avx)
ORVAN_AVX_LANES(log1p, Sleef_cinz_log1pf8_u10avx)

#undef ORVAN_AVX_LANES

void log1p_exp(const float* x, float* out) { softplus_kernel8(x, out); }

void pow(const float* x, const float* y, float* out) {
    _mm256_storeu_ps(out, Sleef_cinz_powf8_u10avx(_mm256_loadu_ps(x), _mm256_loadu_ps(y)));
}

}  // namespace orvan::vector_math::avx
