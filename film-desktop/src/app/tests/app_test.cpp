// The application object headlessly: start-up and the session's clamps,
// opening and taking in a photo, the drains of the per-frame update, one
// undo step per drag, autosave at most once a second, saving only what was
// written, and the exit hook.

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <fmt/format.h>
#include <imgui.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "app_fixture.h"
#include "interchange/export.h"
#include "persist/photo_edit.h"
#include "persist/session.h"

namespace orvan::testing_app {

namespace {

Session read_session() {
    auto s = Session::load_file(settings_folder() / "session.toml");
    EXPECT_TRUE(s.has_value());
    // An unreadable file fails the expectation above, yet the test goes on with a default session
    // instead of reading an empty optional.
    return s.value_or(Session{});
}

void write_session(const std::string& text) { write(settings_folder() / "session.toml", text); }

// A run of this program that runs no test still makes its folder before
// main; it is gone once that run has ended.
TEST(AppFixture, TheConfigurationFolderGoesWithTheProgram) {
    // The link names the running binary, so the child started below is this same test program.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::string program = self.string(), filter = "--gtest_filter=NoSuchTest.None";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // The child removes its folder while it exits, so it must have ended before the folder is
    // looked for; its exit code must be 0 even though the filter matches no test.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Built from the child's process id in the same way as ConfigRoot builds its path; the two
    // must stay alike, or this would look for a folder nobody makes and pass for nothing.
    const fs::path left = fs::temp_directory_path() / fmt::format("orvan-app-test-{}", child);
    EXPECT_FALSE(fs::exists(left)) << left;
    // The program's own folder is still there while it runs.
    EXPECT_TRUE(fs::is_directory(config_root()));
}

TEST_F(AppTest, WithoutASessionTheStatusStaysEmptyAndTheFirstAutosaveWritesOne) {
    App& app = make();
    EXPECT_EQ(app.status, "");
    EXPECT_FALSE(app.last_session);
    EXPECT_EQ(app.split_at, 0.5f);
    EXPECT_EQ(app.backend_label, "CPU (for the tests)");
    // No session was loaded, so there is no earlier record to compare with and the very first
    // frame writes the file.
    frame();
    EXPECT_TRUE(fs::exists(settings_folder() / "session.toml"));
    EXPECT_EQ(read_session().split_at, 0.5f);
}

TEST_F(AppTest, TheSessionIsRestoredWithItsClamps) {
    struct Case {
        const char* text;
        std::uint32_t long_edge;
        float times;
        std::uint8_t quality;
        float split_at;
        develop::InspectorPage page;
        bool grid;
    };
    // The first case passes the limits: 100 becomes 320, 9.0 becomes 4, 30 becomes 50 and 1.7
    // becomes 1. The others mix in values that are not finite, where `times` falls back to 2
    // rather than to a limit, and names in the wrong case, where "Frame" and "Grid" give the LIGHT
    // page and no grid. Keys left out take their defaults, such as 2048 and 0.5.
    const Case cases[] = {
        {"split_at = 1.7\npage = \"LOOKS\"\nstrip_layout = \"grid\"\n[export]\nlong_edge = "
         "100\ntimes = 9.0\nquality = 30\n",
         320, 4.0f, 50, 1.0f, develop::InspectorPage::LOOKS, true},
        {"split_at = -0.2\npage = \"Frame\"\nstrip_layout = \"Grid\"\n[export]\nlong_edge = "
         "90000\ntimes = nan\n",
         20000, 2.0f, 95, 0.0f, develop::InspectorPage::LIGHT, false},
        {"page = \"FRAME\"\n[export]\ntimes = inf\nquality = 101\n", 2048, 2.0f, 100, 0.5f,
         develop::InspectorPage::FRAME, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fs::remove_all(config_root() / "Orvan");
        write_session(c.text);
        // The App of the case before is dropped inside make(), so a reference to it must not be
        // used past this point.
        App& app = make();
        EXPECT_EQ(app.export_settings.long_edge, c.long_edge);
        EXPECT_EQ(app.export_settings.times, c.times);
        EXPECT_EQ(app.export_settings.quality, c.quality);
        EXPECT_EQ(app.split_at, c.split_at);
        EXPECT_EQ(app.inspector_page, c.page);
        EXPECT_EQ(app.strip_grid, c.grid);
        // A session without a photo says which road renders.
        EXPECT_EQ(app.status, app.backend_label);
        ASSERT_TRUE(app.last_session);
        // The remembered session equals the record built from the clamped values, so loading alone
        // leaves no difference to save.
        EXPECT_EQ(*app.last_session, app.session_record());
    }
}

TEST_F(AppTest, TheSessionsPhotoOpensAgainWithBackTo) {
    const fs::path photo = write_photo(scratch_, "harbour.png", 300, 200);
    // The look is TOML inside a TOML string: the doubled backslashes leave \n escapes in the file,
    // which become line breaks only when the session is parsed.
    write_session(fmt::format("photo = \"{}\"\nlook = \"format = 2\\nexposure_ev = 0.5\\n\"\n",
                              photo.string()));
    App& app = make();
    EXPECT_EQ(app.status, "Back to harbour.png");
    ASSERT_TRUE(app.pending_open);
    // The look is in place before the photo has arrived, as no frame has run yet to take the photo
    // in.
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.5f);
    ASSERT_TRUE(
        frames_until([&] { return app.photo.has_value() && app.photo_texture != nullptr; }));
    EXPECT_EQ(app.status, "harbour.png — 300×200");
    EXPECT_EQ(app.photo_size, (std::array<std::uint32_t, 2>{300, 200}));
    EXPECT_EQ(app.recent.front(), photo);
}

// A path that does not exist starts no loader, and the status falls back to the rendering road as
// in a session without a photo.
TEST_F(AppTest, ASessionNamingAGonePhotoOpensNothing) {
    write_session("photo = \"/no/such/photo.jpg\"\n");
    App& app = make();
    EXPECT_FALSE(app.pending_open);
    EXPECT_EQ(app.status, app.backend_label);
}

TEST_F(AppTest, TheStatusNamesTheFullSizeNotThePreviews) {
    App& app = make();
    PhotoLoaded::Loaded loaded;
    // The preview and the full size differ on purpose, so a status built from the wrong one would
    // read 2000×1333.
    loaded.preview = LinearImage::zeros(2000, 1333);
    loaded.size = {6000, 4000};
    loaded.lens_status = "No lens profiles installed";
    app.take_opened_photo(scratch_ / "big.jpg", std::move(loaded));
    EXPECT_EQ(app.status, "big.jpg — 6000×4000");
    EXPECT_EQ(app.preview->width, 2000u);
    EXPECT_TRUE(app.needs_render);
}

TEST_F(AppTest, WorkersThatStopBeforeAnsweringAreReportedOnce) {
    App& app = make();
    {
        // The sender `tx` dies at the end of this block with nothing sent, which leaves the
        // receiver with a closed, empty channel, just as a worker that stopped early would.
        auto [tx, rx] = channel::make<PhotoLoaded>();
        app.pending_open = App::PendingOpen{scratch_ / "lost.jpg", std::move(rx)};
    }
    {
        auto [tx, rx] = channel::make<std::string>();
        app.export_receiver = std::move(rx);
    }
    frame();
    // The later drain wins the one status line.
    EXPECT_EQ(app.status, "Could not open lost.jpg: it stopped unexpectedly");
    EXPECT_FALSE(app.pending_open);
    EXPECT_FALSE(app.export_receiver);
    {
        // The export is lost again on its own, because in the frame above its message was
        // overwritten by the one about the photo.
        auto [tx, rx] = channel::make<std::string>();
        app.export_receiver = std::move(rx);
    }
    frame();
    EXPECT_EQ(app.status, "Export failed: it stopped unexpectedly");
}

TEST_F(AppTest, OnlyTheNewestOpenArrives) {
    const fs::path a = write_photo(scratch_, "a.png", 64, 48);
    const fs::path b = write_photo(scratch_, "b.png", 40, 30);
    App& app = make();
    app.open_photo(a);
    // The second open replaces the pending one, and the status names the new photo before any
    // frame runs.
    app.open_photo(b);
    EXPECT_EQ(app.status, "Opening b.png…");
    ASSERT_TRUE(frames_until([&] { return app.photo.has_value(); }));
    // The wait ends at the first photo taken in, so a late arrival of a.png would be caught here.
    EXPECT_EQ(*app.photo, b);
    EXPECT_EQ(app.status, "b.png — 40×30");
}

TEST_F(AppTest, OpeningPhotosInQuickSuccessionDecodesFewOfThem) {
    std::vector<fs::path> photos;
    for (int i = 0; i < 6; ++i)
        photos.push_back(write_photo(scratch_, fmt::format("p{}.png", i), 900, 600));
    App& app = make();
    // Only the difference from this count matters, since other tests in the same process may have
    // decoded photos too.
    const std::size_t before = loader_decodes();
    for (const auto& p : photos) app.open_photo(p);
    ASSERT_TRUE(frames_until([&] { return app.photo.has_value(); }));
    EXPECT_EQ(*app.photo, photos.back());
    // At most two decode at once; the ones replaced while waiting give up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Two decodes may already be under way when they are replaced, and the newest photo makes
    // three; the pause before this lets stragglers be counted.
    EXPECT_LE(loader_decodes() - before, 3u);
}

TEST_F(AppTest, AFileThatIsNoPhotoSaysWhy) {
    write(scratch_ / "notes.txt", "hello");
    ASSERT_EQ(::mkfifo((scratch_ / "photo.jpg").c_str(), 0600), 0);
    fs::create_directory(scratch_ / "trip.jpg");
    const struct {
        const char* name;
        const char* status;
    } cases[] = {
        {"notes.txt", "Could not open notes.txt: unsupported file extension: txt"},
        // A pipe named like a photo (from the open dialog or the recent
        // photos) is refused at once: its loader never waits for a writer.
        {"photo.jpg", "Could not open photo.jpg: it is not a photo file"},
        {"trip.jpg", "Could not open trip.jpg: it is a folder"},
    };
    App& app = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.open_photo(scratch_ / c.name);
        // Waits for the pending open to clear and not for a photo, because a refused file never
        // gives one.
        EXPECT_TRUE(frames_until([&] { return !app.pending_open; }));
        EXPECT_EQ(app.status, c.status);
    }
    // A loader that did wait on the pipe is let go, so the test ends.
    const int writer = ::open((scratch_ / "photo.jpg").c_str(), O_WRONLY | O_NONBLOCK);
    // A non-blocking open for writing succeeds only while somebody has the pipe open for reading,
    // so a negative result means that no loader is waiting. Closing the writer gives a waiting
    // reader its end of file.
    if (writer >= 0) ::close(writer);
}

TEST_F(AppTest, ADraggedSliderIsOneUndoStep) {
    App& app = make();
    frame();  // the history keeps the first state
    ImGuiIO& io = gui_->io();
    // The held button is what marks the changes as one drag; the setting is written directly,
    // without any widget.
    io.MouseDown[0] = true;
    for (int i = 1; i <= 30; ++i) {
        app.settings.exposure_ev = 0.05f * i;
        frame();
    }
    // Thirty changed frames have passed, but nothing is recorded until the button is up.
    EXPECT_EQ(app.history.undo_count(), 0u);
    io.MouseDown[0] = false;
    frame();
    EXPECT_EQ(app.history.undo_count(), 1u);
    // A further frame without a change must not record the same step twice.
    frame();
    EXPECT_EQ(app.history.undo_count(), 1u);
    app.undo();
    EXPECT_EQ(app.status, "Undone");
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.0f);
    app.undo();
    EXPECT_EQ(app.status, "Nothing to undo");
    frame();
    // A new step empties "Nothing to …".
    app.settings.contrast = 10;
    frame();
    EXPECT_EQ(app.status, "");
}

