#include "film/fit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "parallel.h"

namespace orvan::fit {
namespace {

constexpr std::size_t kVertices = PARAMETERS + 1;
constexpr double kConverged = 1e-12;

struct Vertex {
    Params at;
    double cost;
};

// A cost that is not a number would sort ahead of everything in the IEEE
// total order (0/0 is a negative NaN on x86-64) and win: it counts as +∞.
double evaluate(const Cost& cost, const Params& p) {
    const double c = cost(p);
    return std::isnan(c) ? std::numeric_limits<double>::infinity() : c;
}

// A key whose integer order is the IEEE total order of the double.
std::int64_t total_order_key(double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// The costs of the points, each in its own slot: side by side when the
// cost may be called concurrently (each on one thread, its own loops run
// there: the points are what is spread over the pool), else in order.
template <std::size_t N>
std::array<double, N> evaluate_all(const Cost& cost, Calls calls,
                                   const std::array<Params, N>& points) {
    std::array<double, N> out{};
    if (calls == Calls::concurrent) {
        parallel::chunks(N, 1, [&](std::size_t i, std::size_t) {
            parallel::Inline alone;
            out[i] = evaluate(cost, points[i]);
        });
    } else {
        for (std::size_t i = 0; i < N; ++i) out[i] = evaluate(cost, points[i]);
    }
    return out;
}

void sort(std::array<Vertex, kVertices>& simplex) {
    std::stable_sort(simplex.begin(), simplex.end(), [](const Vertex& a, const Vertex& b) {
        return total_order_key(a.cost) < total_order_key(b.cost);
    });
}

}  // namespace

Params nelder_mead(const Cost& cost, const Params& start, const Params& steps, std::size_t rounds,
                   Calls calls) {
    std::array<Params, kVertices> first;
    for (std::size_t i = 0; i < kVertices; ++i) {
        first[i] = start;
        if (i > 0) first[i][i - 1] += steps[i - 1];
    }
    const std::array<double, kVertices> first_costs = evaluate_all(cost, calls, first);
    std::array<Vertex, kVertices> simplex;
    for (std::size_t i = 0; i < kVertices; ++i) simplex[i] = {first[i], first_costs[i]};

    Vertex& worst = simplex[kVertices - 1];
    for (std::size_t round = 0; round < rounds; ++round) {
        sort(simplex);
        const Vertex& best = simplex[0];
        if (std::abs(worst.cost - best.cost) < kConverged) break;

        Params c{};
        for (std::size_t k = 0; k < PARAMETERS; ++k) {
            double sum = 0.0;
            for (std::size_t v = 0; v + 1 < kVertices; ++v) sum += simplex[v].at[k];
            c[k] = sum / static_cast<double>(PARAMETERS);
        }
        const auto along = [&](double f) {  // c + f · (w − c)
            Params p;
            for (std::size_t k = 0; k < PARAMETERS; ++k) p[k] = c[k] + f * (worst.at[k] - c[k]);
            return p;
        };
        const auto away = [&](double f) {  // c − f · (w − c)
            Params p;
            for (std::size_t k = 0; k < PARAMETERS; ++k) p[k] = c[k] - f * (worst.at[k] - c[k]);
            return p;
        };

        const Params r = away(1.0);
        const double fr = evaluate(cost, r);
        if (fr < best.cost) {
            const Params e = away(2.0);
            const double fe = evaluate(cost, e);
            worst = fe < fr ? Vertex{e, fe} : Vertex{r, fr};
        } else if (fr < simplex[kVertices - 2].cost) {
            worst = {r, fr};
        } else {
            const Params k = along(0.5);
            const double fk = evaluate(cost, k);
            if (fk < worst.cost) {
                worst = {k, fk};
            } else {
                std::array<Params, PARAMETERS> shrunk;
                for (std::size_t v = 1; v < kVertices; ++v)
                    for (std::size_t i = 0; i < PARAMETERS; ++i)
                        shrunk[v - 1][i] = best.at[i] + 0.5 * (simplex[v].at[i] - best.at[i]);
                const std::array<double, PARAMETERS> costs = evaluate_all(cost, calls, shrunk);
                for (std::size_t v = 1; v < kVertices; ++v)
                    simplex[v] = {shrunk[v - 1], costs[v - 1]};
            }
        }
    }
    sort(simplex);
    return simplex[0].at;
}

}  // namespace orvan::fit
