/*
 * Edits a hue and a strength by pointer on a painted disc, and lays such wheels out in rows for
 * the grading and split toning settings. Each frame colour_wheel gathers the pointer, keys and
 * scroll into an Input, step turns that and the old value into a new one, and paint draws the
 * result. from_point and handle_offset are each other's inverse within the rim, which lets a
 * Shift-drag start from the handle. Values are cleaned up for drawing on a copy, so painting never
 * alters a setting.
 */
#include "colour_wheel/colour_wheel.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "app/widgets.h"
#include "color.h"
#include "platform/fonts.h"
#include "platform/wheel.h"
#include "sliders/colours.h"

namespace orvan::colour_wheel {

namespace {

constexpr float DEGREE = std::numbers::pi_v<float> / 180;

// Values fit for drawing: NaN as 0.
Value drawable(Value v) { return {wrapped(v.hue), std::isnan(v.strength) ? 0.0f : v.strength}; }

void top_centred_text(ImDrawList* d, ImVec2 at, ImU32 colour, const std::string& text) {
    ImFont* mono = fonts::get(fonts::Family::monospace, 11);
    const ImVec2 s = mono->CalcTextSizeA(11, FLT_MAX, 0, text.c_str());
    d->AddText(mono, 11, ImVec2(at.x - s.x / 2, at.y), colour, text.c_str());
}

// NaN is unequal to itself, so without the second test an untouched NaN setting would count as
// changed on every frame.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// fmod keeps the sign of its input: -30 stays -30 and the added turn makes it 330. Infinities give
// 0, as NaN does.
float wrapped(float hue) {
    if (!std::isfinite(hue)) return 0;
    float h = std::fmod(hue, 360.0f);
    if (h < 0) h += 360;
    return h >= 360 ? 0 : h;  // −1e−8 + 360 rounds to 360
}

// The distance is capped at the rim, and the floor on the radius avoids a division by zero. Screen
// y grows downwards, hence -q.y: on a radius of 50 the point (0, -25) gives hue 90 and half of
// max. At the very middle there is no direction, so the old hue stays.
Value from_point(ImVec2 q, float radius, float max, Value old) {
    const float f = std::min(std::hypot(q.x, q.y) / std::max(radius, 1e-6f), 1.0f);
    Value v = old;
    if (f > 0) v.hue = wrapped(std::atan2(-q.y, q.x) / DEGREE);
    v.strength = f * max;
    return v;
}

// A strength above max is drawn at the rim and a negative one in the middle; a max of 0 or less
// also gives the middle.
ImVec2 handle_offset(Value v, float max, float radius) {
    const Value d = drawable(v);
    const float g = max > 0 ? std::clamp(d.strength / max, 0.0f, 1.0f) : 0.0f;
    return ImVec2(std::cos(d.hue * DEGREE) * radius * g, -std::sin(d.hue * DEGREE) * radius * g);
}

// Without movement the value comes back untouched, even if it is NaN or out of range. With max 1,
// 40 points add 0.1, or 0.02 with Shift. The inner std::max keeps clamp's upper bound from falling
// below its lower one.
Value scrolled(Value v, float t, bool shift, float max) {
    if (t == 0) return v;
    const float s = std::isnan(v.strength) ? 0.0f : v.strength;
    v.strength = std::clamp(s + t / 400 * max * (shift ? 0.2f : 1.0f), 0.0f, std::max(max, 0.0f));
    return v;
}

ImU32 hue_colour(float degrees) {
    const auto rgb = color::hsv_to_rgb(wrapped(degrees), 0.75f, 0.9f);
    return widgets::color32_from_linear(rgb[0], rgb[1], rgb[2]);
}

std::string value_line(Value v, float max) {
    const Value d = drawable(v);
    if (!(d.strength > 0)) return "off";
    // A hue of 359.7 would print as 360, so hues that round up to a full turn show as 0.
    return fmt::format("{:.0f}° · {:.0f}", std::round(d.hue) >= 360 ? 0.0f : d.hue,
                       max > 0 ? 100 * d.strength / max : 0.0f);
}

// The order matters: the press of a double-click also counts as a drag in that frame, so the
// strength must be zeroed last.
Value step(Value v, const Input& in, float max, float radius) {
    // A Shift-drag moves the handle only on a frame the pointer moved.
    if (in.dragged && !(in.shift && in.drag.x == 0 && in.drag.y == 0)) {
        ImVec2 q = in.pointer;
        // The drag is added to the handle's present place, not the pointer's. From the middle of a
        // wheel of radius 50, a drag of 50 to the right gives (10, 0), so a fifth of max.
        if (in.shift) {
            q = handle_offset(v, max, radius);
            q.x += in.drag.x / 5;
            q.y += in.drag.y / 5;
        }
        v = from_point(q, radius, max, v);
    }
    if (in.alt_scroll) v = scrolled(v, in.scroll, in.shift, max);
    if (in.double_clicked) v.strength = 0;
    return v;
}

void paint(ImDrawList* d, ImVec2 c, float R, Value value, float max, std::string_view label) {
    const sliders::WidgetColours colours = sliders::widget_colours();
    const Value v = drawable(value);
    // The disc: a fan from the middle (the field's background) to the hues
    // at the rim, the colours blended across each triangle.
    constexpr int TRIANGLES = 96;
    // The counts must match what is written below: three indices for each triangle, and one middle
    // vertex plus 97 on the rim.
    d->PrimReserve(TRIANGLES * 3, TRIANGLES + 2);  // first: it may start a new vertex block
    const ImVec2 uv = d->_Data->TexUvWhitePixel;
    const auto centre = static_cast<ImDrawIdx>(d->_VtxCurrentIdx);
    d->PrimWriteVtx(c, uv, colours.extreme_background);
    // The steps are 360 / 96 = 3.75 degrees. The last point repeats the first at 360, so the final
    // triangle closes without wrapping its index.
    for (int j = 0; j <= TRIANGLES; ++j) {
        const float a = static_cast<float>(j) * 3.75f;
        d->PrimWriteVtx(ImVec2(c.x + std::cos(a * DEGREE) * R, c.y - std::sin(a * DEGREE) * R), uv,
                        sliders::styled(hue_colour(a)));
    }
    for (int j = 0; j < TRIANGLES; ++j) {
        d->PrimWriteIdx(centre);
        d->PrimWriteIdx(static_cast<ImDrawIdx>(centre + 1 + j));
        d->PrimWriteIdx(static_cast<ImDrawIdx>(centre + 2 + j));
    }
    d->AddCircle(c, R, colours.weak_text, 96, 1);
    d->AddLine(ImVec2(c.x - 5, c.y), ImVec2(c.x + 5, c.y), colours.weak_text, 1);
    d->AddLine(ImVec2(c.x, c.y - 5), ImVec2(c.x, c.y + 5), colours.weak_text, 1);
    const ImVec2 o = handle_offset(v, max, R);
    const ImVec2 h(c.x + o.x, c.y + o.y);
    const bool on = v.strength > 0;
    if (on) d->AddLine(c, h, colours.text, 1.5f);
    d->AddCircleFilled(h, 6.5f,
                       on ? sliders::styled(hue_colour(v.hue)) : colours.extreme_background, 24);
    d->AddCircle(h, 6.5f, colours.text, 24, 2);
    top_centred_text(d, ImVec2(c.x, c.y + R + 12), on ? colours.accent : colours.weak_text,
                     std::string(label));
    top_centred_text(d, ImVec2(c.x, c.y + R + 27), colours.text, value_line(v, max));
}

bool colour_wheel(float& hue, float& strength, float max, std::string_view label, float size) {
    const float R = size / 2;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 area(size + 8, size + 38);
    const ImVec2 c(min.x + area.x / 2, min.y + 4 + R);
    // The button's own name is the same for every wheel, so wheels in one ID scope need different
    // labels.
    ImGui::PushID(label.data(), label.data() + label.size());
    ImGui::InvisibleButton("wheel", area);
    ImGui::PopID();
    const ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsItemHovered();
    platform::wheel::claim(min, ImVec2(min.x + area.x, min.y + area.y), true);
    Input in;
    // The item stays active when the pointer leaves it with the button held, so a drag goes on
    // beyond the rim, where from_point caps the strength.
    in.dragged = ImGui::IsItemActive() && io.MouseDown[0] && ImGui::IsMousePosValid();
    in.pointer = ImVec2(io.MousePos.x - c.x, io.MousePos.y - c.y);
    // The press's own frame carries the pointer's way there, not a drag.
    in.drag = io.MouseClicked[0] ? ImVec2(0, 0) : io.MouseDelta;
    in.shift = io.KeyShift;
    if (hovered && io.KeyAlt) {
        const ImVec2 m = platform::wheel::movement();
        in.scroll = m.x + m.y;
        in.alt_scroll = true;
        platform::wheel::consume();
    }
    in.double_clicked = hovered && io.MouseDoubleClicked[0];
    const Value before{hue, strength};
    const Value after = step(before, in, max, R);
    hue = after.hue;
    strength = after.strength;
    paint(ImGui::GetWindowDrawList(), c, R, after, max, label);
    if (hovered && !io.MouseDown[0]) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24);
        ImGui::TextUnformatted(HOVER.data(), HOVER.data() + HOVER.size());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    return !same(hue, before.hue) || !same(strength, before.strength);
}

// For w = 360 the size is 108, and three areas of 116 with two gaps of 4 take 356. For w = 200 the
// lower limit of 70 applies and the row has to break.
float grading_size(float w) { return std::min(120.0f, std::max(70.0f, (w - 36) / 3)); }
float split_toning_size(float w) { return std::min(150.0f, std::max(90.0f, (w - 24) / 2)); }
float filter_size(float w) { return std::min(190.0f, std::max(120.0f, w - 40)); }

// The wheels of a row stand 4 points apart, so three grading wheels of
// (w − 36) / 3 fit the width w with their 8-point margins. A wheel that
// does not fit its row at its smallest (a phone's panel) starts the next.
constexpr float BETWEEN = 4;

void grading_wheels(EditParams& s, float w, bool& changed) {
    const float size = grading_size(w);
    ImGui::PushID("grading");
    // With |= each wheel is called whatever changed already holds; a short-circuiting || would
    // leave out the wheels after a change.
    changed |= colour_wheel(s.grade_shadow_hue, s.grade_shadow_sat, 1, "Shadows", size);
    widgets::same_line_if_fits(size + 8, BETWEEN);
    changed |= colour_wheel(s.grade_midtone_hue, s.grade_midtone_sat, 1, "Midtones", size);
    widgets::same_line_if_fits(size + 8, BETWEEN);
    changed |= colour_wheel(s.grade_highlight_hue, s.grade_highlight_sat, 1, "Highlights", size);
    ImGui::PopID();
}

void global_wheel(EditParams& s, float w, bool& changed) {
    ImGui::PushID("grading");
    changed |= colour_wheel(s.grade_global_hue, s.grade_global_sat, 1, "Global", grading_size(w));
    ImGui::PopID();
}

void split_toning_wheels(EditParams& s, float w, bool& changed) {
    const float size = split_toning_size(w);
    // These labels also occur among the grading wheels, so the separate scope keeps their IDs
    // apart.
    ImGui::PushID("split_toning");
    changed |= colour_wheel(s.shadow_hue, s.shadow_strength, 1, "Shadows", size);
    widgets::same_line_if_fits(size + 8, BETWEEN);
    changed |= colour_wheel(s.highlight_hue, s.highlight_strength, 1, "Highlights", size);
    ImGui::PopID();
}

}  // namespace orvan::colour_wheel
