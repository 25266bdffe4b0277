// The phone library page as the application's frames run it.

#include <gtest/gtest.h>

#include "app/tests/app_fixture.h"

namespace orvan::testing_app {
namespace {

using PhoneLibraryInApp = AppTest;

TEST_F(PhoneLibraryInApp, OpensThePickedPhotoAndRendersNothingMeanwhile) {
    const auto pictures = scratch_ / "Pictures";
    fs::create_directories(pictures);
    const auto photo = write_photo(pictures, "harbour.png", 64, 48);
    App& app = make_phone();
    app.phone->sources = {{"Pictures", pictures}};
    app.phone_library =
        picker::PhoneLibrary::browser(picker::PHOTO, app.phone->sources, photo_extensions());
    ASSERT_EQ(app.phone_library->entries.size(), 1u);
    EXPECT_EQ(app.phone_library->entries[0].name, "harbour.png");
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(app.photo);
    EXPECT_FALSE(app.photo_texture);
    // The row of the photo: under the title, the source row, the folder
    // line and the separator; found by moving down the page.
    bool opened = false;
    for (float y = 60; y < 300 && !opened; y += 6) {
        gui_->io().MousePos = ImVec2(100, y);
        gui_->io().MouseDown[0] = true;
        frame();
        gui_->io().MouseDown[0] = false;
        frame();
        opened = !app.phone_library.has_value();
    }
    ASSERT_TRUE(opened);
    EXPECT_TRUE(frames_until([&] { return app.photo == photo; }));
    // Its preview arrives before the App goes, so no render is still under
    // way when the test program ends.
    EXPECT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
}

}  // namespace
}  // namespace orvan::testing_app
