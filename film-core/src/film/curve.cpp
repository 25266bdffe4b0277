/*
 * Derives altered layer curves and offers the shared curve arithmetic for single floats, so one
 * pixel and eight lanes run the same formulas.
 */
#include "film/curve.h"

#include <algorithm>
#include <cmath>

#include "film/curve_lanes.h"
#include "support/numeric.h"

namespace orvan {

using numeric::clampf;

ChannelCurve ChannelCurve::reshaped(float f, float new_dmax) const {
    ChannelCurve out = *this;
    out.gamma = gamma * std::max(f, 0.2f);
    out.dmax = new_dmax;
    const float c = dmax - (dmax - dmin) * 0.5f;
    // Solves dmax − range/2 + gamma × midpoint, the slide line at log_h 0, for the new midpoint.
    // With dmin 0, dmax 3, gamma 2 and midpoint 0.3 it is 2.1; f 2 and new_dmax 3.4 then need
    // midpoint 0.1.
    out.midpoint = ((gamma * midpoint + c) - out.dmax + (out.dmax - dmin) * 0.5f) / out.gamma;
    return out;
}

ChannelCurve ChannelCurve::dye_scaled(float k) const {
    ChannelCurve out = *this;
    out.dmax = dmin + (dmax - dmin) * k;
    out.gamma = gamma * k;
    // softplus(kx, ks) equals k × softplus(x, s), so the softnesses must scale too; the midpoint
    // stays.
    out.shadow_softness = shadow_softness * k;
    out.highlight_softness = highlight_softness * k;
    return out;
}

namespace curve {

float softplus(float x, float s) { return film::lanes::softplus(x, s); }

float dye_amount(float log_h, const ChannelCurve& c) { return film::lanes::dye_amount(log_h, c); }

float film_curve(float log_h, const ChannelCurve& c) { return film::lanes::film_curve(log_h, c); }

float negative_curve(float log_h, const ChannelCurve& c) {
    return film::lanes::negative_curve(log_h, c);
}

float density_to_light(float density) { return film::lanes::density_to_light(density); }

}  // namespace curve
}  // namespace orvan
