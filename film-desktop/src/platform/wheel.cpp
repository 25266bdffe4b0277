/*
 * Holds back wheel input that a widget claimed in the previous frame, before the toolkit can
 * scroll with it. Claims gather during a frame; the hook tests them against the pointer as the
 * next begins, moves a matching scroll into the shared state and empties the list. Widgets then
 * read the scroll and may consume it for the rest of that frame.
 */
#include "platform/wheel.h"

#include <imgui_internal.h>

#include <vector>

#include "platform/ui_memory.h"

namespace orvan::platform::wheel {

namespace {

struct Claim {
    ImVec2 min, max;
    bool only_with_alt;
};

struct State {
    bool hooked = false;
    std::vector<Claim> claims;  // made during the frame, read as the next begins
    ImVec2 captured{0, 0};
    bool consumed = false;
};

State& state() { return ui_memory::record<State>(ui_memory::id("orvan_wheel")); }

void before_new_frame(ImGuiContext*, ImGuiContextHook*) {
    State& s = state();
    s.captured = ImVec2(0, 0);
    s.consumed = false;
    ImGuiIO& io = ImGui::GetIO();
    if (io.MouseWheel != 0 || io.MouseWheelH != 0) {
        const ImVec2 at = io.MousePos;
        for (const Claim& c : s.claims) {
            // The right and bottom edges are outside, so claims that share an edge never both
            // match.
            const bool inside =
                at.x >= c.min.x && at.x < c.max.x && at.y >= c.min.y && at.y < c.max.y;
            if (!inside || (c.only_with_alt && !io.KeyAlt)) continue;
            s.captured =
                ImVec2(io.MouseWheelH * POINTS_PER_NOTCH, io.MouseWheel * POINTS_PER_NOTCH);
            io.MouseWheel = io.MouseWheelH = 0;
            break;
        }
    }
    // Cleared even when nothing scrolled, so a claim lasts for one frame start.
    s.claims.clear();
}

}  // namespace

void claim(ImVec2 min, ImVec2 max, bool only_with_alt) {
    State& s = state();
    // Hooked once per context: a second run in the same frame would reset the captured scroll and
    // find no claims left.
    if (!s.hooked) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_NewFramePre;
        hook.Callback = before_new_frame;
        ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
        s.hooked = true;
    }
    s.claims.push_back({min, max, only_with_alt});
}

ImVec2 movement() {
    const State& s = state();
    if (s.consumed) return ImVec2(0, 0);
    const ImGuiIO& io = ImGui::GetIO();
    // A captured scroll was zeroed in the input, so the sum does not count it twice: one claimed
    // notch up gives 50 + 0.
    return ImVec2(s.captured.x + io.MouseWheelH * POINTS_PER_NOTCH,
                  s.captured.y + io.MouseWheel * POINTS_PER_NOTCH);
}

void consume() {
    State& s = state();
    s.consumed = true;
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel = io.MouseWheelH = 0;
}

}  // namespace orvan::platform::wheel
