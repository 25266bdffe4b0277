// The vector math against double-precision references over the whole range
// of floats, and its paths (one float, SSE2, AVX) against each other bit
// for bit.
#include "support/vector_math.h"

#include <gtest/gtest.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace orvan {
namespace {

namespace vm = vector_math;
using vm::Function;
using vm::Path;

// The error of `got` in units in the last place of the exact value `want`:
// the float spacing at |want|, or the smallest spacing where the exact
// value is below the normal range. Matching infinities and NaNs are 0.
double ulps(float got, double want) {
    // NaNs are settled first, because every later comparison with one would be false and let it
    // through.
    if (std::isnan(want)) return std::isnan(got) ? 0.0 : INFINITY;
    if (std::isnan(got)) return INFINITY;
    const double top = std::numeric_limits<float>::max();
    if (std::fabs(want) > top) {
        // Beyond the largest float: the right answer is the infinity, or the
        // largest float within one spacing of it.
        if (std::isinf(got) && std::signbit(got) == std::signbit(want)) return 0.0;
        // Floats just under the largest are 2^(127−23) = 2^104 apart. The largest float with the
        // right sign gives 0 here, its neighbour gives 1, and an infinity of the wrong sign gives
        // infinity.
        return std::fabs(static_cast<double>(got) - std::copysign(top, want)) /
               std::ldexp(1.0, 127 - 23);
    }
    // Here the exact value is no larger than the largest float, so an infinite result counts as an
    // unbounded error.
    if (std::isinf(got)) return INFINITY;
    const double a = std::fabs(want);
    // For want = 1 the exponent is 0 and the unit 2^-23. Below 2^-126 floats are evenly spaced by
    // 2^-149, which is what the fixed −126 gives; it also keeps a zero away from ilogb, which has
    // no exponent for it.
    const int e = a >= 0x1p-126 ? std::ilogb(a) : -126;
    return std::fabs(static_cast<double>(got) - want) / std::ldexp(1.0, e - 23);
}

// Pairs a function under test with its double-precision counterpart. Every float converts to
// double exactly, so the reference sees the same argument.
struct Reference {
    Function f;
    const char* name;
    double (*exact)(double);
};

// Standard C++ has no exp10, so the reference goes through pow.
double exp10_exact(double x) { return std::pow(10.0, x); }

const Reference kReferences[] = {
    {Function::exp, "exp", [](double x) { return std::exp(x); }},
    {Function::exp2, "exp2", [](double x) { return std::exp2(x); }},
    {Function::exp10, "exp10", exp10_exact},
    {Function::log, "log", [](double x) { return std::log(x); }},
    {Function::log2, "log2", [](double x) { return std::log2(x); }},
    {Function::log10, "log10", [](double x) { return std::log10(x); }},
    {Function::log1p, "log1p", [](double x) { return std::log1p(x); }},
};

// Every `stride`-th bit pattern of the 2³² floats, both signs, NaNs included.
constexpr std::uint64_t kStride = 257;

// Fills the lanes with floats whose bit patterns are `step` apart. From 0x3f800000 with step 1,
// lane 0 is 1.0 and the others are the next floats above it. The cast keeps the low 32 bits of the
// sum.
vm::Lanes lanes_from(std::uint64_t first, std::uint64_t step) {
    vm::Lanes x;
    for (std::size_t k = 0; k < vm::LANES; ++k)
        x[k] = std::bit_cast<float>(static_cast<std::uint32_t>(first + k * step));
    return x;
}

// The sweeps run only these, since executing AVX instructions on a processor without them would
// end the test program.
std::vector<Path> runnable_paths() {
    std::vector<Path> paths;
    for (Path p : {Path::scalar, Path::sse2, Path::avx})
        if (vm::can_run(p)) paths.push_back(p);
    return paths;
}

const char* path_name(Path p) {
    return p == Path::avx ? "avx" : p == Path::sse2 ? "sse2" : "scalar";
}

// The largest error over the sweep on one path, and whether every lane
// equals the one-float form bit for bit.
struct Sweep {
    double worst = 0;
    // The input that gave `worst`; it stays 0 while no error has been found.
    float worst_at = 0;
    std::uint64_t mismatches = 0;
};

// Splits the bit patterns into blocks of one vector each and reduces them in parallel. Each task
// adds to its own Sweep, so nothing is shared between threads but the read-only reference and
// path.
Sweep sweep(const Reference& ref, Path path) {
    // With stride 257 and eight lanes a block spans 2056 patterns. The division rounds down, so
    // the last patterns, fewer than one block and all of them NaNs with the sign bit set, are left
    // out.
    const std::uint64_t blocks = (std::uint64_t{1} << 32) / (kStride * vm::LANES);
    return tbb::parallel_reduce(
        tbb::blocked_range<std::uint64_t>(0, blocks), Sweep{},
        [&](const tbb::blocked_range<std::uint64_t>& r, Sweep s) {
            for (std::uint64_t b = r.begin(); b != r.end(); ++b) {
                // Blocks join without gaps: block 0 ends at pattern 7 · 257 = 1799 and block 1
                // starts at 2056, one stride further.
                const vm::Lanes x = lanes_from(b * kStride * vm::LANES, kStride);
                const vm::Lanes y = vm::apply(ref.f, x, path);
                for (std::size_t k = 0; k < vm::LANES; ++k) {
                    const double e = ulps(y[k], ref.exact(x[k]));
                    if (e > s.worst) {
                        s.worst = e;
                        s.worst_at = x[k];
                    }
                    const float one = vm::apply(ref.f, x[k]);
                    // Comparing bits also catches a zero of the other sign or a different NaN,
                    // which == on floats would miss or always report.
                    if (std::bit_cast<std::uint32_t>(one) != std::bit_cast<std::uint32_t>(y[k]))
                        ++s.mismatches;
                }
            }
            return s;
        },
        [](Sweep a, const Sweep& b) {
            // Joins two partial results: the larger error brings its input along, the counts add
            // up. Sweep{} changes nothing when joined, as the reduction's identity must.
            if (b.worst > a.worst) {
                a.worst = b.worst;
                a.worst_at = b.worst_at;
            }
            a.mismatches += b.mismatches;
            return a;
        });
}

TEST(VectorMath, EveryFunctionWithinOneUlpOverTheWholeRangeOnEveryPath) {
    for (const Reference& ref : kReferences) {
        for (Path path : runnable_paths()) {
            const Sweep s = sweep(ref, path);
            EXPECT_LE(s.worst, 1.0)
                << ref.name << " on " << path_name(path) << " at " << s.worst_at;
            EXPECT_EQ(s.mismatches, 0u)
                << ref.name << " on " << path_name(path) << " differs from the one-float form";
        }
    }
}

TEST(VectorMath, EdgesOfTheDomains) {
    const float inf = INFINITY, nan = NAN;
    // Several values sit beside a limit: exp overflows between 88.72 and 88.73 and has a subnormal
    // result at −87.4, exp2 overflows at 128, exp10 is still finite at 38.5, and −0.999999 is next
    // to the pole of log1p at −1.
    const float cases[] = {0.0f,    -0.0f,  1.0f,   -1.0f,      inf,     -inf,   nan,
                           1e-45f,  1e-38f, 88.72f, 88.73f,     -103.9f, -87.4f, 128.0f,
                           -150.0f, 38.5f,  -45.0f, -0.999999f, 3.4e38f, 1e-7f};
    for (const Reference& ref : kReferences)
        for (float x : cases) {
            const float got = vm::apply(ref.f, x);
            EXPECT_LE(ulps(got, ref.exact(x)), 1.0) << ref.name << "(" << x << ") = " << got;
            for (Path path : runnable_paths()) {
                vm::Lanes in;
                in.fill(x);
                // Every lane holds the same x, so one lane is enough to compare.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(vm::apply(ref.f, in, path)[3]),
                          std::bit_cast<std::uint32_t>(got))
                    << ref.name << "(" << x << ") on " << path_name(path);
            }
        }
}

