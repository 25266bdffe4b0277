// Choice rows: how the camera-back settings map to positions and texts, and
// the rows driven by the pointer and the arrow keys in headless frames.

#include "rows/choice_row.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "platform/frame.h"
#include "platform/tests/widget_frames.h"
#include "rows/row_memory.h"

namespace orvan {
namespace {

TEST(ChoiceMappings, TheFilterRowListsBlueBeforeWarming) {
    const std::uint32_t codes[10] = {0, 1, 2, 3, 4, 6, 5, 7, 8, 9};
    for (std::uint32_t position = 0; position < 10; ++position) {
        const LensFilter f = choice_rows::filter_of(position);
        EXPECT_EQ(static_cast<std::uint32_t>(f), codes[position]) << position;
        EXPECT_EQ(choice_rows::filter_index(f), position);
    }
    // A code past the table stands at the first position.
    EXPECT_EQ(choice_rows::filter_index(static_cast<LensFilter>(10)), 0u);
    EXPECT_EQ(choice_rows::filter_of(99), LensFilter::fluorescent);
}

TEST(ChoiceMappings, RatingPositionsAreThirdsFromMinusTwoStops) {
    struct Case {
        std::int32_t rating;
        std::uint32_t index;
        const char* text;  // at box speed 400
    };
    const Case cases[] = {
        {-6, 0, "ISO 100 · −2"}, {-1, 5, "ISO 320 · −⅓"},   {0, 6, "ISO 400"},
        {1, 7, "ISO 500 · +⅓"},  {4, 10, "ISO 1000 · +1⅓"}, {9, 15, "ISO 3200 · +3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choice_rows::rating_index(c.rating), c.index) << c.rating;
        EXPECT_EQ(choice_rows::rating_of(c.index), c.rating);
        EXPECT_EQ(choice_rows::rating_text(c.rating, 400), c.text);
    }
    // Stored values outside the dial come back inside it.
    EXPECT_EQ(choice_rows::rating_index(40), 15u);
    EXPECT_EQ(choice_rows::rating_index(-40), 0u);
    EXPECT_EQ(choice_rows::rating_of(200), 9);
}

TEST(ChoiceMappings, ExpiryTexts) {
    const char* texts[] = {"not expired", "2 years", "5 years", "10 years", "20 years", "40 years"};
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(choice_rows::expired_text(i), texts[i]);
    EXPECT_EQ(choice_rows::expired_text(9), "40 years");
}

TEST(ChoiceMappings, ChoicesLieEvenlyAndAClickRoundsHalvesUp) {
    EXPECT_FLOAT_EQ(rows::choice_x(0, 10, 100, 90), 100);
    EXPECT_FLOAT_EQ(rows::choice_x(9, 10, 100, 90), 190);
    EXPECT_FLOAT_EQ(rows::choice_x(3, 1, 100, 90), 145);
    EXPECT_EQ(rows::choice_at(145, 10, 100, 90), 5u);  // 4.5 away from zero
    EXPECT_EQ(rows::choice_at(-1e9f, 10, 100, 90), 0u);
    EXPECT_EQ(rows::choice_at(1e9f, 10, 100, 90), 9u);
}

class ChoiceRowFrames : public testing_widgets::WidgetFrames {
  protected:
    // The row's track for the panel's 344-point content width: after the
    // label column (clamp(0.34 W, 92, 130) from 8 in) and 10 points, to 110
    // points before the right end.
    float track_left() const { return origin.x + 8 + 116.96f + 10; }
    float track_right() const { return origin.x + 344 - 110; }
    float middle_y() const { return origin.y + 14; }

    CameraControls camera;
    bool changed = false;
};

TEST_F(ChoiceRowFrames, AClickOnTheFilterTrackTakesTheNearestTick) {
    const auto body = [&] { changed |= choice_rows::filter(camera); };
    settle(body);
    click(ImVec2((track_left() + track_right()) / 2 + 1, middle_y()), body);
    EXPECT_EQ(camera.filter, LensFilter::blue);
    EXPECT_TRUE(changed);
    // Dragged past either end.
    move(ImVec2(track_left() + 5, middle_y()), body);
    press(body);
    move(ImVec2(track_right() + 200, middle_y()), body);
    EXPECT_EQ(camera.filter, LensFilter::fluorescent);
    move(ImVec2(track_left() - 200, middle_y()), body);
    release(body);
    EXPECT_EQ(camera.filter, LensFilter::none);
}

TEST_F(ChoiceRowFrames, ADoubleClickGoesBackToTheBoxSpeed) {
    camera.rating_thirds = 5;
    const auto body = [&] { changed |= choice_rows::rating(camera, 400); };
    settle(body);
    const ImVec2 at(track_left() + 20, middle_y());
    move(at, body);
    io().MouseDown[0] = true;
    frame(body);
    io().MouseDown[0] = false;
    frame(body);
    io().MouseDown[0] = true;
    frame(body);
    io().MouseDown[0] = false;
    frame(body);
    EXPECT_EQ(camera.rating_thirds, 0);
}

TEST_F(ChoiceRowFrames, TheFocusedRowStepsWithTheArrowsButNotWithCtrl) {
    const auto body = [&] { changed |= choice_rows::rating(camera, 400); };
    settle(body);
    // A click beside the track (on the value) focuses the row and moves nothing.
    click(ImVec2(origin.x + 344 - 30, middle_y()), body);
    EXPECT_EQ(camera.rating_thirds, 0);
    EXPECT_NE(row_memory::memory().focused_row, 0u);
    for (int i = 0; i < 3; ++i) frame(body, {key(SDL_SCANCODE_RIGHT)});
    EXPECT_EQ(camera.rating_thirds, 3);
    frame(body, {key(SDL_SCANCODE_RIGHT, platform::ctrl)});
    EXPECT_EQ(camera.rating_thirds, 3);
    camera.rating_thirds = -6;
    frame(body, {key(SDL_SCANCODE_LEFT)});
    EXPECT_EQ(camera.rating_thirds, -6);
}

TEST_F(ChoiceRowFrames, ARowRegistersAsItsCameraDial) {
    const auto body = [&] { changed |= choice_rows::toner(camera); };
    settle(body);
    click(ImVec2(origin.x + 20, middle_y()), body);
    frame(body);
    const auto focus = row_memory::focus();
    const auto* dial = std::get_if<row_memory::DialTarget>(&focus);
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->dial, static_cast<std::uint8_t>(CameraDial::toner));
}

}  // namespace
}  // namespace orvan
