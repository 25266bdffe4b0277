#include "app/phone_inspector.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "app/app.h"

namespace orvan::phone {

namespace {

using develop::InspectorPage;

constexpr std::array FIRST_ROW = {InspectorPage::CAMERA, InspectorPage::FRAME, InspectorPage::LIGHT,
                                  InspectorPage::COLOUR, InspectorPage::FILM};
constexpr std::array SECOND_ROW = {InspectorPage::FILTERS, InspectorPage::EFFECTS,
                                   InspectorPage::DETAIL, InspectorPage::LOOKS};

// One row of page tabs, the chosen one filled; a click chooses its page.
void page_tab_row(App& app, std::span<const InspectorPage> pages, float width) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                        ImVec2(TAB_GAP, ImGui::GetStyle().ItemSpacing.y));
    bool first = true;
    for (const InspectorPage p : pages) {
        if (!first) ImGui::SameLine();
        first = false;
        const std::string_view name = develop::page_name(p);
        const bool current = app.inspector_page == p;
        if (current)
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_Header));
        ImGui::PushID(static_cast<int>(p));
        if (ImGui::Button(std::string(name).c_str(), ImVec2(std::max(width, 1.0f), TAB_HEIGHT)))
            app.inspector_page = p;
        ImGui::PopID();
        if (current) ImGui::PopStyleColor();
    }
    ImGui::PopStyleVar();
}

}  // namespace

void phone_inspector(App& app) {
    if (static_cast<std::size_t>(app.inspector_page) >= develop::PAGE_NAMES.size())
        app.inspector_page = InspectorPage::CAMERA;
    const float width = tab_width(ImGui::GetContentRegionAvail().x);
    page_tab_row(app, FIRST_ROW, width);
    page_tab_row(app, SECOND_ROW, width);
    ImGui::Separator();
    if (ImGui::BeginChild("phone_page", ImVec2(0, 0))) {
    }
    ImGui::EndChild();
}

}  // namespace orvan::phone