TEST_F(AppTest, TheSessionIsWrittenAtMostOnceASecond) {
    App& app = make();
    // The App's clock stands still unless the test moves it, so a slow
    // machine cannot make a second pass between two frames.
    auto now = App::Clock::now();
    // The lambda holds `now` by reference, so adding to the variable moves the App's clock.
    app.clock = [&now] { return now; };
    frame();
    ASSERT_TRUE(app.last_session);
    EXPECT_EQ(read_session(), *app.last_session);
    app.settings.exposure_ev = 1;
    // 999 ms is still too early, and the single millisecond added further down reaches exactly
    // 1000, which is already enough.
    now += std::chrono::milliseconds(999);
    platform::Frame f = frame();
    EXPECT_EQ(read_session().look, app.last_session->look);  // not yet rewritten
    EXPECT_NE(app.session_record(), *app.last_session);
    ASSERT_TRUE(f.repaint);  // the window comes back for it
    EXPECT_EQ(*f.repaint, platform::REPAINT_SECOND);
    now += std::chrono::milliseconds(1);
    frame();
    EXPECT_EQ(app.session_record(), *app.last_session);
    EXPECT_EQ(read_session(), app.session_record());
    // A frame with nothing changed writes nothing, however late.
    const auto written = fs::last_write_time(settings_folder() / "session.toml");
    now += std::chrono::hours(1);
    // The file's time is set back an hour, so a rewrite would show even where file times are
    // coarse.
    fs::last_write_time(settings_folder() / "session.toml", written - std::chrono::hours(1));
    frame();
    EXPECT_EQ(fs::last_write_time(settings_folder() / "session.toml"),
              written - std::chrono::hours(1));
}