TEST(VectorMath, PowWithinOneUlpOnEveryPath) {
    // Bases over the positive floats with the exponents the curves use,
    // then random pairs over a wide range (negative bases with whole
    // exponents among them).
    std::vector<std::pair<float, float>> pairs;
    const float exponents[] = {0.45454544f, 1.0f / 2.2f, 2.2f,  0.5f, 2.0f, 3.0f,
                               -1.0f,       -0.4f,       1.35f, 0.1f, 7.0f, -2.5f};
    // 0x7f800000 is the pattern of +infinity, so this walks from zero through the subnormals to
    // the large normal floats: about 522,000 bases, each with twelve exponents.
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 4099)
        for (float e : exponents) pairs.push_back({std::bit_cast<float>(bits), e});
    // The fixed seed gives the same sequence on each run, so a failing pair can be found again.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> base(-60.0f, 60.0f), power(-30.0f, 30.0f);
    for (int i = 0; i < 200000; ++i) {
        const float x = base(gen);
        // A negative base has a real power only for a whole exponent: −2 to the 2.6 is a NaN, but
        // rounded to 3 it gives −8, a value that can be measured.
        const float y = x < 0 ? std::round(power(gen)) : power(gen);
        pairs.push_back({x, y});
    }
    // Special results by definition: 0 to the 0 is 1, 0 to the −1 is infinity, and the root of
    // infinity is infinity.
    pairs.push_back({0.0f, 0.0f});
    pairs.push_back({0.0f, -1.0f});
    pairs.push_back({INFINITY, 0.5f});
    pairs.push_back({-8.0f, 1.0f / 3.0f});  // a NaN
    while (pairs.size() % vm::LANES != 0) pairs.push_back({1.0f, 1.0f});

    for (Path path : runnable_paths()) {
        double worst = 0;
        std::pair<float, float> worst_at{};
        std::size_t mismatches = 0;
        // The padding above makes the size a multiple of the lane count, so i + k stays inside the
        // vector.
        for (std::size_t i = 0; i < pairs.size(); i += vm::LANES) {
            vm::Lanes x, y;
            for (std::size_t k = 0; k < vm::LANES; ++k) {
                x[k] = pairs[i + k].first;
                y[k] = pairs[i + k].second;
            }
            const vm::Lanes got = vm::pow(x, y, path);
            for (std::size_t k = 0; k < vm::LANES; ++k) {
                // With x widened, the double overload of std::pow is chosen and y is widened as
                // well.
                const double e = ulps(got[k], std::pow(static_cast<double>(x[k]), y[k]));
                if (e > worst) {
                    worst = e;
                    worst_at = pairs[i + k];
                }
                if (std::bit_cast<std::uint32_t>(got[k]) !=
                    std::bit_cast<std::uint32_t>(vm::pow(x[k], y[k])))
                    ++mismatches;
            }
        }
        EXPECT_LE(worst, 1.0) << "pow on " << path_name(path) << " at " << worst_at.first << ", "
                              << worst_at.second;
        EXPECT_EQ(mismatches, 0u) << "pow on " << path_name(path);
    }
}

