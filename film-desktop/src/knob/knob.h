#pragma once
// The round control of the simple mode: one setting as a dial with its value
// in the middle and its label under it. It edits the float a setting row
// would, with the same SliderSpec, by dragging (up or right turns it up;
// Shift five times finer), the scroll wheel (no modifier needed) and a
// double-click reset; it takes no keys and has no part in the row memory.

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "sliders/spec.h"

namespace orvan::knob {

// Points of drag (or of scroll, at half the speed) across the whole range.
inline constexpr float TRAVEL = 260;

// Where the parts of a knob of size d lie, its rectangle's top-left at `at`:
// d × (2R + 16), the body radius r = 0.34 d, the arc radius R = r + 9, the
// centre R + 6 below the top, in the middle.
struct Geometry {
    ImVec2 min, max, centre;
    float body = 0, arc = 0;
};
Geometry geometry(ImVec2 at, float d);

// The angle in degrees of a position (y points down): 135 at the low end,
// 270 (the top) in the middle, 405 at the high end.
float angle_of(const sliders::SliderSpec& spec, float position);

// One frame's input on the knob.
struct Input {
    bool dragged = false;
    ImVec2 drag{0, 0};  // the pointer's movement this frame
    bool hovered = false;
    float scroll_y = 0;  // points, up positive
    bool double_clicked = false;
    bool shift = false;
};

// The stored value after the frame's input, in the order drag, scroll,
// double-click; `value` is the stored value at the start.
float step(const sliders::SliderSpec& spec, float value, float reset, const Input& input);

// The text in the knob's middle: the row's text, but units always signed.
std::string middle_text(const sliders::SliderSpec& spec, float position);

// The change arc: from the reset's angle to the current one (smaller angle
// first) in ceil(difference / 3) steps (at least 1), or none within 0.5°.
struct Arc {
    float from = 0, to = 0;
    int steps = 0;
};
std::optional<Arc> change_arc(float angle, float reset_angle);

inline constexpr std::string_view HOVER =
    "Drag up or right to turn it up (Shift: finer), scroll to nudge, double-click to reset";

// Draws the knob of size d and handles its input; true when the stored value
// differs at the end from its value at the start.
bool knob(float& value, const sliders::SliderSpec& spec, float reset, std::string_view label,
          float d);

// Paints a knob (for the position of `value`) into its geometry.
void paint(ImDrawList* painter, const Geometry& g, const sliders::SliderSpec& spec, float value,
           float reset, std::string_view label, bool hovered);

}  // namespace orvan::knob
