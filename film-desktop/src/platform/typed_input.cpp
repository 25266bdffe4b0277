#include "platform/typed_input.h"

#include <imgui_internal.h>

namespace orvan::platform {

// The toolkit's keyboard activation of an item: the text field sees its own
// id there and activates as if reached by Tab or Enter.
TakeKeyboard::TakeKeyboard(ImGuiID field) : previous_(GImGui->NavActivateInputId) {
    GImGui->NavActivateInputId = field;
}

TakeKeyboard::~TakeKeyboard() { GImGui->NavActivateInputId = previous_; }

LayoutKept::LayoutKept(ImVec2 at) {
    const ImGuiWindowTempData& dc = ImGui::GetCurrentWindow()->DC;
    pos_ = dc.CursorPos;
    prev_line_pos_ = dc.CursorPosPrevLine;
    line_size_ = dc.CurrLineSize;
    prev_line_size_ = dc.PrevLineSize;
    base_offset_ = dc.CurrLineTextBaseOffset;
    prev_base_offset_ = dc.PrevLineTextBaseOffset;
    ImGui::SetCursorScreenPos(at);
}

LayoutKept::~LayoutKept() {
    ImGuiWindowTempData& dc = ImGui::GetCurrentWindow()->DC;
    dc.CursorPos = pos_;
    dc.CursorPosPrevLine = prev_line_pos_;
    dc.CurrLineSize = line_size_;
    dc.PrevLineSize = prev_line_size_;
    dc.CurrLineTextBaseOffset = base_offset_;
    dc.PrevLineTextBaseOffset = prev_base_offset_;
}

}  // namespace orvan::platform
