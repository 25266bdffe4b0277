// The bars, the main menu and the start page: the in-use line's look and
// film labels, which menu entries can be clicked, the copy summary, the
// keys text as shown, the start page's cards from a seeded recent list, and
// starting live view.

#include "app/bars.h"

#include <SDL_scancode.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app_fixture.h"
#include "persist/recent.h"

namespace orvan::testing_app {
namespace {

// Checks text helpers on plain values, and the rest through an App made by the fixture, whose
// fields the tests set directly before asking a shell function for a label or a flag. Where
// drawing matters, a test runs frames without a real window and then reads ImGui's state or the
// headless texture store. Input and field changes take effect when the next frame is drawn, so the
// order of setting, drawing and checking matters. The helper here counts UTF-8 characters by
// skipping continuation bytes (10xxxxxx), so the three-byte dash in "1–8" counts once.
std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Begins with one empty line, so n newlines give n + 1 lines: empty text gives one line, and a
// newline at the very end would add an empty last one.
std::vector<std::string> lines(std::string_view s) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == '\n')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

TEST(KeysText, IsTheSixteenLinesAsShown) {
    const auto l = lines(shell::KEYS_TEXT);
    ASSERT_EQ(l.size(), 16u);
    EXPECT_EQ(code_points(shell::KEYS_TEXT), 473u);
    EXPECT_EQ(l[0], ", .  rate       [ ]  filter");
    EXPECT_EQ(l[5], "hold \\  before   hold Space  look before");
    EXPECT_EQ(l[12], "1–8  call back a snapshot");
    EXPECT_EQ(l[15], "Shift drags finely, Alt+scroll nudges");
    EXPECT_EQ(std::count(shell::KEYS_TEXT.begin(), shell::KEYS_TEXT.end(), '\\'), 1);
    // In the monospace face the second column of the first three lines lines up.
    for (int i : {0, 1, 2}) {
        // Positions are byte offsets, which equal columns because what stands before them is
        // ASCII. In the first line "[" is at 16 and "[ ]" fills 16 to 18, so the search from 19
        // passes two spaces and finds "filter" at 21.
        EXPECT_EQ(l[i].find_first_of("[PO"), 16u) << l[i];
        EXPECT_EQ(l[i].find_first_not_of(' ', l[i].find_first_of("[PO") + 3), 21u) << l[i];
    }
}

TEST(BarTexts, CopySummariesAndTheStartPagesPlace) {
    EXPECT_EQ(shell::part_count(1), "1 part");
    EXPECT_EQ(shell::part_count(3), "3 parts");
    CopiedSettings copied;
    copied.from = "/photos/IMG_7.jpg";
    copied.parts[0] = true;
    EXPECT_EQ(shell::copy_summary(copied), "1 part of IMG_7.jpg");
    copied.parts[3] = copied.parts[11] = true;
    EXPECT_EQ(shell::copy_summary(copied), "3 parts of IMG_7.jpg");
    EXPECT_EQ(shell::start_page_offset(600, true), 151.0f);
    EXPECT_EQ(shell::start_page_offset(600, false), 225.0f);
    // With too little height the offset stops at 0, so the page never starts above the top.
    EXPECT_EQ(shell::start_page_offset(200, true), 0.0f);
}

TEST_F(AppTest, TheLookLabelSaysNoLookOnlyForTheNeutralEdit) {
    App& app = make();
    EXPECT_EQ(shell::look_label(app), "No look");
    app.settings.exposure_ev = 0.1f;
    EXPECT_EQ(shell::look_label(app), "Your own look");
    app.settings = EditParams::defaults();
    app.camera_controls.toner = Toner::sepia;
    EXPECT_EQ(shell::look_label(app), "Your own look");
    app.camera_controls = {};
    // Two points along each of three axes need 2 × 2 × 2 = 8 entries.
    app.lut = std::make_shared<const Lut3d>(*Lut3d::from_data(2, std::vector<Rgb>(8)));
    EXPECT_EQ(shell::look_label(app), "Your own look");
    // The look's LUT shares ownership of the table, so it outlives the reset of the chosen one on
    // the next line.
    app.look_lut = NamedLut{"look.cube", app.lut};
    app.lut.reset();
    EXPECT_EQ(shell::look_label(app), "Your own look");  // the look's own LUT
    app.use_look_lut = false;
    EXPECT_EQ(shell::look_label(app), "No look");  // switched off, and none chosen
    app.look_lut.reset();
    // A look B mixed in counts.
    EditParams b = EditParams::defaults();
    b.contrast = 2;
    app.look_b = LookB{"b.toml", b};
    EXPECT_EQ(shell::look_label(app), "No look");  // mix 0
    app.mix = 0.5f;
    EXPECT_EQ(shell::look_label(app), "Your own look");
    // A named look wins over "Your own look", though B is still mixed in at 0.5. The label drops
    // the extension, turns underscores into spaces and capitalises the words.
    app.look_name = "summer_evening.toml";
    EXPECT_EQ(shell::look_label(app), "Summer Evening");
}

TEST_F(AppTest, TheFilmLabelCutsTheRemarkAndSaysNoFilm) {
    App& app = make();
    EXPECT_EQ(shell::film_label(app), "no film");
    app.settings.film_amount = 1;
    const std::string built_in = FilmStock::built_in_slide().name;
    // With an amount above 0 and no stock chosen, the label names the built-in slide film. If its
    // name had no " (", find would give npos and substr the whole name.
    EXPECT_EQ(shell::film_label(app), built_in.substr(0, built_in.find(" (")));
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Harbour 400 (pushed a stop)";
    // The App gets its own copy of the stock, so renaming s below leaves "Harbour 400" in place
    // for the check after the look's stock is switched off.
    app.stock = std::make_shared<const FilmStock>(s);
    EXPECT_EQ(shell::film_label(app), "Harbour 400");
    s.name = "Plain(400)";
    app.look_stock = NamedStock{"plain.toml", std::make_shared<const FilmStock>(s)};
    EXPECT_EQ(shell::film_label(app), "Plain(400)");  // no space before the bracket
    app.use_look_stock = false;
    EXPECT_EQ(shell::film_label(app), "Harbour 400");
    // A negative amount counts as no film, so the label can't simply test for a value other than
    // 0.
    app.settings.film_amount = -0.5f;
    EXPECT_EQ(shell::film_label(app), "no film");
}

TEST_F(AppTest, MenuEntriesAreEnabledByWhatTheyActOn) {
    App& app = make();
    auto on = shell::menu_enabled(app);
    // A batch picks its own photos, so it is offered with no photo open, while the plain export is
    // not.
    EXPECT_TRUE(on.batch_export);
    EXPECT_FALSE(on.copy_settings || on.paste_settings || on.paste_from_previous);
    EXPECT_TRUE(on.check_now);
    EXPECT_EQ(shell::paste_hover(app), "Copy settings first");
    EXPECT_FALSE(shell::export_enabled(app));
    app.photo = scratch_ / "p.png";
    on = shell::menu_enabled(app);
    // Pasting from the previous photo needs just an open photo here: the entry is enabled even
    // though no other was open before.
    EXPECT_TRUE(on.copy_settings && on.paste_from_previous);
    EXPECT_FALSE(on.paste_settings);
    EXPECT_TRUE(shell::export_enabled(app));
    // Having a copy is enough to enable pasting, even one with no part ticked.
    app.copied = CopiedSettings{};
    EXPECT_TRUE(shell::menu_enabled(app).paste_settings);
    {
        auto [tx, rx] = channel::make<std::string>();
        // Holding a receiver is what marks an export as running; nothing is sent. It is reset
        // before the block ends so that the batch case below is tested alone.
        app.export_receiver = std::move(rx);
        EXPECT_FALSE(shell::menu_enabled(app).batch_export);
        EXPECT_FALSE(shell::export_enabled(app));
        app.export_receiver.reset();
    }
    {
        auto [tx, rx] = channel::make<BatchProgress>();
        app.batch = App::PendingBatch{std::move(rx), std::make_shared<std::atomic<bool>>(false)};
        EXPECT_FALSE(shell::menu_enabled(app).batch_export);
        EXPECT_FALSE(shell::export_enabled(app));
    }
    {
        auto [tx, rx] = channel::make<update::UpdateMessage>();
        app.update_state.receiver = std::move(rx);  // a check runs
        EXPECT_FALSE(shell::menu_enabled(app).check_now);
        app.update_state.receiver.reset();
    }
    // A failed check is a finished one, so it can be tried again.
    app.update_state.state = update::state::Failed{"no network"};
    EXPECT_TRUE(shell::menu_enabled(app).check_now);
}

TEST_F(AppTest, TheStartPageShowsTheSixNewestRecentPhotos) {
    for (int i = 1; i <= 9; ++i) {
        const fs::path p = write_photo(scratch_, fmt::format("r{}.png", i), 40, 30);
        // Added oldest first, so r9 is the newest. The list must be filled before make(), since
        // the App holds all nine as soon as it is made.
        ASSERT_TRUE(recent::add_recent(p, LinearImage::zeros(40, 30)).saved);
    }
    App& app = make();
    ASSERT_EQ(app.recent.size(), 9u);
    frame();
    frame();
    const auto live =
        std::static_pointer_cast<platform::HeadlessTextures>(services_.textures)->live();
    std::vector<std::string> thumbs;
    std::copy_if(live.begin(), live.end(), std::back_inserter(thumbs),
                 [](const std::string& n) { return n.starts_with("thumb "); });
    // Both lists are in name order, so this checks which cards are shown, not their order on the
    // page. Single digits keep name order and number order the same.
    std::sort(thumbs.begin(), thumbs.end());
    std::vector<std::string> expected;
    for (int i = 4; i <= 9; ++i)  // the newest, r9 first
        expected.push_back(
            fmt::format("thumb {}", (scratch_ / fmt::format("r{}.png", i)).string()));
    EXPECT_EQ(thumbs, expected);
    // The thumbnail files are read once a run.
    const auto uploads =
        std::static_pointer_cast<platform::HeadlessTextures>(services_.textures)->uploads();
    frame();
    EXPECT_EQ(std::static_pointer_cast<platform::HeadlessTextures>(services_.textures)->uploads(),
              uploads);
}

TEST_F(AppTest, WithoutRecentPhotosTheStartPageHasNoCards) {
    make();
    frame();
    const auto live =
        std::static_pointer_cast<platform::HeadlessTextures>(services_.textures)->live();
    EXPECT_TRUE(std::none_of(live.begin(), live.end(),
                             [](const std::string& n) { return n.starts_with("thumb "); }));
}

TEST_F(AppTest, LiveViewForgetsThePhotoAndKeepsItsHistory) {
    App& app = make();
    const fs::path photo = scratch_ / "p.png";
    take_in(app, photo, 20, 10);
    // This frame lets the history see the photo's starting state; the change drawn by the next
    // frame then counts as one undo step.
    frame();
    app.settings.exposure_ev = 1;
    frame();
    ASSERT_EQ(app.history.undo_count(), 1u);
    app.phone = PhoneStart{};
    app.phone->camera = std::make_unique<DemoCamera>();
    shell::start_live_view(app);
    EXPECT_TRUE(app.live_view);
    EXPECT_FALSE(app.photo);
    EXPECT_EQ(app.status, "Live: settings and presets apply as you go");
    // Asked before the lookup below, because operator[] would add an empty history for a missing
    // photo.
    ASSERT_TRUE(app.histories.contains(photo));
    EXPECT_EQ(app.histories[photo].undo_count(), 1u);
    EXPECT_EQ(app.history.undo_count(), 0u);
    frame();  // the phone bar draws with live view on
}

TEST_F(AppTest, EscapeClosesTheMenuOfABarButton) {
    App& app = make();
    ImGuiIO& io = gui_->io();
    ImVec2 button{};
    bool open = false;
    const auto bar = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("bar");
        button = ImGui::GetCursorScreenPos();
        open = shell::button_menu(app, "?", "keys_help");
        // The popup is open for drawing when button_menu returns true, so EndPopup belongs inside
        // this branch and must not run otherwise.
        if (open) {
            ImGui::TextUnformatted("the keys");
            ImGui::EndPopup();
        }
        ImGui::End();
    };
    gui_->frame(bar);
    // Moving, pressing and releasing each get a frame of their own, because ImGui needs to see the
    // button hovered before the press and acts on the release.
    io.MousePos = ImVec2(button.x + 4, button.y + 4);
    gui_->frame(bar);
    io.MouseDown[0] = true;
    gui_->frame(bar);
    io.MouseDown[0] = false;
    gui_->frame(bar);
    gui_->frame(bar);
    ASSERT_TRUE(open);
    io.MousePos = ImVec2(button.x + 4, button.y + 400);  // away from the menu
    io.KeysDown[SDL_SCANCODE_ESCAPE] = true;
    gui_->frame(bar);
    io.KeysDown[SDL_SCANCODE_ESCAPE] = false;
    gui_->frame(bar);
    EXPECT_FALSE(open);
}

