#pragma once
// A colour given as a hue and a strength: the hue goes round a painted hue
// disc (0° to the right of the middle, growing counter-clockwise), the
// strength out from the middle to the rim. Drag to pick (Shift: the handle
// follows at a fifth of the pointer's speed), Alt+scroll for the strength,
// double-click to turn it off (the hue is kept). It edits two settings in
// place and keeps nothing between frames.

#include <imgui.h>

#include <string>
#include <string_view>

#include "edit/settings/params.h"

namespace orvan::colour_wheel {

struct Value {
    float hue = 0;       // degrees; written in [0, 360), read as any angle
    float strength = 0;  // 0 (off) .. the wheel's maximum
    bool operator==(const Value&) const = default;
};

// The hue wrapped into [0, 360) (NaN as 0).
float wrapped(float hue);

// A point q relative to the middle (y down) on a wheel of radius R: the
// strength from the distance (at most the maximum, at the rim), the hue from
// the direction (kept at the very middle).
Value from_point(ImVec2 q, float radius, float max, Value old);

// The handle relative to the middle.
ImVec2 handle_offset(Value v, float max, float radius);

// Alt+scroll of t points: a 400-point scroll across the strengths (a fifth
// as fast with Shift), kept within 0..max.
Value scrolled(Value v, float t, bool shift, float max);

// The colour of a hue on the disc: HSV (hue, 0.75, 0.9) in linear light as
// 8-bit sRGB.
ImU32 hue_colour(float degrees);

// "210° · 35", or "off" while the strength is not above 0.
std::string value_line(Value v, float max);

inline constexpr std::string_view HOVER =
    "Drag to pick a colour: round the wheel for the hue, out from the middle for the strength "
    "(Shift: finer). Alt+scroll for strength, double-click to turn it off.";

// One frame's input on a wheel.
struct Input {
    bool dragged = false;
    ImVec2 pointer{0, 0};  // the pointer relative to the middle
    ImVec2 drag{0, 0};     // its movement this frame
    bool shift = false;
    bool alt_scroll = false;
    float scroll = 0;  // horizontal + vertical, points
    bool double_clicked = false;
};
Value step(Value v, const Input& in, float max, float radius);

// The wheel of diameter `size` (with its label and value line under it, in
// a (size + 8) × (size + 38) area); true when the hue or the strength
// changed.
bool colour_wheel(float& hue, float& strength, float max, std::string_view label, float size);

// Paints a wheel whose middle is at `centre`.
void paint(ImDrawList* painter, ImVec2 centre, float radius, Value v, float max,
           std::string_view label);

// The sizes of the rows of wheels for the width w a section has.
float grading_size(float w);       // min(120, max(70, (w − 36) / 3))
float split_toning_size(float w);  // min(150, max(90, (w − 24) / 2))
float filter_size(float w);        // min(190, max(120, w − 40))

// The colour grading's Shadows, Midtones and Highlights wheels in a row.
void grading_wheels(EditParams& settings, float w, bool& changed);
// The grading's Global wheel, on its own.
void global_wheel(EditParams& settings, float w, bool& changed);
// The split toning's Shadows and Highlights wheels in a row.
void split_toning_wheels(EditParams& settings, float w, bool& changed);

}  // namespace orvan::colour_wheel
