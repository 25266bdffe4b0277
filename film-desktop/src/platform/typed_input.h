#pragma once
// Typing into a field on a plain click. Dear ImGui 1.86 turns a drag field
// into a text field only on Ctrl+click or a double-click, and a text field
// takes the keyboard only on the frame it is clicked; the rows' number
// fields start typing when a click ends without a drag. While a
// `TakeKeyboard` lives, the text field with its id takes the keyboard at
// once, its text selected, as the toolkit does for a field reached from the
// keyboard.

#include <imgui.h>

namespace orvan::platform {

class TakeKeyboard {
  public:
    explicit TakeKeyboard(ImGuiID field);
    ~TakeKeyboard();
    TakeKeyboard(const TakeKeyboard&) = delete;
    TakeKeyboard& operator=(const TakeKeyboard&) = delete;

  private:
    ImGuiID previous_;
};

}  // namespace orvan::platform

namespace orvan::platform {

// Keeps the layout cursor while a widget is drawn over a part of another (a
// text field over a row's number) and puts it back when it ends, so what
// follows is laid out as if the widget were not there.
class LayoutKept {
  public:
    explicit LayoutKept(ImVec2 at);
    ~LayoutKept();
    LayoutKept(const LayoutKept&) = delete;
    LayoutKept& operator=(const LayoutKept&) = delete;

  private:
    ImVec2 pos_, prev_line_pos_, line_size_, prev_line_size_;
    float base_offset_, prev_base_offset_;
};

}  // namespace orvan::platform
