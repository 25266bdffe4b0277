// The desktop inspector through the application: the sections' settings,
// change dots and RESET, the look baseline, the header row driven in
// headless frames, the strip bookkeeping of the camera back, the film
// picker's stock list, saturation memory and thumbnails, and the panel's
// small rules.

#include "app/develop/inspector.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstddef>
#include <set>

#include "app/develop/sections.h"
#include "app/develop/stack.h"
#include "app/film_picker/film_rows.h"
#include "app/film_picker/grid.h"
#include "app/film_picker/picker.h"
#include "app/light_picker.h"
#include "app/looks.h"
#include "app/tests/app_fixture.h"
#include "matcher/panel.h"
#include "persist/folders.h"
#include "rows/row_memory.h"

namespace orvan::testing_app {
namespace {

using develop::Section;

// Tests the inspector at three depths: plain functions for sections, film lists and small rules;
// App state changed directly and read back; and panels drawn in headless ImGui frames. Presets and
// stocks are real files, written below the user's folder for the App to find. Pointer tests set
// the position or button in ImGui's io, draw a frame and only then read the effect, so the order
// of input and frames is part of what they check. The look baseline is refreshed before a section
// is compared with it or reset to it.
fs::path user_folder(const char* entry) { return config_root() / "Orvan" / entry; }
fs::path builtin_stock(const std::string& stem) {
    return folders::entry("stocks").builtin / (stem + ".toml");
}

// A stock file in the user's stocks folder: a built-in one renamed.
fs::path write_stock(const std::string& stem, const std::string& from, const std::string& name,
                     float iso) {
    std::string text = read(builtin_stock(from));
    // Replaces a key's whole line up to the next newline. The key must exist, stand at the start
    // of a line other than the first and be followed by a space, an equals sign and a space.
    // Searching with the newline in front keeps a longer key that ends in the same letters from
    // matching.
    const auto replace_line = [&](const std::string& key, const std::string& value) {
        const std::size_t at = text.find("\n" + key + " = ");
        const std::size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, key + " = " + value);
    };
    replace_line("name", "\"" + name + "\"");
    replace_line("iso", std::to_string(iso));
    const fs::path path = user_folder("stocks") / (stem + ".toml");
    write(path, text);
    return path;
}

TEST(SectionSettings, EachSectionOwnsItsOwnSlotsAndNoneOwnsTheRest) {
    struct Case {
        Section section;
        std::size_t count;
    };
    // The counts pin the size of each section's list, so a slot added to or dropped from a list
    // has to be changed here too. Masks, spot removal and the frame have no slots because their
    // state lives outside EditParams, in fields of the App.
    const Case cases[] = {
        {Section::film, 11},          {Section::light, 165},
        {Section::colour, 228},       {Section::masks, 0},
        {Section::spot_removal, 0},   {Section::lens_filters, 10},
        {Section::grain_halation, 7}, {Section::print_toning, 21},
        {Section::detail, 8},         {Section::lens_corrections, 5},
        {Section::frame, 0},          {Section::look_tools, 0},
    };
    std::set<std::uint32_t> seen;
    for (const Case& c : cases) {
        const auto slots = develop::section_controls(c.section);
        EXPECT_EQ(slots.size(), c.count) << develop::section_name(c.section);
        for (const std::uint32_t s : slots) {
            EXPECT_LT(s, EditParams::FLOAT_COUNT);
            // The set is shared by all the sections, so a failed insert means that the slot was
            // already listed, by this section or an earlier one. Two owners would let the RESET of
            // one section change another.
            EXPECT_TRUE(seen.insert(s).second) << "slot " << s << " in two sections";
        }
    }
    // These two fields are in no section's list, so they light no change dot through it and no
    // RESET puts them back through it.
    for (const std::size_t offset :
         {offsetof(EditParams, lut_strength), offsetof(EditParams, metered_ev)})
        EXPECT_FALSE(seen.contains(develop::slot_at(offset)));
    // Film's list in its order; the point curves whole, in record order.
    const auto film = develop::section_controls(Section::film);
    EXPECT_EQ(film.front(), develop::slot_at(offsetof(EditParams, film_amount)));
    EXPECT_EQ(film.back(), develop::slot_at(offsetof(EditParams, exhaustion)));
    const auto light = develop::section_controls(Section::light);
    // The offset points just past the blue curve, so its slot less one is the curve's last float.
    // This shows that the list takes in the whole curve and ends there.
    EXPECT_EQ(light.back(),
              develop::slot_at(offsetof(EditParams, curve_blue) + sizeof(PointCurve)) - 1);
}

TEST(SectionSettings, OpenFlagsFromNamesIgnoreOnlyAsciiCase) {
    const std::vector<std::string> names = {"film", "LIGHT", "lEnS & FiLtErs", "Masks ", "Nothing"};
    const develop::SectionFlags open = develop::open_from_names(names);
    for (std::size_t i = 0; i < develop::SECTION_COUNT; ++i) {
        // The indices 0, 1 and 5 are film, light and lens & filters. "Masks " has a space at its
        // end and "Nothing" is no section, so both are passed over without an error.
        const bool expected = i == 0 || i == 1 || i == 5;
        EXPECT_EQ(open[i], expected) << develop::SECTION_NAMES[i];
    }
    EXPECT_EQ(develop::open_from_names(std::vector<std::string>{"Film "}), develop::SectionFlags{});
}

TEST(SectionSettings, NineWaysAxesStartFromTheSameFourSettings) {
    const develop::NineWaysAxes axes = develop::strip_controls();
    const std::size_t offsets[] = {
        offsetof(EditParams, temperature), offsetof(EditParams, exposure_ev),
        offsetof(EditParams, saturation), offsetof(EditParams, contrast)};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(axes[i].slot, develop::slot_at(offsets[i]));
        EXPECT_EQ(axes[i].step, 1);
        EXPECT_EQ(axes[i].direction, 0);
    }
    // A second call gives the same axes, so the starting values do not depend on an earlier call.
    EXPECT_EQ(develop::strip_controls(), axes);
}

