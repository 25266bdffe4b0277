#include "platform/cursors.h"

#include <imgui.h>

#include "platform/ui_memory.h"

namespace orvan::platform::cursors {

namespace {

// The frame that last asked for the open hand.
int& open_hand_frame() { return ui_memory::record<int>(ui_memory::id("orvan_open_hand_frame")); }

}  // namespace

void show(Cursor cursor) {
    switch (cursor) {
        case Cursor::horizontal_resize:
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
            break;
        case Cursor::vertical_resize:
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
            break;
        case Cursor::pointing_hand:
        case Cursor::open_hand:
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            break;
    }
    // 0 is "never": frame counts start at 1 once a frame has begun.
    open_hand_frame() = cursor == Cursor::open_hand ? ImGui::GetFrameCount() : 0;
}

bool open_hand_wanted() {
    // A later request of another shape through the toolkit also wins.
    return open_hand_frame() == ImGui::GetFrameCount() &&
           ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand;
}

}  // namespace orvan::platform::cursors
