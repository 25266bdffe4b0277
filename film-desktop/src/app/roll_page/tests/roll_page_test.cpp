// The roll page over folders of generated photos: filters and the frame
// list, marks by key and the marks file they write, choosing frames, the
// sheet's columns, the page's texts, the thumbnail and preview jobs (with
// workers the test runs itself, and with the real threads), and frames
// drawn in their saved looks.

#include <SDL_keycode.h>
#include <fmt/format.h>
#include <imgui_internal.h>

#include <deque>

#include "app/dialogs/dialogs.h"
#include "app/roll_page/roll_page.h"
#include "app/roll_state.h"
#include "app/tests/app_fixture.h"
#include "persist/photo_edit.h"
#include "persist/rolls.h"
#include "platform/headless.h"

namespace orvan::testing_app {
namespace {

using platform::KeyEvent;

KeyEvent press(int key, std::uint8_t mods = 0) { return KeyEvent{0, key, true, false, mods}; }
// The events all land in one frame, so a test that needs one key handled before the next passes
// them in separate frames.
platform::Frame keys(std::initializer_list<KeyEvent> events) {
    platform::Frame f;
    for (const KeyEvent& k : events) f.events.emplace_back(k);
    return f;
}

// Workers that record what they were asked and run nothing: the test sends
// the jobs' messages itself.
struct FakeWorkers {
    // Holds the loader's end of the channel. While the sender is kept here the job counts as still
    // running; resetting it tells the page that the job has ended.
    struct LoaderCall {
        std::vector<fs::path> frames;
        channel::Sender<roll_jobs::Thumbnail> sender;
        roll_jobs::Cancel cancel;
    };
    struct PreviewCall {
        fs::path frame;
        channel::Sender<std::optional<LinearImage>> sender;
    };
    // Deques, because adding at the end leaves references to earlier entries valid: a test can
    // hold on to the first call while the page starts another.
    std::deque<LoaderCall> loaders;
    std::deque<PreviewCall> previews;

