#pragma once
// The small tone and colour steps of the per-pixel edit: exposure, the plain
// white balance and the graduated ND of the scene light, colour chrome,
// and after the film contrast, shadows and highlights, saturation, the
// highlight roll-off, Lights and fade. Each returns its input bit for bit
// at its neutral setting; a NaN setting counts as set.

#include <array>

#include "edit/frame.h"
#include "support/vector_math.h"

namespace orvan {

struct EditParams;
using Rgb = std::array<float, 3>;

namespace pipeline {

inline constexpr float MIDDLE_GREY = 0.18f;
inline constexpr float LIGHTS_MAX_SHIFT = 0.1f;
inline constexpr float FADE_MAX_LIFT = 0.06f;

// × 2^(ev + metered_ev) when that sum is not 0.
Rgb exposure(const Rgb& rgb, float ev, const EditParams& p);
// exposure for eight pixels, a Lanes a channel.
std::array<vector_math::Lanes, 3> exposure_lanes(const std::array<vector_math::Lanes, 3>& rgb,
                                                 float ev, const EditParams& p);
// Red × 2^(0.5 temperature), green × 2^(−tint), blue × 2^(−0.5 temperature)
// when temperature or tint is set.
Rgb white_balance(const Rgb& rgb, const EditParams& p);
// × 2^(−grad_nd_stops × cover) at the pixel centre's row y.
Rgb grad_nd(const Rgb& rgb, float y, const Frame& frame, const EditParams& p);
// × 2^(−amount · s²), s the perceptual saturation.
Rgb color_chrome(const Rgb& rgb, float amount);

// Channels above 0 become 0.18 (c / 0.18)^contrast.
Rgb contrast(const Rgb& rgb, float c);
// × 2^(highlights · w_h + shadows · w_s) by the stops from middle grey.
Rgb shadows_highlights(const Rgb& rgb, float shadows, float highlights);
// luma + (c − luma) · s.
Rgb saturation(const Rgb& rgb, float s);
// Channels above 0 become c (1 + c / w²) / (1 + c) for w > 0.
Rgb highlight_rolloff(const Rgb& rgb, float white_point);
// A bump in display luma between middle grey and white.
Rgb lights(const Rgb& rgb, float amount);
// c (1 − lift) + lift with lift = fade × 0.06.
Rgb fade(const Rgb& rgb, float amount);

}  // namespace pipeline
}  // namespace orvan
