#include "app/phone_inspector.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "app/app.h"
#include "app/develop/stack.h"

namespace orvan::phone {

namespace {

using develop::InspectorPage;

constexpr std::array FIRST_ROW = {InspectorPage::CAMERA, InspectorPage::FRAME, InspectorPage::LIGHT,
                                  InspectorPage::COLOUR, InspectorPage::FILM};
constexpr std::array SECOND_ROW = {InspectorPage::FILTERS, InspectorPage::EFFECTS,
                                   InspectorPage::DETAIL, InspectorPage::LOOKS};

}  // namespace

void phone_inspector(App& app) {
    if (static_cast<std::size_t>(app.inspector_page) >= develop::PAGE_NAMES.size())
        app.inspector_page = InspectorPage::CAMERA;
    const float width = tab_width(ImGui::GetContentRegionAvail().x);
    develop::page_tabs(app, FIRST_ROW, width, TAB_HEIGHT, TAB_GAP);
    develop::page_tabs(app, SECOND_ROW, width, TAB_HEIGHT, TAB_GAP);
    ImGui::Separator();
    if (ImGui::BeginChild("phone_page", ImVec2(0, 0))) develop::camera_section(app);
    ImGui::EndChild();
}

}  // namespace orvan::phone