    // The callbacks keep a pointer to this object, so it has to stay in place for as long as the
    // app may start jobs. The wake handle is dropped, as the tests draw the next frame themselves.
    roll_jobs::Workers workers() {
        roll_jobs::Workers w;
        w.loader = [this](std::vector<fs::path> frames, channel::Sender<roll_jobs::Thumbnail> s,
                          roll_jobs::Cancel c, platform::WakeHandle) {
            loaders.push_back({std::move(frames), std::move(s), std::move(c)});
        };
        w.preview = [this](fs::path frame, channel::Sender<std::optional<LinearImage>> s,
                           platform::WakeHandle) { previews.push_back({std::move(frame), std::move(s)}); };
        return w;
    }
};

class RollPageTest : public AppTest {
  protected:
    // Numbers have two digits so that order by name is also order by number, with IMG_09 before
    // IMG_10. With another extension than png the files hold plain text and cannot be decoded,
    // which is enough for tests whose workers run nothing.
    fs::path roll_folder(const std::string& name, int n, const std::string& ext = "png") {
        const fs::path folder = scratch_ / name;
        fs::create_directories(folder);
        for (int i = 1; i <= n; ++i) {
            const std::string file = fmt::format("IMG_{:02}.{}", i, ext);
            if (ext == "png")
                write_photo(folder, file, 12, 8);
            else
                write(folder / file, "not a photo");
        }
        return folder;
    }
    // A roll page over `folder` with the test's own workers.
    App& roll_page(const fs::path& folder) {
        App& app = make();
        // The workers must be replaced before the roll is opened, because opening it already
        // starts the thumbnail loader.
        app.roll_state.workers = fake_.workers();
        app.open_roll(folder);
        app.roll_state.page = Page::Roll;
        return app;
    }
    std::vector<std::string> names(const std::vector<fs::path>& paths) {
        std::vector<std::string> out;
        for (const auto& p : paths) out.push_back(p.filename().string());
        return out;
    }
    // Marks a frame of the front roll, the one opened last. It goes straight to the roll, past the
    // app's own marking, so the chosen and current frames stay as they were until the test
    // rebuilds the list.
    void set(App& app, const fs::path& frame, Keep keep, std::uint8_t stars) {
        (void)app.roll_state.rolls.front().set_mark(frame, keep, stars);
    }
    FakeWorkers fake_;
};

// Keep state and stars are judged apart: IMG_02 is left out but has four stars, so it shows under
// both the left-out and the three-star filter. IMG_06 has no mark and counts as undecided.
TEST_F(RollPageTest, EachFilterShowsItsFramesInRollOrder) {
    const fs::path f = roll_folder("summer", 6);
    App& app = roll_page(f);
    set(app, f / "IMG_01.png", Keep::bag, 0);
    set(app, f / "IMG_02.png", Keep::out, 4);  // out, but with stars
    set(app, f / "IMG_03.png", Keep::undecided, 3);
    set(app, f / "IMG_04.png", Keep::bag, 5);
    set(app, f / "IMG_05.png", Keep::out, 0);
    const struct {
        FrameFilter filter;
        std::vector<std::string> shown;
    } cases[] = {
        {FrameFilter::all_but_left_out, {"IMG_01.png", "IMG_03.png", "IMG_04.png", "IMG_06.png"}},
        {FrameFilter::in_the_bag, {"IMG_01.png", "IMG_04.png"}},
        {FrameFilter::three_stars_and_up, {"IMG_02.png", "IMG_03.png", "IMG_04.png"}},
        {FrameFilter::left_out, {"IMG_02.png", "IMG_05.png"}},
    };
    for (const auto& c : cases) {
        app.roll_state.filter = c.filter;
        EXPECT_EQ(names(app.listed_frames()), c.shown) << roll_page::filter_label(c.filter);
        // The count shown beside a filter is worked out from the roll by another function than the
        // list, so the two are held against each other.
        EXPECT_EQ(roll_page::filter_count(app.roll_state.rolls.front(), c.filter), c.shown.size());
    }
    EXPECT_EQ(names(roll_page::out_frames(app.roll_state.rolls.front())),
              (std::vector<std::string>{"IMG_02.png", "IMG_05.png"}));
    EXPECT_EQ(names(roll_page::bag_frames(app.roll_state.rolls.front())),
              (std::vector<std::string>{"IMG_01.png", "IMG_04.png"}));
}

// With IMG_05 gone, index 4 of the list is IMG_06. Leaving out IMG_10 next takes index 8 of nine
// frames away; eight remain, so the choice falls back to index 7, IMG_09.
TEST_F(RollPageTest, LeavingOutTheCurrentFrameMovesOnToTheFrameInItsPlace) {
    const fs::path f = roll_folder("roll", 10);
    App& app = roll_page(f);
    app.roll_state.current_frame = f / "IMG_05.png";  // index 4
    app.roll_state.selection = {f / "IMG_05.png"};
    // Cleared first, so that finding it set below shows that marking asked for the scroll.
    app.roll_state.scroll_to_current = false;
    app.mark_selected(Keep::out);  // as X does
    EXPECT_EQ(app.frame_mark(f / "IMG_05.png").keep, Keep::out);
    EXPECT_EQ(app.roll_state.current_frame, f / "IMG_06.png");
    EXPECT_EQ(app.roll_state.selection, std::vector<fs::path>{f / "IMG_06.png"});
    EXPECT_TRUE(app.roll_state.scroll_to_current);
    // The last frame left out: the new last one.
    app.roll_state.current_frame = f / "IMG_10.png";
    app.roll_state.selection = {f / "IMG_10.png"};
    frame(keys({press(SDLK_x)}));
    EXPECT_EQ(app.roll_state.current_frame, f / "IMG_09.png");

    // A filter that hides every frame leaves nothing current or chosen.
    app.roll_state.filter = FrameFilter::in_the_bag;
    app.rebuild_frame_list(0);
    EXPECT_FALSE(app.roll_state.current_frame);
    EXPECT_TRUE(app.roll_state.selection.empty());
    EXPECT_EQ(roll_page::empty_roll_hint(app), "No frames to show here.");
    // Drawing the page with no frame listed and none current has to work too.
    frame();
}

// A key acts on the whole choice: B puts the frames in the bag unless all of them are there
// already, and then it takes them all out. A frame with no stars and no keep state has no entry in
// the marks file.
TEST_F(RollPageTest, BAndXToggleAndTheMarksFileHoldsOnlyWhatIsMarked) {
    const fs::path f = roll_folder("roll", 3);
    App& app = roll_page(f);
    const fs::path marks = rolls::marks_path(f);
    set(app, f / "IMG_01.png", Keep::bag, 0);
    // Both frames are chosen by hand, and the choice must last through the key presses that
    // follow.
    app.roll_state.selection = {f / "IMG_01.png", f / "IMG_02.png"};
    frame(keys({press(SDLK_b)}));  // one in the bag, one not: both go in
    EXPECT_EQ(read(marks),
              "[marks.\"IMG_01.png\"]\nstars = 0\nkeep = \"bag\"\n\n"
              "[marks.\"IMG_02.png\"]\nstars = 0\nkeep = \"bag\"\n");
    frame(keys({press(SDLK_b)}));  // all in: back to undecided, no entries left
    EXPECT_EQ(read(marks), "[marks]\n");
    frame(keys({press(SDLK_3)}));
    // Under "★★★ and up" the frames stay shown whatever their keep state.
    app.roll_state.filter = FrameFilter::three_stars_and_up;
    // Under the default filter X would hide the two frames and move the choice on, and the next B
    // would then act on another frame.
    frame(keys({press(SDLK_x)}));
    EXPECT_EQ(app.frame_mark(f / "IMG_01.png"), (Mark{3, Keep::out}));
    frame(keys({press(SDLK_b)}));  // a left-out frame goes straight into the bag
    EXPECT_EQ(app.frame_mark(f / "IMG_02.png"), (Mark{3, Keep::bag}));
    frame(keys({press(SDLK_u)}));  // undecided, stars kept
    EXPECT_EQ(app.frame_mark(f / "IMG_02.png"), (Mark{3, Keep::undecided}));
    frame(keys({press(SDLK_b, platform::ctrl)}));  // Ctrl+B is no B
    EXPECT_EQ(app.frame_mark(f / "IMG_02.png"), (Mark{3, Keep::undecided}));
    // The frames are undecided by now, so losing their stars leaves nothing to store and both
    // entries go.
    frame(keys({press(SDLK_0)}));
    EXPECT_EQ(read(marks), "[marks]\n");
}

// Both folders hold files of the same names, so the frames are told apart by folder: in the bag
// IMG_01.png is b's and IMG_02.png is a's.
TEST_F(RollPageTest, InTheBagViewMarksReachEveryRollAndTheListIsRecounted) {
    const fs::path a = roll_folder("a", 2), b = roll_folder("b", 2);
    App& app = roll_page(a);
    app.open_roll(b);
    set(app, b / "IMG_01.png", Keep::bag, 0);
    app.open_roll(a);
    set(app, a / "IMG_02.png", Keep::bag, 0);
    app.show_bag();
    EXPECT_EQ(names(app.listed_frames()), (std::vector<std::string>{"IMG_01.png", "IMG_02.png"}));
    EXPECT_EQ(roll_page::title(app), "THE BAG · 2 FRAMES FROM 2 ROLLS");
    app.roll_state.selection = app.listed_frames();
    frame(keys({press(SDLK_5)}));
    // The rolls are opened afresh from disk, which shows that one key press wrote the marks files
    // of both folders and not just the one opened last.
    EXPECT_EQ(Roll::open(a, photo_extensions())->mark(a / "IMG_02.png"), (Mark{5, Keep::bag}));
    EXPECT_EQ(Roll::open(b, photo_extensions())->mark(b / "IMG_01.png"), (Mark{5, Keep::bag}));
    frame(keys({press(SDLK_x)}));  // out of the bag: both leave the view
    EXPECT_TRUE(app.listed_frames().empty());
    // The rolls list keeps its own bag counts, which must drop to zero along with the view.
    for (const auto& entry : app.roll_state.listed_rolls) EXPECT_EQ(entry.bagged, 0u);
    EXPECT_EQ(roll_page::empty_roll_hint(app),
              "Nothing in the bag yet: press B on a frame to keep it.");
}

TEST_F(RollPageTest, StarsRowClearsTheLitStarOfASingleFrame) {
    const fs::path f = roll_folder("roll", 2);
    App& app = roll_page(f);
    set(app, f / "IMG_01.png", Keep::undecided, 3);
    // The test chooses nothing before this: opening the roll has left its first frame chosen.
    // Giving it the three stars it already has takes them away.
    app.mark_selected_as(true, 3);  // one chosen frame with three stars: clicked third star
    EXPECT_EQ(app.frame_mark(f / "IMG_01.png").stars, 0);
    app.roll_state.selection = {f / "IMG_01.png", f / "IMG_02.png"};
    // With more than one frame chosen the number is simply set.
    app.mark_selected_as(false, 3);
    EXPECT_EQ(app.frame_mark(f / "IMG_02.png").stars, 3);
    EXPECT_EQ(roll_page::target_text(app), "2 frames");
}

// Runs on a bare RollState, without an app or a window. When the current frame is taken away, the
// one now in its place becomes current: without b, the list a, b, c has c at index 1. A choice of
// one frame cannot be emptied by clicking it.
TEST(ClickFrame, CtrlAndShiftAddOrTakeAwayButNeverEmptyTheChoice) {
    const fs::path a = "/r/a.jpg", b = "/r/b.jpg", c = "/r/c.jpg";
    const struct {
        const char* name;
        std::vector<fs::path> chosen;
        std::optional<fs::path> current;
        fs::path clicked;
        bool add;
        std::vector<fs::path> chosen_after;
        std::optional<fs::path> current_after;
    } cases[] = {
        {"plain click", {a, b}, a, c, false, {c}, c},
        {"adds", {a}, a, b, true, {a, b}, a},
        {"the only chosen stays", {a}, a, a, true, {a}, a},
        {"takes away the current", {a, b, c}, b, b, true, {a, c}, c},
        {"takes away another", {a, b}, a, b, true, {a}, a},
        {"no current: the clicked one", {}, std::nullopt, b, true, {b}, b},
        {"only chosen, no current", {a}, std::nullopt, a, true, {a}, a},
        {"paths by component", {a, b}, a, fs::path("/r//b.jpg"), true, {a}, a},
    };
    for (const auto& t : cases) {
        // A fresh state per case, so that no case depends on the one before it.
        RollState s;
        s.selection = t.chosen;
        s.current_frame = t.current;
        roll_page::click_frame(s, t.clicked, t.add);
        EXPECT_EQ(s.selection, t.chosen_after) << t.name;
        EXPECT_EQ(s.current_frame, t.current_after) << t.name;
    }
}

// The widths fit columns that need 162 each, less 12 for the last: two need 2 x 162 - 12 = 312 and
// three need 474. Just below a step the smaller number holds, and a width too small for one
// column, even a negative one, still gives 1.
TEST(SheetColumns, OneCellPerWidthOf162AndAlwaysOne) {
    const std::pair<float, std::size_t> cases[] = {{-5, 1},  {0, 1},   {149, 1}, {150, 1},
                                                   {311, 1}, {312, 2}, {473, 2}, {474, 3},
                                                   {1000, 6}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(roll_page::sheet_columns(width), columns) << width;
}

// A look's name comes from its file name: the extension goes, underscores become spaces and each
// word gets a capital. An edit without a look name is the frame's own, which differs from having
// no edit at all.
TEST(RollTexts, CountsLookLinesAndTheSelectionLine) {
    EXPECT_EQ(roll_page::counted(1, "frame"), "1 frame");
    EXPECT_EQ(roll_page::counted(0, "frame"), "0 frames");
    EXPECT_EQ(roll_page::counted(12, "left-out frame"), "12 left-out frames");
    // Without a bag count the last part of the line is left off; it is not shown as zero.
    EXPECT_EQ(roll_page::selection_text(36, 2, std::nullopt), "36 shown · 2 chosen");
    EXPECT_EQ(roll_page::selection_text(36, 2, 5), "36 shown · 2 chosen · 5 in the bag");
    EXPECT_EQ(roll_page::look_line(std::nullopt), "As shot");
    PhotoEdit e;
    EXPECT_EQ(roll_page::look_line(e), "Own edit");
    e.look_name = "warm_fade.toml";
    EXPECT_EQ(roll_page::look_line(e), "Warm Fade");
    e.look_name = "a_very_long_look_name_for_the_cell.toml";
    const std::string line = roll_page::look_line(e);
    // Cut to 23 characters and an ellipsis, 24 in all. The ellipsis takes three bytes in UTF-8, so
    // a limit counted in bytes would cut elsewhere.
    EXPECT_EQ(line, "A Very Long Look Name F…");
    EXPECT_EQ(roll_page::filter_label(FrameFilter::three_stars_and_up), "★★★ and up");
}

TEST_F(RollPageTest, TitlesOfTheTopBar) {
    App& app = make();
    EXPECT_EQ(roll_page::title(app), "NO ROLL OPEN");
    EXPECT_EQ(roll_page::empty_roll_hint(app), "Open a folder of photos as a roll (left).");
    const fs::path f = roll_folder("Summer", 3);
    // The first checks need an app without a roll, so this test sets the workers itself, still
    // ahead of opening the folder.
    app.roll_state.workers = fake_.workers();
    app.open_roll(f);
    EXPECT_EQ(roll_page::title(app), "SUMMER · 3 FRAMES");
    app.roll_state.filter = FrameFilter::in_the_bag;  // whatever the filter
    // The title counts the frames of the roll, not those listed: nothing is in the bag here, yet
    // it still says three.
    EXPECT_EQ(roll_page::title(app), "SUMMER · 3 FRAMES");
}

TEST_F(RollPageTest, ChoosingButtonsOfTheSelectionLine) {
    const fs::path f = roll_folder("roll", 4);
    App& app = roll_page(f);
    set(app, f / "IMG_02.png", Keep::bag, 0);
    set(app, f / "IMG_04.png", Keep::bag, 0);
    roll_page::choose_all(app);
    EXPECT_EQ(app.roll_state.selection.size(), 4u);
    // Choosing none still leaves one frame chosen, here the first.
    roll_page::choose_none(app);
    EXPECT_EQ(app.roll_state.selection, std::vector<fs::path>{f / "IMG_01.png"});
    roll_page::choose_bag(app);
    EXPECT_EQ(app.roll_state.selection, (std::vector<fs::path>{f / "IMG_02.png", f / "IMG_04.png"}));
    // The current frame was IMG_01, which is not in the bag, so it moves to the first of the newly
    // chosen frames.
    EXPECT_EQ(app.roll_state.current_frame, f / "IMG_02.png");
    // Gives the chosen frames without the one named, here the frames a copy from IMG_02 would go
    // to.
    EXPECT_EQ(roll_page::other_frame_paths(app.roll_state.selection, f / "IMG_02.png"),
              std::vector<fs::path>{f / "IMG_04.png"});
}

// The page keeps both good and failed results, so a restart asks for neither again: after one of
// each, only the last two of the four frames are left to load.
TEST_F(RollPageTest, TheLoaderAsksOnlyForFramesWithoutAThumbnailAndARestartCancelsIt) {
    const fs::path f = roll_folder("roll", 4);
    App& app = roll_page(f);
    ASSERT_EQ(fake_.loaders.size(), 1u);
    EXPECT_EQ(fake_.loaders[0].frames.size(), 4u);
    // This reference is used again after the second loader has been recorded.
    auto& first = fake_.loaders[0];
    first.sender.send({f / "IMG_01.png", LinearImage::zeros(4, 3)});
    first.sender.send({f / "IMG_02.png", std::nullopt});
    // Results sent by a worker reach the page's maps when the next frame is drawn.
    frame();
    EXPECT_TRUE(app.roll_state.thumbnails.contains(f / "IMG_01.png"));
    EXPECT_TRUE(app.roll_state.failed_thumbnails.contains(f / "IMG_02.png"));
    EXPECT_TRUE(app.roll_state.loader);  // its other jobs still run

    app.start_thumbnail_loader();  // the filter changed, say
    EXPECT_TRUE(first.cancel->load());
    // Restarting dropped the receiver of the old channel, so sending reports failure and a late
    // result of the old loader cannot reach the page.
    EXPECT_FALSE(first.sender.send({f / "IMG_03.png", std::nullopt}));  // nobody listens
    ASSERT_EQ(fake_.loaders.size(), 2u);
    EXPECT_EQ(names(fake_.loaders[1].frames), (std::vector<std::string>{"IMG_03.png", "IMG_04.png"}));
    fake_.loaders[1].sender.send({f / "IMG_03.png", LinearImage::zeros(4, 3)});
    fake_.loaders[1].sender.send({f / "IMG_04.png", LinearImage::zeros(4, 3)});
    // The page learns that a loader is done from the closed channel, not by counting results, so
    // without this the loader would still be there after the frame.
    fake_.loaders[1].sender.reset();  // every job ran
    frame();
    EXPECT_FALSE(app.roll_state.loader);
    // Nothing left to load: a start only cancels.
    app.start_thumbnail_loader();
    EXPECT_EQ(fake_.loaders.size(), 2u);
    EXPECT_FALSE(app.roll_state.loader);
}

// The .nef files are plain text, which is enough because the extension decides what is RAW and the
// recorded workers decode nothing.
TEST_F(RollPageTest, PreviewsAreForRawFramesInTheBagOrEditedOneAtATimeCurrentFirst) {
    const fs::path f = roll_folder("raw", 3, "nef");
    write(f / "IMG_04.jpg", "x");
    App& app = roll_page(f);
    set(app, f / "IMG_04.jpg", Keep::bag, 0);  // not RAW: never
    frame();
    EXPECT_TRUE(fake_.previews.empty());
    set(app, f / "IMG_02.nef", Keep::bag, 0);
    set(app, f / "IMG_03.nef", Keep::bag, 0);
    // IMG_02 comes first in the roll, so asking for IMG_03 shows that the current frame goes ahead
    // of roll order.
    app.roll_state.current_frame = f / "IMG_03.nef";
    frame();
    ASSERT_EQ(fake_.previews.size(), 1u);
    EXPECT_EQ(fake_.previews[0].frame, f / "IMG_03.nef");
    app.roll_state.current_frame = f / "IMG_02.nef";
    frame();  // busy: no second worker
    EXPECT_EQ(fake_.previews.size(), 1u);
    // The frame after this both takes in the result and, with the worker free again, starts the
    // preview that had to wait.
    fake_.previews[0].sender.send(LinearImage::zeros(6, 4));
    frame();
    EXPECT_TRUE(app.roll_state.previews.at(f / "IMG_03.nef"));
    ASSERT_EQ(fake_.previews.size(), 2u);
    EXPECT_EQ(fake_.previews[1].frame, f / "IMG_02.nef");
    fake_.previews[1].sender.reset();  // ended without a word: a failed preview
    frame();
    // The lookup with at() throws when there is no entry, so this also checks that the failure was
    // recorded, as an empty preview.
    EXPECT_FALSE(app.roll_state.previews.at(f / "IMG_02.nef"));
    // A RAW frame outside the bag gets one once a saved edit of it is known.
    app.store_photo_edit(f / "IMG_01.nef", PhotoEdit{});
    frame();
    ASSERT_EQ(fake_.previews.size(), 3u);
    EXPECT_EQ(fake_.previews[2].frame, f / "IMG_01.nef");
}

// Making textures is spread over frames so that a big roll does not hold up one of them: with six
// thumbnails ready, the first frame makes four and the second the other two.
TEST_F(RollPageTest, FrameTexturesAreMadeFourAFrame) {
    const fs::path f = roll_folder("roll", 6);
    App& app = roll_page(f);
    for (const auto& frame_path : app.listed_frames())
        fake_.loaders[0].sender.send({frame_path, LinearImage::zeros(8, 6)});
    // A saved look whose stock file is missing renders all the same.
    PhotoEdit edit;
    edit.look = "format = 2\nstock = \"no_such_stock\"\nfilm_amount = 1.0\n";
    edit.look_name = "warm.toml";
    // The crop runs from a quarter to the full width, so 0.75 x 8 = 6 of the thumbnail's columns
    // remain.
    edit.framing.crop = CropRect{0.25f, 0.0f, 1.0f, 1.0f};
    // Saved before the first frame is drawn: once the page has looked for an edit it remembers the
    // answer, even when there was none.
    ASSERT_TRUE(edit.save(f / "IMG_02.png"));
    frame();
    EXPECT_EQ(app.roll_state.frame_previews.size(), 4u);
    frame();
    EXPECT_EQ(app.roll_state.frame_previews.size(), 6u);
    const auto t = app.frame_thumb(f / "IMG_02.png");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name(), "roll " + (f / "IMG_02.png").string());
    EXPECT_EQ(t->width(), 6u);  // framed: the crop's three quarters
    EXPECT_EQ(app.frame_thumb(f / "IMG_01.png")->width(), 8u);
    // Storing an edit makes the frame's texture again.
    app.store_photo_edit(f / "IMG_01.png", edit);
    // The old texture is dropped at once, so the frame has none until the page is next drawn.
    EXPECT_FALSE(app.frame_thumb(f / "IMG_01.png"));
    frame();
    EXPECT_EQ(app.frame_thumb(f / "IMG_01.png")->width(), 6u);
}

// Saving through the edit itself goes past the app, which therefore goes on giving its remembered
// answer. That answer is kept for frames without an edit too, so the file is not looked for again
// on each frame.
TEST_F(RollPageTest, ASavedEditIsReadOnceUntilTheCachesAreCleared) {
    const fs::path f = roll_folder("roll", 1);
    App& app = roll_page(f);
    const fs::path frame_path = f / "IMG_01.png";
    EXPECT_FALSE(app.frame_edit(frame_path));
    PhotoEdit e;
    e.look_name = "x.toml";
    ASSERT_TRUE(e.save(frame_path));
    EXPECT_FALSE(app.frame_edit(frame_path));  // the cached answer
    app.clear_roll_caches();
    EXPECT_EQ(app.frame_edit(frame_path), e);
}

TEST_F(RollPageTest, TwoSpellingsOfOneFolderShareItsMarks) {
    const fs::path f = roll_folder("roll", 2);
    // The spelling is built by joining strings so that the extra slash really reaches the app.
    App& app = roll_page(fs::path(f.native() + "/"));
    app.roll_state.selection = {app.listed_frames().front()};
    frame(keys({press(SDLK_4)}));
    App& again = roll_page(fs::path(scratch_.native() + "//roll"));
    EXPECT_EQ(again.frame_mark(again.listed_frames().front()).stars, 4);
    // The plain spelling must find the mark as well as the path the list gives.
    EXPECT_EQ(again.frame_mark(f / "IMG_01.png").stars, 4);
}

// The remove-frames dialog: Enter does nothing, Escape and the bag view only
// close it, and Remove forgets the shown roll's left-out frames (their marks
// and edits) while the files stay.
TEST_F(RollPageTest, RemovingTheLeftOutFramesForgetsThemAndKeepsTheFiles) {
    const fs::path f = roll_folder("summer", 5);
    App& app = roll_page(f);
    set(app, f / "IMG_02.png", Keep::out, 2);
    set(app, f / "IMG_04.png", Keep::out, 0);
    set(app, f / "IMG_05.png", Keep::bag, 0);
    // Written by hand so that there is an edit file for the removal to delete.
    write(photo_edit::edit_path(f / "IMG_02.png"), "look = \"format = 2\"\n");
    app.roll_state.filter = FrameFilter::left_out;
    app.rebuild_frame_list(0);
    // The dialog is sized during its first frame, so a second is drawn before a test relies on
    // where its buttons are.
    const auto open_dialog = [&] {
        app.remove_frames_dialog = true;
        frame();
        frame();  // the dialog has fitted its body
        ASSERT_TRUE(app.remove_frames_dialog);
    };
    const auto press_key = [&](SDL_Keycode k) {
        platform::Frame f1 = keys({press(k)});
        frame(std::move(f1));
    };

    open_dialog();
    press_key(SDLK_RETURN);
    EXPECT_TRUE(app.remove_frames_dialog) << "Enter removes nothing";
    EXPECT_EQ(roll_page::out_frames(app.roll_state.rolls.front()).size(), 2u);
    press_key(SDLK_ESCAPE);
    EXPECT_FALSE(app.remove_frames_dialog);
    EXPECT_EQ(roll_page::out_frames(app.roll_state.rolls.front()).size(), 2u);

    app.roll_state.bag_view = true;  // no roll shown: the dialog only closes
    app.remove_frames_dialog = true;
    frame();
    EXPECT_FALSE(app.remove_frames_dialog);
    app.roll_state.bag_view = false;

    open_dialog();
    // "Remove" is the first button of the dialog's last row.
    const ImGuiWindow* w = ImGui::FindWindowByName("##modal_remove_frames");
    ASSERT_NE(w, nullptr);
    const ImVec2 pad = w->WindowPadding;
    // Eight pixels inside the padding, from the left and from the bottom, falls on the first
    // button of the last row whatever the height of the text above.
    gui_->io().MousePos = ImVec2(w->Pos.x + pad.x + 8, w->Pos.y + w->Size.y - pad.y - 8);
    // The click takes three frames: one for ImGui to see the mouse over the button, one with the
    // mouse button down and one with it up again. An ImGui button acts on the release.
    frame();
    gui_->io().MouseDown[0] = true;
    frame();
    gui_->io().MouseDown[0] = false;
    frame();
    EXPECT_FALSE(app.remove_frames_dialog);
    EXPECT_EQ(app.status, "Removed 2 frames from Orvan (the files are still there)");
    const Roll& roll = app.roll_state.rolls.front();
    EXPECT_TRUE(roll_page::out_frames(roll).empty());
    EXPECT_EQ(roll.frames.size(), 3u);
    // The filter still shows left-out frames and there are none now, though the roll itself has
    // three.
    EXPECT_TRUE(app.listed_frames().empty());
    EXPECT_TRUE(fs::exists(f / "IMG_02.png") && fs::exists(f / "IMG_04.png"));
    EXPECT_FALSE(fs::exists(photo_edit::edit_path(f / "IMG_02.png")));
    // Opened again, the roll still leaves them off; the bag frame is kept.
    auto again = Roll::open(f, photo_extensions());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->frames.size(), 3u);
    EXPECT_EQ(again->mark(f / "IMG_05.png").keep, Keep::bag);

