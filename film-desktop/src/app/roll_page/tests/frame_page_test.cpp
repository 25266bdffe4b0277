// The frame page's look choice and copy over a roll of generated photos:
// what each stores in the frames' edit files (shown at once, written by the
// roll page's next frame, held while it cannot be written), what Ctrl+Z
// takes back, the copy button's words, a look file that no longer reads,
// and the open photo's edit, which must not write its older look over a
// stored one.

#include <SDL_keycode.h>
#include <fmt/format.h>

#include "app/roll_page/roll_page.h"
#include "app/tests/app_fixture.h"
#include "edit/settings/look.h"
#include "persist/photo_edit.h"

namespace orvan::testing_app {
namespace {

platform::Frame ctrl_z() {
    platform::Frame f;
    f.events.emplace_back(platform::KeyEvent{0, SDLK_z, true, false, platform::ctrl});
    return f;
}

class FramePageTest : public AppTest {
  protected:
    App& roll_of(int n) {
        folder_ = scratch_ / "roll";
        fs::create_directories(folder_);
        for (int i = 1; i <= n; ++i) write_photo(folder_, fmt::format("IMG_{}.png", i), 12, 8);
        App& app = make();
        // No thumbnail or preview jobs: the page's edits are what is tested.
        app.roll_state.workers.loader = [](auto&&...) {};
        app.roll_state.workers.preview = [](auto&&...) {};
        app.open_roll(folder_);
        app.roll_state.page = Page::Roll;
        return app;
    }
    fs::path at(int i) const { return folder_ / fmt::format("IMG_{}.png", i); }
    void choose(App& app, std::initializer_list<int> frames) {
        app.roll_state.selection.clear();
        for (int i : frames) app.roll_state.selection.push_back(at(i));
        app.roll_state.current_frame = at(*frames.begin());
    }
    // A look file in the scratch folder.
    fs::path look_file(const std::string& name, const std::string& text) {
        const fs::path p = scratch_ / "looks" / name;
        write(p, text);
        return p;
    }
    static std::string canonical(const fs::path& look) {
        return Look::load(look).value().to_toml().value();
    }
    fs::path folder_;
};

TEST_F(FramePageTest, AGivenLookKeepsEachFramesOwnPartsAndCtrlZTakesItBack) {
    App& app = roll_of(3);
    PhotoEdit cropped;
    cropped.look = "format = 2\nexposure_ev = 0.5\n";
    cropped.look_name = "mine.toml";
    cropped.framing.quarter_turns = 1;
    cropped.border.style = BorderStyle::Black;
    ASSERT_TRUE(cropped.save(at(2)));
    const fs::path warm =
        look_file("warm_glow.toml", "format = 2\ntemperature = 0.4\nfilm_amount = 1.0\n");
    choose(app, {1, 2});
    roll_page::give_look(app, warm);
    EXPECT_EQ(app.status, "Warm Glow on 2 frames (Ctrl+Z takes it back)");
    EXPECT_EQ(app.frame_edit(at(1))->look, canonical(warm));  // the page sees it at once
    EXPECT_FALSE(PhotoEdit::load(at(1)));  // written by the roll page's next frame
    frame();
    EXPECT_TRUE(app.pending_frame_edits.empty());
    const auto first = PhotoEdit::load(at(1));
    ASSERT_TRUE(first);  // made for a frame that had none
    EXPECT_EQ(first->look, canonical(warm));
    EXPECT_EQ(first->look_name, "warm_glow.toml");
    EXPECT_EQ(first->framing, Framing{});
    const auto second = PhotoEdit::load(at(2));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->look, canonical(warm));
    EXPECT_EQ(second->framing.quarter_turns, 1);
    EXPECT_EQ(second->border.style, BorderStyle::Black);
    EXPECT_FALSE(PhotoEdit::load(at(3)));
    EXPECT_EQ(app.frame_edit(at(1)), first);

