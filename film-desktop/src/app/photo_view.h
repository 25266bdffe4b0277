#pragma once
// The centre of the develop page. Once a frame it decides what is shown:
// a hint while there is no photo, the photo fitted to the panel, the photo
// at 100 % (one photo pixel to one screen pixel) with panning, a held
// variation (the peek), the photo rectangle the sheets draw their cells in,
// or the photo under a tool. It owns `ViewXform`, the map between screen
// points and photo points that every tool drawn on the photo uses, the zoom
// bar, and the full-size render behind the 100 % view.
//
// Hooks for the views and tools drawn over the photo:
// - `photo_to_screen` gives the `ViewXform` of the photo as drawn this
//   frame; `ViewXform::to_screen` / `to_image` map photo points (fractions
//   of the unturned, uncropped photo) to screen points and back.
// - `photo_rect` is the rectangle of the picture on screen; with a view
//   mode set it is recorded in `App::strip.area` for the cells.
// - `ImageResponse` carries the clicks and drags on the picture to a tool.

#include <imgui.h>

#include <array>
#include <optional>
#include <string>

#include "edit/geometry/border.h"
#include "edit/geometry/framing.h"
#include "platform/textures.h"

namespace orvan {

class App;

// The map between the screen rectangle of the framed photo as drawn and
// photo points: through quarter turns, mirror, straighten, crop and border.
struct ViewXform {
    std::array<float, 4> rect{};           // left, top, right, bottom in screen points
    std::array<float, 2> photo_size{};     // W, H of the preview image in pixels
    std::array<float, 2> border_offset{};  // left and top border widths in pixels
    std::array<float, 2> framed_size{};    // crop output plus both borders, in pixels
    float shortest_side = 1;               // min(W, H), at least 1
    FramingGeometry geometry;

    // `rect` on screen shows the preview (w × h) framed by `framing` with
    // its crop `crop` and, when `shown_border` is given, that border.
    static ViewXform make(std::array<float, 4> rect, std::uint32_t w, std::uint32_t h,
                          const Framing& framing, const CropRect& crop,
                          const std::optional<Border>& shown_border);

    ImVec2 to_screen(Point photo) const;
    Point to_image(ImVec2 screen) const;
};

namespace view {

// A variation held up for a moment in place of the photo.
struct Peek {
    platform::TextureHandle texture;
    std::string name;
};

// What the picture's area sensed this frame.
struct ImageResponse {
    ImVec2 min, max;  // the area the picture was placed in
    bool hovered = false;
    bool clicked = false;         // primary button
    bool double_clicked = false;  // primary button
    bool dragging = false;
    bool active = false;  // held since a press on it
};

// The picture's rectangle in `area` (min, max): centred and fitted with its
// aspect kept; the area itself when the fit has no finite scale.
std::array<float, 4> photo_rect(ImVec2 min, ImVec2 max, float w, float h);

// The texture fitted into the available area; the second also senses clicks
// and drags over the area.
void image_in_rect(const platform::TextureHandle& texture);
ImageResponse image_in_rect_b(const platform::TextureHandle& texture);

// The 100 % view in `min`..`max`, panned by drags; a double-click turns it
// off. `w`, `h`: the picture's size in points.
void zoom_view(App& app, ImVec2 min, ImVec2 max, const platform::TextureHandle& texture, float w,
               float h);

// "100%", "FIT" and "CROP"; sets `changed` when the crop switch flipped.
void zoom_bar(App& app, bool& changed);

// The `ViewXform` of the photo drawn in `rect`; none without a preview.
std::optional<ViewXform> photo_to_screen(const App& app, std::array<float, 4> rect);

// The panel body.
void photo_view(App& app, const std::optional<Peek>& peek);

}  // namespace view
}  // namespace orvan
