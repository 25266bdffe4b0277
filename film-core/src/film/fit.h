#pragma once
// Minimising a cost over 13 parameters without derivatives: the downhill
// simplex method of Nelder and Mead (reflection 1, expansion 2, contraction
// 0.5, shrink 0.5). The cost is called one point at a time, never
// concurrently; a cost that is not a number counts as +∞.

#include <array>
#include <cstddef>
#include <functional>

namespace orvan::fit {

inline constexpr std::size_t PARAMETERS = 13;

using Params = std::array<double, PARAMETERS>;
using Cost = std::function<double(const Params&)>;

// The parameters of the best vertex found after at most `rounds` rounds,
// starting from `start` and a first simplex of one step along each parameter.
// With 0 rounds, the best vertex of the first simplex.
Params nelder_mead(const Cost& cost, const Params& start, const Params& steps, std::size_t rounds);

}  // namespace orvan::fit
