#pragma once
// Lightroom's Temperature and Tint: gains in a cone space applied to the
// scene light (edit/stages/scene_light.h), capped at the brighter of scene white and
// the colour's brightest channel, so no cone is ever darkened.

#include <array>

namespace orvan {

struct EditParams;
using Rgb = std::array<float, 3>;

namespace white_balance {

inline constexpr float TEMPERATURE_CONE_STOPS = 0.5f;
inline constexpr float TINT_CONE_STOPS = 0.75f;
inline constexpr float TEMPERATURE_GREEN_SHARE = 0.79f;
inline constexpr float TINT_RED_SHARE = 0.335f;
inline constexpr float TINT_RED_BEND = 0.087f;

inline constexpr float PROPHOTO_TO_CONES[3][3] = {{0.79073f, 0.31065f, -0.10510f},
                                                  {-0.10486f, 1.11838f, 0.00691f},
                                                  {0.01130f, -0.04350f, 0.85085f}};
inline constexpr float CONES_TO_PROPHOTO[3][3] = {{1.21837f, -0.33247f, 0.15320f},
                                                  {0.11430f, 0.86268f, 0.00711f},
                                                  {-0.01034f, 0.04852f, 1.17362f}};

// Stops per cone, the smallest of them 0.
Rgb cone_stops(float temperature, float tint);

// Unchanged (bit for bit) when both are exactly 0.
Rgb lightroom_white_balance(const Rgb& rgb, float temperature, float tint);

// The scene-light stage uses the Lightroom balance when the film stage is off
// and the camera back meters nothing.
bool uses_lightroom_white_balance(const EditParams& params);

}  // namespace white_balance
}  // namespace orvan
