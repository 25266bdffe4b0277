// Phone mode's inspector: its two rows of page tabs over the chosen page.

#include "app/phone_inspector.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/tests/app_fixture.h"

namespace orvan::testing_app {
namespace {

using develop::InspectorPage;

TEST(PhoneTabs, FiveTabsAndTheirGapsFillARow) {
    struct Case {
        float available, width;
    } cases[] = {{208, 40}, {200, 38.4f}, {408, 80}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(phone::tab_width(c.available), c.width);
}

class PhoneInspector : public AppTest {
  protected:
    App& make_phone_window() {
        gui_ = std::make_unique<platform::HeadlessGui>(PHONE_WIDTH, PHONE_HEIGHT);
        return make_phone();
    }
    // The centre of a tab: its row (0, 1) and place in the row, from where
    // the panel lies on screen.
    ImVec2 tab_centre(int row, int place) {
        const ImGuiWindow* panel = ImGui::FindWindowByName("phone_inspector");
        EXPECT_NE(panel, nullptr);
        if (!panel) return {};
        const ImGuiStyle& style = ImGui::GetStyle();
        const float w = phone::tab_width(panel->ContentRegionRect.GetWidth());
        return ImVec2(panel->ContentRegionRect.Min.x + place * (w + phone::TAB_GAP) + w / 2,
                      panel->ContentRegionRect.Min.y +
                          row * (phone::TAB_HEIGHT + style.ItemSpacing.y) + phone::TAB_HEIGHT / 2);
    }
    void click(ImVec2 at) {
        gui_->io().MousePos = at;
        frame();
        gui_->io().MouseDown[0] = true;
        frame();
        gui_->io().MouseDown[0] = false;
        frame();
    }
};

TEST_F(PhoneInspector, APagePastTheLastShowsCameraAndIsStoredSo) {
    App& app = make_phone_window();
    app.inspector_page = static_cast<InspectorPage>(12);
    frame();
    EXPECT_EQ(app.inspector_page, InspectorPage::CAMERA);
}

TEST_F(PhoneInspector, ATabChoosesItsPage) {
    App& app = make_phone_window();
    frame();
    struct Case {
        int row, place;
        InspectorPage page;
    } cases[] = {{0, 2, InspectorPage::LIGHT},
                 {0, 4, InspectorPage::FILM},
                 {1, 0, InspectorPage::FILTERS},
                 {1, 3, InspectorPage::LOOKS},
                 {0, 0, InspectorPage::CAMERA}};
    for (const auto& c : cases) {
        click(tab_centre(c.row, c.place));
        EXPECT_EQ(app.inspector_page, c.page) << c.row << "," << c.place;
    }
}

TEST_F(PhoneInspector, TheSecondRowStaysOneTabShortOfFull) {
    App& app = make_phone_window();
    app.inspector_page = InspectorPage::DETAIL;
    frame();
    click(tab_centre(1, 4));
    EXPECT_EQ(app.inspector_page, InspectorPage::DETAIL);
}

}  // namespace
}  // namespace orvan::testing_app
