// Crop and turn: the turns and the mirror carry the crop along, the
// largest centred box of each shape, the drag of the crop box's handles
// (free and locked to a shape), and the Frame section's buttons refitting
// the crop.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "app/develop/bodies.h"
#include "app/develop/crop.h"
#include "app/photo_tools.h"
#include "app/tests/app_fixture.h"

namespace orvan::testing_app {
namespace {

using namespace photo_tools;

// The tolerance covers float rounding in values such as 5/18; `what` names the case in a failure.
void expect_rect(const CropRect& got, const CropRect& want, const char* what) {
    EXPECT_NEAR(got.left, want.left, 1e-5f) << what;
    EXPECT_NEAR(got.top, want.top, 1e-5f) << what;
    EXPECT_NEAR(got.right, want.right, 1e-5f) << what;
    EXPECT_NEAR(got.bottom, want.bottom, 1e-5f) << what;
}

TEST(CropTurns, TheCropTurnsAndFlipsWithThePicture) {
    Framing f;
    f.crop = {0.1f, 0.2f, 0.5f, 0.6f};
    develop::turn(f, 1);
    // A clockwise turn maps (left, top, right, bottom) to (1 - bottom, left, 1 - top, right): 1 -
    // 0.6 = 0.4, then 0.1, 1 - 0.2 = 0.8 and 0.5.
    expect_rect(f.crop, {0.4f, 0.1f, 0.8f, 0.5f}, "clockwise");
    EXPECT_EQ(f.quarter_turns, 1);
    develop::turn(f, -1);
    expect_rect(f.crop, {0.1f, 0.2f, 0.5f, 0.6f}, "and back");
    EXPECT_EQ(f.quarter_turns, 0);
    develop::turn(f, -1);
    // The count wraps within 0 to 3, so one turn back from 0 is stored as 3 and not as -1.
    EXPECT_EQ(f.quarter_turns, 3);
    // One turn back was made above; these three complete the circle and must bring crop and count
    // home.
    for (int i = 0; i < 3; ++i) develop::turn(f, -1);
    expect_rect(f.crop, {0.1f, 0.2f, 0.5f, 0.6f}, "four turns");
    EXPECT_EQ(f.quarter_turns, 0);

    develop::mirror(f);
    // Mirroring swaps the sides: left becomes 1 - 0.5 = 0.5 and right 1 - 0.1 = 0.9, while top and
    // bottom stay.
    expect_rect(f.crop, {0.5f, 0.2f, 0.9f, 0.6f}, "mirrored");
    EXPECT_TRUE(f.mirrored);
    EXPECT_EQ(f.straighten, 0);
}

// The box is in fractions of the picture. For 3:2 upright on 3000 × 2000, the full height of 2000
// gives a width of 1333.3, which is 4/9 of the picture and leaves 5/18 at each side. Free and a
// picture without size give no box.
TEST(CropShapes, TheLargestCentredBoxOfEachShape) {
    const struct {
        const char* what;
        std::uint8_t shape;
        bool upright;
        float w, h;
        std::optional<CropRect> box;
    } cases[] = {
        {"Free", 0, false, 3000, 2000, std::nullopt},
        {"Original", 1, false, 3000, 2000, CropRect{0, 0, 1, 1}},
        {"Original, upright ignored", 1, true, 3000, 2000, CropRect{0, 0, 1, 1}},
        {"3:2 on 3:2", 2, false, 3000, 2000, CropRect{0, 0, 1, 1}},
        {"3:2 upright", 2, true, 3000, 2000, CropRect{5.0f / 18, 0, 13.0f / 18, 1}},
        {"1:1 turned", 4, false, 2000, 3000, CropRect{0, 1.0f / 6, 1, 5.0f / 6}},
        {"16:9 on 3:2", 6, false, 3000, 2000,
         CropRect{0, (1 - 1.5f / (16.0f / 9)) / 2, 1, (1 + 1.5f / (16.0f / 9)) / 2}},
        {"no picture", 2, false, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto box = develop::centred_box(c.shape, c.upright, c.w, c.h);
        // Stops before the dereference below when only one of the two has a box.
        ASSERT_EQ(box.has_value(), c.box.has_value()) << c.what;
        if (box) expect_rect(*box, *c.box, c.what);
    }
}

// Free drags stop at the picture's edge and at a side of 0.05. For a locked corner the larger drag
// counts: 0.4 + 0.3 = 0.7 for both sides. A locked edge grows round its centre line: the 2:1 box
// centred at 0.4 can be at most 0.8 wide, so its height stays 0.4 and the top does not move.
TEST(CropHandles, FreeAndLockedDrags) {
    const CropRect start{0.2f, 0.2f, 0.6f, 0.6f};
    const struct {
        const char* what;
        CropRect from;
        std::uint8_t handle;
        float dx, dy;
        bool locked;
        float factor;
        CropRect want;
    } cases[] = {
        {"right edge", start, right, 0.1f, 0.3f, false, 0, {0.2f, 0.2f, 0.7f, 0.6f}},
        {"top-left corner", start, top_left, -0.1f, -0.1f, false, 0, {0.1f, 0.1f, 0.6f, 0.6f}},
        {"left past the right", start, left, 0.9f, 0, false, 0, {0.55f, 0.2f, 0.6f, 0.6f}},
        {"left past the picture", start, left, -0.5f, 0, false, 0, {0, 0.2f, 0.6f, 0.6f}},
        {"bottom past the top", start, bottom, 0, -0.9f, false, 0, {0.2f, 0.2f, 0.6f, 0.25f}},
        {"move", start, inside, 0.1f, -0.1f, false, 0, {0.3f, 0.1f, 0.7f, 0.5f}},
        {"move past the right", {0.6f, 0.2f, 1, 0.6f}, inside, 0.2f, 0, false, 0,
         {0.6f, 0.2f, 1, 0.6f}},
        {"locked corner", start, bottom_right, 0.1f, 0.3f, true, 1, {0.2f, 0.2f, 0.9f, 0.9f}},
        {"locked corner, no room", start, bottom_right, 0.9f, 0.9f, true, 1,
         {0.2f, 0.2f, 1, 1}},
        {"locked left edge grows round its centre line", start, left, -0.2f, 0, true, 1,
         {0, 0.1f, 0.6f, 0.7f}},
        {"locked top edge, 2:1", start, top, 0, -0.1f, true, 2, {0, 0.2f, 0.8f, 0.6f}},
        {"locked shrink stops at the minimum", start, top_left, 0.5f, 0.5f, true, 1,
         {0.55f, 0.55f, 0.6f, 0.6f}},
    };
    for (const auto& c : cases)
        expect_rect(crop_handles(c.from, c.handle, c.dx, c.dy, c.locked, c.factor), c.want,
                    c.what);
    // Input the overlay never gives still gives a rectangle.
    const CropRect odd = crop_handles({0.9f, 0.9f, 0.1f, 0.1f}, left, NAN, 0.2f, false, 0);
    // The start rectangle is inside out and the drag is NaN; the NaN must not reach the result.
    EXPECT_FALSE(std::isnan(odd.left));
}

class FrameSection : public AppTest {
  protected:
    void draw(App& app) {
        gui_->frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            // Tall enough that the section fits without scrolling.
            ImGui::SetNextWindowSize(ImVec2(360, 2000));
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            develop::crop_section(app);
            ImGui::End();
        });
    }
};

TEST_F(FrameSection, AShapeChoiceRefitsTheCropOnlyWithAPreview) {
    App& app = make();
    // Shape 2 is 3:2, as in the table of shapes above.
    app.crop_tool.shape = 2;
    app.framing.crop = {0.1f, 0.1f, 0.9f, 0.9f};
    develop::crop_box(app);  // no photo: nothing to fit to
    expect_rect(app.framing.crop, {0.1f, 0.1f, 0.9f, 0.9f}, "no preview");

    take_in(app, scratch_ / "wide.jpg", 300, 200);
    app.crop_tool.upright = true;
    develop::crop_box(app);
    // Only the proportions matter, so 300 × 200 gives the same box as 3000 × 2000 above.
    expect_rect(app.framing.crop, {5.0f / 18, 0, 13.0f / 18, 1}, "3:2 upright");
    draw(app);  // the section draws over it without changing it
    expect_rect(app.framing.crop, {5.0f / 18, 0, 13.0f / 18, 1}, "drawn");
}

}  // namespace
}  // namespace orvan::testing_app
