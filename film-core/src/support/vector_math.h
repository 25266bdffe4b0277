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

#include <array>
#include <cstddef>

namespace orvan::vector_math {

inline constexpr std::size_t LANES = 8;
using Lanes = std::array<float, LANES>;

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

Lanes exp(const Lanes& x);
Lanes exp2(const Lanes& x);
Lanes exp10(const Lanes& x);
Lanes log(const Lanes& x);
Lanes log2(const Lanes& x);
Lanes log10(const Lanes& x);
Lanes log1p(const Lanes& x);
Lanes pow(const Lanes& x, const Lanes& y);

// The functions by name, for tables of tests and benchmarks.
enum class Function { exp, exp2, exp10, log, log2, log10, log1p };
float apply(Function f, float x);
// On `path` (one that can_run).
Lanes apply(Function f, const Lanes& x, Path path);
Lanes pow(const Lanes& x, const Lanes& y, Path path);

}  // namespace orvan::vector_math
