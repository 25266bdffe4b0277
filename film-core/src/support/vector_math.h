#pragma once
// The exponentials, logarithms and power of the per-pixel curves, over
// eight lanes at a time and for one float, with SLEEF's deterministic
// 1-ULP functions (its "cinz" forms: no fused multiply-add, the same bits
// on every instruction set).
//
// A lane of the eight-lane forms and the one-float form of a function give
// the same float bit for bit, whichever instruction set runs them (AVX
// where the processor has it, SSE2 otherwise), so a pixel computed over a
// row equals the same pixel computed alone. The results differ from the C
// library's in the last bit at most: each is within 1 ULP of the exact
// value where it is a normal float.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "support/vector_math_avx.h"

namespace orvan::vector_math {

inline constexpr std::size_t LANES = 8;

// Eight floats side by side: the pixels of a row taken eight at a time,
// one channel to a Lanes. Every operation works lane by lane, in plain
// loops of eight that the compiler turns into vector instructions, and
// gives each lane exactly what the same operation gives one float (no
// contraction, no reordering), so code written once for `float` and for
// Lanes (see select, max, min, clamp) computes the same bits either way.
struct Lanes {
    std::array<float, LANES> v{};

    static Lanes all(float x) {
        Lanes out;
        out.v.fill(x);
        return out;
    }
    float& operator[](std::size_t i) { return v[i]; }
    const float& operator[](std::size_t i) const { return v[i]; }
    float* data() { return v.data(); }
    const float* data() const { return v.data(); }
    auto begin() { return v.begin(); }
    auto end() { return v.end(); }
    auto begin() const { return v.begin(); }
    auto end() const { return v.end(); }
    void fill(float x) { v.fill(x); }
    static constexpr std::size_t size() { return LANES; }
};

// The lanes where a comparison holds (all bits set) or not (none).
struct Mask {
    std::array<std::uint32_t, LANES> m{};
};

#define ORVAN_LANES_OP(op)                                                   \
    inline Lanes operator op(const Lanes& a, const Lanes& b) {               \
        Lanes out;                                                           \
        for (std::size_t i = 0; i < LANES; ++i) out.v[i] = a.v[i] op b.v[i]; \
        return out;                                                          \
    }                                                                        \
    inline Lanes operator op(const Lanes& a, float b) {                      \
        Lanes out;                                                           \
        for (std::size_t i = 0; i < LANES; ++i) out.v[i] = a.v[i] op b;      \
        return out;                                                          \
    }                                                                        \
    inline Lanes operator op(float a, const Lanes& b) {                      \
        Lanes out;                                                           \
        for (std::size_t i = 0; i < LANES; ++i) out.v[i] = a op b.v[i];      \
        return out;                                                          \
    }
ORVAN_LANES_OP(+)
ORVAN_LANES_OP(-)
ORVAN_LANES_OP(*)
ORVAN_LANES_OP(/)
#undef ORVAN_LANES_OP

inline Lanes operator-(const Lanes& a) {
    Lanes out;
    for (std::size_t i = 0; i < LANES; ++i) out.v[i] = -a.v[i];
    return out;
}

#define ORVAN_LANES_CMP(op)                                                             \
    inline Mask operator op(const Lanes& a, const Lanes& b) {                           \
        Mask out;                                                                       \
        for (std::size_t i = 0; i < LANES; ++i) out.m[i] = a.v[i] op b.v[i] ? ~0u : 0u; \
        return out;                                                                     \
    }                                                                                   \
    inline Mask operator op(const Lanes& a, float b) {                                  \
        Mask out;                                                                       \
        for (std::size_t i = 0; i < LANES; ++i) out.m[i] = a.v[i] op b ? ~0u : 0u;      \
        return out;                                                                     \
    }                                                                                   \
    inline Mask operator op(float a, const Lanes& b) {                                  \
        Mask out;                                                                       \
        for (std::size_t i = 0; i < LANES; ++i) out.m[i] = a op b.v[i] ? ~0u : 0u;      \
        return out;                                                                     \
    }
ORVAN_LANES_CMP(<)
ORVAN_LANES_CMP(>)
ORVAN_LANES_CMP(<=)
ORVAN_LANES_CMP(>=)
ORVAN_LANES_CMP(==)
ORVAN_LANES_CMP(!=)
#undef ORVAN_LANES_CMP

inline Mask operator&(const Mask& a, const Mask& b) {
    Mask out;
    for (std::size_t i = 0; i < LANES; ++i) out.m[i] = a.m[i] & b.m[i];
    return out;
}
inline Mask operator|(const Mask& a, const Mask& b) {
    Mask out;
    for (std::size_t i = 0; i < LANES; ++i) out.m[i] = a.m[i] | b.m[i];
    return out;
}
inline Mask operator!(const Mask& a) {
    Mask out;
    for (std::size_t i = 0; i < LANES; ++i) out.m[i] = ~a.m[i];
    return out;
}
inline bool any(bool a) { return a; }
inline bool any(const Mask& a) {
    std::uint32_t u = 0;
    for (std::uint32_t m : a.m) u |= m;
    return u != 0;
}

// x in every lane, or x.
template <class V>
V splat(float x);
template <>
inline float splat<float>(float x) {
    return x;
}
template <>
inline Lanes splat<Lanes>(float x) {
    return Lanes::all(x);
}

// `yes` where `m` holds, `no` elsewhere; the one-float forms take a bool.
inline Lanes select(const Mask& m, const Lanes& yes, const Lanes& no) {
    Lanes out;
    // By the bits, so that the loop has no branch to keep it scalar.
    for (std::size_t i = 0; i < LANES; ++i)
        out.v[i] = std::bit_cast<float>((std::bit_cast<std::uint32_t>(yes.v[i]) & m.m[i]) |
                                        (std::bit_cast<std::uint32_t>(no.v[i]) & ~m.m[i]));
    return out;
}
inline Lanes select(const Mask& m, float yes, const Lanes& no) {
    return select(m, Lanes::all(yes), no);
}
inline Lanes select(const Mask& m, const Lanes& yes, float no) {
    return select(m, yes, Lanes::all(no));
}
inline float select(bool m, float yes, float no) { return m ? yes : no; }

// std::max, std::min and numeric::clampf lane by lane, NaN handling
// included: max(a, b) is b where a < b, else a.
inline Lanes max(const Lanes& a, const Lanes& b) { return select(a < b, b, a); }
inline Lanes max(const Lanes& a, float b) { return select(a < b, b, a); }
inline Lanes min(const Lanes& a, const Lanes& b) { return select(b < a, b, a); }
inline Lanes min(const Lanes& a, float b) { return select(b < a, b, a); }
inline Lanes clamp(const Lanes& v, float lo, float hi) {
    return select(v < lo, lo, select(v > hi, hi, v));
}
inline float max(float a, float b) { return std::max(a, b); }
inline float min(float a, float b) { return std::min(a, b); }
inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Which code runs the lanes: the widest the processor has by default; the
// narrower ones stay callable so that tests can hold them to each other.
enum class Path { scalar, sse2, avx };
Path best_path();
// The paths this processor can run, narrowest first.
bool can_run(Path path);

float exp(float x);
float exp2(float x);
float exp10(float x);
float log(float x);
float log2(float x);
float log10(float x);
float log1p(float x);
float pow(float x, float y);

// log1p(exp(x)), the softplus's pair, in one pass of our own kernel
// (softplus_kernel.h): within 1 ULP of SLEEF's two calls wherever they give
// a finite value, x itself where their exp overflows.
float log1p_exp(float x);

namespace detail {

// Whether the processor has AVX, set at start-up. Every path gives the
// same bits, so a read before that (false: SSE2) is only slower.
extern const bool AVX;

void exp_sse2(const float* x, float* out);
void exp2_sse2(const float* x, float* out);
void exp10_sse2(const float* x, float* out);
void log_sse2(const float* x, float* out);
void log2_sse2(const float* x, float* out);
void log10_sse2(const float* x, float* out);
void log1p_exp_sse2(const float* x, float* out);

}  // namespace detail

// The eight-lane forms on the widest path the processor has, chosen here
// so that a call goes straight to its kernel.
#define ORVAN_LANES_FORM(name)                         \
    inline Lanes name(const Lanes& x) {                \
        Lanes out;                                     \
        if (detail::AVX)                               \
            avx::name(x.data(), out.data());           \
        else                                           \
            detail::name##_sse2(x.data(), out.data()); \
        return out;                                    \
    }
ORVAN_LANES_FORM(exp)
ORVAN_LANES_FORM(exp2)
ORVAN_LANES_FORM(exp10)
ORVAN_LANES_FORM(log)
ORVAN_LANES_FORM(log2)
ORVAN_LANES_FORM(log10)
ORVAN_LANES_FORM(log1p_exp)
#undef ORVAN_LANES_FORM
Lanes log1p(const Lanes& x);
Lanes pow(const Lanes& x, const Lanes& y);
inline Lanes pow(const Lanes& x, float y) { return pow(x, Lanes::all(y)); }
inline Lanes pow(float x, const Lanes& y) { return pow(Lanes::all(x), y); }

// The functions by name, for tables of tests and benchmarks.
enum class Function { exp, exp2, exp10, log, log2, log10, log1p };
float apply(Function f, float x);
// On `path` (one that can_run).
Lanes apply(Function f, const Lanes& x, Path path);
Lanes pow(const Lanes& x, const Lanes& y, Path path);
Lanes log1p_exp(const Lanes& x, Path path);

}  // namespace orvan::vector_math