    set(app, f / "IMG_01.png", Keep::out, 0);
    app.rebuild_frame_list(0);
    open_dialog();
    // The position is read again, since the dialog may have another place or size this time.
    gui_->io().MousePos = ImVec2(w->Pos.x + pad.x + 8, w->Pos.y + w->Size.y - pad.y - 8);
    frame();
    gui_->io().MouseDown[0] = true;
    frame();
    gui_->io().MouseDown[0] = false;
    frame();
    // One frame this time, for the singular wording.
    EXPECT_EQ(app.status, "Removed 1 frame from Orvan (the files are still there)");
}

TEST_F(RollPageTest, RealThumbnailsFillTheSheetWithoutBlockingAFrame) {
    const fs::path f = roll_folder("roll", 8);
    write(f / "broken.png", "not a png");
    App& app = make();
    app.open_roll(f);
    app.roll_state.page = Page::Roll;
    // Both conditions are needed. Eight textures can be ready while the broken file is still being
    // tried, and the loader can end before the page has made the last textures, at four a frame.
    // The broken file gets no texture, so the count stops at eight of nine.
    ASSERT_TRUE(frames_until([&] {
        return app.roll_state.frame_previews.size() == 8 && !app.roll_state.loader;
    }));
    EXPECT_TRUE(app.roll_state.failed_thumbnails.contains(f / "broken.png"));
    // A thumbnail is not enlarged: the 12 pixel wide photo keeps its width.
    EXPECT_EQ(app.roll_state.thumbnails.at(f / "IMG_01.png").width, 12u);
}

}  // namespace
}  // namespace orvan::testing_app
