#pragma once
// Minimising a cost over 13 parameters without derivatives: the downhill
// simplex method of Nelder and Mead (reflection 1, expansion 2, contraction
// 0.5, shrink 0.5). A cost that is not a number counts as +∞.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvan::fit {

inline constexpr std::size_t PARAMETERS = 13;

using Params = std::array<double, PARAMETERS>;
using Cost = std::function<double(const Params&)>;

// How the cost may be called. One point at a time, never concurrently; or
// from several threads at once (a cost that depends on the point alone),
// so that the points whose costs do not depend on one another are
// evaluated side by side: the first simplex's vertices and a shrink's new
// ones. The points and their costs are the same either way, and so is the
// result.
enum class Calls : std::uint8_t { one_at_a_time, concurrent };

// The parameters of the best vertex found after at most `rounds` rounds,
// starting from `start` and a first simplex of one step along each parameter.
// With 0 rounds, the best vertex of the first simplex.
Params nelder_mead(const Cost& cost, const Params& start, const Params& steps, std::size_t rounds,
                   Calls calls = Calls::one_at_a_time);

}  // namespace orvan::fit
