// The export and copy-settings dialogs as a person uses them in frames:
// Enter confirms (the export dialog only while no text field has the
// keyboard, the copy dialog only with a part ticked), Escape and a click
// beside the dialog close it, and what confirming starts: the proposed
// name, the refusal of the original, the export and its answer, the bag
// export's failures, the copied parts.

#include "app/dialogs/dialogs.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <cmath>
#include <deque>

#include "app/dialogs/export_options.h"
#include "app/export/batch.h"
#include "app/tests/app_fixture.h"
#include "photo/photo.h"

namespace orvan::testing_app {
namespace {

// File dialogs answering from a queue per kind, recording what was asked.
class Dialogs final : public platform::FileDialogs {
  public:
    std::optional<fs::path> open_file(std::string_view title,
                                      const std::vector<platform::FileFilter>&,
                                      const std::optional<fs::path>&) override {
        asked.emplace_back(title);
        return next(files);
    }
    std::vector<fs::path> open_files(std::string_view title,
                                     const std::vector<platform::FileFilter>& filters,
                                     const std::optional<fs::path>&) override {
        asked.emplace_back(title);
        filter_labels.push_back(filters.empty() ? "" : filters[0].label);
        std::vector<fs::path> all(files.begin(), files.end());
        files.clear();
        return all;
    }
    std::optional<fs::path> pick_folder(std::string_view title,
                                        const std::optional<fs::path>& start) override {
        asked.emplace_back(title);
        starts.push_back(start);
        return next(folders);
    }
    std::optional<fs::path> save_file(std::string_view title, std::string_view proposed,
                                      const std::vector<platform::FileFilter>& filters,
                                      const std::optional<fs::path>& start) override {
        asked.emplace_back(title);
        proposed_names.emplace_back(proposed);
        filter_labels.push_back(filters.empty() ? "" : filters[0].label);
        starts.push_back(start);
        return next(saves);
    }
    std::deque<fs::path> files, folders, saves;
    std::vector<std::string> asked, proposed_names, filter_labels;
    // The folder each save and folder dialog was opened in.
    std::vector<std::optional<fs::path>> starts;