TEST(InspectorPanel, TheVerdictTestsWhitesFirst) {
    struct Case {
        float white, black;
        const char* text;
    };
    // The limit of 0.0005 itself counts as clipped, and 0.00049 does not. In the first row both
    // ends are over the limit and the whites win; in the second the whites fall just short, so the
    // darks are named.
    const Case cases[] = {
        {0.0005f, 0.1f, "The brightest parts are turning pure white."},
        {0.00049f, 0.1f, "The darkest parts are turning pure black."},
        {0, 0.0005f, "The darkest parts are turning pure black."},
        {0.00049f, 0.00049f, "Nothing is lost in the darks or the brights."},
    };
    for (const Case& c : cases) {
        Histogram h;
        h.clipped_white = c.white;
        h.clipped_black = c.black;
        EXPECT_EQ(develop::clipping_verdict(h), c.text);
    }
    // The knob grows more slowly than the panel: 144 is 48 percent of 300, while 160 is 40 percent
    // of 400.
    EXPECT_FLOAT_EQ(develop::knob_size(300), 144);
    EXPECT_FLOAT_EQ(develop::knob_size(400), 160);
}

TEST(InspectorPanel, FavouritesLeadTheSimpleListEachPartInListingOrder) {
    const std::vector<fs::path> presets = {"/p/a.toml", "/p/b.toml", "/p/c.toml", "/p/d.toml"};
    const std::vector<std::string> favourites = {"preset:d.toml", "preset:b.toml"};
    // The favourites name d before b, yet the result starts with 1 and 3, which are b and d in
    // listing order. The rest, a and c, follow as 0 and 2.
    EXPECT_EQ(develop::simple_look_order(presets, favourites),
              (std::vector<std::size_t>{1, 3, 0, 2}));
}

// ---- Change dots and RESET ----

class SectionsTest : public AppTest {
  protected:
    // The refresh has to come first. section_differs is handed the baseline's contents, and these
    // must belong to the look name the App has now.
    bool differs(App& app, Section s) {
        develop::refresh_look_baseline(app);
        return develop::section_differs(s, app, app.look_baseline->settings,
                                        app.look_baseline->camera);
    }
    void reset(App& app, Section s) {
        develop::refresh_look_baseline(app);
        // A copy, because reset_to_look changes the App and the baseline is stored inside that
        // same App. The values it reads must not shift while it writes.
        const develop::LookBaseline own = *app.look_baseline;
        develop::reset_to_look(s, app, own.settings, own.camera);
    }
};

TEST_F(SectionsTest, EachPartOfTheEditShowsInItsSectionAndResetPutsItBack) {
    struct Case {
        Section section;
        void (*change)(App&);
        bool (*back)(const App&);
        const char* status;
    };
    const Case cases[] = {
        {Section::print_toning, [](App& a) { a.border.style = BorderStyle::White; },
         [](const App& a) { return a.border == Border{}; },
         "Print & toning back to the look's own"},
        {Section::print_toning, [](App& a) { a.camera_controls.toner = Toner::gold; },
         [](const App& a) { return a.camera_controls.toner == Toner::none; },
         "Print & toning back to the look's own"},
        {Section::film, [](App& a) { a.camera_controls.rating_thirds = 2; },
         [](const App& a) { return a.camera_controls.rating_thirds == 0; },
         "Film back to the look's own"},
        {Section::lens_filters, [](App& a) { a.camera_controls.filter = LensFilter::red; },
         [](const App& a) { return a.camera_controls.filter == LensFilter::none; },
         "Lens & filters back to the look's own"},
        {Section::masks,
         [](App& a) { a.masks = std::make_shared<const std::vector<Mask>>(std::vector<Mask>(1)); },
         [](const App& a) { return a.masks->empty(); }, "Masks back to the look's own"},
        {Section::spot_removal,
         [](App& a) { a.spots = std::make_shared<const std::vector<Spot>>(std::vector<Spot>(2)); },
         [](const App& a) { return a.spots->empty(); }, "Spot removal back to the look's own"},
        {Section::frame, [](App& a) { a.framing.crop.right = 0.8f; },
         [](const App& a) { return a.framing == Framing{}; }, "Frame back to the look's own"},
        {Section::light, [](App& a) { a.settings.curve_red.count = 3; },
         [](const App& a) { return a.settings.curve_red.count == 0; },
         "Light back to the look's own"},
        {Section::colour, [](App& a) { a.settings.magenta.luminance = 0.2f; },
         [](const App& a) { return a.settings.magenta.luminance == 0; },
         "Colour back to the look's own"},
        {Section::detail, [](App& a) { a.settings.clarity = 0.3f; },
         [](const App& a) { return a.settings.clarity == 0; }, "Detail back to the look's own"},
    };
    App& app = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        c.change(app);
        // Asks all the sections and not just the changed one, so a change that shows in a second
        // section fails too. The App is shared by the rows, so this also proves that the previous
        // row's RESET left nothing behind.
        for (const Section s : develop::ALL_SECTIONS) EXPECT_EQ(differs(app, s), s == c.section);
        // Cleared so that the flag checked below can only come from the RESET and not from the
        // change before it.
        app.needs_render = false;
        reset(app, c.section);
        EXPECT_TRUE(c.back(app));
        EXPECT_EQ(app.status, c.status);
        EXPECT_TRUE(app.needs_render);
        EXPECT_FALSE(differs(app, c.section));
    }
    // A NaN setting never equals the look's own.
    app.settings.grain_size = std::nanf("");
    EXPECT_TRUE(differs(app, Section::grain_halation));
    // Look tools has nothing to differ in.
    app.look_name = "gone.toml";
    // lut_strength has no section, so neither this value nor a look whose preset file is missing
    // gives the look tools a change dot.
    app.settings.lut_strength = 0.5f;
    EXPECT_FALSE(differs(app, Section::look_tools));
}

TEST_F(SectionsTest, AStockOtherThanTheLooksCountsOnlyWhileTheFilmMatters) {
    App& app = make();
    ASSERT_TRUE(app.use_stock(builtin_stock("caravan_400")));
    app.settings.film_amount = 0;  // picking a stock turned it on
    // The App has a stock and the baseline has none, but with a film amount of 0 and no look name
    // that does not count as a difference.
    EXPECT_FALSE(differs(app, Section::film));
    // Naming a look is enough to make the stock count, even though the film amount is still 0.
    app.look_name = "untitled";
    EXPECT_TRUE(differs(app, Section::film));
    app.look_name.clear();
    // The name is gone again, so the film amount makes the difference now: 0.3 against the
    // baseline's 0, which is also the value the RESET below brings back.
    app.settings.film_amount = 0.3f;
    EXPECT_TRUE(differs(app, Section::film));
    // RESET for a look without a stock leaves the photo with none.
    reset(app, Section::film);
    EXPECT_FALSE(app.stock);
    EXPECT_FALSE(app.stock_in_use());
    EXPECT_EQ(app.settings.film_amount, 0);
}

