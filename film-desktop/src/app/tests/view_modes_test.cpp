// Comparing over the photo: the mode line's hints and lit button, what a
// mode button does, the cells' labels and stars, and the before/after
// divider, in headless frames with the pointer set by hand.

#include "app/view_modes.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/develop/sections.h"
#include "app/phone.h"
#include "app_fixture.h"
#include "rows/labels.h"
#include "strip/strip.h"

namespace orvan::testing_app {
namespace {

using view::ModeButton;

// Sets the state fields by hand and asks `mode_line` at once, so no frame is drawn and no click is
// needed to reach a mode.
TEST(ViewModes, TheLineSaysWhatTheModeIsAndLightsItsButton) {
    platform::HeadlessGui gui(800, 600);
    App app(std::nullopt, platform::headless_services(), render::cpu_engine("tests"));
    struct Case {
        std::optional<ToolId> tool;
        bool strip_view, strip_shown, split;
        std::string hint;
        ModeButton lit;
    };
    // Counts up to the first setting index that has no label. The unnamed case needs such an index
    // to reach the fallback wording, "The setting, in steps", and looking it up keeps the test
    // right when settings are added.
    std::uint32_t no_name = 0;
    while (rows::setting_label_at(no_name)) ++no_name;
    const ToolId nine{StripKind::nine_ways, 0, 0}, dial{StripKind::camera_dial, 2, 0},
        exposure{StripKind::setting, 0, 0}, unnamed{StripKind::setting, 0, no_name},
        stocks{StripKind::stocks, 0, 0};
    // The rows with a control differ only in how the strip came up: `strip_view` lights STRIP and
    // gives a hint, while `strip_shown` alone leaves PHOTO lit and the line empty. The stocks
    // sheet lights no button at all.
    const Case cases[] = {
        {nine, false, false, false,
         "Which looks better? Click it, and it becomes the middle; hold the right button on one "
         "to see it big. Click the middle to stop.",
         ModeButton::nine_ways},
        {dial, true, false, false, "That control, in steps. Click the band you like.",
         ModeButton::strip},
        {exposure, true, false, false, "Exposure, in steps. Click the band you like.",
         ModeButton::strip},
        {unnamed, true, false, false, "The setting, in steps. Click the band you like.",
         ModeButton::strip},
        {std::nullopt, true, false, false, "Choose a setting on the right to see it in steps here.",
         ModeButton::strip},
        {std::nullopt, false, false, true,
         "Left: the photo as it came out of the camera. Right: yours.", ModeButton::before_after},
        {dial, false, true, false, "", ModeButton::photo},  // only while T is held
        {std::nullopt, false, false, false, "", ModeButton::photo},
        {stocks, false, false, false,
         "Click one to use it. PHOTO (or Esc) goes back to your photo.", ModeButton::none},
    };
    // One App serves all the rows, so each pass must write all four fields; one left out would
    // carry over from the row before.
    for (const Case& c : cases) {
        app.active_tool = c.tool;
        app.strip_view = c.strip_view;
        app.strip_shown = c.strip_shown;
        app.split = c.split;
        const view::ModeLine line = view::mode_line(app);
        EXPECT_EQ(line.hint, c.hint);
        // The hint is printed on failure to tell which row broke.
        EXPECT_EQ(line.lit, c.lit) << c.hint;
    }
    // The long label wherever the whole bar fits with it.
    EXPECT_STREQ(view::nine_ways_label(539.9f, 540), "BETTER?");
    // The first number is the width there is, the second the width the bar needs with the long
    // label. An exact fit counts as fitting: 540 of 540 gives the long label, 539.9 the short one.
    EXPECT_STREQ(view::nine_ways_label(540, 540), "WHICH IS BETTER?");
    EXPECT_STREQ(view::nine_ways_label(480, 420), "WHICH IS BETTER?");
}

TEST_F(AppTest, AtTheSmallestWindowTheBarSaysWhichIsBetter) {
    // The fixture's GUI is replaced before `make`, so the app's frames are drawn at the smallest
    // size from the first one on.
    gui_ = std::make_unique<platform::HeadlessGui>(DESKTOP_MIN_WIDTH, DESKTOP_MIN_HEIGHT, true);
    make();
    for (int i = 0; i < 3; ++i) frame();
    ImGuiWindow* bar = ImGui::FindWindowByName("view_modes");
    ASSERT_NE(bar, nullptr);
    // Hover the bar's first button: its id tells its label.
    gui_->io().MousePos = ImVec2(bar->DC.CursorStartPos.x + 4, bar->DC.CursorStartPos.y + 4);
    // Two frames are needed: the first lets the button under the pointer claim the hover, and the
    // start of the second moves that id into `HoveredIdPreviousFrame`, which is read below.
    frame();
    frame();
    // Dear ImGui makes a button's id by hashing its label with the window's id as the seed, so the
    // short label would give another id and fail here.
    EXPECT_EQ(ImGui::GetCurrentContext()->HoveredIdPreviousFrame,
              ImHashStr("WHICH IS BETTER?", 0, bar->ID));
}

TEST(ViewModes, AModeButtonSetsItsModeAndClearsTheOthers) {
    platform::HeadlessGui gui(800, 600);
    App app(std::nullopt, platform::headless_services(), render::cpu_engine("tests"));
    // A step is changed first, so that the comparison with `strip_controls` below asks for the
    // axes to be put back when the mode is entered.
    app.nine_ways_axes[1].step = 0.25f;
    app.strip_view = true;
    app.show_reference = true;
    view::choose_mode(app, ModeButton::nine_ways);
    EXPECT_EQ(app.active_tool, (ToolId{StripKind::nine_ways, 0, 0}));
    EXPECT_EQ(app.nine_ways_axes, develop::strip_controls());
    EXPECT_FALSE(app.strip_view || app.show_reference || app.split);

    // A divider stored close to either edge, 0.99 or 0.01, comes back to the middle, while 0.3 is
    // kept. From the second pass on the split is already on, so this also shows that choosing the
    // lit button again does not switch it off.
    for (const auto& [stored, kept] : {std::pair{0.99f, 0.5f}, {0.3f, 0.3f}, {0.01f, 0.5f}}) {
        app.split_at = stored;
        view::choose_mode(app, ModeButton::before_after);
        EXPECT_TRUE(app.split);
        EXPECT_FALSE(app.active_tool);
        EXPECT_FLOAT_EQ(app.split_at, kept);
    }
    view::choose_mode(app, ModeButton::strip);
    EXPECT_TRUE(app.strip_view);
    EXPECT_FALSE(app.split);
    view::choose_mode(app, ModeButton::photo);
    EXPECT_FALSE(app.strip_view || app.split || app.active_tool);
}

TEST(ViewModes, LabelsStarsAndTheDivider) {
    EXPECT_EQ(view::label_chars(100), 12u);  // (100 − 12) / 7.2
    EXPECT_EQ(view::label_chars(30), 3u);    // never fewer than three
    // Without the lower limit the sum would be negative here, (0 − 12) / 7.2, which must not end
    // up as a huge unsigned count.
    EXPECT_EQ(view::label_chars(0), 3u);

    // The four numbers are left, top, right and bottom, not a size. The star is a square of 22 set
    // 6 in from the top right corner: 300 − 6 = 294 and 294 − 22 = 272 across, 50 + 6 = 56 and 56
    // + 22 = 78 down.
    const auto box = view::star_box({100, 50, 300, 250});
    EXPECT_EQ(box, (std::array<float, 4>{272, 56, 294, 78}));
    EXPECT_TRUE(view::in_box(box, ImVec2(272, 56)));  // edges included
    EXPECT_TRUE(view::in_box(box, ImVec2(294, 78)));
    EXPECT_FALSE(view::in_box(box, ImVec2(271.5f, 60)));
    EXPECT_FALSE(view::in_box(box, ImVec2(280, 78.5f)));

    // Edges again: a quarter of the way from 100 to 500 is 200. The divider can be taken from 14
    // points on either side, so 186 and 214 are near it and 215 is not.
    const std::array<float, 4> photo{100, 0, 500, 300};
    EXPECT_FLOAT_EQ(view::divider_x(photo, 0.25f), 200);
    EXPECT_TRUE(view::near_divider(photo, 0.25f, 214));
    EXPECT_TRUE(view::near_divider(photo, 0.25f, 186));
    EXPECT_FALSE(view::near_divider(photo, 0.25f, 215));
}

class ViewModesTest : public AppTest {
  protected:
    App& with_photo() {
        App& app = make();
        take_in(app, scratch_ / "p.png", 300, 200);
        frame();
        return app;
    }
    // Moves, presses and releases in three separate frames. Dear ImGui finds a click by comparing
    // the button's state between frames, so a press and release set within one frame would go
    // unseen.
    void click(ImVec2 at) {
        ImGuiIO& io = gui_->io();
        io.MousePos = at;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
    // The centre of cell i of n bands over the strip's area, and its star.
    ImVec2 cell_centre(const App& app, std::size_t i, std::size_t n) {
        // The area is x, y, width and height as the last drawn frame recorded it, so a frame
        // showing the cells must come before this call. `cell_rect` gives fractions of that area:
        // with x 100 and width 600, a cell from 0.5 to 1 has its centre at 100 + 0.75 × 600 = 550.
        const auto& [x, y, w, h] = app.strip.area;
        const strip::CellRect c = strip::cell_rect(false, i, n);
        return ImVec2(x + (c.left + c.right) / 2 * w, y + (c.top + c.bottom) / 2 * h);
    }
    ImVec2 star_of(const App& app, std::size_t i, std::size_t n) {
        const auto& [x, y, w, h] = app.strip.area;
        const strip::CellRect c = strip::cell_rect(false, i, n);
        // `star_box` takes edges, so the fractions are turned into left, top, right and bottom and
        // not into a width and height.
        const auto box =
            view::star_box({x + c.left * w, y + c.top * h, x + c.right * w, y + c.bottom * h});
        return ImVec2((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
    }
};

TEST_F(ViewModesTest, AStarStarsTheLookAndAClickElsewhereUsesIt) {
    App& app = with_photo();
    const fs::path stocks = fs::path(ORVAN_SOURCE_DIR) / "data/stocks";
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(stocks)) files.push_back(e.path());
    // A directory is listed in no fixed order; sorting makes the two files kept the same on every
    // machine.
    std::sort(files.begin(), files.end());
    // The folder must hold at least two files, as `resize` would fill up a shorter list with empty
    // paths.
    files.resize(2);
    app.stocks = files;  // with the built-in stock, three cells
    app.active_tool = ToolId{StripKind::stocks, 0, 0};
    app.needs_render = true;
    frame();
    frame();
    // The clicks below work out their places for three cells, so another count ends the test here
    // instead of letting them land on the wrong cell.
    ASSERT_EQ(app.strip.cells.size(), 3u);
    ASSERT_GT(app.strip.area[2], 0);

    // The star of the second cell: starred, not applied; it moves first.
    click(star_of(app, 1, 3));
    ASSERT_EQ(app.favourites.size(), 1u);
    const std::string starred = app.favourites.front();
    EXPECT_TRUE(starred.starts_with("stock:")) << starred;
    // The star lies inside the cell, so its click must not also count as a click on the cell.
    EXPECT_FALSE(app.stock);
    ASSERT_EQ(app.strip.cells.size(), 3u);
    // The starred cell is now the first, which is why the next click aims at index 0.
    EXPECT_EQ(app.strip.cells.front().favourite_id, starred);

    // Its star again: unstarred.
    click(star_of(app, 0, 3));
    EXPECT_TRUE(app.favourites.empty());

    // Anywhere else in a cell: the cell is used.
    click(cell_centre(app, 2, 3));
    ASSERT_TRUE(app.stock);
    EXPECT_TRUE(app.active_tool);  // a sheet stays until PHOTO or Esc
}

TEST_F(ViewModesTest, TheDividerIsDraggedFromBesideItAndAPressElsewhereShowsTheBefore) {
    App& app = with_photo();
    app.settings.exposure_ev = 1;
    app.split = true;
    app.split_at = 0.5f;
    app.needs_render = true;
    // The before picture is not there at once, so frames run until its texture exists.
    ASSERT_TRUE(frames_until([&] { return app.original_texture != nullptr; }));
    // The photo's rectangle: the view records it only for the cells, so
    // find it as the photo view places the picture.
    app.active_tool = ToolId{StripKind::nine_ways, 0, 0};
    frame();
    // Taken as a copy, because the numbers are needed after the tool is reset and later frames
    // have been drawn.
    const auto [x, y, w, h] = app.strip.area;
    // The nine cells were only borrowed to learn the rectangle; the divider is tested without
    // them.
    app.active_tool.reset();
    frame();
    ASSERT_GT(w, 0);
    ImGuiIO& io = gui_->io();
    const float mid_y = y + h / 2;
    // A press 10 points beside the divider drags it.
    io.MousePos = ImVec2(x + w / 2 + 10, mid_y);
    // The pointer rests beside the divider for a frame before the press, within the 14 points of
    // reach.
    frame();
    io.MouseDown[0] = true;
    frame();
    EXPECT_TRUE(app.dragging_divider);
    // Moved with the button still down: a quarter of the width from the left edge should make
    // `split_at` 0.25.
    io.MousePos = ImVec2(x + w / 4, mid_y);
    frame();
    io.MouseDown[0] = false;
    frame();
    EXPECT_FALSE(app.dragging_divider);
    EXPECT_NEAR(app.split_at, 0.25f, 0.01f);
    // Far from it: no drag, the split stays.
    io.MousePos = ImVec2(x + w * 0.8f, mid_y);
    frame();
    io.MouseDown[0] = true;
    frame();
    // The press is at 0.8 of the width and the divider at 0.25, far beyond its reach.
    EXPECT_FALSE(app.dragging_divider);
    io.MouseDown[0] = false;
    frame();
    EXPECT_NEAR(app.split_at, 0.25f, 0.01f);
    // A new preview makes the before again.
    const platform::TextureHandle before = app.original_texture;
    app.settings.exposure_ev = 0.5f;
    // The exposure is written straight into the settings, so the render is asked for by hand as
    // well.
    app.needs_render = true;
    ASSERT_TRUE(frames_until([&] { return app.original_texture != before; }));
}

}  // namespace
}  // namespace orvan::testing_app
