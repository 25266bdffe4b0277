/*
 * Shapes each colour channel with a smooth curve through five equally spaced points. tone_curve
 * computes the tangents once per call, then evaluates the curve on the encoded value of each
 * channel and decodes the result; curve_at expects tangents that came from the same row of points.
 */
#include "edit/stages/tone_curve.h"

#include <cmath>

#include "edit/stages/scene_light.h"
#include "support/numeric.h"

namespace orvan::pipeline {

ToneRow curve_tangents(const ToneRow& y) {
    std::array<float, 4> d;
    for (int k = 0; k < 4; ++k) d[k] = (y[k + 1] - y[k]) * 4.0f;
    ToneRow m;
    m[0] = d[0];
    m[4] = d[3];
    // Where the slopes on both sides differ in sign, or one is 0, the point is a peak, a dip or a
    // flat edge, and a level tangent prevents overshoot.
    for (int k = 1; k <= 3; ++k) m[k] = d[k - 1] * d[k] > 0.0f ? (d[k - 1] + d[k]) / 2.0f : 0.0f;
    for (int k = 0; k < 4; ++k) {
        if (d[k] == 0.0f) {
            m[k] = 0.0f;
            m[k + 1] = 0.0f;
            continue;
        }
        const float a = m[k] / d[k];
        const float b = m[k + 1] / d[k];
        const float s = a * a + b * b;
        // With a = b = 3, s is 18 and f about 0.707, so both ratios shrink to about 2.12.
        // Intervals run left to right, each starting from the tangent its neighbour may already
        // have reduced.
        if (s > 9.0f) {
            const float f = 3.0f / std::sqrt(s);
            m[k] = f * a * d[k];
            m[k + 1] = f * b * d[k];
        }
    }
    return m;
}

float curve_at(const ToneRow& y, const ToneRow& m, float x) {
    x = numeric::clampf(x, 0.0f, 1.0f);
    // The index stops at 3, so x = 1 is the end of the last interval with t = 1.
    const std::size_t i = numeric::index_in(4.0f * x, 3);
    const float t = (x - 0.25f * static_cast<float>(i)) * 4.0f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (2.0f * t3 - 3.0f * t2 + 1.0f) * y[i] + (t3 - 2.0f * t2 + t) * 0.25f * m[i] +
           (3.0f * t2 - 2.0f * t3) * y[i + 1] + (t3 - t2) * 0.25f * m[i + 1];
}

Rgb tone_curve(const Rgb& rgb, const ToneRow& y) {
    if (y == ToneRow{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) return rgb;
    const ToneRow m = curve_tangents(y);
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        const float v = std::fmax(rgb[c], 0.0f);
        const float inside = std::fmin(v, 1.0f);
        const float x = numeric::clampf(scene_light::encode(inside), 0.0f, 1.0f);
        const float shaped = numeric::clampf(curve_at(y, m, x), 0.0f, 1.0f);
        out[c] = scene_light::decode(shaped) + (v - inside);
    }
    return out;
}

}  // namespace orvan::pipeline
