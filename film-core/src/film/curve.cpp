#include "film/curve.h"

#include <algorithm>
#include <cmath>

#include "support/numeric.h"

namespace orvan {

using numeric::clampf;

ChannelCurve ChannelCurve::reshaped(float f, float new_dmax) const {
    ChannelCurve out = *this;
    out.gamma = gamma * std::max(f, 0.2f);
    out.dmax = new_dmax;
    const float c = dmax - (dmax - dmin) * 0.5f;
    out.midpoint = ((gamma * midpoint + c) - out.dmax + (out.dmax - dmin) * 0.5f) / out.gamma;
    return out;
}

ChannelCurve ChannelCurve::dye_scaled(float k) const {
    ChannelCurve out = *this;
    out.dmax = dmin + (dmax - dmin) * k;
    out.gamma = gamma * k;
    out.shadow_softness = shadow_softness * k;
    out.highlight_softness = highlight_softness * k;
    return out;
}

namespace curve {

float softplus(float x, float s) {
    if (x / s > 20.0f) return x;
    return s * std::log1p(std::exp(x / s));
}

float dye_amount(float log_h, const ChannelCurve& c) {
    const float range = c.dmax - c.dmin;
    const float line = range * 0.5f + c.gamma * (log_h - c.midpoint);
    const float above_low_end = softplus(line, c.shadow_softness);
    return range - softplus(range - above_low_end, c.highlight_softness);
}

// A curve broken by a singular re-balance (dmax below dmin, or not a number)
// yields its dmin rather than an undefined clamp.
static bool usable(const ChannelCurve& c) { return c.dmin <= c.dmax; }

float film_curve(float log_h, const ChannelCurve& c) {
    if (!usable(c)) return c.dmin;
    return clampf(c.dmax - dye_amount(log_h, c), c.dmin, c.dmax);
}

float negative_curve(float log_h, const ChannelCurve& c) {
    if (!usable(c)) return c.dmin;
    return clampf(c.dmin + dye_amount(log_h, c), c.dmin, c.dmax);
}

float density_to_light(float density) { return std::pow(10.0f, -density); }

}  // namespace curve
}  // namespace orvan
