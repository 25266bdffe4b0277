#pragma once
// The scroll wheel for widgets that take it. Dear ImGui 1.86 scrolls the
// window under the pointer inside NewFrame, before any widget of the frame
// has run, so a widget that turns the wheel into a value change (a row with
// Alt held, a knob) would scroll the inspector at the same time. A widget
// therefore claims its rectangle every frame; when the next frame begins
// (a context hook that runs ahead of NewFrame's own work) with the pointer
// inside a claim (and Alt held, for claims that ask for it), the frame's
// scroll is taken out of the toolkit's input and kept here, where only
// `movement` sees it.
//
// Scroll is measured in points: one notch of the wheel is 50 points, the
// distance of one step of a setting row.

#include <imgui.h>

namespace orvan::platform::wheel {

inline constexpr float POINTS_PER_NOTCH = 50;

// Claims the wheel over [min, max] for the next frame.
void claim(ImVec2 min, ImVec2 max, bool only_with_alt);

// This frame's scroll in points (horizontal, vertical; right and up are
// positive), claimed or not; zero once consumed.
ImVec2 movement();

// Nothing else acts on this frame's scroll (the toolkit's included).
void consume();

}  // namespace orvan::platform::wheel
