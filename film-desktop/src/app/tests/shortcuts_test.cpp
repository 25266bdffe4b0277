// The keyboard shortcuts: the key tests over tables of synthetic events
// (kind, auto-repeat, modifiers, consumption), then the develop page's
// groups through whole frames (redo before undo, Z against Escape, the
// Escape rule, Tab, the settings clipboard, the mask, spot and camera-back
// keys) and no shortcut while a text field has the keyboard.

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <imgui.h>

#include "app/input.h"
#include "app_fixture.h"

namespace orvan::testing_app {
namespace {

using platform::KeyEvent;
constexpr std::uint8_t CTRL = platform::ctrl, SHIFT = platform::shift, ALT = platform::alt,
                       SUPER = platform::super;

KeyEvent press(int key, std::uint8_t mods = 0, bool repeat = false, int physical = 0) {
    return KeyEvent{physical, key, true, repeat, mods};
}
KeyEvent release(int key, std::uint8_t mods = 0) { return KeyEvent{0, key, false, false, mods}; }

platform::Frame keys(std::initializer_list<platform::InputEvent> events) {
    platform::Frame f;
    f.events = events;
    return f;
}

std::size_t key_events(const platform::Frame& f) {
    std::size_t n = 0;
    for (const auto& e : f.events) n += std::holds_alternative<KeyEvent>(e) ? 1 : 0;
    return n;
}

TEST(KeyTests, AShortcutMatchesByTheLogicalRule) {
    struct Case {
        KeyEvent event;
        input::Shortcut shortcut;
        bool matches;
    };
    const Case cases[] = {
        {press(SDLK_z, CTRL), {SDLK_z, CTRL}, true},
        {press(SDLK_z, CTRL | SHIFT), {SDLK_z, CTRL}, true},  // Shift beyond is ignored
        {press(SDLK_z, CTRL | ALT), {SDLK_z, CTRL}, true},    // so is Alt
        {press(SDLK_z), {SDLK_z, CTRL}, false},
        {press(SDLK_z, CTRL), {SDLK_z, CTRL | SHIFT}, false},
        {press(SDLK_b, SHIFT), {SDLK_b, 0}, true},
        {press(SDLK_b, CTRL), {SDLK_b, 0}, false},  // Ctrl must not be held
        {press(SDLK_o, SUPER), {SDLK_o, 0}, false},
        {press(SDLK_v, CTRL | ALT), {SDLK_v, CTRL | SHIFT}, false},
        {press(SDLK_v, CTRL | SHIFT | ALT), {SDLK_v, CTRL | SHIFT}, true},
        {press(SDLK_z, CTRL, true), {SDLK_z, CTRL}, true},  // auto-repeats count
        {release(SDLK_z, CTRL), {SDLK_z, CTRL}, false},
        {press(SDLK_y, CTRL), {SDLK_z, CTRL}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "key " << c.event.logical << " mods " << int(c.event.mods) << " against "
                     << c.shortcut.key << " mods " << int(c.shortcut.mods));
        EXPECT_EQ(input::matches(c.event, c.shortcut), c.matches);
    }
}

TEST(KeyTests, AConsumedShortcutTakesEveryMatchingPressOutAndCountsOnce) {
    platform::Frame f = keys({press(SDLK_RIGHT), press(SDLK_b), press(SDLK_RIGHT, SHIFT),
                              platform::TextEvent{"b"}, press(SDLK_RIGHT, CTRL)});
    EXPECT_TRUE(input::consume(f, {SDLK_RIGHT, 0}));
    // Plain and Shift+Right went; Ctrl+Right, B and the text stay.
    EXPECT_EQ(f.events.size(), 3u);
    EXPECT_FALSE(input::consume(f, {SDLK_RIGHT, 0}));
    EXPECT_TRUE(input::observed(f, SDLK_b, 0));
    EXPECT_EQ(f.events.size(), 3u);  // observing takes nothing

    // Two presses of Right in one frame move by one; the Shift pair first.
    platform::Frame arrows = keys({press(SDLK_RIGHT), press(SDLK_RIGHT), press(SDLK_LEFT, SHIFT)});
    EXPECT_EQ(input::arrow_steps(arrows), -10.0f + 1.0f);
    EXPECT_EQ(key_events(arrows), 0u);
    platform::Frame two = keys({press(SDLK_RIGHT), press(SDLK_RIGHT)});
    EXPECT_EQ(input::arrow_presses(two), 1);

    platform::Frame either = keys({press(SDLK_z, CTRL | SHIFT), press(SDLK_y, CTRL)});
    EXPECT_TRUE(input::either_shortcut(either, {SDLK_z, CTRL | SHIFT}, {SDLK_y, CTRL}));
    EXPECT_EQ(key_events(either), 1u);  // the second is not tried when the first matched
}

TEST(KeyTests, AnObservedPressNeedsExactlyItsModifiers) {
    const platform::Frame f = keys({press(SDLK_z, SHIFT), press(SDLK_w, 0, true)});
    EXPECT_FALSE(input::observed(f, SDLK_z, 0));
    EXPECT_TRUE(input::observed(f, SDLK_z, SHIFT));
    EXPECT_TRUE(input::observed(f, SDLK_w, 0));
    EXPECT_FALSE(input::observed(f, SDLK_w, 0, false));  // an auto-repeat only
    EXPECT_TRUE(input::pressed(f, SDLK_z));              // any modifiers
    EXPECT_FALSE(input::pressed(keys({release(SDLK_ESCAPE)}), SDLK_ESCAPE));
}

TEST(KeyTests, TheToolKeysTakeDeleteOrElseBackspace) {
    platform::Frame f = keys({press(SDLK_DELETE), press(SDLK_BACKSPACE), press(SDLK_o)});
    const auto k = input::mask_keys(f, 0);
    EXPECT_TRUE(k.toggle && k.remove);
    EXPECT_FALSE(k.smaller || k.larger);
    EXPECT_EQ(key_events(f), 1u);  // Backspace stays when Delete matched
    platform::Frame g = keys({press(SDLK_BACKSPACE), press(SDLK_v), press(SDLK_RIGHTBRACKET)});
    const auto s = input::spot_keys(g, 0);
    EXPECT_TRUE(s.toggle && s.remove && s.larger);
}

TEST(KeyTests, TheCameraBackKeysStepEveryPressInOrder) {
    struct Case {
        const char* what;
        std::vector<platform::InputEvent> events;
        CameraControls from;
        CameraControls expected;
    };
    const auto with = [](auto f) {
        CameraControls c;
        f(c);
        return c;
    };
    const Case cases[] = {
        {"two periods raise the rating by two thirds",
         {press(SDLK_PERIOD), press(SDLK_PERIOD)},
         {},
         with([](CameraControls& c) { c.rating_thirds = 2; })},
        {"an auto-repeat steps too",
         {press(SDLK_COMMA), press(SDLK_COMMA, 0, true)},
         {},
         with([](CameraControls& c) { c.rating_thirds = -2; })},
        {"the rating stays at 9",
         {press(SDLK_PERIOD)},
         with([](CameraControls& c) { c.rating_thirds = 9; }),
         with([](CameraControls& c) { c.rating_thirds = 9; })},
        {"Shift+P at normal stays normal", {press(SDLK_p, SHIFT)}, {}, {}},
        {"P steps the process", {press(SDLK_p)}, {}, with([](CameraControls& c) {
             c.process = Process::bleach_bypass;
         })},
        {"Shift+O steps the toner back",
         {press(SDLK_o, SHIFT)},
         with([](CameraControls& c) { c.toner = Toner::gold; }),
         with([](CameraControls& c) { c.toner = Toner::selenium; })},
        {"semicolon on the first effect wraps to the last",
         {press(SDLK_SEMICOLON)},
         {},
         with([](CameraControls& c) { c.effect = EffectFilter::mist_1; })},
        {"Shift does not turn the filter back",
         {press(SDLK_RIGHTBRACKET, SHIFT)},
         {},
         with([](CameraControls& c) { c.filter = LensFilter::yellow; })},
        {"the filter wraps backwards", {press(SDLK_LEFTBRACKET)}, {}, with([](CameraControls& c) {
             c.filter = LensFilter::fluorescent;
         })},
        {"expiry steps and stops at fresh",
         {press(SDLK_EQUALS), press(SDLK_EQUALS), press(SDLK_MINUS), press(SDLK_MINUS),
          press(SDLK_MINUS)},
         {},
         {}},
        {"Ctrl, Alt and Super keep the dials",
         {press(SDLK_PERIOD, CTRL), press(SDLK_PERIOD, ALT), press(SDLK_PERIOD, SUPER)},
         {},
         {}},
        {"releases do nothing", {release(SDLK_PERIOD)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Frame f;
        f.events = c.events;
        CameraControls controls = c.from;
        input::camera_back_keys(f, controls);
        EXPECT_EQ(controls, c.expected);
        EXPECT_EQ(f.events.size(), c.events.size());  // nothing consumed
    }
}

TEST(KeyTests, APasteMadeWithTheSettingsClipboardsKeysIsNoLook) {
    const platform::Frame f =
        keys({press(SDLK_v, CTRL), platform::PasteEvent{"plain"}, press(SDLK_v, CTRL | SHIFT),
              platform::PasteEvent{"shift"}, press(SDLK_v, CTRL | ALT), platform::PasteEvent{"alt"},
              platform::PasteEvent{"menu"}});
    EXPECT_EQ(input::pasted_texts(f, true), (std::vector<std::string>{"plain", "menu"}));
    EXPECT_TRUE(input::pasted_texts(f, false).empty());
}

// ---- Through whole frames ----

class ShortcutTest : public AppTest {
  protected:
    App& with_photo() {
        App& app = make();
        // A photo that exists: the 100 % view reads it, and leaves when it cannot.
        take_in(app, write_photo(scratch_, "p.png", 48, 32), 48, 32);
        frame();
        return app;
    }
    // A frame in which a text field holds the keyboard.
    platform::Frame typing_frame(platform::Frame f = {}) {
        gui_->frame([&] {
            ImGui::Begin("field");
            if (!field_focused_) ImGui::SetKeyboardFocusHere();
            field_focused_ = true;
            ImGui::InputText("##number", field_, sizeof field_);
            ImGui::End();
            app_->update(f);
        });
        return f;
    }
    bool field_focused_ = false;
    char field_[16] = "1.5";
};

TEST_F(ShortcutTest, RedoIsTestedBeforeUndoAndAPressCountsOnce) {
    App& app = make();
    frame();
    app.settings.exposure_ev = 1;
    frame();
    app.settings.exposure_ev = 2;
    frame();
    ASSERT_EQ(app.history.undo_count(), 2u);
    frame(keys({press(SDLK_z, CTRL | SHIFT)}));  // redo only: nothing to redo
    EXPECT_EQ(app.status, "Nothing to redo");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 2);
    frame(keys({press(SDLK_z, CTRL), press(SDLK_z, CTRL, true)}));
    EXPECT_EQ(app.status, "Undone");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 1);
    frame(keys({press(SDLK_y, CTRL)}));
    EXPECT_EQ(app.status, "Redone");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 2);
    frame(keys({press(SDLK_z, CTRL)}));
    frame(keys({press(SDLK_z, CTRL | SHIFT)}));
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 2);
}