TEST_F(SectionsTest, TheBaselineIsThePresetFileOfTheLooksNameAndNothingOutsideTheFolder) {
    write(user_folder("presets") / "harbour.toml",
          "format = 2\nstock = \"caravan_400\"\nfilm_amount = 0.6\nsaturation = 1.2\n"
          "[camera]\nrating_thirds = 2\ntoner = \"sepia\"\n");
    // A file beside the presets folder that a pasted name could point at.
    write(config_root() / "Orvan" / "outside.toml", "format = 2\nsaturation = 0.1\n");
    App& app = make();
    // Setting the name applies nothing of the preset to the photo. It only tells
    // refresh_look_baseline which file to read, and the checks that follow look at the baseline
    // alone.
    app.look_name = "harbour.toml";
    develop::refresh_look_baseline(app);
    ASSERT_TRUE(app.look_baseline);
    EXPECT_FLOAT_EQ(app.look_baseline->settings.saturation, 1.2f);
    EXPECT_EQ(app.look_baseline->camera.rating_thirds, 2);
    EXPECT_EQ(app.look_baseline->camera.toner, Toner::sepia);
    ASSERT_TRUE(app.look_baseline->stock_name);
    ASSERT_TRUE(app.look_baseline->stock);
    EXPECT_EQ(app.look_baseline->stock->name, "Caravan 400");

    // The user picked another stock, then RESET on Film: the look's own
    // stock again, and "use its stock" on.
    ASSERT_TRUE(app.use_stock(builtin_stock("street_bw_400")));
    app.use_look_stock = false;
    // This is the look's own rating, so the rating adds nothing to the difference expected next.
    app.camera_controls.rating_thirds = 2;
    EXPECT_TRUE(differs(app, Section::film));
    reset(app, Section::film);
    EXPECT_TRUE(app.use_look_stock);
    ASSERT_TRUE(app.stock_in_use());
    EXPECT_EQ(app.stock_in_use()->name, "Caravan 400");
    EXPECT_FALSE(differs(app, Section::film));

    // One name climbs out of the folder, one is absolute, one has no file and one is empty. All of
    // them must give the default settings: a saturation of 0.1 would mean that the file beside the
    // folder had been read.
    for (const char* name : {"../outside.toml", "/etc/passwd", "gone.toml", ""}) {
        SCOPED_TRACE(name);
        app.look_name = name;
        develop::refresh_look_baseline(app);
        // The baseline takes on the requested name even when no preset was read for it, so it
        // still records which name it answers for.
        EXPECT_EQ(app.look_baseline->name, name);
        EXPECT_FLOAT_EQ(app.look_baseline->settings.saturation, EditParams::defaults().saturation);
        EXPECT_FALSE(app.look_baseline->stock_name);
    }
    // Deleted from disk after it was chosen: the baseline stays as read
    // until the name changes; chosen again, the defaults.
    app.look_name = "harbour.toml";
    develop::refresh_look_baseline(app);
    fs::remove(user_folder("presets") / "harbour.toml");
    develop::refresh_look_baseline(app);
    EXPECT_FLOAT_EQ(app.look_baseline->settings.saturation, 1.2f);
    // A detour through another name. Setting harbour.toml while the baseline still carries that
    // name would not make it read the disk again.
    app.look_name = "other";
    develop::refresh_look_baseline(app);
    app.look_name = "harbour.toml";
    develop::refresh_look_baseline(app);
    // The file is gone by now, so the saturation is the default 1 and no longer the 1.2 read
    // before.
    EXPECT_FLOAT_EQ(app.look_baseline->settings.saturation, 1);
}

// The section stack in a window of its own, driven by the pointer.
class StackFrames : public SectionsTest {
  protected:
    static constexpr float WIDTH = 344;

    // Draws one frame that holds nothing but the section page. row_memory is started before any
    // row is drawn, and the baseline is refreshed and copied because the page is given the App
    // itself and can reset parts of it.
    void stack() {
        gui_->frame([&] {
            row_memory::begin_frame(&app_->settings, false, false, false, false);
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(WIDTH + 16, 900));
            ImGui::Begin("stack", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            // Taken before the page is drawn, so it is the top left corner of the first header.
            // The click positions are worked out from it, which is why a frame must have been
            // drawn before the first click.
            origin_ = ImGui::GetCursorScreenPos();
            develop::refresh_look_baseline(*app_);
            const develop::LookBaseline own = *app_->look_baseline;
            develop::page(*app_, own.settings, own.camera);
            ImGui::End();
        });
    }
    // One click takes three frames: the pointer arrives, the button goes down and the button comes
    // up. ImGui looks at the input once per frame, so steps set together would be seen as one
    // state.
    void click(ImVec2 at) {
        gui_->io().MousePos = at;
        stack();
        gui_->io().MouseDown[0] = true;
        stack();
        gui_->io().MouseDown[0] = false;
        stack();
    }
    // The header of a section while every section before it is closed.
    float header_y(std::size_t index) const {
        // A closed header is 32 points high and is followed by the style's item spacing, and the
        // 16 leads to its middle. With a spacing of 4, section 2 would lie at 2 * 36 + 16 = 88
        // points below the origin. An open section higher up would push the header further down.
        return origin_.y + static_cast<float>(index) * (32 + ImGui::GetStyle().ItemSpacing.y) + 16;
    }
    ImVec2 origin_{0, 0};
};

TEST_F(StackFrames, AHeaderClickOpensFromTheNextFrameAndResetActsAtOnce) {
    App& app = make();
    app.open_sections = {};
    app.border.style = BorderStyle::Black;
    // Frames without input come first because header_y and the click positions read origin_, which
    // is 0, 0 until the stack has been drawn.
    for (int i = 0; i < 3; ++i) stack();
    const auto print = static_cast<std::size_t>(Section::print_toning);
    // RESET is the last 60 points of a header that differs.
    click(ImVec2(origin_.x + WIDTH - 20, header_y(print)));
    EXPECT_EQ(app.border, Border{});
    EXPECT_EQ(app.status, "Print & toning back to the look's own");
    // The click on RESET must not count for the header beneath it as well, or the section would
    // have opened.
    EXPECT_FALSE(app.open_sections[print]);
    // Elsewhere on the header: open and close.
    click(ImVec2(origin_.x + 40, header_y(print)));
    EXPECT_TRUE(app.open_sections[print]);
    // Without a change RESET's place is part of the header.
    click(ImVec2(origin_.x + WIDTH - 20, header_y(print)));
    EXPECT_FALSE(app.open_sections[print]);
}

