#pragma once
// Test-only: widgets driven frame by frame without a window. Each frame runs
// the body inside a fixed panel window (360 points wide, its content 8
// points in, as the inspector's), after the row memory's preparation over a
// settings record and the frame's key presses, the way the develop page
// prepares them. The pointer is moved, pressed and scrolled by hand; a
// frame is run after each change, as the window's loop would.

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <vector>

#include "edit/settings/params.h"
#include "platform/frame.h"
#include "platform/headless.h"
#include "platform/key_presses.h"
#include "rows/row_memory.h"

namespace orvan::testing_widgets {

class WidgetFrames : public ::testing::Test {
  protected:
    // The panel's width: the inspector's by default.
    float panel_width = 360;

    WidgetFrames() {
        ImGuiIO& io = gui_.io();
        // The keys a text field reads, as the window's backend maps them.
        io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
        io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
        io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
        io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
        io.MousePos = ImVec2(-1000, -1000);
    }

    // One frame. `desktop` prepares the row memory (the full rows); keys
    // pressed this frame go in `keys`.
    void frame(const std::function<void()>& body, std::vector<platform::KeyEvent> keys = {}) {
        gui_.frame([&] {
            platform::Frame f;
            for (const auto& k : keys) f.events.emplace_back(k);
            platform::presses::begin_frame(f);
            if (desktop) row_memory::begin_frame(&settings, f, ImGui::GetIO().WantTextInput);
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(panel_width, 700));
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
            ImGui::Begin("panel", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings);
            ImGui::PopStyleVar();
            origin = ImGui::GetCursorScreenPos();
            body();
            ImGui::End();
        });
        // Clicks are read once: the button stays down until released.
        gui_.io().MouseWheel = gui_.io().MouseWheelH = 0;
        for (auto& k : gui_.io().KeysDown) k = false;
    }

    // A few frames with nothing new: the window appears and is hovered.
    void settle(const std::function<void()>& body, int frames = 3) {
        for (int i = 0; i < frames; ++i) frame(body);
    }

    void move(ImVec2 at, const std::function<void()>& body) {
        gui_.io().MousePos = point(at);
        frame(body);
    }
    void press(const std::function<void()>& body) {
        gui_.io().MouseDown[0] = true;
        frame(body);
    }
    void release(const std::function<void()>& body) {
        gui_.io().MouseDown[0] = false;
        frame(body);
    }
    void click(ImVec2 at, const std::function<void()>& body) {
        move(at, body);
        press(body);
        release(body);
    }
    // Pointer positions lie on whole points (the toolkit rounds them down).
    static ImVec2 point(ImVec2 at) { return ImVec2(std::floor(at.x), std::floor(at.y)); }

    // Scroll in points (50 a notch), up or right positive.
    void scroll(float vertical, const std::function<void()>& body, float horizontal = 0) {
        gui_.io().MouseWheel = vertical / 50;
        gui_.io().MouseWheelH = horizontal / 50;
        frame(body);
    }
    void modifiers(bool shift, bool alt) {
        gui_.io().KeyShift = shift;
        gui_.io().KeyAlt = alt;
    }
    static platform::KeyEvent key(int scancode, std::uint8_t mods = 0) {
        return {scancode, 0, true, false, mods};
    }

    ImGuiIO& io() { return gui_.io(); }

    platform::HeadlessGui gui_{1000, 800};
    EditParams settings;
    bool desktop = true;
    ImVec2 origin{0, 0};  // where the body's first widget begins
};

}  // namespace orvan::testing_widgets