TEST_F(ShortcutTest, ZTogglesTheFullViewOncePerPressAndWinsOverEscape) {
    App& app = with_photo();
    frame(keys({press(SDLK_z), press(SDLK_ESCAPE)}));
    EXPECT_TRUE(app.zoom.shown);  // Escape ignored in Z's frame
    EXPECT_EQ(app.zoom.anchor, (std::array<float, 2>{0.5f, 0.5f}));
    // A held Z: its auto-repeats do not flicker the view.
    for (int i = 0; i < 5; ++i) frame(keys({press(SDLK_z, 0, true)}));
    EXPECT_TRUE(app.zoom.shown);
    frame(keys({press(SDLK_ESCAPE)}));
    EXPECT_FALSE(app.zoom.shown);
    // Shift+Z is no zoom key.
    frame(keys({press(SDLK_z, SHIFT)}));
    EXPECT_FALSE(app.zoom.shown);
}

TEST_F(ShortcutTest, EscapeTurnsThePickerOffFirstAndLeavesATStripOpen) {
    App& app = with_photo();
    frame(keys({press(SDLK_w)}));
    EXPECT_TRUE(app.grey_picker);
    frame(keys({press(SDLK_w, 0, true)}));
    EXPECT_TRUE(app.grey_picker);  // an auto-repeat is no new press
    frame(keys({press(SDLK_z)}));
    ASSERT_TRUE(app.zoom.shown);
    app.show_reference = true;
    frame(keys({press(SDLK_ESCAPE)}));
    EXPECT_FALSE(app.grey_picker);
    EXPECT_TRUE(app.zoom.shown);  // only the picker went
    EXPECT_TRUE(app.show_reference);
    frame(keys({press(SDLK_ESCAPE)}));
    EXPECT_FALSE(app.zoom.shown);
    EXPECT_FALSE(app.show_reference);
    // A sheet opened by its command closes, and the STRIP view mode ends.
    app.active_tool = ToolId{StripKind::stocks, 0, 0};
    app.strip_view = true;
    frame(keys({press(SDLK_ESCAPE)}));
    EXPECT_FALSE(app.active_tool);
    EXPECT_FALSE(app.strip_view);
    // A strip shown because T is held stays.
    app.active_tool = ToolId{StripKind::camera_dial, 0, 0};
    app.strip_shown = true;
    app.escape_rule();
    EXPECT_TRUE(app.active_tool);
    // W does nothing without a photo.
    App& none = make();
    frame(keys({press(SDLK_w)}));
    EXPECT_FALSE(none.grey_picker);
}

