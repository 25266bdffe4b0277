// The mask canvas: the overlay's colours, the handles' reach, the brush's
// spacing and its cap per frame, and presses and drags on a photo drawn at
// one screen point per preview pixel.

#include "app/masking/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/tests/app_fixture.h"
#include "app/photo_view.h"

namespace orvan::testing_app {
namespace {

using namespace masking;

TEST(MaskOverlay, CoverageBecomesPremultipliedRedUpTo120) {
    struct Case {
        float coverage;
        std::array<std::uint8_t, 4> pixel;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, {0, 0, 0, 0}},           {0.004f, {0, 0, 0, 0}},  // alpha cut to 0
        {0.5f, {54, 9, 9, 60}},      {1, {108, 19, 19, 120}},
        {3, {108, 19, 19, 120}},     {-1, {0, 0, 0, 0}},
        {nan, {0, 0, 0, 0}},
    };
    std::vector<LocalMaps::Cell> cells;
    for (const Case& c : cases) cells.push_back({c.coverage, 0, 0, 0});
    const auto pixels = mask_overlay_pixels(cells);
    ASSERT_EQ(pixels.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(pixels[i], cases[i].pixel) << "coverage " << cases[i].coverage;
}

TEST(MaskHandles, APointerGrabsOnlyCloserThanTenPoints) {
    const std::array<ImVec2, 2> handles{ImVec2(0, 0), ImVec2(20, 0)};
    EXPECT_FALSE(handle_at_pointer(handles, ImVec2(10, 0)));  // exactly 10 from both
    EXPECT_EQ(handle_at_pointer(handles, ImVec2(9.9f, 0)), 0u);
    EXPECT_EQ(handle_at_pointer(handles, ImVec2(11, 0)), 1u);
    EXPECT_EQ(handle_at_pointer(std::array{ImVec2(5, 5), ImVec2(5, 5)}, ImVec2(5, 6)), 0u);
}

TEST(Brush, PointsFollowOneSpacingApartAndLagLessThanOne) {
    // 300 × 200: the short side is 200 pixels; a size of 0.05 spaces points
    // 0.01 short sides (2 pixels) apart.
    Stroke stroke;
    stroke.size = 0.05f;
    stroke.points = {{0.5f, 0.5f}};
    const auto px = [](Point p) { return std::array{p.x * 300, p.y * 200}; };
    EXPECT_FALSE(paint_towards(stroke, {0.5f + 1.9f / 300, 0.5f}, 300, 200));
    EXPECT_EQ(stroke.points.size(), 1u);
    // 7 pixels along a diagonal of 3-4-5: three points, 2 pixels apart.
    ASSERT_TRUE(paint_towards(stroke, {0.5f + 4.2f / 300, 0.5f + 5.6f / 200}, 300, 200));
    ASSERT_EQ(stroke.points.size(), 4u);
    for (std::size_t i = 1; i < stroke.points.size(); ++i) {
        const auto a = px(stroke.points[i - 1]), b = px(stroke.points[i]);
        EXPECT_NEAR(b[0] - a[0], 1.2f, 1e-3);
        EXPECT_NEAR(b[1] - a[1], 1.6f, 1e-3);
    }

    // A fast stroke: 400 points a frame, the rest in later frames.
    Stroke fast;
    fast.size = 0.0001f;  // spacing floored at 0.0001 short sides (0.02 pixels)
    fast.points = {{0.1f, 0.5f}};
    const Point far{0.9f, 0.5f};
    ASSERT_TRUE(paint_towards(fast, far, 300, 200));
    EXPECT_EQ(fast.points.size(), 1 + MAX_STEP_POINTS);
    const float after_one = px(fast.points.back())[0];
    EXPECT_NEAR(after_one - 30, 400 * 0.02f, 1e-2);
    ASSERT_TRUE(paint_towards(fast, far, 300, 200));
    EXPECT_EQ(fast.points.size(), 1 + 2 * MAX_STEP_POINTS);
    EXPECT_GT(px(fast.points.back())[0], after_one);

    // Nothing to follow from, or nowhere to go.
    Stroke empty;
    EXPECT_FALSE(paint_towards(empty, far, 300, 200));
    EXPECT_FALSE(paint_towards(stroke, {std::nanf(""), 0.5f}, 300, 200));
}

// The canvas over a 300 × 200 preview drawn at (100, 100)–(400, 300): one
// screen point per pixel.
class MaskCanvasTest : public AppTest {
  protected:
    static constexpr std::array<float, 4> RECT{100, 100, 400, 300};