TEST_F(AppTest, AFailedWriteIsNotTakenForSaved) {
    const fs::path photo = write_photo(scratch_, "p.png", 32, 32);
    App& app = make();
    PhotoLoaded::Loaded loaded;
    loaded.preview = LinearImage::zeros(32, 32);
    loaded.size = {32, 32};
    app.take_opened_photo(photo, std::move(loaded));
    // The edit counted as saved when the photo came in; it must stay the same through the failed
    // save below.
    const PhotoEdit before = *app.saved_edit;
    // The edits folder cannot be made: a file stands in its place.
    fs::create_directories(settings_folder());
    // A file blocks the making of a folder for every user, whereas withdrawn permissions would not
    // stop root.
    write(settings_folder() / "edits", "in the way");
    app.settings.exposure_ev = 1;
    app.save_photo_edit_if_changed();
    EXPECT_EQ(*app.saved_edit, before);
    EXPECT_TRUE(app.status.starts_with("Could not save the edit of p.png: ")) << app.status;
    fs::remove(settings_folder() / "edits");
    // No setting has changed since the failure; the save is tried again only because `saved_edit`
    // still differs from the current edit.
    app.save_photo_edit_if_changed();
    EXPECT_EQ(*app.saved_edit, app.photo_edit());
    EXPECT_TRUE(PhotoEdit::load(photo).has_value());
}