TEST_F(ShortcutTest, WhileAFieldHasTheKeyboardOnlyUpAndDownAreTaken) {
    App& app = make();
    frame();
    app.settings.exposure_ev = 1;
    frame();
    // The field is focused, then active, then holds the keyboard.
    for (int i = 0; i < 3; ++i) typing_frame();
    ASSERT_TRUE(app.typing());
    const platform::Frame f =
        typing_frame(keys({press(SDLK_z, CTRL), press(SDLK_PERIOD), press(SDLK_1, SHIFT),
                           press(SDLK_TAB), press(SDLK_UP), press(SDLK_DOWN)}));
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 1);  // no undo
    EXPECT_EQ(app.camera_controls.rating_thirds, 0);
    EXPECT_FALSE(app.camera_folded);
    // Up and Down went to the row focus; the rest is the field's.
    EXPECT_EQ(key_events(f), 4u);
    EXPECT_FALSE(input::pressed(f, SDLK_UP));
    EXPECT_FALSE(input::pressed(f, SDLK_DOWN));
}

TEST_F(ShortcutTest, TabFoldsTheSidePanels) {
    struct Case {
        bool simple, camera, inspector, expected;
    };
    const Case cases[] = {
        {false, false, false, true}, {false, true, false, true}, {false, false, true, true},
        {false, true, true, false},  {true, false, false, true}, {true, false, true, false},
        {true, true, false, true},   {true, true, true, false},
    };
    App& app = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.simple << c.camera << c.inspector);
        app.simple = c.simple;
        app.camera_folded = c.camera;
        app.inspector_folded = c.inspector;
        const platform::Frame f = frame(keys({press(SDLK_TAB)}));
        EXPECT_EQ(app.camera_folded, c.expected);
        EXPECT_EQ(app.inspector_folded, c.expected);
        EXPECT_EQ(key_events(f), 0u);
    }
}

