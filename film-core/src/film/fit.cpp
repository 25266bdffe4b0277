#include "film/fit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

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

void sort(std::array<Vertex, kVertices>& simplex) {
    std::stable_sort(simplex.begin(), simplex.end(), [](const Vertex& a, const Vertex& b) {
        return total_order_key(a.cost) < total_order_key(b.cost);
    });
}

}  // namespace

Params nelder_mead(const Cost& cost, const Params& start, const Params& steps, std::size_t rounds) {
    std::array<Vertex, kVertices> simplex;
    simplex[0] = {start, evaluate(cost, start)};
    for (std::size_t i = 1; i < kVertices; ++i) {
        Params p = start;
        p[i - 1] += steps[i - 1];
        simplex[i] = {p, evaluate(cost, p)};
    }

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
                for (std::size_t v = 1; v < kVertices; ++v) {
                    for (std::size_t i = 0; i < PARAMETERS; ++i)
                        simplex[v].at[i] = best.at[i] + 0.5 * (simplex[v].at[i] - best.at[i]);
                    simplex[v].cost = evaluate(cost, simplex[v].at);
                }
            }
        }
    }
    sort(simplex);
    return simplex[0].at;
}

}  // namespace orvan::fit