TEST_F(AppTest, TheCameraPageSetsItsThreeDialsInOneRowFrom440Points) {
    App& app = make();
    // Draws the page twice at the given content width and returns the cursor height after the
    // second frame. The window is 16 points wider than the content asked for, so 439 and 440 are
    // the widths tested, not the window's.
    const auto height = [&](float width) {
        float bottom = 0;
        for (int i = 0; i < 2; ++i)
            gui_->frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(width + 16, 2000));
                ImGui::Begin("camera", nullptr,
                             ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
                develop::camera_page(app);
                bottom = ImGui::GetCursorPosY();
                ImGui::End();
            });
        return bottom;
    };
    const float narrow = height(439), wide = height(440);
    // The row under RATING holds dials of 120 points and their step rows.
    EXPECT_GT(narrow - wide, 120);
    // Drawing the page at either width must not change a dial by itself.
    EXPECT_EQ(app.camera_controls, CameraControls{});
}

TEST_F(AppTest, OpenSectionsAndThePageSurviveARestart) {
    {
        App& app = make();
        app.open_sections = {};
        app.open_sections[static_cast<std::size_t>(Section::grain_halation)] = true;
        app.open_sections[static_cast<std::size_t>(Section::frame)] = true;
        app.inspector_page = develop::InspectorPage::EFFECTS;
        // on_exit has to run before the second make(), since the second App can only know the
        // flags and the page from what was stored. The block also ends the use of the first
        // reference here.
        app.on_exit();
    }
    App& again = make();
    develop::SectionFlags expected{};
    expected[static_cast<std::size_t>(Section::grain_halation)] = true;
    expected[static_cast<std::size_t>(Section::frame)] = true;
    EXPECT_EQ(again.open_sections, expected);
    EXPECT_EQ(again.inspector_page, develop::InspectorPage::EFFECTS);
}

// ---- Strip bookkeeping ----

TEST_F(AppTest, AHeldStripFollowsTheControlTouchedLast) {
    // The checks tell remembering from moving. With no strip held, a touch changes last_touched
    // alone; with one held and shown, it also changes the active tool and where the strip starts.
    App& app = make();
    const ToolId rating{StripKind::camera_dial, static_cast<std::uint8_t>(CameraDial::rating), 0};
    const ToolId toner{StripKind::camera_dial, static_cast<std::uint8_t>(CameraDial::toner), 0};
    // Not held: only remembered.
    app.touch_strip_subject(toner);
    EXPECT_EQ(app.strip.last_touched, toner);
    EXPECT_FALSE(app.active_tool);
    // Held on the rating: the strip moves to the toner, from three thirds
    // below the rating, and only once.
    app.active_tool = rating;
    app.strip_shown = true;
    app.camera_controls.rating_thirds = 8;
    // Given a value so that its disappearance can be seen: a page position chosen for the rating's
    // strip means nothing on the toner's.
    app.strip.page_start = 4;
    app.needs_render = false;
    app.touch_strip_subject(toner);
    EXPECT_EQ(app.active_tool, toner);
    EXPECT_EQ(app.strip.first_rating, 3);
    EXPECT_FALSE(app.strip.page_start);
    EXPECT_TRUE(app.needs_render);
    // Set by hand to a value that differs from the 3 worked out before. Touching the same control
    // again must leave it alone, or a strip in use would jump back to its start.
    app.strip.first_rating = 0;
    app.touch_strip_subject(toner);
    EXPECT_EQ(app.strip.first_rating, 0);
}

TEST_F(AppTest, CompareTogglesItsSheetAndReplacesAnyOtherStrip) {
    App& app = make();
    const ToolId rating{StripKind::camera_dial, 0, 0};
    // The App starts with another strip held, the strip view on and the zoom shown, so each check
    // below sees a state that really had to be changed.
    app.active_tool = rating;
    app.strip_shown = true;
    app.strip_view = true;
    app.zoom.shown = true;
    film_picker::toggle_stock_sheet(app);
    EXPECT_EQ(app.active_tool, (ToolId{StripKind::stocks, 0, 0}));
    EXPECT_FALSE(app.strip_shown);
    EXPECT_FALSE(app.strip_view);
    EXPECT_FALSE(app.zoom.shown);
    EXPECT_TRUE(app.strip_grid);
    // Again: back to the photo, the layout left as it is.
    app.strip_grid = false;
    film_picker::toggle_stock_sheet(app);
    EXPECT_FALSE(app.active_tool);
    EXPECT_FALSE(app.strip_grid);
}

// ---- The film picker ----

TEST(StockPicker, HiddenNamesAreExactStems) {
    struct Case {
        const char* path;
        bool hidden;
    };
    // example_x is hidden and my_example_x is not, so that word counts only at the start. The
    // other hidden name has to match in full and in case: a capital V or the ending _50 makes it a
    // different stock.
    const Case cases[] = {
        {"/s/example_x.toml", true},     {"/s/vivid_slide.toml", true},
        {"/s/Vivid_slide.toml", false},  {"/s/vivid_slide_50.toml", false},
        {"/s/my_example_x.toml", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(film_picker::stock_name_hidden(c.path), c.hidden) << c.path;
}

TEST(StockPicker, SortedBySpeedThenShortNameStably) {
    std::vector<film_picker::StockPickerEntry> entries;
    const auto add = [&](const char* name, float iso, const char* source) {
        FilmStock s = FilmStock::built_in_slide();
        s.name = name;
        s.iso = iso;
        entries.push_back(film_picker::StockPickerEntry::make(fs::path(source), std::move(s)));
    };
    // The films at speed 50 come before 100 and 3200. "Alpha (1999)" and "Alpha" share speed and
    // short name, so they tie and keep the order in which they were added, a1 before a2. An
    // unstable sort could swap them from one run to the next.
    add("Zed 100", 100, "/s/z.toml");
    add("Alpha (1999)", 50, "/s/a1.toml");
    add("Alpha", 50, "/s/a2.toml");
    add("Beta", 50, "/s/b.toml");
    add("Fast", 3200, "/s/f.toml");
    film_picker::sort_stock_picker_entries(entries);
    std::vector<std::string> order;
    for (const auto& e : entries) order.push_back(film_picker::stock_source_name(e));
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "b", "z", "f"}));
    EXPECT_EQ(entries[0].short_name, "Alpha");
    EXPECT_EQ(entries[0].name, "Alpha (1999)");
}

