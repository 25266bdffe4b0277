#pragma once
// The film-style five-point tone curve: outputs at the display levels 0,
// 0.25, 0.5, 0.75 and 1, joined by a monotone cubic Hermite curve whose
// tangents are limited (Fritsch–Carlson) so a rising set of values never
// overshoots. It works per channel on the sRGB-encoded value.

#include <array>

namespace orvan {

using Rgb = std::array<float, 3>;
using ToneRow = std::array<float, 5>;

namespace pipeline {

// The limited tangents at the five points (output per input).
ToneRow curve_tangents(const ToneRow& y);

// The Hermite curve at x (clamped to 0..1); the value is not clamped.
float curve_at(const ToneRow& y, const ToneRow& m, float x);

// The curve on each channel of linear light. The identity row returns the
// colour bit for bit; light above 1 keeps its excess on top of the curve's
// value at 1, and a negative channel becomes the curve's value at 0.
Rgb tone_curve(const Rgb& rgb, const ToneRow& y);

}  // namespace pipeline
}  // namespace orvan
