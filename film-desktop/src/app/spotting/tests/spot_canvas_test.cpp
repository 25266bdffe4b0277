// The spot canvas: clicks that add, choose and drag spots and sources, the
// limit of spots, and the "visualize spots" picture of the fine detail.

#include "app/spotting/canvas.h"

#include <gtest/gtest.h>

#include "app/photo_view.h"
#include "app/tests/app_fixture.h"

namespace orvan::testing_app {
namespace {

using namespace spotting;

// A 300 × 200 preview drawn at (100, 100)–(400, 300): one screen point per
// pixel; a spot of radius 0.05 is 10 points wide.
class SpotCanvasTest : public AppTest {
  protected:
    static constexpr std::array<float, 4> RECT{100, 100, 400, 300};

    App& photo() {
        App& app = make();
        take_in(app, scratch_ / "photo.png", 300, 200);
        app.spot_tool_active.radius = 0.05f;
        return app;
    }
    void at(float x, float y, bool down, std::array<float, 4> rect = RECT) {
        ImGuiIO& io = gui_->io();
        io.MousePos = ImVec2(rect[0] + x, rect[1] + y);
        io.MouseDown[0] = down;
        gui_->frame([&] {
            view::ImageResponse r;
            r.min = ImVec2(rect[0], rect[1]);
            r.max = ImVec2(rect[2], rect[3]);
            r.hovered = true;
            spotting::spot_canvas(*app_, r, rect);
        });
    }
    void click(float x, float y) {
        at(x, y, false);
        at(x, y, true);
        at(x, y, false);
    }
    void drag(std::array<float, 2> from, std::array<float, 2> to) {
        at(from[0], from[1], false);
        at(from[0], from[1], true);
        at(to[0], to[1], true);
        at(to[0], to[1], false);
    }
    const std::vector<Spot>& spots() const { return *app_->spots; }
};

TEST_F(SpotCanvasTest, AClickAddsASpotWithASourceAndChoosesIt) {
    App& app = photo();
    app.spot_tool_active.kind = Spot::Kind::Clone;
    app.spot_tool_active.opacity = 0.7f;
    const SpotList before = app.spots;
    click(150, 100);
    ASSERT_EQ(spots().size(), 1u);
    const Spot& s = spots()[0];
    EXPECT_FLOAT_EQ(s.at.x, 0.5f);
    EXPECT_FLOAT_EQ(s.at.y, 0.5f);
    EXPECT_FALSE(s.from == s.at);
    EXPECT_EQ(s.kind, Spot::Kind::Clone);
    EXPECT_FLOAT_EQ(s.radius, 0.05f);
    EXPECT_FLOAT_EQ(s.feather, 0.4f);
    EXPECT_FLOAT_EQ(s.opacity, 0.7f);
    EXPECT_EQ(app.spot_tool_active.selected, 0u);
    EXPECT_EQ(app.spot_tool_active.drag.kind, SpotDrag::Kind::none);
    EXPECT_TRUE(app.needs_render);
    EXPECT_TRUE(before->empty());  // copied, not changed in place
}

TEST_F(SpotCanvasTest, TheLaterOfTwoSpotsIsChosenAndDraggingMovesItsSource) {
    App& app = photo();
    app.spots = std::make_shared<const std::vector<Spot>>(std::vector<Spot>{
        {Spot::Kind::Heal, {0.5f, 0.5f}, {0.1f, 0.1f}, 0.05f, 0.4f, 1},
        {Spot::Kind::Heal, {0.52f, 0.5f}, {0.9f, 0.9f}, 0.05f, 0.4f, 1},
    });
    // Between the two: the later one wins, and its source travels with it.
    drag({153, 100}, {183, 120});
    EXPECT_EQ(app.spot_tool_active.selected, 1u);
    EXPECT_NEAR(spots()[1].at.x, 0.62f, 1e-5);
    EXPECT_NEAR(spots()[1].at.y, 0.6f, 1e-5);
    EXPECT_NEAR(spots()[1].from.x, 1.0f, 1e-5);
    EXPECT_NEAR(spots()[1].from.y, 1.0f, 1e-5);
    EXPECT_EQ(spots()[0].at, (Point{0.5f, 0.5f}));
    // The chosen source sits on the first spot: a press there drags the
    // source, not the spot under it.
    app.spots = std::make_shared<const std::vector<Spot>>([&] {
        auto list = spots();
        list[1].from = {0.5f, 0.5f};
        return list;
    }());
    drag({150, 100}, {120, 80});
    EXPECT_EQ(app.spot_tool_active.selected, 1u);
    EXPECT_NEAR(spots()[1].from.x, 0.4f, 1e-5);
    EXPECT_NEAR(spots()[1].from.y, 0.4f, 1e-5);
    EXPECT_NEAR(spots()[1].at.x, 0.62f, 1e-5);
    EXPECT_EQ(spots()[0].at, (Point{0.5f, 0.5f}));
}

TEST_F(SpotCanvasTest, APhotoHoldsAtMost256Spots) {
    App& app = photo();
    app.spots = std::make_shared<const std::vector<Spot>>(
        256, Spot{Spot::Kind::Heal, {0.05f, 0.05f}, {0.1f, 0.1f}, 0.01f, 0.4f, 1});
    click(200, 150);
    EXPECT_EQ(spots().size(), 256u);
    EXPECT_EQ(app.status, "A photo can have 256 spots at most");
    EXPECT_FALSE(app.spot_tool_active.selected);
}

TEST_F(SpotCanvasTest, AClickOnTheBorderAddsNothing) {
    App& app = photo();
    app.border.style = BorderStyle::White;
    app.border.size = 0.1f;  // 20 pixels a side: 340 × 240 drawn
    const std::array<float, 4> rect{100, 100, 440, 340};
    at(10, 120, false, rect);
    at(10, 120, true, rect);
    at(10, 120, false, rect);
    EXPECT_TRUE(spots().empty());
    at(170, 120, false, rect);
    at(170, 120, true, rect);
    at(170, 120, false, rect);
    ASSERT_EQ(spots().size(), 1u);
    EXPECT_FLOAT_EQ(spots()[0].at.x, 0.5f);
    EXPECT_FLOAT_EQ(spots()[0].at.y, 0.5f);
}

// A flat grey photo with one dark speck of 3 × 3 pixels at (60, 40).
LinearImage specked(std::uint32_t w, std::uint32_t h) {
    LinearImage im = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = &im.pixels[(std::size_t{y} * w + x) * 4];
            const bool speck = x >= 59 && x <= 61 && y >= 39 && y <= 41;
            p[0] = p[1] = p[2] = speck ? 0.05f : 0.3f;
            p[3] = 1;
        }
    return im;
}

bool white(const platform::Picture& p, std::uint32_t x, std::uint32_t y) {
    return p.pixels[(std::size_t{y} * p.width + x) * 4] == 255;
}
std::size_t white_count(const platform::Picture& p) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) n += p.pixels[i] == 255;
    return n;
}