  private:
    static std::optional<fs::path> next(std::deque<fs::path>& q) {
        if (q.empty()) return std::nullopt;
        fs::path p = std::move(q.front());
        q.pop_front();
        return p;
    }
};

platform::KeyEvent press(SDL_Scancode scancode, SDL_Keycode key) {
    return platform::KeyEvent{scancode, key, true, false, 0};
}

class DialogsTest : public AppTest {
  protected:
    App& open(const std::string& name = "IMG_1.png") {
        App& app = make();
        dialogs_ = std::make_shared<Dialogs>();
        app.services.dialogs = dialogs_;
        photo_ = write_photo(scratch_, name, 90, 60);
        app.open_photo(photo_);
        EXPECT_TRUE(frames_until([&] { return app.photo.has_value(); }));
        return app;
    }
    // A frame with one key pressed (down for the toolkit too), then one
    // with it released.
    platform::Frame key(SDL_Scancode scancode, SDL_Keycode keycode) {
        gui_->io().KeysDown[scancode] = true;
        platform::Frame f;
        f.events.push_back(press(scancode, keycode));
        f = frame(std::move(f));
        gui_->io().KeysDown[scancode] = false;
        frame();
        return f;
    }
    void click(float x, float y) {
        gui_->io().MousePos = ImVec2(x, y);
        frame();
        gui_->io().MouseDown[0] = true;
        frame();
        gui_->io().MouseDown[0] = false;
        frame();
    }
    std::shared_ptr<Dialogs> dialogs_;
    fs::path photo_;
};

TEST_F(DialogsTest, EnterExportsThisPhotoUnderTheProposedName) {
    App& app = open();
    app.export_settings.kind = FileKind::png;
    app.export_scope = ExportScope::this_photo;
    frame();
    dialogs_->saves.push_back(scratch_ / "IMG_1_edit.png");
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_FALSE(app.export_scope);
    ASSERT_EQ(dialogs_->proposed_names, std::vector<std::string>{"IMG_1_edit.png"});
    EXPECT_EQ(dialogs_->filter_labels.front(), "PNG");
    // A small photo's export may be in by the end of the key's frames.
    if (app.export_receiver) {
        EXPECT_EQ(app.status, "Exporting IMG_1_edit.png…");
    }
    ASSERT_TRUE(frames_until([&] { return !app.export_receiver; }));
    EXPECT_EQ(app.status, "Exported to " + (scratch_ / "IMG_1_edit.png").string());
    EXPECT_TRUE(fs::exists(scratch_ / "IMG_1_edit.png"));
}

// The save dialog opens in the photo's folder; once an export has gone to
// another folder, the next export's dialogs (save or folder) open there.
TEST_F(DialogsTest, ExportDialogsOpenInThePhotosFolderThenInTheLastExportsFolder) {
    App& app = open();
    const fs::path out = scratch_ / "out", batch = scratch_ / "batch";
    fs::create_directories(out);
    fs::create_directories(batch);
    dialogs_->saves = {out / "IMG_1_edit.jpg", out / "IMG_1_again.jpg"};
    dialogs_->files = {photo_};
    dialogs_->folders = {batch};
    for (const ExportScope scope :
         {ExportScope::this_photo, ExportScope::this_photo, ExportScope::several}) {
        app.export_scope = scope;
        frame();
        key(SDL_SCANCODE_RETURN, SDLK_RETURN);
        ASSERT_TRUE(frames_until([&] { return !app.export_receiver && !app.batch; }));
    }
    EXPECT_EQ(dialogs_->starts, (std::vector<std::optional<fs::path>>{scratch_, out, out}));
    // The batch's folder is where the next one opens.
    app.export_scope = ExportScope::this_photo;
    frame();
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    ASSERT_EQ(dialogs_->starts.size(), 4u);
    EXPECT_EQ(dialogs_->starts.back(), batch);
}

TEST_F(DialogsTest, EnterTypedIntoAFieldOfTheDialogDoesNotExport) {
    App& app = open();
    // As the window's backend maps them.
    gui_->io().KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    gui_->io().KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    app.export_scope = ExportScope::this_photo;
    frame();
    key(SDL_SCANCODE_TAB, SDLK_TAB);  // the quality slider takes a typed number
    frame();
    ASSERT_TRUE(gui_->io().WantTextInput);
    dialogs_->saves.push_back(scratch_ / "typed.jpg");
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_TRUE(app.export_scope);
    EXPECT_TRUE(dialogs_->proposed_names.empty());
    // With the field left, Enter confirms.
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_FALSE(app.export_scope);
    EXPECT_EQ(dialogs_->proposed_names.size(), 1u);
    // The export thread must be done before the test's folder goes.
    EXPECT_TRUE(frames_until([&] { return !app.export_receiver; }));
}

TEST_F(DialogsTest, EscapeAndAClickBesideTheDialogCloseIt) {
    App& app = open();
    app.export_scope = ExportScope::several;
    frame();
    const platform::Frame f = key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_FALSE(app.export_scope);
    EXPECT_TRUE(f.events.empty()) << "the Escape press was not taken";

    app.export_scope = ExportScope::bag;
    frame();
    click(740, 460);  // inside the dialog: it stays
    EXPECT_TRUE(app.export_scope);
    click(5, 5);
    EXPECT_FALSE(app.export_scope);
    EXPECT_TRUE(dialogs_->asked.empty());
}

TEST_F(DialogsTest, TheOriginalIsRefusedUnderAnySpellingOfItsPath) {
    App& app = open();
    app.export_scope = ExportScope::this_photo;
    frame();
    fs::create_directories(scratch_ / "sub");
    dialogs_->saves.push_back(scratch_ / "sub" / ".." / "IMG_1.png");
    key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER);
    EXPECT_EQ(app.status, "That's the original photo: give the export another name");
    EXPECT_FALSE(app.export_receiver);
}

TEST_F(DialogsTest, WithoutAPhotoConfirmingThisPhotoOnlyCloses) {
    App& app = make();
    dialogs_ = std::make_shared<Dialogs>();
    app.services.dialogs = dialogs_;
    app.export_scope = ExportScope::this_photo;
    frame();
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_FALSE(app.export_scope);
    EXPECT_TRUE(dialogs_->asked.empty());
}

// The program closes while an export renders (this photo, or the first of
// two photos of a batch): the App waits for it, so the file asked for is
// there, whole, once the App has gone, and the batch starts no further
// photo. The render is held until the App is going, so the close always
// falls inside it.
TEST_F(DialogsTest, AnExportUnderWayWhenTheProgramClosesIsFinished) {
    for (const ExportScope scope : {ExportScope::this_photo, ExportScope::several}) {
        App& app = open();
        const fs::path out = scratch_ / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        auto rendering = std::make_shared<std::atomic<bool>>(false);
        app.full_size_gpu =
            [closing = app.closing,
             rendering]() -> std::expected<std::unique_ptr<render::GpuRoad>, std::string> {
            rendering->store(true);
            while (!closing->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return std::unexpected(std::string("no GPU while the program closes"));
        };
        app.export_settings.kind = FileKind::png;
        dialogs_->saves = {out / "IMG_1_edit.png"};
        dialogs_->files = {photo_, write_photo(scratch_, "IMG_2.png", 50, 40)};
        dialogs_->folders = {out};
        app.export_scope = scope;
        frame();
        key(SDL_SCANCODE_RETURN, SDLK_RETURN);
        while (!rendering->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        drop_app();
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path());
        ASSERT_EQ(left, std::vector<fs::path>{out / "IMG_1_edit.png"}) << static_cast<int>(scope);
        const auto written = load_photo(left.front());
        ASSERT_TRUE(written) << static_cast<int>(scope) << ": " << written.error().text();
        EXPECT_EQ(written->width, 90u);
        EXPECT_EQ(written->height, 60u);
    }
}

TEST_F(DialogsTest, SeveralPhotosAreExportedWithTheLookIntoTheChosenFolder) {
    App& app = open();
    const fs::path other = write_photo(scratch_, "IMG_2.png", 50, 40);
    fs::create_directories(scratch_ / "out");
    dialogs_->files = {photo_, other};
    dialogs_->folders = {scratch_ / "out"};
    app.export_scope = ExportScope::several;
    frame();
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_EQ(dialogs_->asked,
              (std::vector<std::string>{"Photos to export", "Folder to export them to"}));
    EXPECT_EQ(dialogs_->filter_labels.front(), "Images");
    ASSERT_TRUE(frames_until([&] { return !app.batch; }));
    EXPECT_EQ(app.status, fmt::format("Batch: exported 2 to {}", (scratch_ / "out").string()));
    EXPECT_TRUE(fs::exists(scratch_ / "out" / "IMG_2_edit.jpg"));
}

// "Stop batch" pressed while the second of four photos is written: that one
// is finished, no other starts, and the status line sums it up.
TEST_F(DialogsTest, ABatchStoppedAfterTheSecondPhotoSaysSo) {
    App& app = open();
    std::vector<fs::path> photos;
    fs::create_directories(scratch_ / "in");
    for (int i = 1; i <= 4; ++i)
        photos.push_back(write_photo(scratch_ / "in", fmt::format("IMG_{}.png", i), 40, 30));
    fs::create_directories(scratch_ / "out");
    auto [tx, rx] = channel::make<BatchProgress>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    app.batch = App::PendingBatch{std::move(rx), stop};
    // Each photo's step message wakes the GUI; the second one's wake-up is
    // when the button is pressed.
    struct StopOnSecond final : platform::Waker {
        std::shared_ptr<std::atomic<bool>> stop;
        int wakes = 0;
        void wake() override {
            if (++wakes == 2) stop->store(true);
        }
    };
    auto waker = std::make_shared<StopOnSecond>();
    waker->stop = stop;
    exporting::Captured look;
    look.settings.params = EditParams::defaults();
    exporting::BatchRequest request;
    request.jobs = exporting::collect_batch_photo_jobs(photos, look);
    request.folder = scratch_ / "out";
    request.export_settings.kind = FileKind::png;
    exporting::batch_export_run(std::move(request), *stop, tx, waker, {});
    tx.reset();
    frame();
    EXPECT_FALSE(app.batch);
    EXPECT_EQ(app.status,
              fmt::format("Batch: exported 2 to {} (stopped)", (scratch_ / "out").string()));
    EXPECT_TRUE(fs::exists(scratch_ / "out" / "IMG_2_edit.png"));
    EXPECT_FALSE(fs::exists(scratch_ / "out" / "IMG_3_edit.png"));
}

TEST_F(DialogsTest, ARollThatIsGoneCountsAmongTheBagsFailures) {
    App& app = open();
    app.roll_state.listed_rolls = {{scratch_ / "gone_roll", 4, 2}};
    fs::create_directories(scratch_ / "out");
    dialogs_->folders = {scratch_ / "out"};
    app.export_scope = ExportScope::bag;
    frame();
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_EQ(dialogs_->asked, std::vector<std::string>{"Folder to export them to"});
    ASSERT_TRUE(frames_until([&] { return !app.batch; }));
    EXPECT_TRUE(app.status.starts_with(
        fmt::format("Batch: exported 0 to {}; 1 failed: gone_roll: ", (scratch_ / "out").string())))
        << app.status;
}

// A dialog opened by a key (or a bar button) during a frame is drawn by the
// next one: that frame is asked for at once, not at the next input.
TEST_F(DialogsTest, ADialogOpenedInAFrameIsDrawnWithoutWaitingForInput) {
    App& app = open();
    // Settled: no frame is asked for sooner than a while from now.
    const auto quiet = [](const platform::Frame& f) {
        return !f.repaint || *f.repaint > platform::REPAINT_NOW;
    };
    bool settled = false;
    for (int i = 0; i < 2000 && !settled; ++i) settled = quiet(frame());
    ASSERT_TRUE(settled);
    platform::Frame f;
    f.events.push_back(
        platform::KeyEvent{SDL_SCANCODE_C, SDLK_c, true, false, platform::ctrl | platform::shift});
    f = frame(std::move(f));
    ASSERT_TRUE(app.copy_dialog_open);
    EXPECT_EQ(f.repaint, platform::REPAINT_NOW);
    // The frames asked for, and no others, show it.
    for (int i = 0; i < 10 && !quiet(f); ++i) f = frame();
    const ImGuiWindow* w = ImGui::FindWindowByName("##modal_copy_settings");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Active && !w->Hidden);
}

TEST_F(DialogsTest, TheCopyDialogCopiesTheTickedPartsOnEnter) {
    App& app = open();
    // Every start ticks the parts that belong to a look.
    EXPECT_EQ(dialogs::ticked_section_ids(app.copy_ticks),
              (std::vector<std::size_t>{0, 2, 5, 6, 7, 8, 11}));
    app.copy_dialog_open = true;
    frame();
    app.copy_ticks.fill(false);  // as "None" leaves them
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_TRUE(app.copy_dialog_open) << "Enter with nothing ticked does nothing";
    EXPECT_FALSE(app.copied);
    app.copy_ticks[1] = app.copy_ticks[3] = app.copy_ticks[10] = true;
    key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_FALSE(app.copy_dialog_open);
    EXPECT_EQ(app.status,
              "Copied 3 parts of IMG_1.png: Ctrl+Shift+V pastes them onto another photo");
    ASSERT_TRUE(app.copied);
    EXPECT_EQ(app.copied->parts, app.copy_ticks);
    EXPECT_EQ(app.copied->from, photo_);

    // Ticks changed and then cancelled stay as they were left.
    app.copy_dialog_open = true;
    frame();
    app.copy_ticks[0] = true;
    key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_FALSE(app.copy_dialog_open);
    EXPECT_TRUE(app.copy_ticks[0]);
    EXPECT_EQ(dialogs::count_text(1, "part"), "1 part");
}

// The row that ends each dialog: its primary button first, "Cancel" after
// it, each reporting its own click.
TEST(DialogButtonRow, ThePrimaryButtonStandsFirstAndCancelAfterIt) {
    for (const char* primary : {"Copy", "Merge", "Choose where…", "Export", "Remove"}) {
        platform::HeadlessGui gui(800, 400);
        ImVec2 origin{}, cancel_at{};
        dialogs::ButtonRow row;
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 200));
            ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_NoDecoration);
            origin = ImGui::GetCursorScreenPos();
            row = dialogs::dialog_button_row(primary, true);
            cancel_at = ImGui::GetItemRectMin();
            ImGui::End();
        };
        const auto click = [&](ImVec2 at) {
            gui.io().MousePos = at;
            gui.frame(draw);
            gui.io().MouseDown[0] = true;
            gui.frame(draw);
            gui.io().MouseDown[0] = false;
            gui.frame(draw);
            return row;
        };
        gui.frame(draw);
        gui.frame(draw);
        ASSERT_GT(cancel_at.x, origin.x + 10) << primary;
        const dialogs::ButtonRow first = click(ImVec2(origin.x + 4, origin.y + 4));
        EXPECT_TRUE(first.primary) << primary;
        EXPECT_FALSE(first.cancel) << primary;
        const dialogs::ButtonRow second = click(ImVec2(cancel_at.x + 4, cancel_at.y + 4));
        EXPECT_TRUE(second.cancel) << primary;
        EXPECT_FALSE(second.primary) << primary;
    }
}