TEST(StockPicker, ACategorysHoverTextCountsItsFilms) {
    // Only the count of 1 takes the singular here; 11 ends in the same digit and still takes the
    // plural.
    const std::pair<std::size_t, const char*> cases[] = {
        {1, "1 film"}, {2, "2 films"}, {11, "11 films"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(film_picker::category_hover_text(count), text);
}

TEST(StockPicker, TheSaturationMemoryGoesAndComesBackOnce) {
    film_picker::StockPickerState state;
    EditParams s;
    s.saturation = 1.3f;
    using C = StockCategory;
    // The 1.3 goes into the memory and the setting drops to 0. The second black and white pick
    // finds that 0 and must not store it over the 1.3, or the colour film after it would bring
    // back a grey photo.
    film_picker::apply_saturation_memory(state, s, C::black_and_white);
    EXPECT_EQ(s.saturation, 0);
    film_picker::apply_saturation_memory(state, s, C::black_and_white);  // a second one keeps it
    film_picker::apply_saturation_memory(state, s, C::colour_negative);
    EXPECT_FLOAT_EQ(s.saturation, 1.3f);
    EXPECT_FALSE(state.remembered_saturation);
    // Set by hand in between: kept, and the memory dropped.
    film_picker::apply_saturation_memory(state, s, C::black_and_white);
    // The memory is given back only while the saturation is still the 0 it was set to. Here the
    // user has moved it to 0.5, so the 1.3 is dropped and does not overwrite that choice.
    s.saturation = 0.5f;
    film_picker::apply_saturation_memory(state, s, C::slide);
    EXPECT_FLOAT_EQ(s.saturation, 0.5f);
    EXPECT_FALSE(state.remembered_saturation);
}

TEST_F(AppTest, ThePickerListsEachStemOnceAndShowsACategoryThatHasStocks) {
    // Two files that the list has to treat differently: the stem example_test is left out, and the
    // second caravan_400 takes the place of the built-in stock with the same stem.
    write_stock("example_test", "plain_slide_100", "Example", 100);
    write_stock("caravan_400", "caravan_400", "Caravan 400 (mine)", 400);
    App& app = make();
    film_picker::keep_entries(app);
    const auto& entries = app.stock_picker.entries;
    std::multiset<std::string> stems;
    for (const auto& e : entries) stems.insert(film_picker::stock_source_name(e));
    EXPECT_EQ(stems.count("example_test"), 0u);
    // The built-in stock has no file, so its entry is known by the fixed stem builtin.
    EXPECT_EQ(stems.count("builtin"), 1u);
    ASSERT_EQ(stems.count("caravan_400"), 1u);
    const auto mine = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
        return film_picker::stock_source_name(e) == "caravan_400";
    });
    // The count of 1 does not tell which of the two files won. The name does: it is the one
    // written into the user's folder.
    EXPECT_EQ(mine->name, "Caravan 400 (mine)");
    EXPECT_EQ(mine->short_name, "Caravan 400");

    // With the film off nothing is selected; the colour negatives show.
    app.settings.film_amount = 0;
    EXPECT_FALSE(film_picker::selected_name(app));
    EXPECT_EQ(film_picker::shown_category(app.stock_picker, std::nullopt),
              StockCategory::colour_negative);
    // With the film on, the category of the stock in use.
    ASSERT_TRUE(app.use_stock(builtin_stock("street_bw_400")));
    EXPECT_EQ(film_picker::selected_name(app), "street_bw_400");
    EXPECT_EQ(film_picker::shown_category(app.stock_picker, film_picker::selected_name(app)),
              StockCategory::black_and_white);

    // Only the built-in stock: a category without stocks gives way to one
    // that has some.
    film_picker::StockPickerState only_builtin;
    only_builtin.entries.push_back(
        film_picker::StockPickerEntry::make(std::nullopt, FilmStock::built_in_slide()));
    EXPECT_EQ(film_picker::shown_category(only_builtin, std::nullopt), StockCategory::slide);
    // The user's chosen category is respected only when it has something to show. This list has no
    // cinema stock, so the slide entry decides.
    only_builtin.chosen_category = StockCategory::cinema;
    EXPECT_EQ(film_picker::shown_category(only_builtin, std::nullopt), StockCategory::slide);
}

TEST_F(AppTest, AStockThatNoLongerLoadsChangesNothing) {
    const fs::path bw = write_stock("my_bw", "street_bw_400", "My B&W", 400);
    App& app = make();
    app.settings.saturation = 1.3f;
    app.settings.film_amount = 0.5f;
    // The file goes after the App has started, so the pick refers to a stock that existed before
    // and now fails to load.
    fs::remove(bw);
    film_picker::choose_stock(app, {bw, StockCategory::black_and_white});
    EXPECT_EQ(app.status.rfind("Could not load stock my_bw.toml: ", 0), 0u) << app.status;
    // The pick is black and white and would have set the saturation to 0 and remembered the 1.3.
    // Both must wait until the stock has loaded, so that a failure leaves the look as it was.
    EXPECT_FLOAT_EQ(app.settings.saturation, 1.3f);
    EXPECT_FLOAT_EQ(app.settings.film_amount, 0.5f);
    EXPECT_FALSE(app.stock);
    EXPECT_FALSE(app.stock_picker.remembered_saturation);
    // A stock that loads: black and white, at the film amount it had.
    film_picker::choose_stock(app,
                              {builtin_stock("street_bw_400"), StockCategory::black_and_white});
    EXPECT_EQ(app.settings.saturation, 0);
    EXPECT_FLOAT_EQ(app.settings.film_amount, 0.5f);
    EXPECT_EQ(app.stock_name, "street_bw_400");
    // The built-in stock with the film off turns it on.
    app.settings.film_amount = 0;
    film_picker::choose_stock(app, {std::nullopt, StockCategory::slide});
    EXPECT_EQ(app.settings.film_amount, 1);
    // The slide is a colour film, so the saturation put aside by the black and white pick comes
    // back.
    EXPECT_FLOAT_EQ(app.settings.saturation, 1.3f);
    EXPECT_EQ(app.strip.last_touched, (ToolId{StripKind::stocks, 0, 0}));
}

