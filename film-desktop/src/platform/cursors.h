#pragma once
// Pointer shapes the widgets ask for. Dear ImGui 1.86 has the resize arrows
// and the pointing hand but no open hand (the grab shape over a curve's
// points): for that one the toolkit is given the pointing hand, and the
// window, after the frame, puts its own open-hand cursor in its place
// (`apply_open_hand`, in the window half of the platform layer).

#include <cstdint>

namespace orvan::platform::cursors {

enum class Cursor : std::uint8_t { horizontal_resize, vertical_resize, pointing_hand, open_hand };

// The pointer's shape for this frame; the last request wins.
void show(Cursor cursor);

// Whether the shape of this frame is the open hand.
bool open_hand_wanted();

// The window half: shows the open hand when this frame asked for it, and
// gives the pointer back to the toolkit otherwise. Called by the window's
// loop after each frame's update.
void apply_open_hand();

}  // namespace orvan::platform::cursors
