// The saved-edits map of a photo that is left: kept only for an edit that
// has no file and is not neutral.

#include <gtest/gtest.h>

#include "app/tests/app_fixture.h"

namespace orvan {
namespace {

using testing_app::AppTest;
namespace fs = std::filesystem;

// Each test opens a photo through opened(), changes the App's edit fields directly, calls
// sync_edit_cache and then asks whether roll_state.frame_edits holds the photo's path. photo_
// links the helper to the question, so opened() has to run before cached() means anything. One
// test follows a single edit from memory into its file, and the other runs a table of edits.
class EditCache : public AppTest {
  protected:
    App& opened() {
        App& app = make();
        photo_ = scratch_ / "leaving.jpg";
        take_in(app, photo_, 60, 40);
        return app;
    }
    bool cached(App& app) { return app.roll_state.frame_edits.contains(photo_); }
    fs::path photo_;
};

TEST_F(EditCache, AnEditWithoutAFileIsKeptAndOneWithAFileIsReadFromIt) {
    App& app = opened();
    app.settings.exposure_ev = 1;
    app.sync_edit_cache();
    ASSERT_TRUE(cached(app));
    const auto& kept = app.roll_state.frame_edits.at(photo_);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, app.photo_edit());

    app.save_photo_edit_if_changed();
    ASSERT_TRUE(fs::exists(photo_edit::edit_path(photo_)));
    // The exposure is still 1, so the edit is not neutral. The entry has to go because the file
    // saved just above now holds the edit.
    app.sync_edit_cache();
    EXPECT_FALSE(cached(app));
}

TEST_F(EditCache, NeutralEditsAndLiveViewLeaveNoEntry) {
    const struct {
        const char* what;
        void (*change)(App&);
        bool kept;
    } cases[] = {
        {"exposure", [](App& a) { a.settings.exposure_ev = 0.5f; }, true},
        {"a camera dial", [](App& a) { a.camera_controls.rating_thirds = 3; }, true},
        {"only the framing", [](App& a) { a.framing.quarter_turns = 1; }, false},
        {"look B at 0",
         [](App& a) {
             a.look_b = LookB{"b.toml", EditParams::defaults()};
             a.look_b->settings.exposure_ev = 2;
             a.mix = 0;
         },
         false},
        {"look B at 1",
         [](App& a) {
             a.look_b = LookB{"b.toml", EditParams::defaults()};
             a.look_b->settings.exposure_ev = 2;
             a.mix = 1;
         },
         true},
        {"live view",
         [](App& a) {
             a.settings.exposure_ev = 0.5f;
             a.live_view = true;
         },
         false},
    };
    for (const auto& c : cases) {
        App& app = opened();
        // Without this entry the rows that expect false would pass even if sync_edit_cache did
        // nothing. With it they prove that an entry is taken out.
        app.roll_state.frame_edits[photo_] = PhotoEdit{};  // an older entry
        c.change(app);
        app.sync_edit_cache();
        EXPECT_EQ(cached(app), c.kept) << c.what;
        app.live_view = false;
    }
}

}  // namespace
}  // namespace orvan
