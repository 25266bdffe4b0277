// The settings clipboard: the parts copied last pasted onto other photos,
// the ticked parts of the photo open before, and what the status line says
// when there is nothing to paste. (Which parts carry what is the copy of
// sections' own test.)

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace orvan::testing_app {
namespace {

using develop::Section;

class ClipboardTest : public AppTest {
  protected:
    static develop::SectionFlags only(Section s) {
        develop::SectionFlags f{};
        f[static_cast<std::size_t>(s)] = true;
        return f;
    }
};

TEST_F(ClipboardTest, TheCopiedPartsGoOntoEachPhotoPastedOn) {
    App& app = make();
    frame();
    app.paste_settings();
    EXPECT_EQ(app.status, "Nothing copied yet: Ctrl+Shift+C copies settings");

    take_in(app, scratch_ / "first.png", 60, 40);
    app.settings.exposure_ev = 0.7f;
    app.framing.quarter_turns = 1;
    app.copied =
        CopiedSettings{only(Section::frame), app.edit_state(), app.photo, app.photo_edit()};
    frame();
    for (const char* other : {"second.png", "third.png"}) {
        take_in(app, scratch_ / other, 60, 40);
        app.settings.exposure_ev = -0.2f;
        frame();
        app.status.clear();
        app.paste_settings();
        EXPECT_EQ(app.status, "Pasted 1 part from first.png") << other;
        EXPECT_EQ(app.framing.quarter_turns, 1) << other;
        EXPECT_FLOAT_EQ(app.settings.exposure_ev, -0.2f) << other;
    }
    // One undo step takes the paste back.
    frame();
    app.undo();
    EXPECT_EQ(app.framing.quarter_turns, 0);
}

TEST_F(ClipboardTest, PastingFromThePreviousPhotoTakesTheTicksOfNow) {
    App& app = make();
    frame();
    // The recent list keeps photos that are there.
    for (const char* name : {"first.png", "second.png", "plain.png", "fourth.png"})
        write_photo(scratch_, name, 60, 40);
    take_in(app, scratch_ / "first.png", 60, 40);
    app.paste_from_previous();
    EXPECT_EQ(app.status, "No photo was open before this one");

    app.settings.exposure_ev = 0.7f;  // Light: not ticked at first
    app.settings.saturation = 1.3f;   // Colour: ticked
    frame();
    take_in(app, scratch_ / "second.png", 60, 40);  // first.png's edit is saved
    app.settings.exposure_ev = -0.2f;
    app.settings.saturation = 1;
    frame();
    app.paste_from_previous();
    EXPECT_EQ(app.status, "Pasted 7 parts from first.png");
    EXPECT_FLOAT_EQ(app.settings.saturation, 1.3f);
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, -0.2f);

    app.copy_ticks.fill(false);
    app.settings.saturation = 1;
    app.paste_from_previous();
    EXPECT_EQ(app.status, "No parts ticked: tick some in Copy settings (Ctrl+Shift+C)");
    EXPECT_FLOAT_EQ(app.settings.saturation, 1.0f);

    // A previous photo without an edit.
    take_in(app, scratch_ / "plain.png", 60, 40);
    frame();
    take_in(app, scratch_ / "fourth.png", 60, 40);
    app.copy_ticks[static_cast<std::size_t>(Section::colour)] = true;
    app.paste_from_previous();
    EXPECT_EQ(app.status, "plain.png has no edit to paste");
}

// The previous photo's edit could not be written (a file stands where the
// edits folder goes): the edit kept in memory is pasted.
TEST_F(ClipboardTest, AnEditThatCouldNotBeWrittenIsPastedFromMemory) {
    App& app = make();
    frame();
    for (const char* name : {"first.png", "second.png"}) write_photo(scratch_, name, 60, 40);
    write(settings_folder() / "edits", "a file where the edits folder goes");
    take_in(app, scratch_ / "first.png", 60, 40);
    app.settings.saturation = 1.3f;
    frame();
    take_in(app, scratch_ / "second.png", 60, 40);
    frame();
    ASSERT_FALSE(PhotoEdit::load(scratch_ / "first.png"));
    app.paste_from_previous();
    EXPECT_EQ(app.status, "Pasted 7 parts from first.png");
    EXPECT_FLOAT_EQ(app.settings.saturation, 1.3f);
}

}  // namespace
}  // namespace orvan::testing_app
