// The photo view: the map between screen and photo points, the photo's
// rectangle in the panel, and the 100 % view's switch and full-size render.

#include "app/photo_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/develop/sections.h"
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

// Whether the last frame drew the texture.
bool drawn(const platform::TextureHandle& texture) {
    if (!texture) return false;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            if (cmd.TextureId == texture->id()) return true;
    return false;
}

TEST_F(AppTest, EveryNewRenderSourceKeepsAPictureOnScreenUntilItsPreviewArrives) {
    App& app = make();
    take_in(app, scratch_ / "first.png", 96, 64);
    ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a straighten step", [&] { app.framing.straighten += 1; }},
        {"a quarter turn", [&] { app.framing.quarter_turns = 1; }},
        {"a crop",
         [&] {
             app.framing.crop = {0.1f, 0.1f, 0.8f, 0.9f};
         }},
        {"CROP opened", [&] { app.set_crop_view(true); }},
        {"CROP closed", [&] { app.set_crop_view(false); }},
        {"another photo", [&] { take_in(app, scratch_ / "second.png", 40, 80); }},
        {"the same photo again", [&] { take_in(app, scratch_ / "second.png", 40, 80); }},
    };
    for (const Case& c : cases) {
        c.change();
        // The frame that sends the new source, and the one after it: the
        // preview made for it can only come after the source was sent.
        for (int f = 0; f < 2; ++f) {
            frame();
            EXPECT_TRUE(drawn(app.shown_photo())) << c.what << ", frame " << f;
        }
        ASSERT_TRUE(frames_until([&] {
            return app.photo_texture && app.framed_image &&
                   app.photo_texture->width() == app.framed_image->width;
        })) << c.what;
    }
    // Another photo's picture is never shown for the new one: until its
    // first preview arrives the view shows the new photo itself, unrendered.
    take_in(app, scratch_ / "third.png", 120, 30);
    frame();
    ASSERT_TRUE(app.shown_photo());
    EXPECT_EQ(app.shown_photo()->width() * 30, app.shown_photo()->height() * 120u);
}

TEST_F(AppTest, TheCropViewIsTheFrameSectionOpen) {
    App& app = make();
    take_in(app, scratch_ / "p.png", 96, 64);
    frame();
    const auto frame_open = [&] {
        return app.open_sections[static_cast<std::size_t>(develop::Section::frame)];
    };
    ASSERT_FALSE(frame_open());
    // CROP opens Frame, and Frame asks to be scrolled into view.
    app.set_crop_view(true);
    EXPECT_TRUE(frame_open());
    EXPECT_TRUE(app.scroll_to_frame);
    EXPECT_TRUE(app.crop_overlay_showing());
    // The inspector's frame asks Dear ImGui for the scroll, which the frame
    // after carries out: that one comes without waiting for input.
    EXPECT_EQ(frame().repaint, platform::REPAINT_NOW);
    EXPECT_FALSE(app.scroll_to_frame);  // done by the inspector's frame
    EXPECT_TRUE(app.whole_frame());
    app.set_crop_view(false);
    EXPECT_FALSE(frame_open());
    EXPECT_FALSE(app.crop_overlay_showing());
    // Frame opened from its header shows the crop box too.
    app.open_sections[static_cast<std::size_t>(develop::Section::frame)] = true;
    EXPECT_TRUE(app.crop_view());
    EXPECT_TRUE(app.crop_overlay_showing());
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
