#pragma once
// Dear ImGui with no window and no renderer: a context of a given display
// size whose frames run the whole GUI code (layout, input, memory) and draw
// into lists that nobody renders. The tests and benchmarks drive the
// application's frames through it, setting the mouse and keys by hand.

#include <imgui.h>

#include <functional>

#include "platform/frame.h"

namespace orvan::platform {

class HeadlessGui {
  public:
    // With `fonts` the program's fonts are baked (as on the desktop);
    // otherwise Dear ImGui's built-in font.
    HeadlessGui(float width, float height, bool fonts = false);
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // One frame: `body` runs between NewFrame and Render.
    void frame(const std::function<void()>& body, float seconds = 1.0f / 60.0f);

    ImGuiIO& io() { return ImGui::GetIO(); }
    ImGuiContext* context() const { return context_; }

  private:
    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
};

}  // namespace orvan::platform
