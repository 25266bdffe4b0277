#pragma once
// The spot canvas: the dust-spot tool on the fitted photo. A click on a
// speck adds a spot with a source found for it; a spot, or the chosen
// spot's source, is dragged; every spot is a ring, the chosen one with its
// dashed source ring and a line between them. "Visualize spots" shows,
// in place of the photo, a black-and-white picture of its fine detail with
// the spots applied, in which the specks left stand out.

#include <array>
#include <cstdint>
#include <span>

#include "edit/geometry/framing.h"
#include "edit/local/spots.h"
#include "linear_image.h"
#include "platform/textures.h"

namespace orvan {
class App;
namespace view {
struct ImageResponse;
}
}  // namespace orvan

namespace orvan::spotting {

// The detail picture's longest side, in pixels.
inline constexpr std::uint32_t VIEW_SIDE = 1600;

// The edge threshold of a faintness f: 0.125 × 0.04^f.
float speck_threshold(float faintness);

// The preview's fine detail after the spots: white where the difference of
// a small and a large blur of its square-root luma is above the threshold,
// black elsewhere and outside the photo; framed as the photo is, at most
// VIEW_SIDE pixels on its long side.
platform::Picture visualize(const LinearImage& preview, std::span<const Spot> spots,
                            const Framing& framing, float faintness);

// Draws and handles the spot tool for one frame over the photo drawn in
// `rect` (left, top, right, bottom).
void spot_canvas(App& app, const view::ImageResponse& response, std::array<float, 4> rect);

}  // namespace orvan::spotting
