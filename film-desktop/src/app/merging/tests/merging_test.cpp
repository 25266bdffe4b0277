// Merging chosen frames: which frames go to the dialog, the names results
// are saved under, the merge thread's messages with photo loaders the test
// controls, and what the status line makes of each message.

#include "app/merging/merging.h"

#include <SDL_keycode.h>
#include <fmt/format.h>

#include <atomic>
#include <cmath>

#include "app/choices.h"
#include "app/roll_page/roll_page.h"
#include "app/tests/app_fixture.h"
#include "photo/photo.h"
#include "platform/headless.h"

namespace orvan::testing_app {
namespace {

// Ends at the first answer that isn't a value, be it empty or closed. The tests call `run`
// directly on their own thread, so by then every message has been sent.
std::vector<MergeMessage> drained(channel::Receiver<MergeMessage>& r) {
    std::vector<MergeMessage> out;
    MergeMessage m;
    while (r.try_receive(m) == channel::Got::value) out.push_back(std::move(m));
    return out;
}

// Puts the kind of a message and its text into one string, so a test can compare kinds, texts and
// order in a single list. A saved path is cut to its file name, which keeps the scratch folder out
// of the expected texts.
std::string text_of(const MergeMessage& m) {
    if (const auto* p = std::get_if<MergeMessage::Progress>(&m.message))
        return "progress: " + p->text;
    if (const auto* f = std::get_if<MergeMessage::Failed>(&m.message)) return "failed: " + f->text;
    return "saved: " + std::get<MergeMessage::Saved>(m.message).path.filename().string();
}

// One exposure of a smooth scene at `stops` from the middle one.
LinearImage exposure(float stops) {
    LinearImage im = LinearImage::zeros(96, 64);
    for (std::uint32_t y = 0; y < im.height; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x) {
            // Runs from 0.02 at the left edge to about 0.90 in the bottom right corner. At 0 stops
            // nothing clips; at +1 the corner would reach about 1.81 and is cut to 1; at -1 it is
            // about 0.45.
            const float scene = 0.02f + 0.9f * static_cast<float>(x) / im.width *
                                            (0.5f + 0.5f * static_cast<float>(y) / im.height);
            // Four floats per pixel, row by row: x = 1, y = 2 starts at (2 * 96 + 1) * 4 = 772.
            float* p = &im.pixels[(std::size_t{y} * im.width + x) * 4];
            for (int c = 0; c < 3; ++c) p[c] = std::min(1.0f, scene * std::exp2(stops));
            // The fourth value stays 1 whatever the exposure; the stops scale the three colours
            // alone.
            p[3] = 1;
        }
    return im;
}

// A frame whose one event is this key. `mods` takes platform flags such as `platform::ctrl`, or 0
// for none.
platform::Frame key(int logical, std::uint8_t mods) {
    platform::Frame f;
    f.events.emplace_back(platform::KeyEvent{0, logical, true, false, mods});
    return f;
}

// Lets a test run the merge thread's body without a thread: `job` builds what `run` consumes,
// while the fixture keeps the receiving end and the stop flag, so the test can read the messages
// afterwards and stop the merge from inside a loader.
class MergingTest : public AppTest {
  protected:
    merging::MergeJob job(MergeKind kind, std::vector<fs::path> photos, merging::PhotoLoader load) {
        // Each call makes a new channel and a new flag and drops the previous ones, so a test
        // works with one job at a time.
        auto [sender, receiver] = channel::make<MergeMessage>();
        receiver_ = std::move(receiver);
        stop_ = std::make_shared<std::atomic<bool>>(false);
        merging::MergeJob j;
        j.sender = std::move(sender);
        j.photos = std::move(photos);
        j.stop = stop_;
        j.kind = kind;
        // The made-up exposures differ in brightness and not in position, so there is nothing to
        // line up.
        j.hdr.line_up = false;
        j.load = std::move(load);
        return j;
    }
    // Writes IMG_1.png to IMG_n.png. Keep n below 10 where order matters, since IMG_10 sorts
    // before IMG_2 by path.
    fs::path roll_folder(int n) {
        const fs::path folder = scratch_ / "roll";
        fs::create_directories(folder);
        for (int i = 1; i <= n; ++i) write_photo(folder, fmt::format("IMG_{}.png", i), 48, 32);
        return folder;
    }
    // Outlives the job, which is moved into `run` and gone when that returns.
    channel::Receiver<MergeMessage> receiver_;
    // The same flag the job holds, not a copy of its value: a store here is seen by the running
    // merge.
    std::shared_ptr<std::atomic<bool>> stop_;
};

TEST_F(MergingTest, ResultsTakeTheFirstFreeNameBesideTheFirstPhoto) {
    const fs::path first = scratch_ / "IMG_1.jpg";
    EXPECT_EQ(merging::output_path(first, MergeKind::hdr), scratch_ / "IMG_1-HDR.tif");
    EXPECT_EQ(merging::output_path(first, MergeKind::panorama), scratch_ / "IMG_1-Pano.tif");
    // The content is no image, and needn't be: a name is taken as soon as something exists under
    // it.
    write(scratch_ / "IMG_1-HDR.tif", "x");
    EXPECT_EQ(merging::output_path(first, MergeKind::hdr), scratch_ / "IMG_1-HDR-2.tif");
    EXPECT_EQ(merging::saved_as_text(first, MergeKind::hdr),
              "Saved next to the photos as IMG_1-HDR-2.tif.");
    write(scratch_ / "IMG_1-HDR-2.tif", "x");
    EXPECT_EQ(merging::output_path(first, MergeKind::hdr), scratch_ / "IMG_1-HDR-3.tif");
    // Without a folder in the path the result is expected under ".", not under an empty path.
    EXPECT_EQ(merging::output_path("IMG_1.jpg", MergeKind::hdr), fs::path(".") / "IMG_1-HDR.tif");
}

TEST_F(MergingTest, StoppedWhileTheSecondPhotoIsReadNoOtherIsRead) {
    std::vector<fs::path> read_paths;
    // These paths needn't exist, because the loader makes its pictures up and just notes what it
    // was asked for.
    auto j = job(MergeKind::hdr, {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"},
                 [&](const fs::path& p) -> std::expected<LinearImage, std::string> {
                     read_paths.push_back(p);
                     // The flag goes up in the middle of a read, and that read still returns its
                     // photo. `run_hdr` looks at the flag before the next one, so c.jpg is not
                     // asked for.
                     if (read_paths.size() == 2) stop_->store(true);  // "Stop the merge"
                     return exposure(0);
                 });
    merging::run(std::move(j));
    EXPECT_EQ(read_paths, (std::vector<fs::path>{"/p/a.jpg", "/p/b.jpg"}));
    std::vector<std::string> texts;
    for (const auto& m : drained(receiver_)) texts.push_back(text_of(m));
    // There is no "photo 3 of 3" line, because the flag is checked before the progress text is
    // sent.
    EXPECT_EQ(texts, (std::vector<std::string>{"progress: HDR: reading photo 1 of 3…",
                                               "progress: HDR: reading photo 2 of 3…",
                                               "failed: stopped"}));
}

TEST_F(MergingTest, AnHdrIsSavedAsAFloatTiffBesideTheFirstPhoto) {
    // None of the three is written to disk. Their names choose the exposure in the loader, and the
    // first also gives the result its folder and stem.
    auto j = job(MergeKind::hdr,
                 {scratch_ / "IMG_1.jpg", scratch_ / "IMG_2.jpg", scratch_ / "IMG_3.jpg"},
                 [](const fs::path& p) -> std::expected<LinearImage, std::string> {
                     return exposure(p.filename() == "IMG_1.jpg"   ? -1.0f
                                     : p.filename() == "IMG_2.jpg" ? 0.0f
                                                                   : 1.0f);
                 });
    merging::run(std::move(j));
    std::vector<std::string> texts;
    for (const auto& m : drained(receiver_)) texts.push_back(text_of(m));
    // Three photos read, then merging, saving and saved. It is an ASSERT because the lines below
    // index up to 5.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[3], "progress: HDR: merging…");
    EXPECT_EQ(texts[4], "progress: HDR: saving…");
    EXPECT_EQ(texts[5], "saved: IMG_1-HDR.tif");
    // Reads the result back through the app's own decoder, which shows that the written file can
    // be opened again, at the width of the exposures.
    const auto merged = load_photo(scratch_ / "IMG_1-HDR.tif");
    ASSERT_TRUE(merged) << merged.error().text();
    EXPECT_EQ(merged->width, 96u);
}

TEST_F(MergingTest, APhotoThatDoesNotReadEndsTheMergeWithItsPath) {
    write(scratch_ / "broken.jpg", "not a jpeg");
    // Asked for directly first, so that the merge's failure can be compared with the exact text
    // the loader gives, whatever the decoder's wording.
    const auto read = merging::load_input(scratch_ / "broken.jpg");
    ASSERT_FALSE(read);
    EXPECT_TRUE(
        read.error().starts_with("Could not read " + (scratch_ / "broken.jpg").string() + ": "))
        << read.error();
    auto j =
        job(MergeKind::hdr, {scratch_ / "a.png", scratch_ / "broken.jpg"}, merging::load_input);
    // Written after the job is built but before `run`, which is when the loader first opens it.
    // The first photo thus reads, and the second is the one that ends the merge.
    write_photo(scratch_, "a.png", 8, 8);
    merging::run(std::move(j));
    const auto messages = drained(receiver_);
    ASSERT_FALSE(messages.empty());
    // Only the last message is compared; the progress texts before it are covered by other tests.
    EXPECT_EQ(text_of(messages.back()), "failed: " + read.error());
}

TEST_F(MergingTest, PanoramaProgressIsPrefixedAndPhotosApartAreNamed) {
    // Two flat photos: nothing to match between them.
    auto j = job(MergeKind::panorama, {scratch_ / "IMG_3.jpg", scratch_ / "IMG_4.jpg"},
                 [](const fs::path&) -> std::expected<LinearImage, std::string> {
                     LinearImage im = LinearImage::zeros(200, 150);
                     // Every value is the same, so neither photo has a detail that could be found
                     // in the other.
                     for (std::size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = 0.4f;
                     return im;
                 });
    merging::run(std::move(j));
    const auto messages = drained(receiver_);
    ASSERT_FALSE(messages.empty());
    // Leaves out the last message, which is the failure and has a prefix of its own.
    for (std::size_t i = 0; i + 1 < messages.size(); ++i)
        EXPECT_TRUE(text_of(messages[i]).starts_with("progress: Panorama: "))
            << text_of(messages[i]);
    // Two sources make up this sentence: `merge::no_overlap_text` gives it up to "overlap", and
    // `run_panorama` adds the rest.
    EXPECT_EQ(text_of(messages.back()),
              "failed: photos IMG_3.jpg and IMG_4.jpg don't overlap enough (each should share "
              "about a third with the next)");
}

TEST_F(MergingTest, EveryMessageHasItsStatusLine) {
    App& app = make();
    // Gives the App a merge that has no thread behind it and hands back the sending end, so the
    // test plays the thread. The channel counts as open for as long as the returned sender lives.
    const auto pending = [&](MergeKind kind) {
        auto [sender, receiver] = channel::make<MergeMessage>();
        app.merge = App::PendingMerge{std::move(receiver),
                                      std::make_shared<std::atomic<bool>>(false), kind};
        return std::move(sender);
    };
    {
        auto s = pending(MergeKind::hdr);
        // Progress leaves the merge pending, so the frame must ask for another one; otherwise the
        // next message would wait for some unrelated input.
        s.send({MergeMessage::Progress{"HDR: merging…"}});
        platform::Frame f = frame();
        EXPECT_EQ(app.status, "HDR: merging…");
        ASSERT_TRUE(f.repaint);
        EXPECT_EQ(*f.repaint, platform::REPAINT_MERGING);
        // This exact word is the agreed sign of a merge the user ended, and gets a line without
        // "Could not merge".
        s.send({MergeMessage::Failed{"stopped"}});
        frame();
        EXPECT_EQ(app.status, "Merge stopped");
        EXPECT_FALSE(app.merge);
    }
    {
        auto s = pending(MergeKind::panorama);
        s.send({MergeMessage::Failed{"pick two photos or more"}});
        frame();
        // Any other failure is put after the words for its kind, with the text unchanged.
        EXPECT_EQ(app.status, "Could not merge to panorama: pick two photos or more");
    }
    {
        (void)pending(MergeKind::panorama);  // the thread died without a word
        // The returned sender was thrown away in the statement above, which closed the channel
        // with nothing in it. The frame reports that as a failure, hence the two parts of the
        // expected text.
        frame();
        EXPECT_EQ(app.status,
                  "Could not merge to panorama: The panorama merge stopped unexpectedly");
    }
    {
        auto s = pending(MergeKind::hdr);
        // No such file exists here. The status line is made from the path in the message, without
        // a look at the disk.
        s.send({MergeMessage::Saved{scratch_ / "IMG_1-HDR.tif"}});
        frame();
        EXPECT_EQ(app.status, "Saved IMG_1-HDR.tif");
        // Off the roll page the result is announced and nothing more: no roll is read again and no
        // frame becomes current.
        EXPECT_EQ(app.roll_state.page, Page::Develop);  // nothing opened
        EXPECT_FALSE(app.pending_open);
    }
}

TEST_F(MergingTest, AResultSavedIntoTheShownRollBecomesItsCurrentFrame) {
    const fs::path f = roll_folder(2);
    App& app = make();
    app.open_roll(f);
    // Set by hand, because `drain_merge` stops after the status line on any other page.
    app.roll_state.page = Page::Roll;
    // Written after the roll was opened, so the roll knows two frames until the message makes the
    // App read the folder again. The count of 3 below proves that it did.
    write_photo(f, "IMG_1-HDR.tif", 48, 32);
    auto [sender, receiver] = channel::make<MergeMessage>();
    app.merge = App::PendingMerge{std::move(receiver), std::make_shared<std::atomic<bool>>(false),
                                  MergeKind::hdr};
    sender.send({MergeMessage::Saved{f / "IMG_1-HDR.tif"}});
    frame();
    EXPECT_EQ(app.roll_state.rolls.front().frames.size(), 3u);
    EXPECT_EQ(app.roll_state.current_frame, f / "IMG_1-HDR.tif");
    // The result replaces whatever was selected; it isn't added to it.
    EXPECT_EQ(app.roll_state.selection, std::vector<fs::path>{f / "IMG_1-HDR.tif"});
    EXPECT_TRUE(app.roll_state.scroll_to_current || app.roll_state.current_frame);
}

TEST_F(MergingTest, OnlyChosenFramesThatAreShownGoSortedByPath) {
    const fs::path f = roll_folder(4);
    App& app = make();
    app.open_roll(f);
    app.roll_state.page = Page::Roll;
    // One chosen frame is too few, so Ctrl+M must explain itself in the status line and open no
    // dialog.
    app.roll_state.selection = {f / "IMG_2.png"};
    frame(key(SDLK_m, platform::ctrl));
    EXPECT_EQ(app.status, "Choose two frames or more to merge to panorama (Ctrl-click)");
    EXPECT_FALSE(app.merge_dialog);

    (void)app.roll_state.rolls.front().set_mark(f / "IMG_1.png", Keep::out, 0);
    // Given out of order on purpose: what remains must come out sorted by path, not in the order
    // of choosing.
    app.roll_state.selection = {f / "IMG_4.png", f / "IMG_1.png", f / "IMG_3.png"};
    app.start_merge(MergeKind::hdr);  // IMG_1 is left out: hidden, so it does not count
    // An ASSERT, since the lines below look inside the dialog.
    ASSERT_TRUE(app.merge_dialog);
    EXPECT_EQ(app.merge_dialog->frames, (std::vector<fs::path>{f / "IMG_3.png", f / "IMG_4.png"}));

    // On the bag page only bag frames count.
    (void)app.roll_state.rolls.front().set_mark(f / "IMG_4.png", Keep::bag, 0);
    (void)app.roll_state.rolls.front().set_mark(f / "IMG_2.png", Keep::bag, 0);
    app.show_bag();
    // IMG_3 is selected but not in the bag, so it drops out, and the two that remain are sorted
    // again.
    app.roll_state.selection = {f / "IMG_4.png", f / "IMG_3.png", f / "IMG_2.png"};
    app.start_merge(MergeKind::panorama);
    // The HDR dialog was still open: a second start replaces its kind and its frames.
    EXPECT_EQ(app.merge_dialog->kind, MergeKind::panorama);
    EXPECT_EQ(app.merge_dialog->frames, (std::vector<fs::path>{f / "IMG_2.png", f / "IMG_4.png"}));
}

TEST_F(MergingTest, TheDialogKeepsItsOptionsAndEnterStartsTheMerge) {
    const fs::path f = roll_folder(2);
    App& app = make();
    app.open_roll(f);
    app.roll_state.page = Page::Roll;
    app.roll_state.selection = app.listed_frames();
    app.start_merge(MergeKind::hdr);
    // The dialog needs a frame of its own before it can be sent a key.
    frame();  // the dialog shows
    app.hdr_options.line_up = false;
    // Escape closes the dialog without starting a merge, and the option changed above has to
    // survive that.
    frame(key(SDLK_ESCAPE, 0));
    EXPECT_FALSE(app.merge_dialog);
    app.start_merge(MergeKind::hdr);
    EXPECT_FALSE(app.hdr_options.line_up);  // as it was left

    // Enter stands for the "Merge" button. From here a real thread reads the two PNGs with the
    // ordinary loader.
    frame(key(SDLK_RETURN, 0));
    EXPECT_FALSE(app.merge_dialog);
    ASSERT_TRUE(app.merge);
    EXPECT_EQ(app.roll_state.page, Page::Roll);  // the Enter developed nothing
    EXPECT_EQ(app.status, "Merging 2 photos to HDR…");
    // Refused while a merge is pending. This doesn't depend on how fast the thread is: `merge` is
    // cleared when a frame drains the last message, and no frame has run since the Enter.
    app.start_merge(MergeKind::panorama);
    EXPECT_EQ(app.status, "A merge is still going");
    // The merge of two small photos ends with a file beside the first.
    ASSERT_TRUE(frames_until([&] { return !app.merge; }, 60));
    EXPECT_EQ(app.status, "Saved IMG_1-HDR.tif") << app.status;
    EXPECT_TRUE(fs::exists(f / "IMG_1-HDR.tif"));
    // A new App starts with the options' defaults.
    EXPECT_TRUE(make().hdr_options.line_up);
}

// The rows of choices, clicked at their last (rightmost) button the way a
// pointer does: over it, pressed, released.
class ChoiceRows : public ::testing::Test {
  protected:
    // Draws `row` each frame and clicks near the right end of what it drew;
    // true when the row said it changed its value.
    bool click_last(const std::function<bool()>& row) {
        // Where to click, taken from the last item drawn. It is measured anew each frame, but the
        // pointer is placed once, after the first.
        ImVec2 at(0, 0);
        bool changed = false;
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1200, 200));
            ImGui::Begin("rows");
            // `row()` stands first so that it is called every frame. The other way round, a change
            // already seen would skip the call and the row would not be drawn.
            changed = row() || changed;
            // Six pixels in from the right edge and halfway down, which falls inside the last
            // button.
            at = ImVec2(ImGui::GetItemRectMax().x - 6,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
            ImGui::End();
        };
        // This frame is drawn just to learn where the button is; what it reports is thrown away
        // below.
        gui_.frame(draw);
        changed = false;
        gui_.io().MousePos = at;
        // One frame with the pointer resting on the button, before the press.
        gui_.frame(draw);
        gui_.io().MouseDown[0] = true;
        gui_.frame(draw);
        // An ordinary ImGui button answers on release, so the change is expected in the frame
        // after this. `changed` gathers the answers of all the frames since the reset.
        gui_.io().MouseDown[0] = false;
        gui_.frame(draw);
        return changed;
    }
    platform::HeadlessGui gui_{1280, 400, true};
};

TEST(ChoiceRowsOutput, TheSlotReadsRoundedAndNotANumberReadsPortrait) {
    // Rounding goes to the nearest whole number, so 4.49 gives 4 and -0.6 gives -1. Not-a-number
    // and infinity have no int value in C++, so each needs a fixed answer: 0 and 1000000.
    const std::pair<float, int> cases[] = {{2.6f, 3},  {2.4f, 2}, {0.4f, 0},          {-0.6f, -1},
                                           {4.49f, 4}, {NAN, 0},  {INFINITY, 1000000}};
    for (const auto& [slot, value] : cases) EXPECT_EQ(choices::output_of(slot), value) << slot;
}

TEST_F(ChoiceRows, AClickOnTheChosenValueChangesNothing) {
    // Starts at the first value, so the click on the last button is a real change. The second
    // click lands on the button that is now chosen and must report nothing.
    std::uint8_t ghosts = 0;
    EXPECT_TRUE(click_last([&] { return choices::ghost_row(ghosts); }));
    EXPECT_EQ(ghosts, 3);  // "High"
    EXPECT_FALSE(click_last([&] { return choices::ghost_row(ghosts); }));
    EXPECT_EQ(ghosts, 3);

    std::uint8_t projection = 0;
    EXPECT_TRUE(click_last([&] { return choices::projection_row(projection); }));
    EXPECT_EQ(projection, 2);  // "Perspective"
}

TEST_F(ChoiceRows, FilmSizesStoreTheirExactValue) {
    float size = 35.9f;  // set elsewhere: no button is selected
    EXPECT_TRUE(click_last([&] { return choices::film_size_row(size); }));
    // Compared exactly: the row has to store the listed size itself, not a value worked out from
    // 35.9.
    EXPECT_EQ(size, 245.0f);  // "8×10 inch sheet"
}

TEST_F(ChoiceRows, AFilmWithoutAPaperPrintOffersScanAndNegativeAndNoPaper) {
    // One value runs through the whole test: 3 becomes 4 by the first click, stays 4 while the
    // paper row is disabled, and becomes 2 once that row is enabled.
    float output = 3;
    EXPECT_TRUE(click_last([&] { return choices::output_row(output, false); }));
    EXPECT_EQ(output, 4.0f);  // "Negative"
    // The paper row is disabled: its buttons change nothing.
    EXPECT_FALSE(click_last([&] { return choices::paper_row(output, false); }));
    EXPECT_EQ(output, 4.0f);
    EXPECT_TRUE(click_last([&] { return choices::paper_row(output, true); }));
    EXPECT_EQ(output, 2.0f);  // "Cinema film"
}

}  // namespace
}  // namespace orvan::testing_app
