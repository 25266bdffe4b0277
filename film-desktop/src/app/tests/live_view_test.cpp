// Live view in phone mode: the camera's frames through the settings.

#include <gtest/gtest.h>

#include "app/tests/app_fixture.h"

namespace orvan::testing_app {
namespace {

using LiveView = AppTest;

TEST_F(LiveView, TheViewKeepsAPictureWhileTheNextFrameRenders) {
    App& app = make_phone();
    ASSERT_TRUE(app.phone->camera->start());
    app.live_view = true;
    ASSERT_TRUE(frames_until([&] { return static_cast<bool>(app.photo_texture); }));
    // Every camera frame is a new render source; the picture shown stays
    // until its render replaces it, so the view never goes blank.
    const std::uint64_t first = app.generation;
    for (int i = 0; i < 20; ++i) {
        frame();
        EXPECT_TRUE(app.photo_texture) << "frame " << i;
    }
    EXPECT_GE(app.generation, first + 20);
}

}  // namespace
}  // namespace orvan::testing_app
