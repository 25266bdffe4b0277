#pragma once
// Small colour helpers shared by the per-pixel stages and the look upgrade:
// Rec.709 luminance of linear light and the smooth step.

#include <array>

#include "support/numeric.h"

namespace orvan::colour_math {

inline float luma(const std::array<float, 3>& c) {
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

// t² (3 − 2t) with t = (x − a) / (b − a) clamped to 0..1.
inline float smoothstep(float a, float b, float x) {
    const float t = numeric::clampf((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace orvan::colour_math