TEST_F(ShortcutTest, TheSettingsClipboardKeysNeverPasteTheClipboardAsALook) {
    App& app = make();
    const platform::Frame f = frame(keys({press(SDLK_c, CTRL | SHIFT)}));
    EXPECT_FALSE(app.copy_dialog_open);  // without a photo nothing happens
    EXPECT_EQ(key_events(f), 0u);        // but the press is taken
    const std::string look = "format = 2\nexposure_ev = 0.75\n";
    frame(keys({press(SDLK_v, CTRL | SHIFT), platform::PasteEvent{look}, press(SDLK_v, CTRL | ALT),
                platform::PasteEvent{look}}));
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0);
    frame(keys({press(SDLK_v, CTRL), platform::PasteEvent{look}}));
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.75f);
    frame(keys({press(SDLK_v, CTRL), platform::PasteEvent{"hello"}}));
    EXPECT_EQ(app.status, "The clipboard doesn't hold Orvan settings");

    App& open = with_photo();
    frame(keys({press(SDLK_c, CTRL | SHIFT)}));
    EXPECT_TRUE(open.copy_dialog_open);
}

TEST_F(ShortcutTest, TheMaskKeysTakeOAndTheBracketsFromTheCameraBack) {
    App& app = make();
    const auto masks = [&](std::size_t n) {
        app.masks = std::make_shared<const std::vector<Mask>>(n);
    };
    masks(2);
    // The section alone, so that it lies in the inspector's sight.
    app.open_sections = {};
    app.open_sections[static_cast<std::size_t>(develop::Section::masks)] = true;
    // No mask selected: O steps the toner, ] the filter.
    frame(keys({press(SDLK_o), press(SDLK_RIGHTBRACKET)}));
    EXPECT_EQ(app.camera_controls.toner, Toner::sepia);
    EXPECT_EQ(app.camera_controls.filter, LensFilter::yellow);
    app.active_mask.selected = 1;
    app.active_mask.brush_size = 0.45f;
    frame(keys({press(SDLK_o), press(SDLK_RIGHTBRACKET)}));
    EXPECT_FALSE(app.active_mask.overlay_shown);
    EXPECT_FLOAT_EQ(app.active_mask.brush_size, 0.5f);
    EXPECT_EQ(app.camera_controls.toner, Toner::sepia);
    EXPECT_EQ(app.camera_controls.filter, LensFilter::yellow);
    app.active_mask.brush_size = 0.0035f;
    frame(keys({press(SDLK_LEFTBRACKET)}));
    EXPECT_FLOAT_EQ(app.active_mask.brush_size, 0.003f);
    const MaskList before = app.masks;
    frame(keys({press(SDLK_BACKSPACE)}));
    EXPECT_EQ(app.masks->size(), 1u);
    EXPECT_EQ(before->size(), 2u);  // copied on write
    EXPECT_FALSE(app.active_mask.selected);
    // A comparison view takes the mask keys away.
    app.active_mask.selected = 0;
    app.active_tool = ToolId{StripKind::nine_ways, 0, 0};
    frame(keys({press(SDLK_DELETE)}));
    EXPECT_EQ(app.masks->size(), 1u);
    // So does a Masks section open below the inspector's fold: O steps the
    // toner again.
    app.active_tool.reset();
    for (const auto s : {develop::Section::film, develop::Section::light, develop::Section::colour})
        app.open_sections[static_cast<std::size_t>(s)] = true;
    frame();
    frame(keys({press(SDLK_o), press(SDLK_DELETE)}));
    EXPECT_FALSE(app.active_mask.overlay_shown);
    EXPECT_EQ(app.camera_controls.toner, Toner::selenium);
    EXPECT_EQ(app.masks->size(), 1u);
}