// A photo whose name is far longer than the bar: the name gives way, so
// the bar's actions stay in the narrowest window, where a click on Export…
// opens the export dialog; the status line naming it stays in the window
// too.
TEST_F(AppTest, ALongFileNameLeavesTheBarsActionsInTheWindow) {
    // Replaces the fixture's window before the App is made, so every frame of this test is laid
    // out at the smallest size.
    gui_ = std::make_unique<platform::HeadlessGui>(DESKTOP_MIN_WIDTH, DESKTOP_MIN_HEIGHT);
    App& app = make();
    const std::string name = std::string(236, 'n') + ".png";
    take_in(app, scratch_ / name, 64, 48);
    app.status = fmt::format("Could not open {}: {}", name, std::string(100, 'x'));
    for (int i = 0; i < 3; ++i) frame();
    const ImGuiWindow* bar = ImGui::FindWindowByName("top_panel");
    const ImGuiWindow* status = ImGui::FindWindowByName("status_panel");
    ASSERT_TRUE(bar && status);
    // CursorMaxPos is the farthest point the window's items reached, so a value past the right
    // edge means something was pushed out.
    for (const ImGuiWindow* w : {bar, status})
        EXPECT_LE(w->DC.CursorMaxPos.x, w->Pos.x + w->Size.x) << w->Name << " runs off the window";
    // Rebuilds the button's ID from its label and the window's ID. This matches as long as the
    // label is the same to the letter and the button is drawn without a further ID pushed around
    // it.
    const ImGuiID export_id = ImHashStr("Export…", 0, bar->ID);
    std::optional<ImVec2> at;
    // Searches from the right edge in steps of 4 pixels at half the bar's height. Each step needs
    // a frame, as HoveredId is set while drawing. The mouse stays where the button was found,
    // ready for the click below.
    for (float x = DESKTOP_MIN_WIDTH - 2; x > 0 && !at; x -= 4) {
        gui_->io().MousePos = ImVec2(x, bar->Pos.y + bar->Size.y / 2);
        frame();
        if (gui_->context()->HoveredId == export_id) at = gui_->io().MousePos;
    }
    ASSERT_TRUE(at) << "Export… is not in the window";
    gui_->io().MouseDown[0] = true;
    frame();
    gui_->io().MouseDown[0] = false;
    frame();
    EXPECT_EQ(app.export_scope, ExportScope::this_photo);
}

// Has no expectations of its own: it passes when each combination draws without a crash or a
// failed assertion.
TEST_F(AppTest, TheBarsDrawOnEveryPageAndLayout) {
    App& app = make();
    app.photo = scratch_ / "p.png";
    app.simple = true;
    frame();
    app.simple = false;
    app.roll_state.page = Page::Roll;
    frame();
    app.roll_state.page = Page::Develop;
    app.phone = PhoneStart{};
    frame();
}

}  // namespace
}  // namespace orvan::testing_app