TEST_F(AppTest, ExitSavesTheRealEditAndNothingWithLiveView) {
    App& app = make();
    app.settings.exposure_ev = 0.25f;
    // Taken at 0.25, before the exposure goes to 3, so the two values tell which edit the exit
    // hook writes.
    EditState parked = app.edit_state();
    app.settings.exposure_ev = 3;  // the temporary look on screen
    app.parked_edit = parked;
    app.on_exit();
    EXPECT_FLOAT_EQ(Look::from_toml(read_session().look)->params.exposure_ev, 0.25f);

    // Removed so that the file's absence at the end shows that the second exit wrote nothing.
    fs::remove(settings_folder() / "session.toml");
    App& live = make();
    // The flag alone is enough for this: no camera is started and no frame runs.
    live.live_view = true;
    live.on_exit();
    EXPECT_FALSE(fs::exists(settings_folder() / "session.toml"));
}

TEST_F(AppTest, ThePreviewIsRenderedAsTheCpuPipelineRendersIt) {
    const fs::path photo = write_photo(scratch_, "g.png", 120, 80);
    App& app = make();
    app.open_photo(photo);
    ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
    EXPECT_EQ(app.photo_texture->name(), "photo");
    // A photo this small is shown at its own width, not scaled.
    EXPECT_EQ(app.photo_texture->width(), 120u);
    ASSERT_TRUE(app.histogram);
}

