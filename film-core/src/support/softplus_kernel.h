#pragma once
// log1p(exp(x)) worked out in double precision and rounded once to float:
// max(x, 0) + log1p(e^−|x|), the exponential by a power of two and a
// polynomial, the logarithm by the series of 2 atanh(u / (2 + u)). Every
// step is a plain IEEE operation on doubles (no fused multiply-add), so
// the one-float form, the SSE2 lanes and the AVX lanes give the same bits;
// each source that uses it compiles its own copy (internal linkage), built
// for its own instruction set.
//
// The error before the final rounding is below 5e-10 of the value (a
// hundredth of the float's last place), so the float is the nearest one to
// the exact softplus but where that lies within a hundredth of a tie;
// the tests hold it within one unit in the last place of SLEEF's exp
// followed by its log1p, which it replaces, over every float.

#include <cstdint>

namespace orvan::vector_math {
namespace {

using SoftplusF4 = float __attribute__((vector_size(16)));
using SoftplusF2 = float __attribute__((vector_size(8)));
#ifdef __AVX__
using SoftplusD4 = double __attribute__((vector_size(32)));
using SoftplusI4 = std::int64_t __attribute__((vector_size(32)));
#endif
using SoftplusD2 = double __attribute__((vector_size(16)));
using SoftplusI2 = std::int64_t __attribute__((vector_size(16)));

// D is double (I std::int64_t) or four of them; the polynomials by
// Estrin's scheme, for a short chain of dependent steps.
template <class D, class I>
inline D softplus_core(D t) {
    // −|t|; e^a is 0 to the float below −104, so a stops at −120 (a NaN
    // stays a NaN).
    constexpr std::int64_t sign = -0x7fffffffffffffff - 1;
    D a = __builtin_bit_cast(D, __builtin_bit_cast(I, t) | sign);
    a = a < -120.0 ? D{} - 120.0 : a;
    // a = k ln 2 + r, |r| ≤ ln 2 / 2; k whole by the 1.5 × 2⁵² shift.
    constexpr double shift = 0x1.8p52;
    const D shifted = a * 1.4426950408889634 + shift;
    const D k = shifted - shift;
    const D r = a - k * 0.6931471805599453;
    const I bits = __builtin_bit_cast(I, shifted) - __builtin_bit_cast(std::int64_t, shift);
    const D scale = __builtin_bit_cast(D, (bits + 1023) << 52);
    // e^r by a polynomial of degree 7 (relative error 6e-11), fitted at
    // the Chebyshev points of ±ln 2 / 2.
    const D r2 = r * r, r4 = r2 * r2;
    const D p01 = r * 0.9999999999955084 + 0.9999999999595617,
            p23 = r * 0.16666666786313378 + 0.500000010772923,
            p45 = r * 0.00833328353793683 + 0.04166621831919893,
            p67 = r * 0.00019907569675979507 + 0.001394857833042791;
    const D e = (p01 + p23 * r2) + (p45 + p67 * r2) * r4;
    const D u = e * scale;
    // log1p(u) = 2 (s + s³ q(s²)), s = u / (2 + u) ≤ 1/3, q(z) = Σ zⁱ / (2i + 3)
    // by a polynomial of degree 4 on 0..1/9 (relative error 1e-8, which
    // reaches the sum as 1/27 of it), fitted as e^r is.
    const D s = u / (u + 2.0);
    const D z = s * s, z2 = z * z;
    const D q = (z * 0.19999853165964993 + 0.33333333660263703) +
                (z * 0.10853287900670121 + 0.1429617899713976) * z2 +
                (z2 * z2) * 0.11612164610775634;
    const D log1p = (s + s * (z * q)) * 2.0;
    const D above = t > 0.0 ? t : D{};
    return above + log1p;
}

// Four lanes: as four doubles with AVX, else as two pairs (the same bits).
inline SoftplusF4 softplus_kernel(SoftplusF4 x) {
#ifdef __AVX__
    return __builtin_convertvector(
        softplus_core<SoftplusD4, SoftplusI4>(__builtin_convertvector(x, SoftplusD4)), SoftplusF4);
#else
    const auto half = [](SoftplusF2 v) {
        return __builtin_convertvector(
            softplus_core<SoftplusD2, SoftplusI2>(__builtin_convertvector(v, SoftplusD2)),
            SoftplusF2);
    };
    const SoftplusF2 lo = half(__builtin_shufflevector(x, x, 0, 1));
    const SoftplusF2 hi = half(__builtin_shufflevector(x, x, 2, 3));
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
#endif
}

// One float.
inline float softplus_kernel(float x) {
    return static_cast<float>(softplus_core<double, std::int64_t>(x));
}

}  // namespace
}  // namespace orvan::vector_math

namespace orvan::vector_math {
namespace {

// Eight lanes as two fours.
inline void softplus_kernel8(const float* x, float* out) {
    for (int h = 0; h < 8; h += 4) {
        SoftplusF4 v;
        __builtin_memcpy(&v, x + h, sizeof v);
        const SoftplusF4 r = softplus_kernel(v);
        __builtin_memcpy(out + h, &r, sizeof r);
    }
}

}  // namespace
}  // namespace orvan::vector_math
