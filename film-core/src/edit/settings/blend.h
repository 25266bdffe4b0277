#pragma once
// Mixing two complete edit settings by a factor: 0 (or less) gives the first
// exactly, 1 (or more) the second. Between them every float is interpolated
// linearly, then hue angles with a strength go the short way round, choices
// switch at one half, the light on the film switches when one side has none,
// the white point mixes through its reciprocal and the Point Color swatches
// follow their own rule (`PointColors::blend`). The mix itself is
// `EditParams::blend` (defined in blend.cpp): it cannot fail, allocates
// nothing, and a factor that is not a number counts as 0.

#include "edit/settings/params.h"

namespace orvan::blend {

// A hue in degrees between h1 and h2 the short way round (the result in
// 0..360); 180 degrees apart it moves downward.
float hue_between(float h1, float h2, float x);

}  // namespace orvan::blend
