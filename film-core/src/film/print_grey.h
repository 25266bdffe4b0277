#pragma once
// Where a paper layer prints middle grey. Apart from the rest of the print
// stage because the generator of the measured print tables needs it too,
// and links only this and the curves.

#include "film/curve.h"

namespace orvan::print {

// A paper layer's grey density lies this far above its dmin.
inline constexpr float GREY_PAPER_DENSITY = 0.75f;

// The log10 exposure at which the curve reaches dmin + 0.75 (60 steps of
// bisection over −10..10).
float grey_exposure(const ChannelCurve& curve);

}  // namespace orvan::print
