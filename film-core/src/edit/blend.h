#pragma once
// Mixing two complete edit settings by a factor: 0 (or less) gives the first
// exactly, 1 (or more) the second. Between them every float is interpolated
// linearly, then hue angles with a strength go the short way round, choices
// switch at one half, the light on the film switches when one side has none,
// the white point mixes through its reciprocal and the Point Color swatches
// follow their own rule (`PointColors::blend`).

#include "edit/params.h"

namespace orvan::blend {

// Cannot fail and allocates nothing. A factor that is not a number counts
// as 0.
EditParams edit_params(const EditParams& a, const EditParams& b, float x);

// A hue in degrees between h1 and h2 the short way round (the result in
// 0..360); 180 degrees apart it moves downward.
float hue_between(float h1, float h2, float x);

}  // namespace orvan::blend
