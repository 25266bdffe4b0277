#pragma once
// The arithmetic of a setting row, apart from the toolkit: where its parts
// lie, what a click, a fine drag, the wheel or the arrows make of the
// position, and how the preview strip under the focused row is laid out.
// The row (setting_row.cpp) feeds these from the frame's input.

#include <imgui.h>

#include <cstddef>
#include <span>

#include "sliders/spec.h"

namespace orvan::rows::steps {

inline constexpr float ROW_HEIGHT = 28;
inline constexpr float STRIP_HEIGHT = 54;
// Points of Alt-scroll per step of a row.
inline constexpr float SCROLL_PER_STEP = 50;
// A fine drag (Shift) moves five times slower.
inline constexpr float FINE = 0.2f;
// How far from its middle a press still takes the knob: its half width of 2
// points and the 1-point outline.
inline constexpr float KNOB_REACH = 3;

struct Box {
    ImVec2 min, max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    bool contains(ImVec2 p) const {
        return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y;
    }
};

// The row's rectangle for a width W at a place: the label column from 8 in
// (clamp(0.34 W, 92, 130) wide), the track after it to 90 from the right,
// the number field from 80 to 8 from the right.
struct Layout {
    Box row, label, track, number;
};
Layout layout(ImVec2 at, float width);

// A click or plain drag: the handle jumps under the pointer, snapped to
// whole positions (or to the units' decimals).
float track_position(const sliders::SliderSpec& spec, float pointer_x, float left, float width);

// The middle of the knob drawn for a position on a track, and whether a
// pointer at x lies on it (within `reach` of its middle).
float knob_x(const sliders::SliderSpec& spec, float position, float left, float width);
bool on_knob(float pointer_x, float knob, float reach = KNOB_REACH);

// A press on a track: whether it took the knob, where the pointer went
// down and how far from the knob's middle, so that the knob keeps that
// distance from the pointer.
struct KnobGrab {
    bool on = false;
    bool moved = false;  // the pointer left the place of the press
    float pressed_at = 0;
    float offset = 0;
};
KnobGrab press_track(float pointer_x, float knob, float reach = KNOB_REACH);

// The position of a held track: under the pointer when the press missed
// the knob; else the position as it was until the pointer leaves the place
// of the press, then the knob at its distance from the pointer.
float held_position(KnobGrab& grab, const sliders::SliderSpec& spec, float position,
                    float pointer_x, float left, float width);

// A Shift-drag by dx points over a track `width` wide, relative to the handle.
float fine_drag(const sliders::SliderSpec& spec, float position, float dx, float width);

// The position moved by a number of steps, kept in range.
float stepped(const sliders::SliderSpec& spec, float position, float steps);

// Alt-scroll: the movement joins the remainder; every whole 50 points (towards
// zero) is a step and leaves the rest.
struct Scroll {
    int steps = 0;
    float remainder = 0;
};
Scroll scroll(float remainder, float movement);

// The preview strip of n cells across [left, right]: cell j starts at
// left + 8 + j (C + 4), with C = (right − left − 16 − (n − 1) 4) / n (n at
// least 1).
float cell_width(float left, float right, std::size_t n);
float cell_left(float left, float cell_width, std::size_t j);

// The current cell's tolerance: half the smallest gap between neighbouring
// cells (the gap taken at most 1), at least 0.0001; 0.5 for fewer than two.
float current_tolerance(std::span<const float> positions);

// The part of a texture shown in a cell C × 36 points, cropped from the
// middle to fill it: (u0, v0, u1, v1).
struct Uv {
    ImVec2 min, max;
};
Uv cell_crop(float texture_width, float texture_height, float cell_width, float cell_height);

}  // namespace orvan::rows::steps
