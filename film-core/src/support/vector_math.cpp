#include "support/vector_math.h"

#include <immintrin.h>
#include <sleef.h>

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
    return {Sleef_cinz_log1pf1_u10purec, Sleef_cinz_log1pf4_u10sse2, avx::log1p};
}

// SLEEF's log1p gives infinity above 1e38; there log(x) is log1p(x) to the
// float, so those lanes take the log on the same path.
constexpr float LOG1P_LIMIT = 1e38f;

float log1p_one(float x) {
    return x > LOG1P_LIMIT ? Sleef_cinz_logf1_u10purec(x) : Sleef_cinz_log1pf1_u10purec(x);
}

template <class Log>
Lanes beyond_log1p(const Lanes& x, Lanes out, Log&& log) {
    bool any = false;
    for (float v : x) any |= v > LOG1P_LIMIT;
    if (!any) return out;
    const Lanes logs = log(x);
    for (std::size_t i = 0; i < LANES; ++i)
        if (x[i] > LOG1P_LIMIT) out[i] = logs[i];
    return out;
}

bool has_avx() {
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
            _mm_storeu_ps(out.data(), f.sse2(_mm_loadu_ps(x.data())));
            _mm_storeu_ps(out.data() + 4, f.sse2(_mm_loadu_ps(x.data() + 4)));
            break;
        case Path::scalar:
            for (std::size_t i = 0; i < LANES; ++i) out[i] = f.one(x[i]);
            break;
    }
    return out;
}

// The widest lanes this processor has.
#define ORVAN_BEST_LANES(name, wide, sse2)                                   \
    Lanes best_##name(const Lanes& x) {                                      \
        Lanes out;                                                           \
        if (has_avx()) {                                                     \
            wide(x.data(), out.data());                                      \
        } else {                                                             \
            _mm_storeu_ps(out.data(), sse2(_mm_loadu_ps(x.data())));         \
            _mm_storeu_ps(out.data() + 4, sse2(_mm_loadu_ps(x.data() + 4))); \
        }                                                                    \
        return out;                                                          \
    }

ORVAN_BEST_LANES(exp, avx::exp, Sleef_cinz_expf4_u10sse2)
ORVAN_BEST_LANES(exp2, avx::exp2, Sleef_cinz_exp2f4_u10sse2)
ORVAN_BEST_LANES(exp10, avx::exp10, Sleef_cinz_exp10f4_u10sse2)
ORVAN_BEST_LANES(log, avx::log, Sleef_cinz_logf4_u10sse2)
ORVAN_BEST_LANES(log2, avx::log2, Sleef_cinz_log2f4_u10sse2)
ORVAN_BEST_LANES(log10, avx::log10, Sleef_cinz_log10f4_u10sse2)
ORVAN_BEST_LANES(log1p_below, avx::log1p, Sleef_cinz_log1pf4_u10sse2)

#undef ORVAN_BEST_LANES

}  // namespace

Path best_path() { return has_avx() ? Path::avx : Path::sse2; }

bool can_run(Path path) { return path != Path::avx || has_avx(); }

float exp(float x) { return Sleef_cinz_expf1_u10purec(x); }
float exp2(float x) { return Sleef_cinz_exp2f1_u10purec(x); }
float exp10(float x) { return Sleef_cinz_exp10f1_u10purec(x); }
float log(float x) { return Sleef_cinz_logf1_u10purec(x); }
float log2(float x) { return Sleef_cinz_log2f1_u10purec(x); }
float log10(float x) { return Sleef_cinz_log10f1_u10purec(x); }
float log1p(float x) { return log1p_one(x); }
float pow(float x, float y) { return Sleef_cinz_powf1_u10purec(x, y); }

Lanes exp(const Lanes& x) { return best_exp(x); }
Lanes exp2(const Lanes& x) { return best_exp2(x); }
Lanes exp10(const Lanes& x) { return best_exp10(x); }
Lanes log(const Lanes& x) { return best_log(x); }
Lanes log2(const Lanes& x) { return best_log2(x); }
Lanes log10(const Lanes& x) { return best_log10(x); }
Lanes log1p(const Lanes& x) { return beyond_log1p(x, best_log1p_below(x), best_log); }

Lanes pow(const Lanes& x, const Lanes& y) { return pow(x, y, best_path()); }

float apply(Function f, float x) { return f == Function::log1p ? log1p_one(x) : forms(f).one(x); }

Lanes apply(Function f, const Lanes& x, Path path) {
    const Lanes out = on_path(forms(f), x, path);
    if (f != Function::log1p) return out;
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
            for (std::size_t h = 0; h < LANES; h += 4)
                _mm_storeu_ps(out.data() + h, Sleef_cinz_powf4_u10sse2(_mm_loadu_ps(x.data() + h),
                                                                       _mm_loadu_ps(y.data() + h)));
            break;
        case Path::scalar:
            for (std::size_t i = 0; i < LANES; ++i) out[i] = Sleef_cinz_powf1_u10purec(x[i], y[i]);
            break;
    }
    return out;
}

}  // namespace orvan::vector_math
