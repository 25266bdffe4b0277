#pragma once
// The mask canvas: the chosen mask drawn on the fitted photo (its coverage
// in red, its outline and handles) and edited there: linear and radial
// shapes placed and reshaped by drags, brush strokes painted (Alt takes
// away). Positions are photo points (fractions of the unturned, uncropped
// preview); radii and brush sizes are fractions of its shorter side.
// The pure steps are here for the tests; `mask_canvas` draws one frame.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "edit/local/masks.h"

namespace orvan {
class App;
struct ViewXform;
namespace view {
struct ImageResponse;
}
}  // namespace orvan

namespace orvan::masking {

// A press closer than this (points) to a handle grabs it.
inline constexpr float HANDLE_REACH = 10;
// A press closer than this (points) to a linear mask's segment moves it.
inline constexpr float SEGMENT_REACH = 8;
// The most points one frame adds to a stroke.
inline constexpr std::size_t MAX_STEP_POINTS = 400;
// The smallest radius a drag leaves an ellipse, in short sides.
inline constexpr float MIN_RADIUS = 0.005f;

// One RGBA colour per cell of a coverage map (its first value): red at
// alpha coverage × 120, premultiplied; transparent where nothing is covered.
std::vector<std::array<std::uint8_t, 4>> mask_overlay_pixels(std::span<const LocalMaps::Cell> cells);

// The index of the first point closer than HANDLE_REACH to the pointer.
std::optional<std::size_t> handle_at_pointer(std::span<const ImVec2> points, ImVec2 pointer);

// The brush following the pointer to `p`: points added to the stroke one
// spacing (a fifth of its size) apart along the straight line from its last
// point, at most MAX_STEP_POINTS of them; w × h is the preview's size.
// True when points were added.
bool paint_towards(Stroke& stroke, Point p, float w, float h);

// Draws and edits the chosen mask for one frame over the photo drawn in
// `rect` (left, top, right, bottom).
void mask_canvas(App& app, const view::ImageResponse& response, std::array<float, 4> rect);

}  // namespace orvan::masking