TEST_F(AppTest, HoldingSpaceShowsTheLookBeforeAndRecordsNothing) {
    App& app = make();
    frame();
    ImGuiIO& io = gui_->io();
    const platform::KeyEvent space{SDL_SCANCODE_SPACE, SDLK_SPACE, true, false, 0};
    // Space is given in two ways: `KeysDown` stays set for as long as the key is held, while the
    // event belongs to a single frame.
    io.KeysDown[SDL_SCANCODE_SPACE] = true;
    platform::Frame press;
    press.events = {space};
    // frame() takes its argument by value, so `press` keeps its event and serves again for the
    // second hold.
    frame(press);
    EXPECT_EQ(app.status, "Hold Space to see the look before your last preset or slot: none yet");
    io.KeysDown[SDL_SCANCODE_SPACE] = false;
    frame();

    app.look_before = app.edit_state();  // as a preset does before applying itself
    app.settings.exposure_ev = 2;
    // Turned after `look_before` was stored, so the stored state and the current one differ in
    // framing as well as in exposure.
    app.framing.quarter_turns = 1;
    frame();
    // Counted after a frame has recorded the changes above; from here on, holding and releasing
    // must add nothing.
    const std::size_t steps = app.history.undo_count();
    io.KeysDown[SDL_SCANCODE_SPACE] = true;
    frame(press);
    ASSERT_TRUE(app.parked_edit);
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 0.0f);
    EXPECT_EQ(app.framing.quarter_turns, 1);  // the current framing stays
    // Held for another frame without a new press event: the look on screen differs from the last
    // recorded one, yet no step may come of it.
    frame();
    EXPECT_EQ(app.history.undo_count(), steps);
    io.KeysDown[SDL_SCANCODE_SPACE] = false;
    frame();
    EXPECT_FALSE(app.parked_edit);
    // Letting go brings back the parked edit, so the exposure returns from 0 to 2.
    EXPECT_FLOAT_EQ(app.settings.exposure_ev, 2.0f);
    EXPECT_EQ(app.history.undo_count(), steps);
}

// A GPU that throws on every render: the render thread answers on the CPU
// and the status line's label says why.
class ThrowingRoad final : public render::GpuRoad {
  public:
    std::string adapter() const override { return "Flaky GPU"; }
    // Taking the image succeeds, so the failure first shows at the render itself.
    std::expected<void, gpu::GpuError> set_image(const LinearImage&) override { return {}; }
    void set_lens(const LensCorrection&) override {}
    void set_masks(const LocalMaps*) override {}
    std::expected<LinearImage, gpu::GpuError> render_image(const render::RenderSettings&) override {
        // Thrown and not returned as a GpuError, which tests the path for exceptions; show() does
        // the same, so either way of rendering fails.
        throw std::runtime_error("lost");
    }
    std::expected<gpu::ShownImage, gpu::GpuError> show(const render::RenderSettings&,
                                                       bool) override {
        throw std::runtime_error("lost");
    }
};