// The copy dialog names its parts as the inspector names its sections; the
// frame page of the roll page calls the framing "Crop & turn".
TEST(DialogTexts, TheCopyDialogsPartsAreTheSections) {
    const std::array<std::string_view, 12> names = {"Film",
                                                    "Light",
                                                    "Colour",
                                                    "Masks",
                                                    "Spot removal",
                                                    "Lens & filters",
                                                    "Grain & halation",
                                                    "Print & toning",
                                                    "Detail",
                                                    "Lens corrections",
                                                    "Frame",
                                                    "Look tools"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(dialogs::copy_part_label(i), names[i]) << i;
        EXPECT_EQ(dialogs::frame_page_part_label(i), i == 10 ? "Crop & turn" : names[i]) << i;
    }
}

TEST(DialogTexts, TitlesCountsAndWidths) {
    EXPECT_EQ(dialogs::export_title(ExportScope::this_photo, 9), "Export this photo");
    EXPECT_EQ(dialogs::export_title(ExportScope::several, 9), "Export several photos");
    EXPECT_EQ(dialogs::export_title(ExportScope::bag, 0), "Export the bag (0)");
    EXPECT_EQ(dialogs::count_text(1, "left-out frame"), "1 left-out frame");
    EXPECT_EQ(dialogs::count_text(3, "left-out frame"), "3 left-out frames");
    EXPECT_EQ(dialogs::count_text(0, "left-out frame"), "0 left-out frames");
    for (const auto& [window, body] : {std::pair{300.0f, 252.0f}, std::pair{1480.0f, 340.0f}}) {
        platform::HeadlessGui gui(window, 600);
        float w = 0;
        gui.frame([&] { w = dialogs::body_width(); });
        EXPECT_EQ(w, body);
    }
}

