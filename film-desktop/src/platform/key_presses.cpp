/*
 * Keeps the pressed keys of a handed-over frame in one record of the UI memory, stamped with Dear
 * ImGui's frame count. Both arrow readers pass one gate that checks the stamp and marks the arrows
 * consumed, so the first reader in a frame gets them and a later one gets zero. The handover must
 * follow NewFrame, which advances the count; stamped earlier, the presses would look stale.
 */
#include "platform/key_presses.h"

#include <SDL_scancode.h>
#include <imgui.h>

#include <vector>

#include "platform/ui_memory.h"

namespace orvan::platform::presses {

namespace {

struct State {
    int frame = -1;  // the toolkit's frame the presses belong to
    std::vector<KeyEvent> presses;
    bool arrows_consumed = false;
};

State& state() { return ui_memory::record<State>(ui_memory::id("orvan_key_presses")); }

// The arrows of this frame, or none when they were consumed or the frame
// was not handed over.
const std::vector<KeyEvent>* arrows() {
    State& s = state();
    if (s.frame != ImGui::GetFrameCount() || s.arrows_consumed) return nullptr;
    s.arrows_consumed = true;
    return &s.presses;
}

bool is(const KeyEvent& k, int scancode) { return k.physical == scancode; }

}  // namespace

void begin_frame(const Frame& frame) {
    State& s = state();
    s.frame = ImGui::GetFrameCount();
    s.arrows_consumed = false;
    s.presses.clear();
    for (const InputEvent& e : frame.events)
        if (const auto* k = std::get_if<KeyEvent>(&e); k && k->pressed) s.presses.push_back(*k);
}

float arrow_steps() {
    const auto* keys = arrows();
    if (!keys) return 0;
    float steps = 0;
    for (const KeyEvent& k : *keys) {
        // Right and Shift+Right in one frame give 1 + 10 = 11 steps.
        const float weight = (k.mods & shift) ? 10.0f : 1.0f;
        if (is(k, SDL_SCANCODE_RIGHT)) steps += weight;
        if (is(k, SDL_SCANCODE_LEFT)) steps -= weight;
    }
    return steps;
}

int arrow_presses() {
    const auto* keys = arrows();
    if (!keys) return 0;
    bool right = false, left = false;
    for (const KeyEvent& k : *keys) {
        // Skipped before either flag is set, so Ctrl+Right cannot cancel a plain Left.
        if (k.mods & (ctrl | super)) continue;
        right |= is(k, SDL_SCANCODE_RIGHT);
        left |= is(k, SDL_SCANCODE_LEFT);
    }
    return (right ? 1 : 0) - (left ? 1 : 0);
}

}  // namespace orvan::platform::presses
