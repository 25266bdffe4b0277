// The Frame section: turn, straighten and crop.

#include "app/develop/crop.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/develop/bodies.h"
#include "app/develop/hint_line.h"
#include "app/develop/stack.h"
#include "app/photo_tools.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "platform/fonts.h"
#include "rows/setting_row.h"

namespace orvan::develop {

namespace {

using photo_tools::CROP_SHAPES;

// The shapes whose portrait form is a different shape.
bool can_stand_upright(std::uint8_t shape) {
    // The size check comes first, so an out-of-range shape is never used as an index. Shapes 1 and
    // 4 are excluded by position, which ties this line to the order of CROP_SHAPES.
    return shape < CROP_SHAPES.size() && CROP_SHAPES[shape].ratio && shape != 1 && shape != 4;
}

// Each quarter turn also flips `upright`, because a landscape box turned by 90 degrees stands
// portrait.
void turn_buttons(Framing& framing, bool& upright) {
    if (ImGui::Button("⟲ 90°")) {
        turn(framing, -1);
        upright = !upright;
    }
    widgets::item_hover_text("Turn anticlockwise");
    if (widgets::row_button("⟳ 90°", {.first = false})) {
        turn(framing, 1);
        upright = !upright;
    }
    widgets::item_hover_text("Turn clockwise");
    if (widgets::row_button("Mirror", {.first = false})) mirror(framing);
    widgets::item_hover_text("Flip left ↔ right");
}

}  // namespace

// Expects `crop` as fractions of the turned picture, from 0 to 1. Clockwise, a point (x, y) moves
// to (1 − y, x), so a crop with left 0.1, top 0.2, right 0.5, bottom 0.6 becomes 0.4, 0.1, 0.8,
// 0.5. The old rectangle is copied first because each new side depends on a different old one.
void turn(Framing& framing, int step) {
    CropRect& c = framing.crop;
    const CropRect o = c;
    if (step > 0)
        c = {1 - o.bottom, o.left, 1 - o.top, o.right};
    else
        c = {o.top, 1 - o.right, o.bottom, 1 - o.left};
    // Adding 3 modulo 4 is one step back without going below zero: 0 becomes 3.
    framing.quarter_turns = static_cast<std::uint8_t>((framing.quarter_turns + (step > 0 ? 1 : 3)) % 4);
}

void mirror(Framing& framing) {
    // Left and right swap roles, so both are read from a copy; otherwise the second line would use
    // the side just written.
    const CropRect o = framing.crop;
    framing.crop.left = 1 - o.right;
    framing.crop.right = 1 - o.left;
    framing.mirrored = !framing.mirrored;
}

std::optional<CropRect> centred_box(std::uint8_t shape, bool upright, float turned_w,
                                    float turned_h) {
    const auto e = photo_tools::locked_ratio(shape, upright, turned_w, turned_h);
    if (!e) return std::nullopt;
    // The longer side fills the picture and the other follows from the ratio. A ratio of 0.75
    // gives a box 0.75 wide and 1 high, from 0.125 to 0.875 across; 1.25 gives full width and a
    // height of 0.8.
    const float w = *e < 1 ? *e : 1, h = *e < 1 ? 1 : 1 / *e;
    return CropRect{(1 - w) / 2, (1 - h) / 2, (1 + w) / 2, (1 + h) / 2};
}

void crop_box(App& app) {
    if (!app.preview) return;
    // The preview's size is that of the unturned picture, so after an odd number of quarter turns
    // its width and height trade places.
    const bool odd = app.framing.quarter_turns % 2 == 1;
    const auto w = static_cast<float>(app.preview->width), h = static_cast<float>(app.preview->height);
    if (auto box = centred_box(app.crop_tool.shape, app.crop_tool.upright, odd ? h : w, odd ? w : h))
        app.framing.crop = *box;
}

void crop_section(App& app) {
    Framing& f = app.framing;
    CropTool& tool = app.crop_tool;
    const Framing before = f;

    theme::section_heading("Turn");
    turn_buttons(f, tool.upright);

    theme::section_heading("Straighten");
    rows::setting_row(f.straighten, 0, sliders::SliderSpec::units(-45, 45, 1, "°"), "Angle")
        .on_hover("Turns the picture a little, enlarged so no corners are empty");

    theme::section_heading("Crop");
    const std::uint8_t shape_was = tool.shape;
    // Taken after the turn buttons have run, so a quarter turn that flips `upright` does not count
    // as a new choice. The crop has already turned along and would otherwise be replaced by the
    // centred box.
    const bool upright_was = tool.upright;
    const std::string face(CROP_SHAPES[std::min<std::size_t>(tool.shape, CROP_SHAPES.size() - 1)].name);
    if (widgets::begin_combo("Shape", face)) {
        for (std::size_t i = 0; i < CROP_SHAPES.size(); ++i) {
            const std::string name(CROP_SHAPES[i].name);
            if (ImGui::Selectable(name.c_str(), i == tool.shape))
                tool.shape = static_cast<std::uint8_t>(i);
        }
        ImGui::EndCombo();
    }
    enabled_group(can_stand_upright(tool.shape),
                  [&] { ImGui::Checkbox("Upright (portrait)", &tool.upright); });
    if (tool.shape != shape_was || tool.upright != upright_was) crop_box(app);

    if (widgets::row_button("Whole frame")) {
        // The full frame is set first and stays for "Free" or without a preview; with a locked
        // shape, crop_box then replaces it.
        f.crop = CropRect{};
        crop_box(app);
    }
    widgets::item_hover_text("No crop (or the largest box of the shape)");
    if (widgets::row_button("Reset framing", {.first = false})) {
        f = Framing{};
        tool.shape = 0;
        tool.upright = false;
    }
    widgets::item_hover_text("Unturned, unmirrored, straight, uncropped");

    ImGui::Dummy(ImVec2(0, 6));
    ImGui::PushFont(fonts::get(fonts::Family::proportional, fonts::text_sizes().small));
    hint_line("Drag the box's corners or sides to resize it, inside it to move it. The crop shows "
              "on the other pages and in the export.");
    ImGui::PopFont();
    // Comparing with the copy from the start catches turns, slider moves, crops and resets alike,
    // without a flag in each branch.
    if (!(f == before)) app.needs_render = true;
}

}  // namespace orvan::develop
