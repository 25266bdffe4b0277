/*
 * Shows one float as a dial and edits it with the mouse: the stored value becomes a position on
 * the SliderSpec's scale, and the position becomes an angle. In a frame, knob() gathers the input,
 * step() works out the new value from it, and paint() draws that new value, so the dial doesn't
 * lag a frame behind. Nothing is remembered here between frames: the float is the caller's, ImGui
 * knows which item is held, and a drag adds the frame's movement to the value stored before it.
 * The geometry, angles, steps and texts need no ImGui frame.
 */
#include "knob/knob.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "platform/fonts.h"
#include "platform/wheel.h"
#include "sliders/colours.h"
#include "support/numeric.h"

namespace orvan::knob {

namespace {

constexpr float DEGREE = std::numbers::pi_v<float> / 180;

// With y pointing down, angles grow clockwise: at 270 the sine is −1, which puts the point
// straight above the centre.
ImVec2 on_circle(ImVec2 c, float angle, float radius) {
    return ImVec2(c.x + std::cos(angle * DEGREE) * radius, c.y + std::sin(angle * DEGREE) * radius);
}

// Strokes steps + 1 points as an open line. steps must be at least 1, since with 0 the first point
// would be 0 / 0.
void arc(ImDrawList* d, ImVec2 c, float radius, float from, float to, int steps, ImU32 colour,
         float thickness) {
    for (int i = 0; i <= steps; ++i)
        d->PathLineTo(on_circle(c, from + (to - from) * static_cast<float>(i) / steps, radius));
    d->PathStroke(colour, 0, thickness);
}

void centred_text(ImDrawList* d, ImFont* font, float size, ImVec2 at, ImU32 colour,
                  const std::string& text) {
    const ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
    d->AddText(font, size, ImVec2(at.x - s.x / 2, at.y - s.y / 2), colour, text.c_str());
}

}  // namespace

Geometry geometry(ImVec2 at, float d) {
    const float r = 0.34f * d, R = r + 9;
    return {at, ImVec2(at.x + d, at.y + 2 * R + 16), ImVec2(at.x + d / 2, at.y + R + 6), r, R};
}

float angle_of(const sliders::SliderSpec& spec, float position) {
    const sliders::PositionRange r = spec.position_range();
    // Written with ! so that NaN bounds end here as well as an empty range, which would divide by
    // zero below.
    if (!(r.hi > r.lo)) return 135;
    const float p = std::isnan(position) ? r.lo : numeric::clampf(position, r.lo, r.hi);
    return 135 + 270 * (p - r.lo) / (r.hi - r.lo);
}

// A drag and a scroll in one frame add up, because move_to carries p from one to the other.
// Movement past an end is cut off and forgotten, so the first movement back turns the knob again.
float step(const sliders::SliderSpec& spec, float value, float reset, const Input& in) {
    const sliders::PositionRange r = spec.position_range();
    const float f = in.shift ? 0.2f : 1.0f, range = r.hi - r.lo;
    float p = spec.position_of(value);
    float v = value;
    // A value is written only when the position moved, so a press that
    // does not move leaves a value between positions as it is.
    const auto move_to = [&](float q) {
        if (q != p) v = spec.value_at(q);
        p = q;
    };
    // Screen y grows downwards, so −y makes up count as more. On a range of 100, 26 points to the
    // right give 26 / 260 · 100 = 10 positions, or 2 with Shift.
    if (in.dragged)
        move_to(numeric::clampf(p + (in.drag.x - in.drag.y) / TRAVEL * range * f, r.lo, r.hi));
    if (in.hovered && in.scroll_y != 0)
        move_to(numeric::clampf(p + f * (in.scroll_y / TRAVEL * range * 0.5f), r.lo, r.hi));
    // Comes last so that the reset wins over any movement, and skips the position scale so that
    // the stored value is exactly reset.
    if (in.double_clicked) v = reset;
    return v;
}

std::string middle_text(const sliders::SliderSpec& spec, float position) {
    if (spec.kind != sliders::SliderKind::units) return sliders::value_text(spec, position);
    const float p = std::isnan(position) ? 0.0f : position;
    return fmt::format("{:+.{}f}", p, std::min(spec.decimals, sliders::MAX_DECIMALS)) +
           std::string(spec.unit.view());
}

std::optional<Arc> change_arc(float angle, float reset_angle) {
    const float difference = std::fabs(angle - reset_angle);
    // The negated test also takes a NaN difference, so that none reaches the step count.
    if (!(difference > 0.5f)) return std::nullopt;
    return Arc{std::min(angle, reset_angle), std::max(angle, reset_angle),
               std::max(numeric::saturate<int>(std::ceil(difference / 3)), 1)};
}

void paint(ImDrawList* d, const Geometry& g, const sliders::SliderSpec& spec, float value,
           float reset, std::string_view label, bool hovered) {
    const sliders::WidgetColours c = sliders::widget_colours();
    const float p = spec.position_of(value);
    const float angle = angle_of(spec, p), reset_angle = angle_of(spec, spec.position_of(reset));
    const ImVec2 C = g.centre;
    const float r = g.body, R = g.arc;
    arc(d, C, R, 135, 405, 90, c.line, 3);
    if (const auto a = change_arc(angle, reset_angle))
        arc(d, C, R, a->from, a->to, a->steps, c.accent, 3);
    d->AddLine(on_circle(C, reset_angle, R + 4), on_circle(C, reset_angle, R + 9), c.weak_text,
               1.5f);
    d->AddCircleFilled(C, r, hovered ? c.hovered_fill : c.extreme_background, 64);
    d->AddCircle(C, r, c.weak_text, 64, 1.5f);
    d->AddLine(on_circle(C, angle, 0.45f * r), on_circle(C, angle, r - 5), c.text, 3);
    d->AddCircleFilled(on_circle(C, angle, r - 11), 3.5f, c.accent, 16);
    const float size = std::clamp(0.11f * (g.max.x - g.min.x), 11.0f, 18.0f);
    centred_text(d, fonts::get(fonts::Family::monospace, size), size, ImVec2(C.x, C.y + 0.1f * r),
                 c.text, middle_text(spec, p));
    // The label's top sits on the line R + 2 below the centre.
    ImFont* mono = fonts::get(fonts::Family::monospace, 11);
    const std::string text(label);
    const ImVec2 s = mono->CalcTextSizeA(11, FLT_MAX, 0, text.c_str());
    // The colour asks for exact equality, so a change too small for an arc still lights the label.
    d->AddText(mono, 11, ImVec2(C.x - s.x / 2, C.y + R + 2),
               value == reset ? c.weak_text : c.accent, text.c_str());
}

bool knob(float& value, const sliders::SliderSpec& spec, float reset, std::string_view label,
          float d) {
    const Geometry g = geometry(ImGui::GetCursorScreenPos(), d);
    const ImGuiIO& io = ImGui::GetIO();
    // The button's own ID is the same for each knob, so the label tells them apart: two knobs in
    // one ID scope need different labels.
    ImGui::PushID(label.data(), label.data() + label.size());
    ImGui::InvisibleButton("knob", ImVec2(g.max.x - g.min.x, g.max.y - g.min.y));
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    platform::wheel::claim(g.min, g.max, false);
    Input in;
    // The press's own frame carries the pointer's way there, not a drag.
    in.dragged = held && io.MouseDown[0] && !io.MouseClicked[0];
    in.drag = io.MouseDelta;
    in.hovered = hovered;
    in.shift = io.KeyShift;
    in.double_clicked = hovered && io.MouseDoubleClicked[0];
    if (hovered) {
        in.scroll_y = platform::wheel::movement().y;
        platform::wheel::consume();
    }
    const float start = value;
    value = step(spec, value, reset, in);
    paint(ImGui::GetWindowDrawList(), g, spec, value, reset, label, hovered || held);
    if (hovered && !io.MouseDown[0]) ImGui::SetTooltip("%s", std::string(HOVER).c_str());
    // NaN differs from itself, so without the second test a stored NaN would count as a change in
    // every frame.
    return !(value == start || (std::isnan(value) && std::isnan(start)));
}

}  // namespace orvan::knob
