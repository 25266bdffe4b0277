#pragma once
// The frame's key presses for widgets. Dear ImGui 1.86 keeps only whether a
// key is down, so two presses between frames (a busy frame rendering a
// strip) would count once or not at all; the window's frame has every
// press in order. The frame update hands the frame over before the pages
// draw, and the widgets that step by keys read and consume the presses
// here, so a press moves one thing only (a focused row, not also the
// strip behind it). A frame that was not handed over has no presses.

#include <cstdint>

#include "platform/frame.h"

namespace orvan::platform::presses {

// Keeps this frame's presses (auto-repeats included).
void begin_frame(const Frame& frame);

// Presses of Right minus presses of Left, each counted 10 with Shift held
// and 1 without; the arrows are then consumed.
float arrow_steps();

// +1 when Right was pressed, −1 when Left was (0 for both or neither;
// several presses of one key count once; presses with Ctrl or Super held do
// not count); the arrows are then consumed.
int arrow_presses();

}  // namespace orvan::platform::presses
