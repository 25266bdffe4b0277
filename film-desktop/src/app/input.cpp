/*
 * Turns the key events of one frame into answers for the rest of the application. Functions built
 * on consume take the matching events out of the frame and hide the press from the toolkit, so
 * whoever asks first gets the key and the order of calls matters. The others only look and leave
 * the events for later callers.
 */
#include "app/input.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <variant>

#include "edit/settings/dials.h"

namespace orvan::input {

namespace {

using platform::KeyEvent;
constexpr std::uint8_t COMMAND = platform::ctrl | platform::super;
constexpr std::uint8_t ALL = platform::ctrl | platform::shift | platform::alt | platform::super;

// Dear ImGui 1.86 tells a new press by a key-down time of exactly 0; a
// consumed press gets the smallest positive time instead, so the toolkit
// sees the key held but not pressed, this frame and the next.
void hide_from_toolkit(const KeyEvent& e) {
    // The scancode indexes an array of 512 durations, and 0 is no known key.
    if (!ImGui::GetCurrentContext() || e.physical <= 0 || e.physical >= 512) return;
    float& down = ImGui::GetIO().KeysDownDuration[e.physical];
    // Only a fresh press is exactly 0. A key that is up has a negative time and one held longer a
    // positive time, and both are left as they are.
    if (down == 0.0f) down = FLT_MIN;
}

template <class F>
void for_each_key(const platform::Frame& frame, F f) {
    for (const auto& e : frame.events)
        if (const auto* k = std::get_if<KeyEvent>(&e)) f(*k);
}

}  // namespace

bool matches(const KeyEvent& e, Shortcut s) {
    if (!e.pressed || e.logical != s.key) return false;
    if ((e.mods & s.mods) != s.mods) return false;
    // Without Ctrl in the shortcut, a held Ctrl or Super rules the event out, so Ctrl+O does not
    // trigger a plain O. Extra Shift or Alt is let through: {SDLK_RIGHT, 0} also matches
    // Shift+Right. Key repeats match as well.
    return (s.mods & platform::ctrl) || !(e.mods & COMMAND);
}

bool consume(platform::Frame& frame, Shortcut s) {
    bool any = false;
    // All matching events go at once, so two presses within one frame give a single true.
    std::erase_if(frame.events, [&](const platform::InputEvent& e) {
        const auto* k = std::get_if<KeyEvent>(&e);
        if (!k || !matches(*k, s)) return false;
        hide_from_toolkit(*k);
        any = true;
        return true;
    });
    return any;
}

bool observed(const platform::Frame& frame, int key, std::uint8_t mods, bool repeats) {
    bool seen = false;
    for_each_key(frame, [&](const KeyEvent& k) {
        // The modifiers must be exactly those asked for, unlike in matches, where extra ones can
        // pass.
        seen |= k.pressed && k.logical == key && (k.mods & ALL) == mods && (repeats || !k.repeat);
    });
    return seen;
}

bool pressed(const platform::Frame& frame, int key) {
    bool seen = false;
    for_each_key(frame, [&](const KeyEvent& k) { seen |= k.pressed && k.logical == key; });
    return seen;
}

bool held(int scancode) {
    return ImGui::GetCurrentContext() && scancode > 0 && scancode < 512 &&
           ImGui::IsKeyDown(scancode);
}

bool either_shortcut(platform::Frame& frame, Shortcut first, Shortcut second) {
    // When the first shortcut matches, the second is not tried and its events stay in the frame.
    return consume(frame, first) || consume(frame, second);
}

namespace {

ToolKeys tool_keys(platform::Frame& frame, int toggle, std::uint8_t mods) {
    ToolKeys k;
    k.toggle = consume(frame, {toggle, mods});
    k.smaller = consume(frame, {SDLK_LEFTBRACKET, mods});
    k.larger = consume(frame, {SDLK_RIGHTBRACKET, mods});
    k.remove = either_shortcut(frame, {SDLK_DELETE, mods}, {SDLK_BACKSPACE, mods});
    return k;
}

}  // namespace

ToolKeys mask_keys(platform::Frame& frame, std::uint8_t mods) {
    return tool_keys(frame, SDLK_o, mods);
}

ToolKeys spot_keys(platform::Frame& frame, std::uint8_t mods) {
    return tool_keys(frame, SDLK_v, mods);
}

int arrow_presses(platform::Frame& frame) {
    const bool right = consume(frame, {SDLK_RIGHT, 0});
    const bool left = consume(frame, {SDLK_LEFT, 0});
    // Both arrows in one frame cancel to 0.
    return (right ? 1 : 0) - (left ? 1 : 0);
}

float arrow_steps(platform::Frame& frame) {
    // The Shift forms have to be consumed first, because the plain ones match with Shift held too
    // and would turn a step of 10 into 1. Shift+Right together with a plain Left gives 10 - 1 = 9.
    const bool shift_right = consume(frame, {SDLK_RIGHT, platform::shift});
    const bool shift_left = consume(frame, {SDLK_LEFT, platform::shift});
    const bool right = consume(frame, {SDLK_RIGHT, 0});
    const bool left = consume(frame, {SDLK_LEFT, 0});
    return static_cast<float>((shift_right ? 1 : 0) - (shift_left ? 1 : 0)) * 10.0f +
           static_cast<float>((right ? 1 : 0) - (left ? 1 : 0));
}

RowKeys row_keys(platform::Frame& frame) {
    RowKeys k;
    k.up = consume(frame, {SDLK_UP, 0});
    k.down = consume(frame, {SDLK_DOWN, 0});
    // Escape is only looked at, so it remains in the frame for others, while the arrows are taken.
    k.escape = pressed(frame, SDLK_ESCAPE);
    return k;
}

bool space_pressed(const platform::Frame& frame) { return pressed(frame, SDLK_SPACE); }

void cancel_focus_move() {
    if (ImGui::GetCurrentContext()) ImGui::NavMoveRequestCancel();
}

void camera_back_keys(const platform::Frame& frame, CameraControls& c) {
    // Each press takes its own step, repeats included, so a held key keeps moving its dial.
    for_each_key(frame, [&](const KeyEvent& k) {
        if (!k.pressed || (k.mods & (COMMAND | platform::alt))) return;
        // Shift reverses only O and P, which have one key each. The other dials have a key for
        // each direction and ignore it.
        const std::int32_t d = (k.mods & platform::shift) ? -1 : 1;
        switch (k.logical) {
            case SDLK_COMMA:
                c.rating_thirds = controls::rating_stepped(c.rating_thirds, -1);
                break;
            case SDLK_PERIOD:
                c.rating_thirds = controls::rating_stepped(c.rating_thirds, 1);
                break;
            case SDLK_LEFTBRACKET:
                c.filter = controls::previous_on_dial(c.filter);
                break;
            case SDLK_RIGHTBRACKET:
                c.filter = controls::next_on_dial(c.filter);
                break;
            case SDLK_MINUS:
                c.expired = controls::expired_stepped(c.expired, -1);
                break;
            case SDLK_EQUALS:
                c.expired = controls::expired_stepped(c.expired, 1);
                break;
            case SDLK_SEMICOLON:
                c.effect = controls::stepped(c.effect, -1);
                break;
            case SDLK_QUOTE:
                c.effect = controls::stepped(c.effect, 1);
                break;
            case SDLK_o:
                c.toner = controls::stepped(c.toner, d);
                break;
            case SDLK_p:
                c.process = controls::stepped(c.process, d);
                break;
            default:
                break;
        }
    });
}

std::vector<std::string> pasted_texts(const platform::Frame& frame, bool take) {
    std::vector<std::string> out;
    if (!take) return out;
    // Points into the frame's events, which do not change during the loop.
    const KeyEvent* key_before = nullptr;
    for (const auto& e : frame.events) {
        if (const auto* k = std::get_if<KeyEvent>(&e)) {
            key_before = k;
        } else if (const auto* p = std::get_if<platform::PasteEvent>(&e)) {
            // A paste is dropped only when the event directly before it is a V key with Shift or
            // Alt. Any other event in between, or an earlier paste, clears the pointer, so that
            // paste is kept.
            const bool with_shift_or_alt = key_before && key_before->logical == SDLK_v &&
                                           (key_before->mods & (platform::shift | platform::alt));
            if (!with_shift_or_alt) out.push_back(p->text);
            key_before = nullptr;
        } else {
            key_before = nullptr;
        }
    }
    return out;
}

}  // namespace orvan::input