// The long edge's field: a single click starts typing into it (its hover
// text says "drag, or click to type"); a drag still moves it 8 pixels a
// point; a typed number is kept within 320..20000.
TEST(LongEdgeField, AClickStartsTypingAndADragMovesIt) {
    platform::HeadlessGui gui(800, 400);
    gui.io().KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    std::uint32_t long_edge = 2048;
    ImVec2 centre{};
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("size", nullptr, ImGuiWindowFlags_NoDecoration);
        dialogs::long_edge_field(long_edge);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        centre = ImVec2(std::floor((a.x + b.x) / 2), std::floor((a.y + b.y) / 2));
        ImGui::End();
    };
    const auto type = [&](const char* text) {
        gui.io().AddInputCharactersUTF8(text);
        gui.frame(draw);
        gui.io().KeysDown[SDL_SCANCODE_RETURN] = true;
        gui.frame(draw);
        gui.io().KeysDown[SDL_SCANCODE_RETURN] = false;
        gui.frame(draw);
        gui.frame(draw);
    };
    gui.frame(draw);
    gui.io().MousePos = centre;
    gui.frame(draw);
    gui.io().MouseDown[0] = true;
    gui.frame(draw);
    gui.io().MouseDown[0] = false;
    gui.frame(draw);
    gui.frame(draw);
    EXPECT_TRUE(gui.io().WantTextInput) << "one click leaves the field taking typed text";
    type("3000");
    EXPECT_EQ(long_edge, 3000u);
    EXPECT_FALSE(gui.io().WantTextInput);

    gui.frame(draw, 1.0f);  // long enough for the next press not to be a double click
    gui.io().MouseDown[0] = true;
    gui.frame(draw);
    for (int x = 1; x <= 25; ++x) {
        gui.io().MousePos = ImVec2(centre.x + x, centre.y);
        gui.frame(draw);
    }
    gui.io().MouseDown[0] = false;
    gui.frame(draw);
    gui.frame(draw);
    EXPECT_FALSE(gui.io().WantTextInput) << "a drag does not start typing";
    EXPECT_GT(long_edge, 3000u);
    EXPECT_EQ((long_edge - 3000) % 8, 0u);

    // Typed past the highest value: the highest.
    gui.io().MousePos = centre;
    gui.frame(draw, 1.0f);
    gui.io().MouseDown[0] = true;
    gui.frame(draw);
    gui.io().MouseDown[0] = false;
    gui.frame(draw);
    gui.frame(draw);
    type("99999");
    EXPECT_EQ(long_edge, 20000u);
}