// The floats in the order of their values, so that neighbours differ by one.
std::int64_t ordered(float f) {
    const auto b = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(f));
    // Positive floats already sort as their bit patterns; negative ones run backwards and are
    // mirrored. −0.0 is the lowest 32-bit integer and maps to 0, the same as +0.0, and the
    // negative float nearest zero maps to −1. The result is 64 bits wide because the distance
    // between two floats can exceed 32 signed bits.
    return b < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - b : b;
}

// How the softplus pair compares with SLEEF's exp followed by its log1p.
struct PairSweep {
    std::uint64_t beyond_one_ulp = 0;
    float first_at = 0;
    // Counted per lane and path, so one input can add more than one.
    std::uint64_t unequal_paths = 0;
};

// Compares the pair with the two separate calls on every `stride`-th bit pattern. With `all_paths`
// it also holds each runnable path and the one-float form to the same bits, which multiplies the
// work.
PairSweep pair_sweep(std::uint64_t stride, bool all_paths) {
    // Stride 1 divides evenly into 2^29 blocks of eight, so no float is left out.
    const std::uint64_t blocks = (std::uint64_t{1} << 32) / (stride * vm::LANES);
    const std::vector<Path> paths = runnable_paths();
    return tbb::parallel_reduce(
        tbb::blocked_range<std::uint64_t>(0, blocks), PairSweep{},
        [&](const tbb::blocked_range<std::uint64_t>& r, PairSweep s) {
            for (std::uint64_t b = r.begin(); b != r.end(); ++b) {
                const vm::Lanes x = lanes_from(b * stride * vm::LANES, stride);
                const vm::Lanes pair = vm::log1p_exp(x);
                const vm::Lanes two = vm::apply(
                    Function::log1p, vm::apply(Function::exp, x, vm::best_path()), vm::best_path());
                for (std::size_t k = 0; k < vm::LANES; ++k) {
                    // At x = 100 the float exp is already infinite and so is its log1p, while ln(1
                    // + e^100) is 100 to the float; x is then the value to expect. An infinite x
                    // keeps the result of the two calls.
                    const float want = std::isinf(two[k]) && std::isfinite(x[k]) ? x[k] : two[k];
                    // NaNs are handled apart, because `ordered` would turn their patterns into
                    // distances without meaning.
                    const bool fine = std::isnan(want)
                                          ? std::isnan(pair[k])
                                          : !std::isnan(pair[k]) &&
                                                std::abs(ordered(pair[k]) - ordered(want)) <= 1;
                    // The old count is tested before it goes up, so only the first miss of this
                    // partial result records its input.
                    if (!fine && s.beyond_one_ulp++ == 0) s.first_at = x[k];
                }
                if (!all_paths) continue;
                for (Path path : paths) {
                    const vm::Lanes on = vm::log1p_exp(x, path);
                    for (std::size_t k = 0; k < vm::LANES; ++k)
                        if (std::bit_cast<std::uint32_t>(on[k]) !=
                                std::bit_cast<std::uint32_t>(pair[k]) ||
                            std::bit_cast<std::uint32_t>(vm::log1p_exp(x[k])) !=
                                std::bit_cast<std::uint32_t>(pair[k]))
                            ++s.unequal_paths;
                }
            }
            return s;
        },
        [](PairSweep a, const PairSweep& b) {
            // `a` covers the lower patterns, so its first miss wins and b's is taken only when `a`
            // has none. This must come before the counts are added, or the test would see b's
            // misses as a's.
            if (a.beyond_one_ulp == 0) a.first_at = b.first_at;
            a.beyond_one_ulp += b.beyond_one_ulp;
            a.unequal_paths += b.unequal_paths;
            return a;
        });
}

