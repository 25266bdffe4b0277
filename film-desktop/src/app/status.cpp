// The status line: the one message of the App at the left, the render
// backend's short indicator at the right (its whole label as hover text).

#include <imgui.h>

#include "app/app.h"
#include "app/theme.h"
#include "app/widgets.h"

namespace orvan {

void App::status_bar() {
    if (phone) {
        ImGui::TextWrapped("%s", status.c_str());
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", backend_label.c_str());
        return;
    }
    const float row = ImGui::GetFrameHeight();
    const float y = ImGui::GetCursorPosY();
    const float text_y = y + (row - ImGui::GetTextLineHeight()) / 2;
    const std::string indicator = backend_indicator(backend_label);
    const float w = ImGui::CalcTextSize(indicator.c_str()).x;
    // A message longer than the room left of the indicator ends in "…",
    // the whole of it as hover text.
    const float room = ImGui::GetWindowContentRegionMax().x - w - ImGui::GetStyle().ItemSpacing.x -
                       ImGui::GetCursorPosX();
    const std::string shown =
        widgets::cut_to_width(ImGui::GetFont(), ImGui::GetFontSize(), status, room);
    ImGui::SetCursorPosY(text_y);
    ImGui::TextUnformatted(shown.c_str());
    if (shown != status && ImGui::IsItemHovered()) widgets::hover_text(status);
    ImGui::SameLine();
    ImGui::SetCursorPosX(
        std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
    ImGui::SetCursorPosY(text_y);
    ImGui::TextDisabled("%s", indicator.c_str());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", backend_label.c_str());
    ImGui::SetCursorPosY(y + row);
    ImGui::Dummy(ImVec2(0, 0));
}

void theme_choices(App& app) {
    std::uint8_t chosen = app.theme;
    for (std::uint8_t i = 0; i < theme::LABELS.size(); ++i)
        if (ImGui::Selectable(std::string(theme::LABELS[i]).c_str(), chosen == i)) chosen = i;
    if (chosen == app.theme) return;
    app.theme = chosen;
    theme::apply(chosen);
    theme::save_choice(chosen);
}

}  // namespace orvan
