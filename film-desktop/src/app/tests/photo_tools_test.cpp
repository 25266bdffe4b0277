// The crop overlay's handles and shapes, and the white-balance picker: the
// pixel under a click, its neighbourhood, and a pick on a grey card under
// warm light that comes out neutral.

#include "app/photo_tools.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app_fixture.h"

namespace orvan::testing_app {
namespace {

using namespace photo_tools;

TEST(CropHandles, APressGrabsTheNearestEdgesOfTheBox) {
    // A box 200 × 100 points in a photo of 1000 × 500 points.
    const CropRect box{0.2f, 0.2f, 0.4f, 0.4f};
    const float gx = GRAB / 1000, gy = GRAB / 500;
    const auto at = [&](float px, float py) {
        return grab_handle(box, px / 1000, py / 500, gx, gy);
    };
    struct Case {
        float x, y;
        std::uint8_t handle;
    };
    const Case cases[] = {
        {190, 90, top_left},   // 10 points outside the corner
        {180, 80, NO_HANDLE},  // 20 points outside
        {300, 100, top},          {300, 200, bottom},    {200, 150, left},
        {400, 150, right},        {400, 100, top_right}, {200, 200, bottom_left},
        {410, 210, bottom_right}, {300, 150, inside},    {700, 150, NO_HANDLE},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.handle) << c.x << ", " << c.y;
    // Narrower than twice the grab distance: the left edge is tested first.
    const CropRect narrow{0.5f, 0.2f, 0.52f, 0.4f};
    EXPECT_EQ(grab_handle(narrow, 0.5f, 0.3f, gx, gy), left);
}

void expect_near(const CropRect& got, const CropRect& want) {
    EXPECT_NEAR(got.left, want.left, 1e-6);
    EXPECT_NEAR(got.top, want.top, 1e-6);
    EXPECT_NEAR(got.right, want.right, 1e-6);
    EXPECT_NEAR(got.bottom, want.bottom, 1e-6);
}

TEST(CropHandles, DragsMoveTheBoxAndKeepItsShape) {
    const CropRect start{0.2f, 0.2f, 0.6f, 0.6f};
    // Free: each handle moves its own edges.
    expect_near(crop_handles(start, right, 0.1f, 0.3f, false, 0), {0.2f, 0.2f, 0.7f, 0.6f});
    expect_near(crop_handles(start, top_left, -0.1f, -0.1f, false, 0), {0.1f, 0.1f, 0.6f, 0.6f});
    // Moving keeps the size and stays on the photo.
    const CropRect moved = crop_handles(start, inside, 0.9f, -0.5f, false, 0);
    EXPECT_FLOAT_EQ(moved.right, 1);
    EXPECT_FLOAT_EQ(moved.top, 0);
    EXPECT_FLOAT_EQ(moved.right - moved.left, 0.4f);
    // An edge dragged past the other stops short of it.
    const CropRect thin = crop_handles(start, left, 0.9f, 0, false, 0);
    EXPECT_NEAR(thin.right - thin.left, MIN_SIDE, 1e-6);

    // 3:2 upright on a 1500 × 1000 photo: 2:3 in points, so in fractions
    // the width over the height is (2/3) × 1000 / 1500.
    const float ratio = *locked_ratio(2, true, 1500, 1000);
    EXPECT_FLOAT_EQ(ratio, 2.0f / 3.0f * 1000 / 1500);
    for (std::uint8_t h :
         {top_left, top_right, bottom_left, bottom_right, left, right, top, bottom}) {
        for (float d : {-0.15f, 0.05f, 0.3f}) {
            const CropRect c = crop_handles(start, h, d, d * 0.7f, true, ratio);
            const float w = c.right - c.left, hh = c.bottom - c.top;
            EXPECT_NEAR(w / hh, ratio, 1e-4) << int(h) << " by " << d;
            EXPECT_GE(c.left, -1e-6f);
            EXPECT_GE(c.top, -1e-6f);
            EXPECT_LE(c.right, 1 + 1e-6f);
            EXPECT_LE(c.bottom, 1 + 1e-6f);
        }
    }
    // "Original" keeps the photo's proportions, turned or not: a box of
    // the whole width and height.
    EXPECT_FLOAT_EQ(*locked_ratio(1, false, 1000, 1500), 1.0f);
    EXPECT_FLOAT_EQ(*locked_ratio(4, false, 1000, 500), 0.5f);
    EXPECT_FALSE(locked_ratio(0, false, 1000, 500));

    EXPECT_FLOAT_EQ(bracket_length(20, 100), 8);
    EXPECT_FLOAT_EQ(bracket_length(300, 200), 16);
}

TEST(WhiteBalancePick, ThePixelUnderTheClickAndItsNeighbours) {
    // 100 × 50 inside a border of 10 on each side: 120 × 70 drawn.
    const std::array<std::uint32_t, 4> sides{10, 10, 10, 10};
    EXPECT_FALSE(pixel_under(5.0f / 120, 0.5f, 100, 50, sides));  // on the border
    EXPECT_FALSE(pixel_under(0.5f, 65.0f / 70, 100, 50, sides));
    EXPECT_EQ(pixel_under(10.0f / 120, 10.0f / 70, 100, 50, sides),
              (std::array<std::uint32_t, 2>{0, 0}));
    EXPECT_EQ(pixel_under(0.5f, 0.5f, 100, 50, {}), (std::array<std::uint32_t, 2>{50, 25}));

    LinearImage im = LinearImage::zeros(10, 10);
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 10; ++x) im.pixels[(y * 10 + x) * 4] = x < 3 && y < 3 ? 1 : 0;
    // In the corner only the 3 × 3 pixels that exist are averaged.
    EXPECT_FLOAT_EQ(mean_around(im, 0, 0)[0], 1);
    EXPECT_FLOAT_EQ(mean_around(im, 2, 2)[0], 9.0f / 25);

    EXPECT_EQ(white_balance_status(-0.004f, 0.25f, false),
              "White balance: temperature 0, tint +25");
    EXPECT_EQ(white_balance_status(-1, 0.1f, true),
              "White balance: temperature -100, tint +10 (as far as it goes: that colour is "
              "stronger than the sliders reach)");
}

TEST_F(AppTest, AGreyCardUnderWarmLightComesOutNeutral) {
    LinearImage im = LinearImage::zeros(300, 200);
    for (std::size_t i = 0; i < im.pixels.size(); i += 4) {
        im.pixels[i] = 0.24f;
        im.pixels[i + 1] = 0.20f;
        im.pixels[i + 2] = 0.16f;
        im.pixels[i + 3] = 1;
    }
    const fs::path card = scratch_ / "card.png";
    ASSERT_TRUE(photo_export::write_photo_default(im, card));
    App& app = make();
    app.open_photo(card);
    ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
    app.grey_picker = true;
    ImGuiIO& io = gui_->io();
    io.MousePos = ImVec2(690, 450);  // the middle of the photo view
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    EXPECT_FALSE(app.grey_picker);
    ASSERT_TRUE(app.status.starts_with("White balance: temperature -")) << app.status;
    EXPECT_EQ(app.status.find("as far as it goes"), std::string::npos) << app.status;
    const auto out = app.render_now(app.effective_settings());
    ASSERT_TRUE(out);
    const float* p = &out->pixels[(std::size_t{100} * out->width + 150) * 4];
    EXPECT_NEAR(p[0] / p[2], 1.0f, 0.03f) << p[0] << " " << p[1] << " " << p[2];
    EXPECT_NEAR(p[1] / std::sqrt(p[0] * p[2]), 1.0f, 0.03f);
}

}  // namespace
}  // namespace orvan::testing_app
