// The 100 % view: the full-size render of a 6000 × 4000 photo (whose
// preview is 2000 × 1333) arrives as the "zoom" texture, a second zoom of
// the same photo reuses the decoded picture, one render runs at a time and
// the newest edit follows it, clipping marks start a render of their own,
// and the view closes for the crop view or a photo it cannot decode.

#include "app/zoom.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/tests/app_fixture.h"
#include "photo/photo.h"

namespace orvan::testing_app {
namespace {

class ZoomTest : public AppTest {
  protected:
    App& open(std::uint32_t w, std::uint32_t h, const std::string& name = "big.png") {
        App& app = make();
        photo_ = write_photo(scratch_, name, w, h);
        app.open_photo(photo_);
        EXPECT_TRUE(frames_until([&] { return app.photo.has_value(); }, 60));
        return app;
    }
    bool rendered(App& app, double seconds = 120) {
        return frames_until([&] { return !app.zoom.pending && app.zoom.texture; }, seconds);
    }
    fs::path photo_;
};

TEST_F(ZoomTest, TheFullSizeArrivesAndASecondZoomReusesTheDecodedPhoto) {
    App& app = open(6000, 4000);
    ASSERT_TRUE(app.preview);
    EXPECT_EQ(app.preview->width, 2000u);
    EXPECT_EQ(app.preview->height, 1333u);
    app.zoom.shown = true;
    ASSERT_TRUE(rendered(app));
    EXPECT_EQ(app.zoom.texture->name(), "zoom");
    EXPECT_EQ(app.zoom.texture->width(), 6000u);
    EXPECT_EQ(app.zoom.texture->height(), 4000u);
    ASSERT_TRUE(app.decoded_photo);
    EXPECT_EQ(app.decoded_photo->path, photo_);

    // The photo file is read once: without it, the next zoom still renders.
    fs::remove(photo_);
    const auto first = app.zoom.texture;
    app.zoom = ZoomState{};  // out of the view and back in
    frame();
    app.zoom.shown = true;
    app.settings.exposure_ev = 0.5f;
    ASSERT_TRUE(frames_until([&] { return app.zoom.texture && app.zoom.texture != first; }, 120));
    EXPECT_EQ(app.status.find("Could not zoom"), std::string::npos) << app.status;
}

TEST_F(ZoomTest, OneRenderAtATimeAndTheNewestEditFollows) {
    App& app = open(600, 400, "mid.png");
    app.zoom.shown = true;
    frame();
    ASSERT_TRUE(app.zoom.pending);
    // Changed while the render runs: nothing new starts until it is in. A
    // small picture may come back within that frame, and only then may the
    // newer edit's render start.
    app.settings.exposure_ev = 1.0f;
    frame();
    if (!app.zoom.texture) {
        EXPECT_FLOAT_EQ(app.zoom.rendered_for->settings.exposure_ev, 0.0f);
    }
    ASSERT_TRUE(frames_until([&] { return app.zoom.rendered_for->settings.exposure_ev == 1.0f; }));
    ASSERT_TRUE(rendered(app));
    // The same edit starts nothing; clipping marks do.
    const auto shown = app.zoom.texture;
    frame();
    EXPECT_FALSE(app.zoom.pending);
    app.show_clipping = true;
    frame();
    EXPECT_TRUE(app.zoom.pending);
    ASSERT_TRUE(frames_until([&] { return !app.zoom.pending && app.zoom.texture != shown; }));
}

TEST_F(ZoomTest, TheCropViewAndAnUnreadablePhotoLeaveTheView) {
    App& app = open(300, 200, "small.png");
    app.zoom.shown = true;
    app.set_crop_view(true);
    frame();
    EXPECT_FALSE(app.zoom.shown);

    app.set_crop_view(false);
    fs::remove(photo_);
    app.zoom.shown = true;
    ASSERT_TRUE(frames_until([&] { return !app.zoom.shown; }));
    EXPECT_TRUE(app.status.starts_with("Could not zoom: ")) << app.status;
}

TEST_F(ZoomTest, APhotoLargerThanTheTextureLimitIsShrunkByAWholeFactor) {
    const fs::path p = write_photo(scratch_, "wide.png", 1200, 500);
    auto decoded = load_photo(p);
    ASSERT_TRUE(decoded);
    zoom::ZoomJob job;
    job.photo = p;
    job.settings.params = EditParams::defaults();
    for (const auto& [limit, size] : {std::pair{500u, std::array<std::uint32_t, 2>{400, 166}},
                                      std::pair{1200u, std::array<std::uint32_t, 2>{1200, 500}},
                                      std::pair{700u, std::array<std::uint32_t, 2>{600, 250}}}) {
        job.max_side = limit;
        const auto r = zoom::zoom_render(job);
        ASSERT_TRUE(std::holds_alternative<zoom::Rendered>(r));
        const auto& out = std::get<zoom::Rendered>(r);
        EXPECT_EQ((std::array{out.picture.width, out.picture.height}), size) << limit;
        EXPECT_EQ(*out.decoded, *decoded) << "the kept picture is the photo as decoded";
    }
}

}  // namespace
}  // namespace orvan::testing_app