    frame(ctrl_z());
    EXPECT_EQ(app.status, "Put back the edits of 2 frames");
    EXPECT_FALSE(fs::exists(photo_edit::edit_path(at(1))));
    EXPECT_FALSE(app.frame_edit(at(1)));
    EXPECT_EQ(PhotoEdit::load(at(2)), cropped);
}

TEST_F(FramePageTest, OnlyTheLastGiveOrCopyIsTakenBack) {
    App& app = roll_of(3);
    const fs::path mono = look_file("mono.toml", "format = 2\nsaturation = 0.0\n");
    choose(app, {1, 2, 3});
    roll_page::give_look(app, mono);
    frame();
    const std::string given = canonical(mono);
    // The current frame's exposure then copied onto the other two.
    PhotoEdit bright = *PhotoEdit::load(at(1));
    Look l = Look::from_toml(bright.look).value();
    l.params.exposure_ev = 1.25f;
    bright.look = l.to_toml().value();
    app.store_photo_edit(at(1), bright);
    app.copy_ticks = {};
    app.copy_ticks[static_cast<std::size_t>(develop::Section::light)] = true;
    roll_page::copy_to_chosen(app);
    frame();
    EXPECT_EQ(app.status, "Copied 1 part to 2 frames (Ctrl+Z takes it back)");
    for (int i : {2, 3}) {
        const Look copied = Look::from_toml(PhotoEdit::load(at(i))->look).value();
        EXPECT_FLOAT_EQ(copied.params.exposure_ev, 1.25f);
        EXPECT_FLOAT_EQ(copied.params.saturation, 0.0f);  // the given look stays
    }
    EXPECT_EQ(PhotoEdit::load(at(1)), bright);  // the source is not touched

    frame(ctrl_z());
    EXPECT_EQ(app.status, "Put back the edits of 2 frames");
    for (int i : {2, 3}) EXPECT_EQ(PhotoEdit::load(at(i))->look, given);
    frame(ctrl_z());
    EXPECT_EQ(app.status, "Nothing to undo");
    EXPECT_EQ(PhotoEdit::load(at(2))->look, given);
}

TEST_F(FramePageTest, TheCopyButtonCountsPartsAndFrames) {
    const struct {
        std::size_t parts, frames;
        std::string_view text;
    } cases[] = {
        {4, 2, "Copy 4 parts to 2 frames"},
        {1, 2, "Copy 1 part to 2 frames"},
        {1, 1, "Copy 1 part to 1 frame"},
        {3, 0, "Ctrl-click frames to copy to"},
    };
    for (const auto& c : cases) EXPECT_EQ(roll_page::copy_button_text(c.parts, c.frames), c.text);
    // With nothing ticked, or no other frame, a copy changes nothing.
    App& app = roll_of(2);
    choose(app, {1, 2});
    app.copy_ticks = {};
    roll_page::copy_to_chosen(app);
    choose(app, {1});
    app.copy_ticks.fill(true);
    roll_page::copy_to_chosen(app);
    frame();
    EXPECT_FALSE(PhotoEdit::load(at(2)));
    EXPECT_TRUE(app.roll_state.roll_undo.empty());
}

TEST_F(FramePageTest, ALookFileThatNoLongerReadsChangesNothing) {
    App& app = roll_of(2);
    const fs::path good = look_file("good.toml", "format = 2\nexposure_ev = 1.0\n");
    choose(app, {1});
    roll_page::give_look(app, good);
    const auto kept = app.roll_state.roll_undo;
    const fs::path broken = look_file("broken.toml", "format = = 2\n[[[");
    choose(app, {1, 2});
    roll_page::give_look(app, broken);
    frame();
    EXPECT_EQ(app.status, "Could not read broken.toml");
    EXPECT_EQ(app.roll_state.roll_undo, kept);
    EXPECT_FALSE(PhotoEdit::load(at(2)));
    roll_page::give_look(app, scratch_ / "looks" / "gone.toml");
    EXPECT_EQ(app.status, "Could not read gone.toml");
}

// A look given while the edits folder cannot be written: the status says
// so, the frame shows the look all the same (also after the caches are
// cleared), it is what opening the frame and pasting from it take, and the
// roll page writes it once it can.
TEST_F(FramePageTest, AGivenLookThatCannotBeWrittenIsHeldUntilItIs) {
    App& app = roll_of(2);
    const fs::path warm = look_file("warm_glow.toml", "format = 2\ntemperature = 0.4\n");
    write(settings_folder() / "edits", "a file where the edits folder goes");
    choose(app, {1});
    roll_page::give_look(app, warm);
    frame();
    EXPECT_TRUE(app.status.starts_with("Could not save the edit of IMG_1.png: ")) << app.status;
    EXPECT_EQ(app.pending_frame_edits.size(), 1u);
    frame();  // tried again, still held
    EXPECT_EQ(app.pending_frame_edits.size(), 1u);
    app.clear_roll_caches();
    ASSERT_TRUE(app.frame_edit(at(1)));
    EXPECT_EQ(app.frame_edit(at(1))->look, canonical(warm));

    take_in(app, at(1), 12, 8);
    EXPECT_EQ(app.look_name, "warm_glow.toml");
    take_in(app, at(2), 12, 8);
    app.copy_ticks.fill(true);
    app.paste_from_previous();
    EXPECT_EQ(app.status, "Pasted 12 parts from IMG_1.png");
    EXPECT_EQ(app.look_name, "warm_glow.toml");

    fs::remove(settings_folder() / "edits");
    frame();
    EXPECT_TRUE(app.pending_frame_edits.empty());
    const auto written = PhotoEdit::load(at(1));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->look_name, "warm_glow.toml");
    EXPECT_FLOAT_EQ(Look::from_toml(written->look)->params.temperature, 0.4f);
}

// The open photo is one of the frames: what the page stores is taken in,
// so the develop page's autosave keeps it; taking it back leaves the photo
// as shot, and the autosave does not write the given look again.
TEST_F(FramePageTest, TheOpenPhotosStoredEditSurvivesTheAutosave) {
    App& app = roll_of(2);
    auto now = App::Clock::now();
    app.clock = [&] { return now; };
    take_in(app, at(1), 12, 8);
    app.settings.exposure_ev = -1.0f;  // an edit on screen, not saved yet
    const fs::path look = look_file("deep.toml", "format = 2\nexposure_ev = 0.75\n");
    choose(app, {1, 2});
    roll_page::give_look(app, look);
    // The on-screen edit was what the take-back list holds.
    ASSERT_EQ(app.roll_state.roll_undo.size(), 2u);
    ASSERT_TRUE(app.roll_state.roll_undo[0].second);
    EXPECT_FLOAT_EQ(Look::from_toml(app.roll_state.roll_undo[0].second->look)->params.exposure_ev,
                    -1.0f);
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.75f);
    frame();

    app.roll_state.page = Page::Develop;
    for (int i = 0; i < 3; ++i) {
        now += std::chrono::seconds(2);
        frame();
    }
    EXPECT_EQ(PhotoEdit::load(at(1))->look, canonical(look));
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.75f);

    // Taken back to no edit at all: the file goes and stays gone.
    app.roll_state.roll_undo = {{at(1), std::nullopt}};
    app.roll_undo();
    for (int i = 0; i < 3; ++i) {
        now += std::chrono::seconds(2);
        frame();
    }
    EXPECT_FALSE(fs::exists(photo_edit::edit_path(at(1))));
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.0f);
    EXPECT_EQ(app.look_name, "");
}

}  // namespace
}  // namespace orvan::testing_app
