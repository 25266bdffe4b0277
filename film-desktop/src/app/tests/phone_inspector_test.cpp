// Phone mode's inspector: its two rows of page tabs over the chosen page,
// in the right panel of the phone layout, and the phone's text sizes.

#include "app/phone_inspector.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/develop/stack.h"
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

// Five tabs a row while the widest name and its padding fit them, fewer
// when not, never none.
TEST(PhoneTabs, ARowHoldsAsManyTabsAsTheWidestNameLeaves) {
    struct Case {
        float available, widest;
        int per_row;
        float width;
    } cases[] = {{208, 34, 5, 40}, {208, 35, 4, 50.5f}, {184, 45, 3, 60},
                 {184, 60, 2, 91}, {184, 200, 1, 184},  {0, 10, 1, 0}};
    for (const auto& c : cases) {
        const int n = phone::tabs_per_row(c.available, c.widest, 3);
        EXPECT_EQ(n, c.per_row) << c.available << ", " << c.widest;
        EXPECT_FLOAT_EQ(phone::tab_width(c.available, n), c.width) << c.available;
    }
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
    // The phone window drawn in the program's own fonts, as the phone shows them.
    App& make_phone_window_with_fonts() {
        gui_ = std::make_unique<platform::HeadlessGui>(PHONE_WIDTH, PHONE_HEIGHT);
        ImGui::SetCurrentContext(gui_->context());  // the one the fonts are baked into
        fonts::install_default();
        return make_phone();
    }
    // The centre of a page's tab, from where the panel lies on screen and
    // how many tabs its rows hold.
    ImVec2 tab_centre(InspectorPage page) {
        const ImGuiWindow* panel = ImGui::FindWindowByName("phone_inspector");
        EXPECT_NE(panel, nullptr);
        if (!panel) return {};
        const ImGuiStyle& style = ImGui::GetStyle();
        const float available = panel->ContentRegionRect.GetWidth();
        float widest = 0;
        for (std::size_t p = 0; p < develop::PAGE_NAMES.size(); ++p)
            widest = std::max(widest, develop::tab_name_width(static_cast<InspectorPage>(p)));
        const int n = phone::tabs_per_row(available, widest, develop::TAB_PADDING);
        const float w = phone::tab_width(available, n);
        const int row = static_cast<int>(page) / n, place = static_cast<int>(page) % n;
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
    for (const float window : {float(PHONE_WIDTH), 640.0f}) {
        gui_ = std::make_unique<platform::HeadlessGui>(window, PHONE_HEIGHT);
        App& app = make_phone();
        frame();
        for (const InspectorPage page :
             {InspectorPage::LIGHT, InspectorPage::FILM, InspectorPage::FILTERS,
              InspectorPage::LOOKS, InspectorPage::CAMERA}) {
            click(tab_centre(page));
            EXPECT_EQ(app.inspector_page, page) << page_name(page) << " in " << window;
        }
    }
}

// Where five tabs fit a row, the nine are two rows, the second one tab
// short of full.
TEST_F(PhoneInspector, TheSecondRowStaysOneTabShortOfFull) {
    gui_ = std::make_unique<platform::HeadlessGui>(640, PHONE_HEIGHT);
    App& app = make_phone();
    app.inspector_page = InspectorPage::DETAIL;
    frame();
    const ImGuiWindow* panel = ImGui::FindWindowByName("phone_inspector");
    ASSERT_TRUE(panel);
    const ImVec2 ninth = tab_centre(InspectorPage::LOOKS);
    ASSERT_LT(ninth.y, panel->ContentRegionRect.Min.y + 2 * phone::TAB_HEIGHT + 8);
    click(ImVec2(ninth.x + phone::tab_width(panel->ContentRegionRect.GetWidth()) + phone::TAB_GAP,
                 ninth.y));
    EXPECT_EQ(app.inspector_page, InspectorPage::DETAIL);
}

// The boxes of the glyphs in a window's own draw list: text is drawn as
// one textured rectangle of four corners a glyph, everything else here
// with the font texture's white pixel.
std::vector<ImRect> glyph_boxes(const ImGuiWindow* window) {
    std::vector<ImRect> out;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const ImVector<ImDrawVert>& v = window->DrawList->VtxBuffer;
    for (int i = 0; i + 3 < v.Size;) {
        const bool textured = v[i].uv.x != white.x || v[i].uv.y != white.y;
        const bool box = v[i].pos.y == v[i + 1].pos.y && v[i + 2].pos.y == v[i + 3].pos.y &&
                         v[i].pos.x == v[i + 3].pos.x && v[i + 1].pos.x == v[i + 2].pos.x;
        if (!textured || !box) {
            ++i;
            continue;
        }
        out.emplace_back(v[i].pos, v[i + 2].pos);
        i += 4;
    }
    return out;
}

// In the phone window with the phone's own font, no tab's name runs into
// another's: along each row of tabs the glyphs fall into one run per tab,
// apart from the next, and all of them inside the panel.
TEST_F(PhoneInspector, TheTabNamesStandApart) {
    make_phone_window_with_fonts();
    frame();
    frame();
    const ImGuiWindow* panel = ImGui::FindWindowByName("phone_inspector");
    ASSERT_TRUE(panel);
    std::map<int, std::vector<ImRect>> rows;  // by the glyphs' row of tabs
    const float top = panel->ContentRegionRect.Min.y;
    const float row_height = phone::TAB_HEIGHT + ImGui::GetStyle().ItemSpacing.y;
    for (const ImRect& g : glyph_boxes(panel)) {
        EXPECT_GE(g.Min.x, panel->Pos.x);
        EXPECT_LE(g.Max.x, panel->Pos.x + panel->Size.x);
        rows[static_cast<int>((g.GetCenter().y - top) / row_height)].push_back(g);
    }
    ASSERT_GE(rows.size(), 2u);
    int names = 0;
    for (auto& [row, glyphs] : rows) {
        std::sort(glyphs.begin(), glyphs.end(),
                  [](const ImRect& a, const ImRect& b) { return a.Min.x < b.Min.x; });
        float end = -1e9f;
        for (const ImRect& g : glyphs) {
            if (g.Min.x > end + 4) ++names;
            end = std::max(end, g.Max.x);
        }
    }
    EXPECT_EQ(names, 9) << "tab names run into each other";
}

// In the phone window with the phone's own font, nothing on any page is
// laid out past the page's right edge, where it would be cut off: rows of
// buttons, choices, wheels and swatches wrap, long labels wrap or end in
// "…", and the camera's dials and switches fit the panel.
TEST_F(PhoneInspector, NothingOnAPageRunsPastItsEdge) {
    App& app = make_phone_window_with_fonts();
    app.look_stock.reset();  // "Use its stock (none, or you picked another)"
    for (std::size_t p = 0; p < develop::PAGE_NAMES.size(); ++p) {
        app.inspector_page = static_cast<InspectorPage>(p);
        frame();
        frame();
        const ImGuiWindow* page = nullptr;
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(w->Name).find("phone_page") != std::string_view::npos) page = w;
        ASSERT_TRUE(page);
        EXPECT_LE(page->DC.CursorMaxPos.x, page->WorkRect.Max.x + 0.5f)
            << page_name(app.inspector_page) << " runs "
            << page->DC.CursorMaxPos.x - page->WorkRect.Max.x << " points past its edge";
    }
}

}  // namespace
}  // namespace orvan::testing_app
