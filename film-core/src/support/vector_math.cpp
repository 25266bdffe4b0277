/*
 * Computes exponentials, logarithms, powers and softplus on eight floats at a time, with AVX, with
 * two SSE2 halves or one by one, mostly through SLEEF. `forms` maps a function to its three
 * implementations and `on_path` runs the chosen one. log1p needs a second step: lanes above
 * LOG1P_LIMIT are replaced by the plain logarithm. The caller of a form that takes a path must
 * make sure that `can_run` holds for it.
 */
#include "support/vector_math.h"

#include <immintrin.h>
#include <sleef.h>

#include <algorithm>

#include "support/softplus_kernel.h"
#include "support/vector_math_avx.h"

namespace orvan::vector_math {
namespace {

// SLEEF declares its results const-qualified.
using Sse = decltype(&Sleef_cinz_expf4_u10sse2);
using Avx = void (*)(const float*, float*);
using One = decltype(&Sleef_cinz_expf1_u10purec);

// Each function's three forms.
struct Forms {
    One one;
    Sse sse2;
    // Takes its eight floats through memory, so no AVX vector type appears in this interface.
    Avx avx;
};

Forms forms(Function f) {
    switch (f) {
        case Function::exp:
            return {Sleef_cinz_expf1_u10purec, Sleef_cinz_expf4_u10sse2, avx::exp};
        case Function::exp2:
            return {Sleef_cinz_exp2f1_u10purec, Sleef_cinz_exp2f4_u10sse2, avx::exp2};
        case Function::exp10:
            return {Sleef_cinz_exp10f1_u10purec, Sleef_cinz_exp10f4_u10sse2, avx::exp10};
        case Function::log:
            return {Sleef_cinz_logf1_u10purec, Sleef_cinz_logf4_u10sse2, avx::log};
        case Function::log2:
            return {Sleef_cinz_log2f1_u10purec, Sleef_cinz_log2f4_u10sse2, avx::log2};
        case Function::log10:
            return {Sleef_cinz_log10f1_u10purec, Sleef_cinz_log10f4_u10sse2, avx::log10};
        case Function::log1p:
            break;
    }
    // log1p arrives here by the break, so the function returns a value after the switch as well.
    // These forms are raw: the limit is left to the callers.
    return {Sleef_cinz_log1pf1_u10purec, Sleef_cinz_log1pf4_u10sse2, avx::log1p};
}

using avx::LOG1P_LIMIT;

// The one-float forms: lane 0 of the SSE2 lanes, which give the bits of
// SLEEF's one-float functions (Path::scalar, held to them by the tests) in
// about two thirds of the time.
template <auto Sse>
float one(float x) {
    // All four lanes compute the same x, and the lowest is taken.
    return _mm_cvtss_f32(Sse(_mm_set1_ps(x)));
}

float log1p_one(float x) {
    // ln(1 + x) exceeds ln x by less than 1/x, so for large x the plain logarithm can stand in. A
    // NaN fails the comparison and goes to log1p.
    return x > LOG1P_LIMIT ? one<Sleef_cinz_logf4_u10sse2>(x) : one<Sleef_cinz_log1pf4_u10sse2>(x);
}

// Repairs a finished log1p result `out`. `log` must work on the same path as `out`, or the paths
// would no longer agree bit for bit.
template <class Log>
Lanes beyond_log1p(const Lanes& x, Lanes out, Log&& log) {
    bool any = false;
    for (float v : x) any |= v > LOG1P_LIMIT;
    // Without a lane over the limit the second logarithm is not computed at all.
    if (!any) return out;
    const Lanes logs = log(x);
    // Only lanes over the limit are overwritten; the others, NaNs included, keep their log1p.
    for (std::size_t i = 0; i < LANES; ++i)
        if (x[i] > LOG1P_LIMIT) out[i] = logs[i];
    return out;
}

bool has_avx() {
    // The processor is asked once, on the first call; initialization of a local static is
    // thread-safe.
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

Lanes on_path(const Forms& f, const Lanes& x, Path path) {
    Lanes out;
    switch (path) {
        case Path::avx:
            f.avx(x.data(), out.data());
            break;
        case Path::sse2:
            // Unaligned loads and stores, so the arrays need no 16-byte alignment.
            _mm_storeu_ps(out.data(), f.sse2(_mm_loadu_ps(x.data())));
            _mm_storeu_ps(out.data() + 4, f.sse2(_mm_loadu_ps(x.data() + 4)));
            break;
        case Path::scalar:
            for (std::size_t i = 0; i < LANES; ++i) out[i] = f.one(x[i]);
            break;
    }
    return out;
}

// The SSE2 lanes: two halves of four.
template <auto Sse>
void halves(const float* x, float* out) {
    _mm_storeu_ps(out, Sse(_mm_loadu_ps(x)));
    _mm_storeu_ps(out + 4, Sse(_mm_loadu_ps(x + 4)));
}

// The raw log1p on the best path, to be used only for lanes up to the limit; `log1p` passes it on
// to be repaired.
Lanes best_log1p_below(const Lanes& x) {
    Lanes out;
    if (has_avx())
        avx::log1p(x.data(), out.data());
    else
        halves<Sleef_cinz_log1pf4_u10sse2>(x.data(), out.data());
    return out;
}

}  // namespace

namespace detail {

const bool AVX = [] {
    // This runs during static initialization, where the compiler's processor data may not be
    // filled in yet, so it is set up before the query.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

void exp_sse2(const float* x, float* out) { halves<Sleef_cinz_expf4_u10sse2>(x, out); }
void exp2_sse2(const float* x, float* out) { halves<Sleef_cinz_exp2f4_u10sse2>(x, out); }
void exp10_sse2(const float* x, float* out) { halves<Sleef_cinz_exp10f4_u10sse2>(x, out); }
void log_sse2(const float* x, float* out) { halves<Sleef_cinz_logf4_u10sse2>(x, out); }
void log2_sse2(const float* x, float* out) { halves<Sleef_cinz_log2f4_u10sse2>(x, out); }
void log10_sse2(const float* x, float* out) { halves<Sleef_cinz_log10f4_u10sse2>(x, out); }
void log1p_exp_sse2(const float* x, float* out) { softplus_kernel8(x, out); }

}  // namespace detail

Path best_path() { return has_avx() ? Path::avx : Path::sse2; }

// SSE2 belongs to every x86-64 processor, so only AVX has to be asked for.
bool can_run(Path path) { return path != Path::avx || has_avx(); }

float exp(float x) { return one<Sleef_cinz_expf4_u10sse2>(x); }
float exp2(float x) { return one<Sleef_cinz_exp2f4_u10sse2>(x); }
float exp10(float x) { return one<Sleef_cinz_exp10f4_u10sse2>(x); }
float log(float x) { return one<Sleef_cinz_logf4_u10sse2>(x); }
float log2(float x) { return one<Sleef_cinz_log2f4_u10sse2>(x); }
float log10(float x) { return one<Sleef_cinz_log10f4_u10sse2>(x); }
float log1p(float x) { return log1p_one(x); }
float pow(float x, float y) {
    return _mm_cvtss_f32(Sleef_cinz_powf4_u10sse2(_mm_set1_ps(x), _mm_set1_ps(y)));
}

Lanes log1p(const Lanes& x) {
    // The best-path result is computed first, then lanes over the limit are patched from the
    // eight-lane log.
    return beyond_log1p(x, best_log1p_below(x), [](const Lanes& v) { return log(v); });
}

Lanes pow(const Lanes& x, const Lanes& y) { return pow(x, y, best_path()); }

float log1p_exp(float x) { return softplus_kernel(x); }

Lanes log1p_exp(const Lanes& x, Path path) {
    Lanes out;
    switch (path) {
        case Path::avx:
            avx::log1p_exp(x.data(), out.data());
            break;
        case Path::sse2:
            detail::log1p_exp_sse2(x.data(), out.data());
            break;
        case Path::scalar:
            // x[i] is a float, so this picks the one-float overload and does not recurse.
            for (std::size_t i = 0; i < LANES; ++i) out[i] = log1p_exp(x[i]);
            break;
    }
    return out;
}

float apply(Function f, float x) {
    // log1p goes its own way because the table's form lacks the limit.
    return f == Function::log1p ? log1p_one(x) : _mm_cvtss_f32(forms(f).sse2(_mm_set1_ps(x)));
}

Lanes apply(Function f, const Lanes& x, Path path) {
    const Lanes out = on_path(forms(f), x, path);
    if (f != Function::log1p) return out;
    // The logarithm runs on the same `path`, so a forced path is used for the repaired lanes too.
    return beyond_log1p(x, out,
                        [&](const Lanes& v) { return on_path(forms(Function::log), v, path); });
}

Lanes pow(const Lanes& x, const Lanes& y, Path path) {
    Lanes out;
    switch (path) {
        case Path::avx:
            avx::pow(x.data(), y.data(), out.data());
            break;
        case Path::sse2:
            // Two steps, at offsets 0 and 4, each raising four bases to their own exponents.
            for (std::size_t h = 0; h < LANES; h += 4)
                _mm_storeu_ps(out.data() + h, Sleef_cinz_powf4_u10sse2(_mm_loadu_ps(x.data() + h),
                                                                       _mm_loadu_ps(y.data() + h)));
            break;
        case Path::scalar:
            // The scalar path calls SLEEF's own one-float function, not lane 0 of the SSE2 form as
            // the one-float `pow` does, so comparing the two is a real check.
            for (std::size_t i = 0; i < LANES; ++i) out[i] = Sleef_cinz_powf1_u10purec(x[i], y[i]);
            break;
    }
    return out;
}

}  // namespace orvan::vector_math
