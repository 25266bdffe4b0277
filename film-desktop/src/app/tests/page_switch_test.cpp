// Moving between photos and rolls over folders of generated photos: which
// roll the roll page opens, which frame is current and selected, the bag,
// forgetting a photo, and the roll page's keys (marks, stars, moving through
// the frames, developing one, roll undo).

#include <SDL_keycode.h>
#include <fmt/format.h>

#include "app/bars.h"
#include "app/roll_state.h"
#include "app_fixture.h"
#include "persist/photo_edit.h"
#include "persist/rolls.h"

namespace orvan::testing_app {
namespace {

using platform::KeyEvent;

// Puts all the presses into one frame, in the order given. Tests that need a key to take effect
// before the next one send them in separate frames.
platform::Frame keys(std::initializer_list<KeyEvent> events) {
    platform::Frame f;
    for (const KeyEvent& k : events) f.events.emplace_back(k);
    return f;
}
// Leaves the scancode at 0 and marks the key as pressed and not repeated, so only handlers that go
// by the key code react.
KeyEvent press(int key, std::uint8_t mods = 0) { return KeyEvent{0, key, true, false, mods}; }

class PageSwitchTest : public AppTest {
  protected:
    // A folder of `n` small photos named IMG_1.png … IMG_n.png.
    fs::path roll_folder(const std::string& name, int n) {
        // The numbers aren't padded with zeros. With the few photos used here the order by name
        // and by number is the same, and the tests count on it.
        const fs::path folder = scratch_ / name;
        fs::create_directories(folder);
        for (int i = 1; i <= n; ++i) write_photo(folder, fmt::format("IMG_{}.png", i), 12, 8);
        return folder;
    }
    // Asks the stored list and not the program's own state, so it shows what a later start would
    // find.
    std::vector<fs::path> listed_folders() { return rolls::load_roll_list(); }
    platform::ScriptedDialogs& dialogs() {
        return *std::static_pointer_cast<platform::ScriptedDialogs>(services_.dialogs);
    }
};

TEST_F(PageSwitchTest, TheRollPageOpensTheOpenPhotosListedFolder) {
    const fs::path a = roll_folder("a", 3), b = roll_folder("b", 2);
    (void)rolls::add_listed_roll(a);
    (void)rolls::add_listed_roll(b);  // the most recent
    App& app = make();
    take_in(app, a / "IMG_2.png", 12, 8);
    app.back_to_roll();
    EXPECT_EQ(app.roll_state.page, Page::Roll);
    // Only the roll that holds the open photo is shown, although b is the more recent one.
    ASSERT_EQ(app.roll_state.rolls.size(), 1u);
    EXPECT_EQ(app.roll_state.rolls[0].folder, a);
    EXPECT_EQ(app.roll_state.current_frame, a / "IMG_2.png");
    EXPECT_EQ(app.roll_state.selection, std::vector<fs::path>{a / "IMG_2.png"});
    EXPECT_TRUE(app.roll_state.scroll_to_current);
    ASSERT_EQ(app.roll_state.listed_rolls.size(), 2u);
    // The newest roll is at the front: 2 frames are those of b, where a has 3.
    EXPECT_EQ(app.roll_state.listed_rolls[0].frames, 2u);

    // A photo from elsewhere: the most recent listed roll, its first frame.
    App& other = make();
    // The list of rolls is kept outside the program object, so the second one finds a and b
    // without adding them again.
    take_in(other, scratch_ / "elsewhere.png", 12, 8);
    other.back_to_roll();
    ASSERT_EQ(other.roll_state.rolls.size(), 1u);
    EXPECT_EQ(other.roll_state.rolls[0].folder, b);
    EXPECT_EQ(other.roll_state.current_frame, b / "IMG_1.png");
    // Scrolling is asked for only when the page returns to the open photo. The first frame of a
    // fallback roll needs none.
    EXPECT_FALSE(other.roll_state.scroll_to_current);
}

TEST_F(PageSwitchTest, WithNothingListedTheRollPageOpensEmpty) {
    App& app = make();
    app.back_to_roll();
    EXPECT_EQ(app.roll_state.page, Page::Roll);
    EXPECT_TRUE(app.roll_state.rolls.empty());
    EXPECT_FALSE(app.roll_state.current_frame);
    frame();  // the roll page draws with no roll
}

TEST_F(PageSwitchTest, DevelopOpensTheCurrentFrameUnlessItIsOpenAlready) {
    const fs::path a = roll_folder("a", 2);
    App& app = make();
    take_in(app, a / "IMG_1.png", 12, 8);
    app.open_roll(a);
    app.roll_state.page = Page::Roll;
    app.develop_frame(a / "IMG_1.png");
    EXPECT_EQ(app.roll_state.page, Page::Develop);
    // The photo is open already, so only the page changes; queueing it again would load it a
    // second time.
    EXPECT_FALSE(app.pending_open);
    app.roll_state.page = Page::Roll;
    // Only the current frame is moved, not the selection: Return develops the current frame.
    app.roll_state.current_frame = a / "IMG_2.png";
    frame(keys({press(SDLK_RETURN)}));
    EXPECT_EQ(app.roll_state.page, Page::Develop);
    // Opening is put off: the frame that saw the key switches the page and leaves the request in
    // `pending_open`.
    ASSERT_TRUE(app.pending_open);
    EXPECT_EQ(app.pending_open->path, a / "IMG_2.png");
}

TEST_F(PageSwitchTest, ReopeningTheShownRollKeepsTheSelection) {
    const fs::path a = roll_folder("a", 3), b = roll_folder("b", 2);
    App& app = make();
    app.open_roll(a);
    EXPECT_EQ(app.roll_state.current_frame, a / "IMG_1.png");
    // Differs on purpose from what opening a roll sets, the first frame alone, so that a reset
    // would show.
    app.roll_state.selection = {a / "IMG_2.png", a / "IMG_3.png"};
    app.roll_state.current_frame = a / "IMG_3.png";
    app.open_roll(a);
    EXPECT_EQ(app.roll_state.selection.size(), 2u);
    EXPECT_EQ(app.roll_state.current_frame, a / "IMG_3.png");
    // Another folder does reset the selection: frames of a would mean nothing in b.
    app.open_roll(b);
    EXPECT_EQ(app.roll_state.selection, std::vector<fs::path>{b / "IMG_1.png"});
    // Opened folders join rolls.txt once, newest first.
    app.open_roll(a);
    // Opened in the order a, b, a. b was put in front of a when it was new, and opening a again
    // neither lists it twice nor moves it up.
    EXPECT_EQ(listed_folders(), (std::vector<fs::path>{b, a}));
    app.open_roll(scratch_ / "missing");
    EXPECT_TRUE(app.status.starts_with("Could not open " + (scratch_ / "missing").string() + ": "))
        << app.status;
    // A folder that can't be read leaves the roll on show as it was.
    EXPECT_EQ(app.roll_state.rolls[0].folder, a);
}

TEST_F(PageSwitchTest, TheBagShowsTheBaggedFramesOfEveryListedRoll) {
    const fs::path a = roll_folder("a", 3), b = roll_folder("b", 2);
    App& app = make();
    app.open_roll(a);
    app.open_roll(b);
    // Marks go to the selection, not to the current frame, so the selection is set before each
    // one.
    app.roll_state.selection = {b / "IMG_2.png"};
    app.mark_selected(Keep::bag);
    app.open_roll(a);
    app.roll_state.selection = {a / "IMG_3.png"};
    app.mark_selected(Keep::bag);
    // The bag view doesn't list this frame, so show_bag has to move on to one that it does.
    app.roll_state.current_frame = a / "IMG_1.png";  // not bagged
    app.show_bag();
    EXPECT_TRUE(app.roll_state.bag_view);
    // In the order of rolls.txt: b, opened after a, is the more recent.
    EXPECT_EQ(app.listed_frames(), (std::vector<fs::path>{b / "IMG_2.png", a / "IMG_3.png"}));
    EXPECT_EQ(app.roll_state.current_frame, app.listed_frames().front());
    EXPECT_EQ(app.roll_state.selection, std::vector<fs::path>{app.listed_frames().front()});
    // An empty bag: no current frame, nothing selected.
    for (const auto& p : app.listed_frames()) {
        app.roll_state.selection = {p};
        app.mark_selected(Keep::undecided);
    }
    // Called again because this is the step that chooses the current frame and the selection, now
    // from an empty list.
    app.show_bag();
    EXPECT_FALSE(app.roll_state.current_frame);
    EXPECT_TRUE(app.roll_state.selection.empty());
}

TEST_F(PageSwitchTest, AForgottenPhotoLeavesTheRollButNotTheDisk) {
    const fs::path a = roll_folder("a", 3);
    App& app = make();
    app.open_roll(a);
    const fs::path gone = a / "IMG_2.png";
    PhotoEdit edit;
    edit.look = "format = 2\n";
    // The edit is saved to the disk so that there is something for forget_photo to delete.
    ASSERT_TRUE(edit.save(gone));
    app.edited_photos.insert(gone);
    // Selected along with another frame: only the forgotten one may drop out of the selection.
    app.roll_state.selection = {gone, a / "IMG_1.png"};
    app.forget_photo(gone);
    EXPECT_EQ(app.roll_state.rolls[0].frames.size(), 2u);
    EXPECT_FALSE(fs::exists(photo_edit::edit_path(gone)));
    EXPECT_TRUE(fs::exists(gone));
    EXPECT_FALSE(app.edited_photos.contains(gone));
    EXPECT_EQ(app.roll_state.selection, std::vector<fs::path>{a / "IMG_1.png"});
    // The roll remembers it took the frame off.
    app.open_roll(a);
    // The photo still lies in the folder, so a plain listing would bring back 3 frames. That there
    // are 2 shows that the removal is stored with the roll.
    EXPECT_EQ(app.roll_state.rolls[0].frames.size(), 2u);
    app.forget_photo(scratch_ / "never-had-an-edit.png");  // nothing to delete: no error
}

TEST_F(PageSwitchTest, BAndXToggleTheSelectionsKeepState) {
    const fs::path a = roll_folder("a", 3);
    App& app = make();
    app.open_roll(a);
    app.roll_state.page = Page::Roll;
    app.roll_state.selection = {a / "IMG_1.png", a / "IMG_2.png"};
    frame(keys({press(SDLK_3)}));
    frame(keys({press(SDLK_b)}));
    // A mark holds the stars and the keep state side by side; B changes only the second, so the
    // three stars stay.
    EXPECT_EQ(app.frame_mark(a / "IMG_1.png"), (Mark{3, Keep::bag}));
    EXPECT_EQ(app.frame_mark(a / "IMG_2.png"), (Mark{3, Keep::bag}));
    // Reads the file anew at each call, to show that every change is written at once. Its marks
    // are kept by file name and not by path. A file that can't be parsed counts as one without
    // marks.
    const auto marks = [&] {
        return MarksFile::from_toml(read(rolls::marks_path(a))).value_or(MarksFile{});
    };
    EXPECT_EQ(marks().marks.at("IMG_1.png"), (Mark{3, Keep::bag}));
    frame(keys({press(SDLK_b)}));  // all in the bag: back to undecided
    EXPECT_EQ(app.frame_mark(a / "IMG_2.png"), (Mark{3, Keep::undecided}));
    app.roll_state.selection = {a / "IMG_1.png"};
    // Puts just one of the two into the bag, to make the mixed selection for the next press.
    frame(keys({press(SDLK_b)}));
    app.roll_state.selection = {a / "IMG_1.png", a / "IMG_2.png"};
    frame(keys({press(SDLK_b)}));  // not all: both go in
    EXPECT_EQ(app.frame_mark(a / "IMG_2.png").keep, Keep::bag);
    // Left-out frames leave the sheet (and the choice) unless the filter
    // shows them.
    app.roll_state.filter = FrameFilter::three_stars_and_up;
    // Both frames have three stars, so this filter goes on listing them when they are left out.
    // They stay selected, and the second X can take the first one back.
    frame(keys({press(SDLK_x)}));
    EXPECT_EQ(app.frame_mark(a / "IMG_1.png").keep, Keep::out);
    frame(keys({press(SDLK_x)}));
    EXPECT_EQ(app.frame_mark(a / "IMG_1.png").keep, Keep::undecided);
    // Three keys in one frame, handled in order: X makes the mark {3, out}, U {3, undecided}, and
    // 0 takes the stars away.
    frame(keys({press(SDLK_x), press(SDLK_u), press(SDLK_0)}));
    EXPECT_EQ(app.frame_mark(a / "IMG_1.png"), Mark{});
    // A mark back at its default is dropped from the file and not stored as an empty entry.
    EXPECT_TRUE(marks().marks.empty());
    // The number shown in the list of rolls follows the marks without the roll being opened again.
    EXPECT_EQ(app.roll_state.listed_rolls[0].bagged, 0u);
}

TEST_F(PageSwitchTest, TheArrowsMoveThroughTheListedFramesOncePerFrame) {
    const fs::path a = roll_folder("a", 4);
    App& app = make();
    app.open_roll(a);
    app.roll_state.page = Page::Roll;
    app.roll_state.current_frame.reset();
    frame(keys({press(SDLK_LEFT)}));  // no current frame: the first
    EXPECT_EQ(app.roll_state.current_frame, a / "IMG_1.png");
    // Two presses in the same frame move one step only: from IMG_1 to IMG_2 and not to IMG_3.
    frame(keys({press(SDLK_RIGHT), press(SDLK_RIGHT)}));
    EXPECT_EQ(app.roll_state.current_frame, a / "IMG_2.png");
    EXPECT_EQ(app.roll_state.selection, std::vector<fs::path>{a / "IMG_2.png"});
    // Sent as five separate frames, so each press counts: two of them reach IMG_4 and the other
    // three have nowhere to go.
    for (int i = 0; i < 5; ++i) frame(keys({press(SDLK_RIGHT)}));
    EXPECT_EQ(app.roll_state.current_frame, a / "IMG_4.png");  // the last stays
    // Left-out frames are not listed.
    app.roll_state.selection = {a / "IMG_3.png"};
    app.mark_selected(Keep::out);
    // From IMG_4 the step goes over IMG_3, which was just left out, to IMG_2.
    frame(keys({press(SDLK_LEFT)}));
    EXPECT_EQ(app.roll_state.current_frame, a / "IMG_2.png");
    frame(keys({press(SDLK_a, platform::ctrl)}));
    EXPECT_EQ(app.roll_state.selection,
              (std::vector<fs::path>{a / "IMG_1.png", a / "IMG_2.png", a / "IMG_4.png"}));
}

TEST_F(PageSwitchTest, RollUndoPutsBackTheEditsOfTheLastLook) {
    const fs::path a = roll_folder("a", 3);
    App& app = make();
    app.open_roll(a);
    app.roll_state.page = Page::Roll;
    PhotoEdit earlier;
    earlier.look = "format = 2\nexposure_ev = 0.5\n";
    PhotoEdit given;
    given.look = "format = 2\nexposure_ev = 2.0\n";
    for (const char* name : {"IMG_1.png", "IMG_2.png", "IMG_3.png"})
        ASSERT_TRUE(given.save(a / name));
    // Each entry pairs a photo with the edit it had before the look was given. nullopt means that
    // it had none, so undoing deletes the edit file instead of writing one.
    app.roll_state.roll_undo = {{a / "IMG_1.png", earlier},
                                {a / "IMG_2.png", std::nullopt},
                                {a / "IMG_3.png", std::nullopt}};
    app.edited_photos = {a / "IMG_1.png", a / "IMG_2.png", a / "IMG_3.png"};
    frame(keys({press(SDLK_z, platform::ctrl)}));
    EXPECT_EQ(app.status, "Put back the edits of 3 frames");
    EXPECT_EQ(PhotoEdit::load(a / "IMG_1.png")->look, earlier.look);
    EXPECT_FALSE(fs::exists(photo_edit::edit_path(a / "IMG_2.png")));
    // The set of edited photos has to follow the files, or a photo without an edit would still
    // count as edited.
    EXPECT_FALSE(app.edited_photos.contains(a / "IMG_3.png"));
    // Undo goes back one step only: the first one used up the list, and there is no redo on the
    // same key.
    frame(keys({press(SDLK_z, platform::ctrl)}));
    EXPECT_EQ(app.status, "Nothing to undo");
    app.roll_state.roll_undo = {{a / "IMG_1.png", std::nullopt}};
    app.roll_undo();
    EXPECT_EQ(app.status, "Put back the edits of 1 frame");
}

TEST_F(PageSwitchTest, AFolderChosenFromTheDialogOpensAsARoll) {
    const fs::path a = roll_folder("a", 2);
    App& app = make();
    dialogs().answers = {a};
    app.choose_roll_folder();
    // The scripted dialogs also record what was asked, so the wording the user sees can be
    // checked; the last entry is the newest.
    EXPECT_EQ(dialogs().asked.back(), "A folder of photos, to open as a roll");
    EXPECT_EQ(app.roll_state.rolls.at(0).folder, a);
    EXPECT_EQ(listed_folders(), std::vector<fs::path>{a});
    // A cancelled picker changes nothing.
    app.choose_roll_folder();
    // The single answer was used up by the first call, so the second counts as cancelled and the
    // roll on show stays.
    EXPECT_EQ(app.roll_state.rolls.at(0).folder, a);
}

}  // namespace
}  // namespace orvan::testing_app
