// Phone mode's inspector: its two rows of page tabs over the chosen page,
// in the right panel of the phone layout, and the phone's text sizes.

#include "app/phone_inspector.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/tests/app_fixture.h"
#include "platform/fonts.h"

namespace orvan::testing_app {
namespace {

using develop::InspectorPage;

TEST(PhoneTabs, FiveTabsAndTheirGapsFillARow) {
    struct Case {
        float available, width;
    } cases[] = {{208, 40}, {200, 38.4f}, {408, 80}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(phone::tab_width(c.available), c.width);
}

// The inspector is the phone layout's right panel, half the window wide but
// at least 200 points, between the top bar and the status bar; the photo
// view has the rest.
TEST_F(AppTest, ThePhoneInspectorIsTheRightPanel) {
    struct Case {
        float window, width;
    } cases[] = {{400, 200}, {640, 320}, {300, 200}};
    for (const auto& c : cases) {
        gui_ = std::make_unique<platform::HeadlessGui>(c.window, PHONE_HEIGHT);
        make_phone();
        for (int i = 0; i < 3; ++i) frame();
        const ImGuiWindow* panel = ImGui::FindWindowByName("phone_inspector");
        const ImGuiWindow* bar = ImGui::FindWindowByName("top_panel");
        const ImGuiWindow* status = ImGui::FindWindowByName("status_panel");
        ASSERT_TRUE(panel && bar && status) << c.window;
        EXPECT_FLOAT_EQ(panel->Size.x, c.width) << c.window;
        EXPECT_FLOAT_EQ(panel->Pos.x, c.window - c.width) << c.window;
        EXPECT_FLOAT_EQ(panel->Pos.y, bar->Pos.y + bar->Size.y) << c.window;
        EXPECT_FLOAT_EQ(panel->Pos.y + panel->Size.y, status->Pos.y) << c.window;
    }
}

// The phone sets its text sizes every frame: Heading 22, Body 16, Button
// 16, Monospace 14, Small 12 points, each drawn in a font of its own size;
// the desktop keeps the toolkit's.
TEST_F(AppTest, ThePhoneTextSizesAreItsOwn) {
    gui_ = std::make_unique<platform::HeadlessGui>(PHONE_WIDTH, PHONE_HEIGHT);
    ImGui::SetCurrentContext(gui_->context());  // the one the fonts are baked into
    fonts::install_default();
    make_phone();
    frame();
    const fonts::TextSizes& sizes = fonts::text_sizes();
    EXPECT_EQ(sizes, fonts::PHONE_TEXT);
    const struct {
        float size, expected;
    } styles[] = {{sizes.heading, 22},
                  {sizes.body, 16},
                  {sizes.button, 16},
                  {sizes.monospace, 14},
                  {sizes.small, 12}};
    for (const auto& s : styles) {
        const ImFont* font = fonts::get(fonts::Family::proportional, s.size);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->FontSize, s.expected);
    }
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 16);  // the body is the default
    gui_ = std::make_unique<platform::HeadlessGui>(DESKTOP_WIDTH, DESKTOP_HEIGHT);
    make();
    frame();
    EXPECT_EQ(fonts::text_sizes(), fonts::DESKTOP_TEXT);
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