TEST_F(AppTest, PicksApplyAStockByItsStemAndAPresetAsTheLook) {
    write(user_folder("presets") / "dusk.toml", "format = 2\nexposure_ev = 0.4\n");
    App& app = make();
    app.apply_pick(strip::Pick{strip::Pick::Stock{"street_bw_400", std::nullopt}});
    EXPECT_EQ(app.stock_name, "street_bw_400");
    EXPECT_EQ(app.settings.film_amount, 1);
    // This name tries to climb out of the stocks folder. It ends in the usual load error, and the
    // stock picked before stays in use.
    app.apply_pick(strip::Pick{strip::Pick::Stock{"../settings/session", std::nullopt}});
    EXPECT_EQ(app.status.rfind("Could not load stock ../settings/session: ", 0), 0u) << app.status;
    EXPECT_EQ(app.stock_name, "street_bw_400");
    app.apply_pick(strip::Pick{strip::Pick::Preset{user_folder("presets") / "dusk.toml"}});
    EXPECT_EQ(app.look_name, "dusk.toml");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.4f);
    EXPECT_EQ(app.status, "Loaded preset dusk.toml");
    // A preset that cannot be read gives a message and changes nothing else: the look name is
    // still that of the preset loaded before.
    app.apply_pick(strip::Pick{strip::Pick::Preset{user_folder("presets") / "gone.toml"}});
    // The read error's own text, after the fixed words.
    EXPECT_EQ(app.status, fmt::format("Could not load preset: {}",
                                      Look::load(user_folder("presets") / "gone.toml").error()));
    EXPECT_EQ(app.look_name, "dusk.toml");
}

TEST_F(AppTest, TheGridsThumbnailsAreMadeTwoAFrame) {
    const fs::path photo = write_photo(scratch_, "dune.png", 400, 260);
    App& app = make();
    app.open_photo(photo);
    ASSERT_TRUE(frames_until([&] { return app.framed_image.has_value(); }));
    app.inspector_folded = true;  // the test makes the thumbnails itself
    frame();
    // Starts from an empty store, since the frames drawn until the photo was ready may have made
    // some thumbnails already.
    app.stock_picker.thumbnails.clear();
    film_picker::keep_entries(app);
    const auto negatives = film_picker::category_stock_indices(app.stock_picker.entries,
                                                               StockCategory::colour_negative);
    // With more than four films, the loop needs at least three calls, so the limit of two a call
    // is really met.
    ASSERT_GT(negatives.size(), 4u);
    std::size_t made = 0;
    while (made < negatives.size()) {
        const std::size_t now = film_picker::keep_thumbnails(app, StockCategory::colour_negative);
        // With five films the calls would make 2, 2 and 1. The last call makes what is left, and
        // the one after the loop makes none because all are stored.
        EXPECT_EQ(now, std::min<std::size_t>(2, negatives.size() - made));
        made += now;
        EXPECT_EQ(app.stock_picker.thumbnails.size(), made);
    }
    EXPECT_EQ(film_picker::keep_thumbnails(app, StockCategory::colour_negative), 0u);
    EXPECT_EQ(app.stock_picker.thumbnails.at("caravan_400")->name(), "film_thumb_caravan_400");
    ASSERT_TRUE(app.stock_picker.thumb_source);
    EXPECT_LE(std::max(app.stock_picker.thumb_source->width, app.stock_picker.thumb_source->height),
              192u);
    // Another category makes only its own.
    EXPECT_EQ(film_picker::keep_thumbnails(app, StockCategory::black_and_white), 1u);
    // A new crop starts again.
    app.framing.crop.left = 0.1f;
    EXPECT_EQ(film_picker::keep_thumbnails(app, StockCategory::black_and_white), 1u);
    // A count of 1 shows that the colour negatives' thumbnails went with the old crop too. Had
    // they stayed, the store would mix pictures of two crops.
    EXPECT_EQ(app.stock_picker.thumbnails.size(), 1u);
}

TEST_F(AppTest, ABlackAndWhiteThumbnailIsGreyWhateverThePhotosLook) {
    App& app = make();
    app.settings.saturation = 1.8f;  // the photo's own look: nothing of it shows
    app.settings.temperature = 0.6f;
    LinearImage warm = LinearImage::zeros(24, 16);
    // Four floats make a pixel. Red is ten times blue, so any colour that a black and white stock
    // let through would be easy to see.
    for (std::size_t i = 0; i < warm.pixels.size(); i += 4) {
        warm.pixels[i] = 0.5f;
        warm.pixels[i + 1] = 0.2f;
        warm.pixels[i + 2] = 0.05f;
        warm.pixels[i + 3] = 0.3f;
    }
    film_picker::keep_entries(app);
    const auto& entries = app.stock_picker.entries;
    const auto bw = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
        return e.category == StockCategory::black_and_white;
    });
    const auto colour = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
        return e.category == StockCategory::colour_negative;
    });
    ASSERT_NE(bw, entries.end());
    ASSERT_NE(colour, entries.end());
    // thumbnail_picture is given the small picture and the entry but not the App, so the
    // saturation and temperature set above have no way in through its arguments.
    const platform::Picture grey = film_picker::thumbnail_picture(warm, *bw);
    ASSERT_EQ(grey.width, 24u);
    // The three channels must be equal to the last bit, and the alpha is full although the
    // source's fourth value is 0.3.
    for (std::size_t i = 0; i < grey.pixels.size(); i += 4) {
        EXPECT_EQ(grey.pixels[i], grey.pixels[i + 1]);
        EXPECT_EQ(grey.pixels[i + 1], grey.pixels[i + 2]);
        EXPECT_EQ(grey.pixels[i + 3], 255);
    }
    const platform::Picture tinted = film_picker::thumbnail_picture(warm, *colour);
    // The same picture through a colour film keeps red clearly above blue. Without this check, a
    // thumbnail that was always grey would pass.
    EXPECT_GT(tinted.pixels[0], tinted.pixels[2] + 20);
}