TEST_F(ShortcutTest, TheSpotKeysResizeWithinTheirBounds) {
    App& app = with_photo();
    // The section alone, so that it lies in the inspector's sight.
    app.open_sections = {};
    app.open_sections[static_cast<std::size_t>(develop::Section::spot_removal)] = true;
    Spot s;
    s.at = {0.5f, 0.5f};
    s.from = {0.2f, 0.2f};
    s.radius = 0.0021f;
    app.spots = std::make_shared<const std::vector<Spot>>(std::vector<Spot>{s});
    app.spot_tool_active.selected = 0;
    app.spot_tool_active.radius = 0.0022f;
    frame();  // the section is drawn, and seen
    frame(keys({press(SDLK_LEFTBRACKET)}));
    EXPECT_FLOAT_EQ((*app.spots)[0].radius, 0.002f);
    EXPECT_FLOAT_EQ(app.spot_tool_active.radius, 0.002f);
    EXPECT_EQ(app.camera_controls.filter, LensFilter::none);
    // At the bound the spot is not written again.
    const SpotList kept = app.spots;
    frame(keys({press(SDLK_LEFTBRACKET)}));
    EXPECT_EQ(app.spots, kept);
    frame(keys({press(SDLK_RIGHTBRACKET)}));
    EXPECT_FLOAT_EQ((*app.spots)[0].radius, 0.002f * 1.2f);
    frame(keys({press(SDLK_v)}));
    EXPECT_TRUE(app.spot_tool_active.spot_view);
    frame(keys({press(SDLK_DELETE)}));
    EXPECT_TRUE(app.spots->empty());
    EXPECT_FALSE(app.spot_tool_active.selected);
    // Delete with no spot selected is taken and does nothing.
    const platform::Frame f = frame(keys({press(SDLK_DELETE)}));
    EXPECT_EQ(key_events(f), 0u);
}

TEST_F(ShortcutTest, ThePhoneLayoutTakesTheViewKeysOnly) {
    App& app = make();
    app.phone = PhoneStart{};
    frame(keys({press(SDLK_TAB), press(SDLK_PERIOD)}));
    EXPECT_FALSE(app.camera_folded);
    EXPECT_EQ(app.camera_controls.rating_thirds, 0);
    app.settings.exposure_ev = 1;
    frame();
    frame(keys({press(SDLK_z, CTRL)}));
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0);
}

}  // namespace
}  // namespace orvan::testing_app
