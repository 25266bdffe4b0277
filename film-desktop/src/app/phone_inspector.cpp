/*
 * Draws the phone inspector's tabs and, beneath them, its page. On each call it measures the tab
 * names, works out how many tabs fit a row in the present width, and draws the rows, so the tabs
 * wrap anew when the panel's width changes.
 */
#include "app/phone_inspector.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "app/app.h"
#include "app/develop/stack.h"

namespace orvan::phone {

namespace {

using develop::InspectorPage;

// This order is the order of the tabs on screen, read left to right and row by row.
constexpr std::array PAGES = {InspectorPage::CAMERA,  InspectorPage::FRAME,  InspectorPage::LIGHT,
                              InspectorPage::COLOUR,  InspectorPage::FILM,   InspectorPage::FILTERS,
                              InspectorPage::EFFECTS, InspectorPage::DETAIL, InspectorPage::LOOKS};

}  // namespace

// Tries five and goes down until the name fits. With 330 points, a widest name of 60 and padding
// 4, a tab needs 68: five give (330 - 8) / 5 = 64.4, too narrow, and four give (330 - 6) / 4 = 81,
// so the answer is 4. One is accepted without a test.
int tabs_per_row(float available, float widest_name, float padding) {
    int n = 5;
    while (n > 1 && tab_width(available, n) < widest_name + 2 * padding) --n;
    return n;
}

void phone_inspector(App& app) {
    // Corrected before the tabs and the page read it.
    if (static_cast<std::size_t>(app.inspector_page) >= develop::PAGE_NAMES.size())
        app.inspector_page = InspectorPage::CAMERA;
    const float available = ImGui::GetContentRegionAvail().x;
    float widest = 0;
    for (const InspectorPage p : PAGES) widest = std::max(widest, develop::tab_name_width(p));
    const int per_row = tabs_per_row(available, widest, develop::TAB_PADDING);
    const float width = tab_width(available, per_row);
    const std::span<const InspectorPage> pages(PAGES);
    // The last row takes what is left: nine tabs at four a row make rows of 4, 4 and 1, all with
    // the same tab width.
    for (std::size_t first = 0; first < pages.size(); first += static_cast<std::size_t>(per_row))
        develop::page_tabs(
            app, pages.subspan(first, std::min(pages.size() - first, std::size_t(per_row))), width,
            TAB_HEIGHT, TAB_GAP);
    ImGui::Separator();
    if (ImGui::BeginChild("phone_page", ImVec2(0, 0))) {
        // Half the width for a slider, the other half for its label: the
        // toolkit's two thirds leave a narrow panel's labels a word or less.
        ImGui::PushItemWidth(std::floor(ImGui::GetContentRegionAvail().x / 2));
        // Called whichever page is chosen; there is no switch on inspector_page here.
        develop::camera_section(app);
        ImGui::PopItemWidth();
    }
    ImGui::EndChild();
}

}  // namespace orvan::phone