TEST(VectorMath, TheSoftplusPairIsWithinOneUlpOfTheTwoCallsOverEveryFloat) {
    // Every float, NaNs and infinities included; where SLEEF's exp
    // overflows the pair is x, the exact value to the float.
    const PairSweep every = pair_sweep(1, false);
    EXPECT_EQ(every.beyond_one_ulp, 0u) << "first at " << every.first_at;
    // Every path and the one-float form give the same bits.
    EXPECT_EQ(pair_sweep(kStride, true).unequal_paths, 0u);
}

TEST(VectorMath, TheSoftplusPairAtTheEdges) {
    const float inf = INFINITY;
    // Exact equality works here: ln(1 + e^0) is ln 2; at 30 the excess over x is about 1e-13, far
    // below the float spacing; at −200 the result is too small for any float; and at −103 ln(1 +
    // t) equals t to the float.
    const std::pair<float, float> cases[] = {
        {0.0f, 0.6931472f}, {-inf, 0.0f},     {inf, inf},
        {-200.0f, 0.0f},    {30.0f, 30.0f},   {1e30f, 1e30f},
        {-1e30f, 0.0f},     {100.0f, 100.0f}, {-103.0f, std::exp(-103.0f)}};
    for (const auto& [x, want] : cases) EXPECT_EQ(vm::log1p_exp(x), want) << x;
    EXPECT_TRUE(std::isnan(vm::log1p_exp(NAN)));
}

TEST(VectorMath, TheBestPathIsOneThisProcessorRuns) {
    EXPECT_TRUE(vm::can_run(vm::best_path()));
    EXPECT_NE(vm::best_path(), Path::scalar);
}

}  // namespace
}  // namespace orvan
