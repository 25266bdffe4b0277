#pragma once
// A section's dimmed hint: one or more lines wrapped to the panel's width.

#include <imgui.h>

#include <string_view>

namespace orvan::develop {

inline void hint_line(std::string_view text) {
    ImGui::PushTextWrapPos(0);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

}  // namespace orvan::develop