TEST(VisualizeSpots, ASpeckShowsUntilItIsHealed) {
    const LinearImage im = specked(200, 100);
    const platform::Picture plain = visualize(im, {}, Framing{}, 0.5f);
    ASSERT_EQ(plain.width, 200u);
    ASSERT_EQ(plain.height, 100u);
    EXPECT_TRUE(white(plain, 60, 40));
    EXPECT_FALSE(white(plain, 150, 70));
    EXPECT_EQ(plain.pixels[3], 255);  // opaque
    const Spot heal{Spot::Kind::Heal, {60.5f / 200, 40.5f / 100}, {0.75f, 0.5f}, 0.06f, 0.2f, 1};
    const platform::Picture healed = visualize(im, std::array{heal}, Framing{}, 0.5f);
    EXPECT_EQ(white_count(healed), 0u);
    // A fainter setting shows more, a stronger one less.
    EXPECT_GE(white_count(visualize(im, {}, Framing{}, 1)), white_count(plain));
    EXPECT_LE(white_count(visualize(im, {}, Framing{}, 0)), white_count(plain));
    EXPECT_FLOAT_EQ(speck_threshold(0.5f), 0.025f);
}

TEST(VisualizeSpots, ThePictureIsFramedLikeThePhotoAndAtMost1600Wide) {
    const LinearImage im = specked(200, 100);
    Framing f;
    f.crop = {0.5f, 0, 1, 1};  // the speck is cut away
    const platform::Picture right = visualize(im, {}, f, 0.5f);
    EXPECT_EQ(right.width, 100u);
    EXPECT_EQ(white_count(right), 0u);
    f = Framing{};
    f.quarter_turns = 1;  // (60, 40) turns to (100 − 1 − 40, 60)
    const platform::Picture turned = visualize(im, {}, f, 0.5f);
    ASSERT_EQ(turned.width, 100u);
    ASSERT_EQ(turned.height, 200u);
    EXPECT_TRUE(white(turned, 59, 60));
    const platform::Picture wide = visualize(specked(3300, 100), {}, Framing{}, 0.5f);
    EXPECT_EQ(wide.width, 1600u);
    EXPECT_EQ(wide.height, 48u);
}

