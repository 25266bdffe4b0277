#pragma once
// The AVX lanes of vector_math, in a source of their own built for AVX;
// called only where the processor has it. Eight floats in, eight out.

namespace orvan::vector_math::avx {

void exp(const float* x, float* out);
void exp2(const float* x, float* out);
void exp10(const float* x, float* out);
void log(const float* x, float* out);
void log2(const float* x, float* out);
void log10(const float* x, float* out);
void log1p(const float* x, float* out);
void pow(const float* x, const float* y, float* out);
// log1p(exp(x)) by the softplus kernel (softplus_kernel.h).
void log1p_exp(const float* x, float* out);

// SLEEF's log1p gives infinity above this; there log(x) is log1p(x) to the
// float, so those lanes take the log.
inline constexpr float LOG1P_LIMIT = 1e38f;

}  // namespace orvan::vector_math::avx
