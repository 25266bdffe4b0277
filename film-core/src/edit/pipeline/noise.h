#pragma once
// The film grain of the edit's film stage and the light leak: pure functions
// of the pixel centre and the settings, drawn from the cell hash of
// film/grain.h, so they repeat on every render and agree with the shaders.

#include <array>
#include <cmath>

#include "edit/frame.h"
#include "film/grain.h"
#include "support/vector_math.h"

namespace orvan {

using Rgb = std::array<float, 3>;

namespace pipeline {

using film::grain::hash2;
using film::grain::value_noise;

// Value noise of grain cells size / grain scale pixels wide (so the grain
// keeps its size relative to the photo), roughened, in units of its
// deviation; colour 0 the same in all three layers, 1 three own noises.
// (0, 0, 0) for size ≤ 0. Over eight pixels at once, each lane the
// one-pixel bits.
Rgb film_grain_noise(float x, float y, const Frame& frame, float size, float roughness,
                     float colour);
std::array<vector_math::Lanes, 3> film_grain_noise(const vector_math::Lanes& x,
                                                   const vector_math::Lanes& y, const Frame& frame,
                                                   float size, float roughness, float colour);

inline constexpr int LEAK_PATCHES = 3;
inline constexpr float LEAK_INTENSITY = 1.44f;
inline constexpr Rgb LEAK_FRINGE = {1.0f, 0.25f, 0.04f};
inline constexpr Rgb LEAK_CORE = {1.0f, 0.75f, 0.35f};

// Deep red in the faint outer parts, orange-yellow in the core (f ≥ 1).
Rgb leak_colour(float f);

// The light of three soft patches placed along the frame's edges by the
// seed (rounded halves away from zero, saturating, NaN 0), times amount ×
// 1.44; exactly 0 for amount 0.
Rgb light_leak(float x, float y, const Frame& frame, float amount, float seed);

}  // namespace pipeline
}  // namespace orvan
