#pragma once
// The key tests of the keyboard shortcuts, over the frame's key events.
//
// Keys are named by their logical key (the SDL keycode: what the keyboard
// layout makes of the key); a key is tested in one of four ways:
// - consumed: at least one press of the key with the named modifiers (the
//   toolkit's logical rule, `matches`); every matching press is taken out
//   of the frame, so the tests and widgets after it do not see it;
// - observed: a press of the key with exactly the modifiers stated; nothing
//   is taken out;
// - pressed: any press of the key, any modifiers, auto-repeats included;
// - held: the key is down at this frame.
// A consumed press is also hidden from Dear ImGui's own test of a new
// press, which 1.86 makes from its key-down times, so its widgets do not
// act on it either.
//
// Ctrl is the platform's command modifier. Super (the other command key of
// some keyboards) blocks a shortcut that does not name Ctrl, as Ctrl does.

#include <cstdint>
#include <string>
#include <vector>

#include "controls.h"
#include "platform/frame.h"

namespace orvan::input {

struct Shortcut {
    int key = 0;            // SDL keycode
    std::uint8_t mods = 0;  // platform::Mods the shortcut names
};

// A press of the shortcut's key with every named modifier held (Shift and
// Alt beyond them ignored); without Ctrl named, neither Ctrl nor Super held.
bool matches(const platform::KeyEvent& e, Shortcut s);

bool consume(platform::Frame& frame, Shortcut s);
// A press with exactly these modifiers; `repeats`: auto-repeats count.
bool observed(const platform::Frame& frame, int key, std::uint8_t mods, bool repeats = true);
bool pressed(const platform::Frame& frame, int key);
// By the key's place (the SDL scancode), as Dear ImGui keeps the keys down.
bool held(int scancode);

// Consumes the first shortcut; only when it did not match, the second.
bool either_shortcut(platform::Frame& frame, Shortcut first, Shortcut second);

// The tool keys of the mask and spot canvases, all consumed: the switch (O
// for masks, V for spots), smaller ([), larger (]), and remove (Delete, or
// Backspace when Delete did not match).
struct ToolKeys {
    bool toggle = false, smaller = false, larger = false, remove = false;
};
ToolKeys mask_keys(platform::Frame& frame, std::uint8_t mods);
ToolKeys spot_keys(platform::Frame& frame, std::uint8_t mods);

// Consumed Right minus consumed Left (no modifiers): -1, 0 or 1.
int arrow_presses(platform::Frame& frame);
// (Shift+Right − Shift+Left) × 10 + (Right − Left), each consumed, the
// Shift pair first.
float arrow_steps(platform::Frame& frame);

// Up and Down consumed (no modifiers), Escape pressed.
struct RowKeys {
    bool up = false, down = false, escape = false;
};
RowKeys row_keys(platform::Frame& frame);

bool space_pressed(const platform::Frame& frame);

// Drops the keyboard-focus move that Tab asked the toolkit for this frame.
void cancel_focus_move();

// Steps the camera-back controls by this frame's presses (auto-repeats
// included) with neither Ctrl, Alt nor Super held, each press from the value
// the previous one left: , . the rating, [ ] the filter, - = the expiry,
// ; ' the effect filter, O the toner and P the process (Shift: backwards;
// the other keys ignore Shift).
void camera_back_keys(const platform::Frame& frame, CameraControls& controls);

// The texts of the frame's paste events, in order, when `take` is set. A
// paste made with Shift or Alt on its key (Ctrl+Shift+V, Ctrl+Alt+V: the
// settings clipboard's keys) is left out even when the modifiers were let go
// before the frame began.
std::vector<std::string> pasted_texts(const platform::Frame& frame, bool take);

}  // namespace orvan::input