    App& photo() {
        App& app = make();
        take_in(app, scratch_ / "photo.png", 300, 200);
        return app;
    }
    // One frame of the canvas with the pointer at (x, y) in preview pixels.
    void at(float x, float y, bool down) {
        ImGuiIO& io = gui_->io();
        io.MousePos = ImVec2(RECT[0] + x, RECT[1] + y);
        io.MouseDown[0] = down;
        gui_->frame([&] {
            view::ImageResponse r;
            r.min = ImVec2(RECT[0], RECT[1]);
            r.max = ImVec2(RECT[2], RECT[3]);
            r.hovered = true;
            masking::mask_canvas(*app_, r, RECT);
        });
    }
    void drag(std::array<float, 2> from, std::array<float, 2> to) {
        at(from[0], from[1], false);
        at(from[0], from[1], true);
        at(to[0], to[1], true);
        at(to[0], to[1], false);
    }
    const Mask& mask(std::size_t i = 0) const { return (*app_->masks)[i]; }
};

TEST_F(MaskCanvasTest, AddingAMaskChoosesItAndExplainsWhatToDo) {
    App& app = photo();
    app.active_mask.overlay_shown = false;
    app.add_mask(Shape{Shape::Radial{{0.5f, 0.5f}, {0.3f, 0.2f}, 0, 0.5f}});
    ASSERT_EQ(app.masks->size(), 1u);
    EXPECT_EQ(app.active_mask.selected, 0u);
    EXPECT_TRUE(app.active_mask.overlay_shown);
    EXPECT_TRUE(app.active_mask.new_mask_pending);
    EXPECT_TRUE(mask().on);
    EXPECT_FALSE(mask().invert);
    EXPECT_EQ(mask().settings, Local{});
    EXPECT_EQ(app.status, "Drag on the photo to place it, then set what it changes");
    app.add_mask(Shape{Shape::Brush{}});
    EXPECT_EQ(app.active_mask.selected, 1u);
    EXPECT_EQ(app.status, "Paint on the photo; Alt takes away. Then set what it changes");
}

TEST_F(MaskCanvasTest, ANewEllipseIsDrawnFromThePressThenMovedByItsCentre) {
    App& app = photo();
    app.add_mask(Shape{Shape::Radial{{0.5f, 0.5f}, {0.3f, 0.2f}, 0, 0.5f}});
    const MaskList before = app.masks;
    // Just added: even a press on the default centre draws a new ellipse.
    drag({150, 100}, {190, 70});
    const auto* r = std::get_if<Shape::Radial>(&mask().shape.form);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(r->centre.x, 0.5f);
    EXPECT_FLOAT_EQ(r->centre.y, 0.5f);
    EXPECT_NEAR(r->radii[0], 40.0f / 200, 1e-5);  // short-side units
    EXPECT_NEAR(r->radii[1], 30.0f / 200, 1e-5);
    EXPECT_FLOAT_EQ(r->feather, 0.5f);
    EXPECT_FALSE(app.active_mask.new_mask_pending);
    // The list that others held is as it was.
    EXPECT_EQ(std::get<Shape::Radial>((*before)[0].shape.form).radii[0], 0.3f);

    // Now a press on the centre moves it.
    drag({151, 101}, {61, 41});
    r = std::get_if<Shape::Radial>(&mask().shape.form);
    EXPECT_NEAR(r->centre.x, 0.2f, 1e-5);
    EXPECT_NEAR(r->centre.y, 0.2f, 1e-5);
    EXPECT_NEAR(r->radii[0], 0.2f, 1e-5);

    // The first axis's end, dragged through the centre: the radius stays
    // positive and at least 0.005.
    drag({60 + 40, 40}, {60, 40});
    r = std::get_if<Shape::Radial>(&mask().shape.form);
    EXPECT_FLOAT_EQ(r->radii[0], MIN_RADIUS);
    EXPECT_NEAR(r->radii[1], 0.15f, 1e-5);
    EXPECT_EQ(app.active_mask.drag.kind, MaskDrag::Kind::none);
}

TEST_F(MaskCanvasTest, ALinearMaskIsGrabbedByItsEndsAndItsSegment) {
    App& app = photo();
    app.add_mask(Shape{Shape::Linear{{0.5f, 0.0f}, {0.5f, 0.45f}}});
    drag({30, 20}, {30, 120});  // new: from the press to the pointer
    auto l = std::get<Shape::Linear>(mask().shape.form);
    EXPECT_NEAR(l.from.x, 0.1f, 1e-5);
    EXPECT_NEAR(l.to.y, 0.6f, 1e-5);
    drag({39, 120}, {60, 150});  // 9 points from `to`: drags it
    l = std::get<Shape::Linear>(mask().shape.form);
    EXPECT_NEAR(l.to.x, 0.2f, 1e-5);
    EXPECT_NEAR(l.from.y, 0.1f, 1e-5);
    // 7 points beside the segment: moves both ends by the same amount.
    const Point from = l.from, to = l.to;
    const float mx = (from.x + to.x) / 2 * 300 + 7, my = (from.y + to.y) / 2 * 200;
    drag({mx, my}, {mx + 30, my});
    l = std::get<Shape::Linear>(mask().shape.form);
    EXPECT_NEAR(l.from.x - from.x, 0.1f, 1e-5);
    EXPECT_NEAR(l.to.x - to.x, 0.1f, 1e-5);
    // 30 points away from everything: a new line.
    drag({250, 20}, {250, 40});
    l = std::get<Shape::Linear>(mask().shape.form);
    EXPECT_NEAR(l.from.x, 250.0f / 300, 1e-5);
    EXPECT_NEAR(l.to.y, 0.2f, 1e-5);
}

TEST_F(MaskCanvasTest, AltAtTheStartMakesTheWholeStrokeErase) {
    App& app = photo();
    app.add_mask(Shape{Shape::Brush{}});
    app.active_mask.brush_size = 0.05f;  // points 2 pixels apart
    ImGuiIO& io = gui_->io();
    io.KeyAlt = true;
    at(50, 100, false);
    at(50, 100, true);
    io.KeyAlt = false;
    at(61, 100, true);
    at(71, 100, true);
    at(71, 100, false);
    const auto& strokes = std::get<Shape::Brush>(mask().shape.form).strokes;
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_TRUE(strokes[0].erase);
    // The press and one point every 2 pixels up to 70, a pixel behind.
    ASSERT_EQ(strokes[0].points.size(), 11u);
    EXPECT_NEAR(strokes[0].points.back().x * 300, 70, 1e-3);
    EXPECT_FLOAT_EQ(strokes[0].size, 0.05f);
    // A second stroke without Alt adds.
    drag({20, 20}, {30, 20});
    EXPECT_FALSE(std::get<Shape::Brush>(mask().shape.form).strokes[1].erase);
    EXPECT_TRUE(app.needs_render);
}

TEST_F(MaskCanvasTest, TheOverlayIsMadeOnceForAMaskAndNotAtAllWhenHidden) {
    App& app = photo();
    auto* textures = dynamic_cast<platform::HeadlessTextures*>(services_.textures.get());
    ASSERT_TRUE(textures);
    app.add_mask(Shape{Shape::Radial{{0.5f, 0.5f}, {0.3f, 0.2f}, 0, 0.5f}});
    app.masks = std::make_shared<const std::vector<Mask>>([&] {
        auto list = *app.masks;
        list[0].invert = true;
        list[0].on = false;  // a mask switched off still shows while chosen
        return list;
    }());
    at(0, 0, false);
    ASSERT_TRUE(app.active_mask.overlay);
    const auto uploads = textures->uploads();
    at(1, 1, false);
    EXPECT_EQ(textures->uploads(), uploads);
    EXPECT_EQ(app.active_mask.overlay->texture->name(), "mask overlay");
    app.active_mask.overlay_shown = false;
    drag({150, 100}, {200, 150});
    EXPECT_EQ(textures->uploads(), uploads);
}

TEST_F(MaskCanvasTest, AChosenIndexPastTheListChangesNothing) {
    App& app = photo();
    app.add_mask(Shape{Shape::Brush{}});
    app.active_mask.selected = 3;
    const MaskList before = app.masks;
    drag({20, 20}, {80, 20});
    EXPECT_EQ(app.masks, before);
}

// Open but out of the inspector's sight (below its fold, or kept open from
// the last session), the Masks section's canvas neither paints nor draws
// the overlay; scrolled into view, it does both.
TEST_F(AppTest, TheMaskCanvasWorksOnlyWhileItsSectionIsInSight) {
    App& app = make();
    take_in(app, scratch_ / "photo.png", 300, 200);
    ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
    using develop::Section;
    // Tall sections above it push it below the inspector's bottom.
    app.open_sections = {};
    for (const Section s : {Section::film, Section::light, Section::colour, Section::masks})
        app.open_sections[static_cast<std::size_t>(s)] = true;
    app.add_mask(Shape{Shape::Brush{}});
    const auto strokes = [&] {
        return std::get<Shape::Brush>((*app.masks)[0].shape.form).strokes.size();
    };
    const auto drag = [&] {
        ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
        press_at(ImVec2(690, 450), true);
    };
    frame();
    EXPECT_FALSE(app.section_in_sight(Section::masks));
    EXPECT_FALSE(app.active_mask_index());
    drag();
    EXPECT_EQ(strokes(), 0u);
    EXPECT_FALSE(app.active_mask.overlay);

    // The wheel over the inspector brings the section into view.
    ASSERT_TRUE(scroll_into_sight(Section::masks));
    drag();
    EXPECT_EQ(strokes(), 1u);
    EXPECT_TRUE(app.active_mask.overlay);
}

}  // namespace
}  // namespace orvan::testing_app
