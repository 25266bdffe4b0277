#pragma once
// The vignette of the edit. With the film stage off and any style but paint
// overlay it is Lightroom's post-crop vignette on scene light; otherwise an
// exposure fall-off in stops, or for paint overlay a blend toward black or
// white. Positions are pixel centres of the rendered picture; sizes come
// from its `Frame`. Every function is pure and allocates nothing.

#include <array>

#include "edit/frame.h"

namespace orvan {

struct EditParams;
using Rgb = std::array<float, 3>;

namespace effects {

inline constexpr float VIGNETTE_STOPS = 2.0f;
inline constexpr float VIGNETTE_SQUARE_POWER = 8.0f;
inline constexpr float VIGNETTE_HIGHLIGHT_FROM = 0.5f;
inline constexpr float LR_VIGNETTE_RADIUS = 0.973f;
inline constexpr float LR_VIGNETTE_HARDNESS = 2.53f;
inline constexpr float LR_VIGNETTE_DARK_POWER = 1.78f;
inline constexpr float LR_VIGNETTE_AMOUNT_POWER = 1.434f;
inline constexpr float LR_VIGNETTE_LIGHT = 0.096f;
inline constexpr float LR_VIGNETTE_LIGHT_SPREAD = 0.347f;
// Stands for an infinite mask past a hard edge (the shaders use it too).
inline constexpr float LR_HARD_EDGE_MASK = 10000.0f;

// `vignette_style` rounded halves away from zero (1 highlight priority,
// 2 colour priority, 3 paint overlay; anything else acts like 1).
int vignette_style(const EditParams& p);

// 1 at every corner for every roundness.
float vignette_distance(float x, float y, const Frame& frame, const EditParams& p);
// 0..1, how much of the fall-off applies at (x, y).
float vignette_reach(float x, float y, const Frame& frame, const EditParams& p);
// Lightroom's mask at a distance: 0 inside the radius.
float lightroom_vignette_spread(float distance, const EditParams& p);

Rgb lightroom_vignette(const Rgb& rgb, float x, float y, const Frame& frame, const EditParams& p,
                       int style);
// Unchanged (bit for bit) when `vignette_amount` is 0.
Rgb vignette(const Rgb& rgb, float x, float y, const Frame& frame, const EditParams& p);

}  // namespace effects
}  // namespace orvan