TEST_F(AppTest, TheFilmLightIsChosenUnderPushPull) {
    App& app = make();
    app.settings.film_amount = 1;
    ImGuiID drawn = 0, light = 0;
    ImVec2 box;
    // Draws the film amount row once with the given pointer state and notes its last item. The
    // light's id is computed inside the same window, because ImGui ids depend on the window and
    // the id stack they are made in.
    const auto rows = [&](ImVec2 mouse, bool down) {
        gui_->io().MousePos = mouse;
        gui_->io().MouseDown[0] = down;
        gui_->frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(360, 400));
            ImGui::Begin("film", nullptr, ImGuiWindowFlags_NoDecoration);
            (void)film_picker::film_amount_row(app);
            // The last control of the row is the light's drop-down.
            drawn = ImGui::GetItemID();
            light = ImGui::GetID("Light");
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            box = ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2);
            ImGui::End();
        });
    };
    // The first frame keeps the pointer outside the window. It checks that the last item is the
    // drop-down and gives box its place, which the clicks below need.
    rows(ImVec2(-1, -1), false);
    ASSERT_EQ(drawn, light);
    // Open it, then choose its second entry: the first preset light.
    rows(box, true);
    rows(box, false);
    rows(box, false);  // the list takes its size
    // ImGui names the popup of a drop-down by its nesting depth, so this is the list of one that
    // is not opened from within another.
    ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Active);
    const float line = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    // The entries are one text line plus the item spacing apart. One such step below the start
    // lies the second entry, and half a text line more leads to its middle.
    const ImVec2 second(list->DC.CursorStartPos.x + 20,
                        list->DC.CursorStartPos.y + line + ImGui::GetTextLineHeight() / 2);
    rows(second, true);
    rows(second, false);
    EXPECT_EQ(app.settings.film_light, light::PRESET_LIGHTS[0].kelvin);
}

TEST_F(AppTest, TheInspectorDrawsEverySectionOpenWithAPhotoAndInSimpleMode) {
    const fs::path photo = write_photo(scratch_, "quay.png", 300, 200);
    App& app = make();
    app.open_photo(photo);
    ASSERT_TRUE(frames_until([&] { return app.framed_image.has_value(); }));
    app.open_sections.fill(true);
    for (int i = 0; i < 8; ++i) frame();
    // The thumbnails come from drawing the film section, so an empty store would mean that the
    // open section had not really been drawn.
    EXPECT_FALSE(app.stock_picker.thumbnails.empty());
    ASSERT_TRUE(app.look_baseline);
    app.simple = true;
    // Nothing is compared after these frames; simple mode only has to draw through without
    // failing.
    for (int i = 0; i < 3; ++i) frame();
}

TEST_F(AppTest, TheLookToolsShowAMatchWithItsLutAndOneThatFoundNothingCloser) {
    const fs::path photo = write_photo(scratch_, "quay.png", 300, 200);
    App& app = make();
    app.open_photo(photo);
    ASSERT_TRUE(frames_until([&] { return app.framed_image.has_value(); }));
    app.open_sections.fill(true);
    app.matcher.reference = std::make_shared<const LinearImage>(warm_gradient(150, 100));
    // The two results differ in what the panel has to draw. The first has a list of changes and a
    // fitted LUT; the second has no changes, and its lut holds a text with the reason in place of
    // a table.
    matcher::Matched found;
    found.settings = {app.settings, 9.5f, 1.2f, true};
    found.changes = {"Brighter by 0.30 stops"};
    found.lut = matcher::FittedLut{Lut3d::identity(2), app.settings, {6, 2}, {5, 1}, {9, 8}, 0.15f};
    matcher::Matched kept;
    kept.settings = {app.settings, 7.0f, 7.0f, false};
    kept.lut = std::string("too little usable area (mostly clipped or edges)");
    for (matcher::Matched* r : {&found, &kept}) {
        app.matcher.result = *r;
        for (int i = 0; i < 3; ++i) frame();
        // Drawing a finished match must not use it up or replace it, since the panel shows it
        // again in the next frame.
        EXPECT_TRUE(std::holds_alternative<matcher::Matched>(app.matcher.result));
    }
}

// The track of a setting row as the toolkit knows it: its id, derived from
// the row's, and whether the pointer lies on it after a frame.
ImGuiID track_of(const float& value) {
    // The row id is made from the address of the setting, so the argument must be the App's own
    // field. A copy of the value would give the id of no row.
    const std::uint64_t row = row_memory::setting_row_id(&value);
    // Folds the 64 bit row id into ImGui's 32 bits by joining both halves. An outcome of 0 is
    // replaced by 1, since ImGui takes 0 to mean no item. The test must follow the rows' own
    // derivation exactly, or no track is ever found.
    const auto id = static_cast<ImGuiID>(row ^ (row >> 32));
    return ImHashStr("track", 0, id == 0 ? 1 : id);
}
bool on(ImGuiID item) { return ImGui::GetCurrentContext()->HoveredId == item; }