TEST_F(AppTest, AFailingGpuIsNamedInTheLabelAndThePreviewStillComes) {
    render::Engine engine = render::cpu_engine("");
    engine.open_gpu = []() -> std::expected<std::unique_ptr<render::GpuRoad>, std::string> {
        return std::make_unique<ThrowingRoad>();
    };
    App& app = make(std::move(engine));
    // Opening the GPU succeeded, so the label names it until the first render fails.
    EXPECT_EQ(app.backend_label, "GPU: Flaky GPU");
    PhotoLoaded::Loaded loaded;
    loaded.preview = LinearImage::zeros(16, 16);
    loaded.size = {16, 16};
    app.take_opened_photo(scratch_ / "f.png", std::move(loaded));
    // Both are awaited, so the test does not depend on whether the new label or the picture from
    // the CPU arrives first.
    ASSERT_TRUE(frames_until(
        [&] { return app.photo_texture != nullptr && app.backend_label.starts_with("CPU"); }));
    EXPECT_EQ(app.backend_label, "CPU (GPU error: it stopped, maybe out of graphics memory)");
    // The short indicator leaves out the reason that the full label gives in brackets.
    EXPECT_EQ(backend_indicator(app.backend_label), "CPU");
}

TEST_F(AppTest, ADroppedPhotoOpensAndAnythingElseSaysWhy) {
    const fs::path photo = write_photo(scratch_, "dropped.png", 50, 40);
    write(scratch_ / "notes.doc", "notes");
    App& app = make();
    platform::Frame f;
    // The file that cannot be opened stands first, so the photo is found only if the search goes
    // on past it.
    f.dropped = {scratch_ / "notes.doc", photo};
    frame(f);
    // The drop is answered some frames later; once it is no longer pending, the photo itself may
    // still be loading.
    ASSERT_TRUE(frames_until([&] { return !app.pending_drop; }, 10));
    EXPECT_EQ(app.status, "Opening dropped.png…");
    ASSERT_TRUE(frames_until([&] { return app.photo.has_value(); }));
    platform::Frame g;
    g.dropped = {scratch_ / "notes.doc"};
    frame(g);
    ASSERT_TRUE(frames_until([&] { return !app.pending_drop; }, 10));
    EXPECT_EQ(app.status, "Can't open notes.doc");
}

TEST_F(AppTest, LiveViewRendersEachFrameAndASnapIsKeptUnderAFreeName) {
    App& app = make_phone();
    ASSERT_TRUE(app.phone->camera->start());
    app.live_view = true;
    platform::Frame f = frame();
    // The next frame is drawn once the camera has its next one.
    ASSERT_TRUE(f.repaint);
    // An upper bound and not an equality, since part of the camera's interval may already have
    // passed.
    EXPECT_LE(*f.repaint, DemoCamera::FRAME_INTERVAL);
    ASSERT_TRUE(app.preview);
    EXPECT_EQ(app.preview->width, 360u);
    const fs::path snaps = config_root() / "Orvan" / "snaps";
    fs::create_directories(snaps);
    // Takes the first name, so the snap has to move on to snap_2.png and leave this file alone.
    write(snaps / "snap.png", "taken");
    // One frame takes the snap, ends live view and clears the request, so asking once gives one
    // picture.
    app.snap_asked = true;
    frame();
    EXPECT_FALSE(app.live_view);
    EXPECT_FALSE(app.snap_asked);
    ASSERT_TRUE(fs::exists(snaps / "snap_2.png"));
    ASSERT_TRUE(app.pending_open);
    EXPECT_EQ(app.pending_open->path, snaps / "snap_2.png");
    ASSERT_TRUE(frames_until([&] { return app.photo.has_value(); }));
    // The snap is opened at 720×1280, twice the 360 width of the live preview, so it was not saved
    // from the preview.
    EXPECT_EQ(app.photo_size, (std::array<std::uint32_t, 2>{720, 1280}));
}

TEST_F(AppTest, NothingIsSavedWhileLiveViewRuns) {
    App& app = make_phone();
    ASSERT_TRUE(app.phone->camera->start());
    app.live_view = true;
    // Without live view, a single frame in a fresh folder would already write the session, so one
    // frame is enough to show that it is held back.
    frame();
    EXPECT_FALSE(fs::exists(settings_folder() / "session.toml"));
}

}  // namespace
}  // namespace orvan::testing_app
