// The develop page's strip of recent photos: which list it shows, forgetting
// a photo from it, and thumbnails read at most once a run.

#include <fmt/format.h>

#include "app/recent_strip/recent_strip.h"
#include "app/tests/app_fixture.h"
#include "persist/photo_edit.h"
#include "persist/recent.h"

namespace orvan::testing_app {
namespace {

// Photo files are really written under the scratch folder, but a photo is opened by handing the
// app an already decoded picture, so a test needs no loader to finish first.
class RecentStripTest : public AppTest {
  protected:
    // Frames are numbered from 1: roll_folder(3) writes IMG_1.png, IMG_2.png and IMG_3.png, and
    // the expected lists below rely on that order.
    fs::path roll_folder(int n) {
        const fs::path folder = scratch_ / "roll";
        fs::create_directories(folder);
        for (int i = 1; i <= n; ++i) write_photo(folder, fmt::format("IMG_{}.png", i), 12, 8);
        return folder;
    }
    // Enters the app where a finished load would, with a blank preview of the same 12 by 8 size as
    // the files that write_photo is asked for.
    void take_in(App& app, const fs::path& photo) {
        PhotoLoaded::Loaded loaded;
        loaded.preview = LinearImage::zeros(12, 8);
        loaded.size = {12, 8};
        app.take_opened_photo(photo, std::move(loaded));
    }
};

TEST_F(RecentStripTest, TheOpenRollsFramesStandInForTheRecentListWhileItsPhotoIsOpen) {
    const fs::path f = roll_folder(3);
    const fs::path elsewhere = write_photo(scratch_, "elsewhere.png", 12, 8);
    App& app = make();
    EXPECT_TRUE(recent_strip::strip_list(app).empty());
    frame();
    take_in(app, elsewhere);
    EXPECT_EQ(recent_strip::strip_list(app), std::vector<fs::path>{elsewhere});
    app.open_roll(f);
    // Opening the roll is not enough: the open photo still lies outside its folder, so the recent
    // list stays.
    EXPECT_EQ(recent_strip::strip_list(app), std::vector<fs::path>{elsewhere});
    take_in(app, f / "IMG_2.png");
    EXPECT_EQ(recent_strip::strip_list(app),
              (std::vector<fs::path>{f / "IMG_1.png", f / "IMG_2.png", f / "IMG_3.png"}));
    frame();  // the strip draws the roll's frames
    app.show_bag();
    // The bag view brings the recent list back, newest first: IMG_2 was opened after elsewhere.
    EXPECT_EQ(recent_strip::strip_list(app), (std::vector<fs::path>{f / "IMG_2.png", elsewhere}));
}

TEST_F(RecentStripTest, ForgettingAPhotoTakesItOffTheRollAndTheRecentListButNotTheDisk) {
    const fs::path f = roll_folder(3);
    const fs::path elsewhere = write_photo(scratch_, "elsewhere.png", 12, 8);
    App& app = make();
    take_in(app, elsewhere);
    take_in(app, f / "IMG_2.png");
    app.open_roll(f);
    // Puts an edit file on disk, without which the check below that it is gone would prove
    // nothing.
    ASSERT_TRUE(PhotoEdit{}.save(f / "IMG_2.png"));
    recent_strip::remove_photo(app, f / "IMG_2.png");
    EXPECT_EQ(app.status, "Removed IMG_2.png from Orvan (the file is still there)");
    EXPECT_EQ(app.roll_state.rolls.front().frames.size(), 2u);
    EXPECT_EQ(app.recent, std::vector<fs::path>{elsewhere});
    // Reads the list from disk again, so a removal made only in memory would fail here.
    EXPECT_EQ(recent::load_recent(), std::vector<fs::path>{elsewhere});
    EXPECT_FALSE(fs::exists(photo_edit::edit_path(f / "IMG_2.png")));
    EXPECT_TRUE(fs::exists(f / "IMG_2.png"));
    // A photo that is no frame of the roll leaves the roll as it was.
    recent_strip::remove_photo(app, elsewhere);
    EXPECT_EQ(app.roll_state.rolls.front().frames.size(), 2u);
    EXPECT_TRUE(app.recent.empty());
    EXPECT_TRUE(fs::exists(elsewhere));
}

TEST_F(RecentStripTest, AThumbnailFileIsReadOnceEvenWhenItIsMissing) {
    const fs::path photo = write_photo(scratch_, "a.png", 12, 8);
    App& app = make();
    take_in(app, photo);
    auto& textures = static_cast<platform::HeadlessTextures&>(*services_.textures);
    const auto made = app.recent_thumb(photo);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), "thumb " + photo.string());
    // Counted after the first thumbnail; the repeated request and both misses must leave this
    // number as it is.
    const std::size_t uploads = textures.uploads();
    EXPECT_EQ(app.recent_thumb(photo), made);
    fs::remove(recent::thumb_path(photo));
    const fs::path gone = scratch_ / "gone.png";
    EXPECT_FALSE(app.recent_thumb(gone));
    EXPECT_FALSE(app.recent_thumb(gone));
    // The miss itself is kept as an entry, which is what spares the second request a read.
    EXPECT_TRUE(app.recent_thumbnails.contains(gone));
    EXPECT_EQ(textures.uploads(), uploads);
}

}  // namespace
}  // namespace orvan::testing_app
