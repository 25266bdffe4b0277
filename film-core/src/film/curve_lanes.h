#pragma once
// The two characteristic curves (curve.h) written once for one float and
// for eight lanes (vector_math::Lanes); see film_lanes.h for the rules that
// make both give the same bits.

#include "film/curve.h"
#include "support/vector_math.h"

namespace orvan::film::lanes {

namespace vm = vector_math;

// The curves are inlined into their callers, so that the lanes stay in
// registers from one step to the next instead of passing through memory.

// s × ln(1 + e^(x/s)), or x once x/s > 20.
template <class V>
[[gnu::always_inline]] inline V softplus(const V& x, float s) {
    const V t = x / s;
    return vm::select(t > 20.0f, x, s * vm::log1p_exp(t));
}

template <class V>
[[gnu::always_inline]] inline V dye_amount(const V& log_h, const ChannelCurve& c) {
    const float range = c.dmax - c.dmin;
    const V line = range * 0.5f + c.gamma * (log_h - c.midpoint);
    const V above_low_end = softplus(line, c.shadow_softness);
    return range - softplus(range - above_low_end, c.highlight_softness);
}

// A curve broken by a singular re-balance (dmax below dmin, or not a number)
// yields its dmin rather than an undefined clamp.
inline bool usable(const ChannelCurve& c) { return c.dmin <= c.dmax; }

template <class V>
[[gnu::always_inline]] inline V film_curve(const V& log_h, const ChannelCurve& c) {
    if (!usable(c)) return vm::splat<V>(c.dmin);
    return vm::clamp(c.dmax - dye_amount(log_h, c), c.dmin, c.dmax);
}

template <class V>
[[gnu::always_inline]] inline V negative_curve(const V& log_h, const ChannelCurve& c) {
    if (!usable(c)) return vm::splat<V>(c.dmin);
    return vm::clamp(c.dmin + dye_amount(log_h, c), c.dmin, c.dmax);
}

template <class V>
[[gnu::always_inline]] inline V density_to_light(const V& density) {
    return vm::exp10(-density);
}

}  // namespace orvan::film::lanes
