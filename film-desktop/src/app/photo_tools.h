#pragma once
// The two tools drawn on the fitted photo: the crop overlay (drag the box,
// its edges and corners over a shaded frame with thirds lines, keeping the
// chosen shape) and the white-balance picker (a ring at the pointer; a
// click on something neutral sets temperature and tint so that it comes
// out grey). The pure pieces are here for the tests; the drawing is in
// `App::crop_overlay` and `App::white_balance_picker`.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "edit/geometry/framing.h"
#include "linear_image.h"

namespace orvan::photo_tools {

// Handles of the crop box.
inline constexpr std::uint8_t NO_HANDLE = 255;
enum Handle : std::uint8_t {
    inside = 0,
    left = 1,
    right = 2,
    top = 3,
    bottom = 4,
    top_left = 5,
    top_right = 6,
    bottom_left = 7,
    bottom_right = 8,
};
// How near an edge a press grabs it, in points.
inline constexpr float GRAB = 14;
// The smallest box a drag leaves, as a fraction of the photo.
inline constexpr float MIN_SIDE = 0.05f;

// The crop shapes: name and width : height (none for "Free"; "Original"
// takes the photo's own, 0 here).
struct CropShape {
    std::string_view name;
    std::optional<float> ratio;
};
inline constexpr std::array<CropShape, 8> CROP_SHAPES = {{
    {"Free", std::nullopt},
    {"Original", 0.0f},
    {"35mm  3:2", 1.5f},
    {"6×4.5  4:3", 4.0f / 3.0f},
    {"6×6  1:1", 1.0f},
    {"6×7  5:4", 1.25f},
    {"Wide  16:9", 16.0f / 9.0f},
    {"Pano  65:24", 65.0f / 24.0f},
}};

// The handle a press at (x, y) grabs (fractions of the photo), with the
// grab distances gx, gy as fractions; NO_HANDLE outside the grown box.
std::uint8_t grab_handle(const CropRect& crop, float x, float y, float gx, float gy);

// The crop after dragging `handle` of `start` by (dx, dy) (fractions of the
// photo); when locked, the box keeps `ratio` (its width over its height in
// fractions, the shape's box factor) and grows from the opposite edge or
// corner, or from its centre across an edge. The box stays inside the
// photo and never shrinks below MIN_SIDE (a locked box near an edge may
// pass it by that minimum).
CropRect crop_handles(const CropRect& start, std::uint8_t handle, float dx, float dy, bool locked,
                      float ratio);

// The ratio a shape locks the box to, in fractions of a W′ × H′ photo (its
// size after quarter turns): r × H′ / W′; none for "Free".
std::optional<float> locked_ratio(std::uint8_t shape, bool upright, float turned_w, float turned_h);

// The length of the corner brackets of a box of w × h points.
float bracket_length(float w, float h);

// The pixel of a W × H picture under a click at the fractions (fx, fy) of a
// drawn rectangle that shows it inside a border of `sides` (left, top,
// right, bottom pixels); none on the border.
std::optional<std::array<std::uint32_t, 2>> pixel_under(float fx, float fy, std::uint32_t w,
                                                        std::uint32_t h,
                                                        std::array<std::uint32_t, 4> sides);

// The mean colour of the 5 × 5 pixels around (x, y), clipped to the picture.
std::array<float, 3> mean_around(const LinearImage& image, std::uint32_t x, std::uint32_t y);

// "White balance: temperature {}, tint {}{}" with the values × 100, signed,
// and the note when the colour is beyond the sliders' reach.
std::string white_balance_status(float temperature, float tint, bool beyond_reach);

}  // namespace orvan::photo_tools