TEST_F(SpotCanvasTest, TheDetailPictureIsMadeAgainOnlyWhenTheSpotsChange) {
    App& app = photo();
    auto* textures = dynamic_cast<platform::HeadlessTextures*>(services_.textures.get());
    ASSERT_TRUE(textures);
    app.spot_tool_active.spot_view = true;
    at(0, 0, false);
    ASSERT_TRUE(app.spot_tool_active.view);
    EXPECT_EQ(app.spot_tool_active.view->texture->name(), "visualize spots");
    const auto uploads = textures->uploads();
    at(5, 5, false);
    EXPECT_EQ(textures->uploads(), uploads);
    click(150, 100);
    EXPECT_GT(textures->uploads(), uploads);
}

// Through the photo view: the canvas that the open section and the crop
// view call for takes the press in the middle of the photo.
TEST_F(AppTest, ThePhotoViewHandsPressesToTheToolOfTheOpenSection) {
    App& app = make();
    take_in(app, scratch_ / "photo.png", 300, 200);
    ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
    using develop::Section;
    app.open_sections = {};
    app.open_sections[static_cast<std::size_t>(Section::spot_removal)] = true;
    const auto press = [&] {
        // A new framing drops the photo until its render is back.
        ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
        press_at(ImVec2(690, 450), true);
    };
    app.set_crop_view(true);  // the crop overlay comes first
    press();
    EXPECT_TRUE(app.spots->empty());
    app.set_crop_view(false);
    press();
    EXPECT_EQ(app.spots->size(), 1u);

    // A chosen brush mask in the open Masks section comes before the spots.
    app.open_sections[static_cast<std::size_t>(Section::masks)] = true;
    app.add_mask(Shape{Shape::Brush{}});
    press();
    EXPECT_EQ(app.spots->size(), 1u);
    const auto& strokes = std::get<Shape::Brush>((*app.masks)[0].shape.form).strokes;
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_GT(strokes[0].points.size(), 1u);
    // Simple mode shows neither.
    app.simple = true;
    press();
    EXPECT_EQ(std::get<Shape::Brush>((*app.masks)[0].shape.form).strokes.size(), 1u);
    EXPECT_EQ(app.spots->size(), 1u);
}

// Open but scrolled out of the inspector's sight, the section's tool takes
// no click and draws no ring; scrolled back into view, it works again.
TEST_F(AppTest, TheSpotToolWorksOnlyWhileItsSectionIsOnScreen) {
    App& app = make();
    take_in(app, scratch_ / "photo.png", 300, 200);
    ASSERT_TRUE(frames_until([&] { return app.photo_texture != nullptr; }));
    using develop::Section;
    // Tall sections above it push it below the inspector's bottom.
    app.open_sections = {};
    for (const Section s : {Section::film, Section::light, Section::colour, Section::spot_removal})
        app.open_sections[static_cast<std::size_t>(s)] = true;
    const auto press = [&] { press_at(ImVec2(690, 450), false); };
    frame();
    EXPECT_FALSE(app.section_in_sight(Section::spot_removal));
    EXPECT_FALSE(app.spot_canvas_showing());
    press();
    EXPECT_TRUE(app.spots->empty());

    // The wheel over the inspector brings the section into view.
    ASSERT_TRUE(scroll_into_sight(Section::spot_removal));
    press();
    EXPECT_EQ(app.spots->size(), 1u);
}

}  // namespace
}  // namespace orvan::testing_app
