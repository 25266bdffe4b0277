#pragma once
// The target rule the photo rules are fitted to (see target.cpp).

#include <array>

#include "edit/analysis/clarity_rule.h"
#include "edit/analysis/stats.h"

namespace photo_rules_gen {

// Stops each direction adds at tone x at full slider strength, in the pair
// order of the rule curves: Shadows raised, Highlights lowered, Shadows
// lowered, Highlights raised.
std::array<double, 4> tone_rule(const orvan::photo_rules::PhotoStats& stats, double x);

// The share of a direction's stops carried by the base curve (looked up at
// a pixel's local base); the rest is carried by the tone curve.
inline constexpr double BASE_SHARE = 0.75;

// The Clarity curves wanted at level k: (c0, c1), the stops added where base
// and tone agree, and the local-contrast curve.
std::array<double, 2> clarity_rule(const orvan::photo_rules::ClarityValues& values, std::size_t k);

}  // namespace photo_rules_gen