TEST_F(AppTest, ARowGrabbedWhileAnotherShowsTheStripStaysUnderThePointer) {
    const fs::path photo = write_photo(scratch_, "pier.png", 300, 200);
    struct Case {
        const char* focused;
        float EditParams::*focus;
    };
    // The strip hangs above the grabbed row (the focus moving down) or below it.
    for (const Case c :
         {Case{"Exposure", &EditParams::exposure_ev}, Case{"Fade", &EditParams::fade}}) {
        SCOPED_TRACE(c.focused);
        App& app = make();
        app.open_photo(photo);
        ASSERT_TRUE(frames_until([&] { return app.framed_image.has_value(); }));
        app.open_sections.fill(false);
        app.open_sections[static_cast<std::size_t>(Section::light)] = true;
        ImGuiIO& io = gui_->io();
        // This is ImGui's own way of saying that there is no mouse, so nothing is hovered while
        // the strip of the focused row is being made.
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        row_memory::take_focus(row_memory::setting_row_id(&(app.settings.*c.focus)));
        // The slot is the field's distance from the start of the settings in bytes, divided by the
        // 4 bytes of a float: a field 8 bytes in is slot 2.
        const auto slot =
            static_cast<std::uint32_t>(reinterpret_cast<const char*>(&(app.settings.*c.focus)) -
                                       reinterpret_cast<const char*>(&app.settings)) /
            4;
        // The rows below or above can shift once the strip is there, so the search for the track
        // must not begin before it is.
        ASSERT_TRUE(frames_until([&] { return row_memory::pending_for(slot).has_value(); }));
        frame();

        // The middle of the Whites track, found down a column of the panel.
        const ImGuiID whites = track_of(app.settings.whites);
        const float x = 1480 - 360 + 8 + 185;
        float top = -1, bottom = -1;
        // Moves down in steps of 2 points with a frame at each, because the hovered item is known
        // only after a frame. The first and last hit give the top and bottom of the track, and
        // their middle is the place to grab.
        for (float y = 100; y < 920; y += 2) {
            io.MousePos = ImVec2(x, y);
            frame();
            if (on(whites)) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
        ASSERT_GE(top, 0) << "no Whites track in the column";
        const ImVec2 grab(x, std::floor((top + bottom) / 2));

        // Pressed, dragged right, released and left resting: the track
        // stays under the pointer in every frame.
        io.MousePos = grab;
        frame();
        io.MouseDown[0] = true;
        // Eleven frames, from the grab point to 30 points right of it. Step 0 is the press itself,
        // the moment when the focus and with it the strip may change place.
        for (int step = 0; step <= 10; ++step) {
            io.MousePos = ImVec2(grab.x + 3 * step, grab.y);
            frame();
            EXPECT_TRUE(on(whites)) << "held, step " << step;
        }
        // The drag has moved the focus to Whites, so the strip of the first row is no longer
        // wanted. That is the change that could pull the track away from the pointer.
        EXPECT_EQ(row_memory::memory().focused_row,
                  row_memory::setting_row_id(&app.settings.whites));
        const float dragged = app.settings.whites;
        EXPECT_GT(dragged, 0);
        io.MouseDown[0] = false;
        // The misses are added up over 30 frames at rest, since a shift may come some frames after
        // the release and not in the first one.
        int off = 0;
        for (int i = 0; i < 30; ++i) {
            frame();
            off += on(whites) ? 0 : 1;
        }
        EXPECT_EQ(off, 0) << "frames after the release with the track away from the pointer";
        // The next drag from there takes the same row again.
        io.MouseDown[0] = true;
        for (int step = 1; step <= 5; ++step) {
            // The pointer goes back from 30 points to 15, half of the way, so the value falls
            // below the one reached before and still stays above 0.
            io.MousePos = ImVec2(grab.x + 30 - 3 * step, grab.y);
            frame();
        }
        io.MouseDown[0] = false;
        frame();
        EXPECT_LT(app.settings.whites, dragged);
        EXPECT_GT(app.settings.whites, 0);
        // Once the pointer is off the panel the rows close up: the track
        // lies a strip higher when the strip was above it.
        io.MousePos = ImVec2(100, 100);
        for (int i = 0; i < 3; ++i) frame();
        io.MousePos = grab;
        frame();
        // With Exposure focused first, the grab point now misses the track. With Fade the strip
        // was below Whites, so closing up leaves the track where it was.
        EXPECT_EQ(on(whites), c.focus != &EditParams::exposure_ev);
        // Ends this App inside the loop so that the next row starts with a new one. The reference
        // app must not be used after this.
        drop_app();
    }
}

TEST_F(AppTest, TheStripOfANewlyFocusedRowShowsWithoutWaitingForInput) {
    const fs::path photo = write_photo(scratch_, "lane.png", 300, 200);
    App& app = make();
    app.open_photo(photo);
    ASSERT_TRUE(frames_until([&] { return app.framed_image.has_value(); }));
    // The cast is unchecked and relies on the fixture having put a CountingWaker into its
    // services.
    auto& waker = static_cast<platform::CountingWaker&>(*services_.waker);
    // Settled: a frame that asks for no other.
    ASSERT_TRUE(frames_until([&] {
        // The count is read before the frame is drawn, so a wake made during that frame shows as a
        // difference. Settled means neither a repaint request nor a wake.
        const int before = waker.wakes.load();
        return !frame().repaint && waker.wakes.load() == before;
    }));
    // The focus moves without any input event, so nothing from outside would cause another frame.
    // The App has to ask for one itself.
    row_memory::take_focus(row_memory::setting_row_id(&app.settings.exposure_ev));
    const int before = waker.wakes.load();
    const bool repaint = frame().repaint.has_value();
    ASSERT_TRUE(row_memory::pending_for(offsetof(EditParams, exposure_ev) / 4));
    // Either way of asking will do: a repaint request returned by the frame, or a wake counted
    // while it ran. With neither, the strip would stay out of sight until the user moved
    // something.
    EXPECT_TRUE(repaint || waker.wakes.load() > before);
}

TEST_F(AppTest, TheWheelOverTheFilmGridScrollsTheInspector) {
    const fs::path photo = write_photo(scratch_, "field.png", 300, 200);
    App& app = make();
    app.open_photo(photo);
    ASSERT_TRUE(frames_until([&] { return app.framed_image.has_value(); }));
    app.open_sections.fill(false);
    app.open_sections[static_cast<std::size_t>(Section::film)] = true;
    for (int i = 0; i < 8; ++i) frame();
    ImGuiWindow* stack = nullptr;
    // Searched by a part of the name, because ImGui builds the name of a child window from its
    // parent's name and an id.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name).find("inspector_stack") != std::string_view::npos) stack = w;
    ASSERT_NE(stack, nullptr);
    // The section must be taller than its window. With nothing to scroll, the wheel could not move
    // it and the test would say nothing.
    ASSERT_GT(stack->ScrollMax.y, 0);
    // On the first cell of the grid, under the header and the categories.
    ImGuiIO& io = gui_->io();
    io.MousePos = ImVec2(stack->Pos.x + 50, stack->Pos.y + 110);
    frame();
    // The window under the pointer must be the stack itself. If the grid were a scrolling window
    // of its own, it could take the wheel before the inspector.
    ASSERT_EQ(ImGui::GetCurrentContext()->HoveredWindow, stack);
    ASSERT_NE(ImGui::GetCurrentContext()->HoveredId, 0u) << "no cell under the pointer";
    // A negative wheel value scrolls down. ImGui clears it at the end of a frame, so the second
    // frame adds no further turn.
    io.MouseWheel = -1;
    frame();
    frame();
    EXPECT_GT(stack->Scroll.y, 0);
    io.MouseWheel = 1;
    frame();
    frame();
    EXPECT_EQ(stack->Scroll.y, 0);
}

}  // namespace
}  // namespace orvan::testing_app