TEST(ExportSizeHint, SaysWhatTheExportWillProduce) {
    const std::array<std::uint32_t, 2> photo{6000, 4000};
    ExportSettings e;
    Framing turned;
    turned.quarter_turns = 1;
    EXPECT_EQ(dialogs::export_size_hint(e, false, photo, Framing{}, Border{}),
              "6000 × 4000 pixels · prints to 51 × 34 cm");
    EXPECT_EQ(dialogs::export_size_hint(e, false, photo, turned, Border{}),
              "4000 × 6000 pixels · prints to 34 × 51 cm");
    Framing half;
    half.crop = {0, 0, 0.5f, 1};
    EXPECT_EQ(dialogs::export_size_hint(e, false, photo, half, Border{}),
              "3000 × 4000 pixels · prints to 25 × 34 cm");
    e.size = SizeKind::smaller;
    e.long_edge = 8000;
    EXPECT_EQ(dialogs::export_size_hint(e, false, photo, Framing{}, Border{}),
              "6000 × 4000 pixels · prints to 51 × 34 cm\n"
              "The photo isn't bigger than that: it stays as it is.");
    e.long_edge = 3000;
    EXPECT_EQ(dialogs::export_size_hint(e, false, photo, Framing{}, Border{}),
              "3000 × 2000 pixels · prints to 25 × 17 cm");
    e.size = SizeKind::bigger;
    e.times = 4;
    EXPECT_NE(dialogs::export_size_hint(e, false, {60000, 40000}, Framing{}, Border{})
                  .find("\nThe biggest Orvan makes of this photo."),
              std::string::npos);
    e.times = 1.5f;
    EXPECT_EQ(dialogs::export_size_hint(e, true, photo, Framing{}, Border{}),
              "Each photo 1.5× as wide and high");
    e.size = SizeKind::smaller;
    e.long_edge = 2048;
    EXPECT_EQ(dialogs::export_size_hint(e, true, photo, Framing{}, Border{}),
              "Each photo at most 2048 pixels along its long edge");
    e.size = SizeKind::full;
    EXPECT_EQ(dialogs::export_size_hint(e, true, photo, Framing{}, Border{}),
              "Each photo at its own size");
}

}  // namespace
}  // namespace orvan::testing_app
