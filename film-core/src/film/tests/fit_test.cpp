/*
 * Checks the simplex minimiser through cost functions with known answers. It covers the first
 * simplex, early stopping, ties, costs that are NaN, convergence over repeated runs, and equal
 * results from serial and concurrent calls. A fit has 13 parameters, so a simplex has 14 vertices:
 * the start and one step along each parameter. Several tests allow 0 rounds, which leaves just
 * that first simplex to look at.
 */
#include "film/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orvan {
namespace {

using fit::Params;

// The steps look matching uses.
constexpr Params kSteps = {0.3, 0.15, 0.2, 0.2, 0.05, 0.15, 0.15, 0.1, 0.1, 0.1, 0.1, 0.1, 0.2};

Params zeros() { return Params{}; }

// Vertex 0 is the start, and vertex i moves parameter i - 1, so vertex 6 differs in parameter 5.
Params vertex(std::size_t i, const Params& start = zeros()) {
    Params p = start;
    if (i > 0) p[i - 1] += kSteps[i - 1];
    return p;
}

double distance(const Params& a, const Params& b) {
    double s = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(s);
}

TEST(NelderMead, FirstSimplexIsTheStartAndOneStepAlongEachParameter) {
    std::vector<Params> calls;
    Params start;
    for (std::size_t k = 0; k < start.size(); ++k) start[k] = 0.5 * static_cast<double>(k);
    fit::nelder_mead(
        [&](const Params& p) {
            // The test compares call order and appends to a plain vector, so it relies on the
            // default mode calling the cost one at a time.
            calls.push_back(p);
            return 1.0;
        },
        start, kSteps, 0);
    ASSERT_EQ(calls.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(calls[i], vertex(i, start)) << "vertex " << i;
}

TEST(NelderMead, ConstantCostStopsBeforeTheFirstStep) {
    int calls = 0;
    const Params start = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const Params best = fit::nelder_mead(
        [&](const Params&) {
            ++calls;
            return 3.5;
        },
        start, kSteps, 600);
    // Equal costs leave nothing to improve, so the fit ends after the 14 first calls, and the tie
    // goes to the start.
    EXPECT_EQ(best, start);
    EXPECT_EQ(calls, 14);
}

TEST(NelderMead, NoRoundsGivesTheBestOfTheFirstSimplex) {
    int calls = 0;
    const Params best = fit::nelder_mead(
        [&](const Params& p) {
            ++calls;
            // The start costs 1 and vertex 1 costs 1.3. Vertex 6 sets parameter 5 to 0.15 and
            // costs 0.85² = 0.7225, the lowest.
            return (p[5] - 1.0) * (p[5] - 1.0) + p[0];
        },
        zeros(), kSteps, 0);
    EXPECT_EQ(calls, 14);
    EXPECT_EQ(best, vertex(6));
}

TEST(NelderMead, TiedCostsKeepTheEarlierVertex) {
    // Vertices 3 and 7 both cost -1, and the one evaluated first has to win.
    const auto cost = [](const Params& p) { return p[2] > 0.0 || p[6] > 0.0 ? -1.0 : 0.0; };
    EXPECT_EQ(fit::nelder_mead(cost, zeros(), kSteps, 0), vertex(3));
}

TEST(NelderMead, StrictMinimumAtTheStartIsReturnedExactly) {
    const Params start = {0.1, -0.2, 0.3, 0.0, 1.0, 2.0, -1.0, 0.5, 0.25, 0.0, 0.0, 0.75, 1.5};
    const auto cost = [&](const Params& p) {
        double s = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k) s += (p[k] - start[k]) * (p[k] - start[k]);
        return s;
    };
    // Exact equality: the best vertex must be kept as it is, not averaged with its neighbours or
    // moved by a shrink.
    EXPECT_EQ(fit::nelder_mead(cost, start, kSteps, 1500), start);
}

TEST(NelderMead, FindsTheMinimumOfABowl) {
    Params target;
    for (std::size_t k = 0; k < target.size(); ++k) target[k] = 0.1 * static_cast<double>(k) - 0.4;
    const auto cost = [&](const Params& p) {
        double s = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k)
            s += static_cast<double>(k + 1) * (p[k] - target[k]) * (p[k] - target[k]);
        return s;
    };
    // As look matching runs it: three fits, each from the one before.
    Params at = zeros();
    // Each run builds a fresh simplex with full steps around the last result, which helps when the
    // previous one has collapsed too early.
    for (int run = 0; run < 3; ++run) at = fit::nelder_mead(cost, at, kSteps, 1500);
    EXPECT_LT(distance(at, target), 1e-3);
}

