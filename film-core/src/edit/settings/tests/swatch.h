#pragma once
// Test-only: a Point Color entry with every field set, in use when a shift is
// not 0.

#include "edit/settings/params.h"

namespace orvan::testing_swatch {

inline PointColor swatch(float hue, float hue_shift, float variance = 0) {
    PointColor c;
    c.hue = hue;
    c.saturation = 0.5f;
    c.luminance = 0.25f;
    c.range = 1;
    c.hue_shift = hue_shift;
    c.variance = variance;
    c.hue_range = {0.1f, 0.2f, 0.3f, 0.4f};
    c.saturation_range = {1, 2, 3, 4};
    c.luminance_range = {-1, -2, -3, -4};
    return c;
}

}  // namespace orvan::testing_swatch
