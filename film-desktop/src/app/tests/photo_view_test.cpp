// The photo view: the map between screen and photo points, the photo's
// rectangle in the panel, and the 100 % view's switch and full-size render.

#include "app/photo_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app_fixture.h"
#include "interchange/export.h"

namespace orvan::testing_app {

namespace {

TEST(ViewXform, PhotoPointsGoToTheScreenAndBack) {
    Border border;
    border.style = BorderStyle::White;
    border.size = 0.05f;
    const Point points[] = {{0.5f, 0.5f}, {0.2f, 0.7f}, {0.9f, 0.1f}, {0.35f, 0.95f}};
    for (std::uint8_t turns = 0; turns < 4; ++turns)
        for (bool mirrored : {false, true})
            for (float straighten : {0.0f, 7.5f, -30.0f})
                for (bool with_border : {false, true}) {
                    Framing f;
                    f.quarter_turns = turns;
                    f.mirrored = mirrored;
                    f.straighten = straighten;
                    f.crop = {0.1f, 0.05f, 0.85f, 0.9f};
                    const auto x =
                        ViewXform::make({100, 50, 900, 650}, 600, 400, f, f.crop,
                                        with_border ? std::optional(border) : std::nullopt);
                    for (const Point& p : points) {
                        const Point back = x.to_image(x.to_screen(p));
                        EXPECT_NEAR(back.x, p.x, 1e-4f)
                            << int(turns) << mirrored << straighten << with_border;
                        EXPECT_NEAR(back.y, p.y, 1e-4f)
                            << int(turns) << mirrored << straighten << with_border;
                    }
                }
}

TEST(ViewXform, CornersOfAPlainPhotoAreTheRectanglesCorners) {
    Framing f;
    f.quarter_turns = 1;  // the top-left corner turns to the top right
    const auto x = ViewXform::make({0, 0, 400, 600}, 600, 400, f, f.crop, std::nullopt);
    const ImVec2 tl = x.to_screen({0, 0});
    EXPECT_NEAR(tl.x, 400, 1e-3f);
    EXPECT_NEAR(tl.y, 0, 1e-3f);
    EXPECT_EQ(x.shortest_side, 400.0f);

    Border border;
    border.style = BorderStyle::Black;
    const auto b = ViewXform::make({0, 0, 100, 100}, 100, 100, Framing{}, CropRect{}, border);
    const ImVec2 inner = b.to_screen({0, 0});
    EXPECT_GT(inner.x, 0.0f);  // the border lies around the photo
    EXPECT_NEAR(inner.x, 100 * b.border_offset[0] / b.framed_size[0], 1e-3f);
}

TEST(PhotoRect, FittedCentredOrTheWholeArea) {
    EXPECT_EQ(view::photo_rect({0, 0}, {200, 100}, 100, 100),
              (std::array<float, 4>{50, 0, 150, 100}));
    EXPECT_EQ(view::photo_rect({10, 10}, {110, 210}, 200, 100),
              (std::array<float, 4>{10, 85, 110, 135}));
    // A texture with no width or height: the panel's rectangle.
    EXPECT_EQ(view::photo_rect({0, 0}, {200, 100}, 0, 0), (std::array<float, 4>{0, 0, 200, 100}));
    EXPECT_EQ(view::photo_rect({0, 0}, {200, 100}, 0, 50), (std::array<float, 4>{0, 0, 200, 100}));
}

TEST_F(AppTest, TheHundredPercentViewComesSharpAndGoes) {
    App& app = make();
    app.toggle_zoom(0.5f, 0.5f);
    EXPECT_FALSE(app.zoom.shown);  // no photo open
    app.open_photo(write_photo(scratch_, "wide.png", 900, 600));
    ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
    app.toggle_zoom(0.25f, 0.75f);
    ASSERT_TRUE(app.zoom.shown);
    EXPECT_EQ(app.zoom.anchor, (std::array<float, 2>{0.25f, 0.75f}));
    ASSERT_TRUE(frames_until([&] { return app.zoom.texture != nullptr; }));
    EXPECT_EQ(app.zoom.texture->width(), 900u);
    EXPECT_EQ(app.zoom.texture->height(), 600u);
    // Panned past the edge, the centre comes back to where the picture's
    // edge meets the panel's; an axis the panel holds whole stays centred.
    app.zoom.anchor = {-3.0f, 0.5f};
    frame();
    EXPECT_GT(app.zoom.anchor[0], 0.0f);
    // A change renders the full size again once settled.
    const platform::TextureHandle first = app.zoom.texture;
    app.settings.exposure_ev = 1;
    ASSERT_TRUE(frames_until([&] { return app.zoom.texture && app.zoom.texture != first; }));
    // A view mode ends the 100 % view.
    app.active_tool = ToolId{StripKind::presets, 0, 0};
    frame();
    EXPECT_FALSE(app.zoom.shown);
    app.active_tool.reset();
    app.toggle_zoom(0.5f, 0.5f);
    app.toggle_zoom(0.5f, 0.5f);
    EXPECT_FALSE(app.zoom.shown);
}

TEST_F(AppTest, ZoomIsTurnedOffWhenTheFullSizeRenderFails) {
    App& app = make();
    const fs::path photo = write_photo(scratch_, "gone.png", 300, 200);
    app.open_photo(photo);
    ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
    fs::remove(photo);
    app.toggle_zoom(0.5f, 0.5f);
    ASSERT_TRUE(frames_until([&] { return !app.zoom.shown; }));
    EXPECT_TRUE(app.status.starts_with("Could not zoom: ")) << app.status;
}

}  // namespace
}  // namespace orvan::testing_app