// 0/0 is a negative NaN on x86-64, first in the IEEE total order.
double negative_nan() { return std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0); }

TEST(NelderMead, ACostThatIsNotANumberNeverWins) {
    for (const double nan : {negative_nan(), std::numeric_limits<double>::quiet_NaN()}) {
        // Vertex 4 is the one with a NaN cost. The start costs 1 and must win under either sign,
        // so the costs cannot be sorted by the IEEE total order alone, where a negative NaN comes
        // first.
        const auto first = [&](const Params& p) { return p[3] > 0.0 ? nan : 1.0 + p[0]; };
        const Params best = fit::nelder_mead(first, zeros(), kSteps, 0);
        EXPECT_EQ(best, zeros()) << "sign " << std::signbit(nan);
    }
}

TEST(NelderMead, FitsAroundARegionWithoutACost) {
    // The bowl's minimum lies beside a region where the cost cannot be
    // measured; the fit must stay on the measurable side.
    const auto cost = [](const Params& p) {
        if (p[0] > 0.5) return negative_nan();
        double s = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k) s += (p[k] - 0.3) * (p[k] - 0.3);
        return s;
    };
    Params at = zeros();
    // The first step gives 0.45 + 0.3 = 0.75, past the limit of 0.5, while the minimum at 0.3 is
    // on the measurable side.
    at[0] = 0.45;  // one step along parameter 0 lands in the region
    for (int run = 0; run < 3; ++run) at = fit::nelder_mead(cost, at, kSteps, 1500);
    EXPECT_FALSE(std::isnan(cost(at)));
    Params target;
    target.fill(0.3);
    EXPECT_LT(distance(at, target), 1e-3);
}

// Costs evaluated side by side (the first simplex's vertices, a shrink's)
// give the fit that one at a time gives, bit for bit: a smooth bowl, a
// narrow curved valley, a rippled cost (contractions that fail, so the
// simplex shrinks) and one beside a region without a cost.
TEST(NelderMead, CostsCalledSideBySideGiveTheSameFit) {
    const auto bowl = [](const Params& p) {
        double s = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k)
            s += static_cast<double>(k + 1) * (p[k] - 0.2) * (p[k] - 0.2);
        return s;
    };
    const auto valley = [](const Params& p) {
        double s = 0.0;
        for (std::size_t k = 0; k + 1 < p.size(); ++k) {
            // The valley follows p[k + 1] = p[k]², with its minimum of 0 where every parameter is
            // 1.
            const double a = p[k + 1] - p[k] * p[k], b = 1.0 - p[k];
            s += 100.0 * a * a + b * b;
        }
        return s;
    };
    const auto ripples = [](const Params& p) {
        double s = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k)
            s += std::sin(40.0 * p[k] + static_cast<double>(k)) + 0.1 * p[k] * p[k];
        return s;
    };
    const auto beside_nothing = [](const Params& p) {
        if (p[0] > 0.5) return negative_nan();
        double s = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k) s += (p[k] - 0.3) * (p[k] - 0.3);
        return s;
    };
    // The costs capture nothing and change no shared state, which concurrent calls require. The
    // last case starts at 0.3 in parameter 0, so its first step to 0.6 has no cost.
    const struct {
        const char* name;
        fit::Cost cost;
        Params start;
    } cases[] = {
        {"bowl", bowl, zeros()},
        {"valley", valley, zeros()},
        {"ripples", ripples, zeros()},
        {"beside nothing", beside_nothing, vertex(1)},
    };
    for (const auto& c : cases) {
        // Each mode continues from its own result, so a difference in an early run is carried into
        // the later ones.
        Params one = c.start, side = c.start;
        for (int run = 0; run < 3; ++run) {
            one = fit::nelder_mead(c.cost, one, kSteps, 600, fit::Calls::one_at_a_time);
            side = fit::nelder_mead(c.cost, side, kSteps, 600, fit::Calls::concurrent);
        }
        EXPECT_EQ(side, one) << c.name;
    }
}

}  // namespace
}  // namespace orvan
