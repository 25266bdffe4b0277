// The camera-back controls: the drag arithmetic of the circular dials, the
// filter texts, and the dials and switches driven by the pointer in
// headless frames.

#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "camera_back/dials.h"
#include "camera_back/labels.h"
#include "edit/settings/dials.h"
#include "platform/tests/widget_frames.h"
#include "platform/ui_memory.h"

namespace orvan::camera_back {
namespace {

TEST(DialTurn, ADragTurnsByWholeStepsAndKeepsWhatIsLeftForTheNext) {
    struct Case {
        float remainder;
        ImVec2 drag;
        int steps;
        float left;
    };
    const Case cases[] = {
        {0, {17, 0}, 0, 17},   // not yet a step
        {17, {1, 0}, 1, 0},    // one more point makes one
        {0, {40, 0}, 2, 4},    // two steps, four points to spare
        {0, {0, -18}, 1, 0},   // up turns up
        {0, {-18, 0}, -1, 0},  // left turns down
        {0, {0, 18}, -1, 0},   // down turns down
        {4, {-10, 0}, 0, -6},  // back past the start: the remainder goes negative
    };
    for (const Case& c : cases) {
        const Turn t = turn(c.remainder, c.drag, DIAL_STEP);
        EXPECT_EQ(t.steps, c.steps) << c.remainder << " + (" << c.drag.x << ", " << c.drag.y << ")";
        EXPECT_FLOAT_EQ(t.remainder, c.left);
    }
    // The rating dial turns every 12 points.
    EXPECT_EQ(turn(0, {25, 0}, RATING_STEP).steps, 2);
}

TEST(DialTurn, AnAbsurdDragStaysACountableNumberOfSteps) {
    const Turn t = turn(0, {1e30f, 0}, DIAL_STEP);
    EXPECT_GT(t.steps, 0);
}

TEST(DialGeometry, ScalesRunClockwiseOverThreeQuartersFromLowerLeft) {
    EXPECT_FLOAT_EQ(dial_angle(0, 5), -225);
    EXPECT_FLOAT_EQ(dial_angle(5, 5), 45);
    EXPECT_FLOAT_EQ(dial_angle(0, 0), -225);  // one entry: no division by zero
    EXPECT_FLOAT_EQ(rating_angle(-6), -225);
    EXPECT_FLOAT_EQ(rating_angle(9), 45);
    EXPECT_FLOAT_EQ(rating_angle(0), -117);  // box speed a little left of the top
    EXPECT_EQ(cell_at(-5, 0, 46, 6), 0u);
    EXPECT_EQ(cell_at(275, 0, 46, 6), 5u);
    EXPECT_EQ(cell_at(1e9f, 0, 46, 6), 5u);
}

TEST(FilterTexts, NamesAndMeterCompensationAsTheFilterLabelPrintsThem) {
    struct Case {
        LensFilter filter;
        const char* text;
        float stops;
    };
    const Case cases[] = {
        {LensFilter::none, "No filter", 0},
        {LensFilter::yellow, "Yellow · meter +0.2 stops", 0.1645f},
        {LensFilter::orange, "Orange · meter +0.9 stops", 0.8961f},
        {LensFilter::red, "Red · meter +2.0 stops", 1.9645f},
        {LensFilter::green, "Yellow-green · meter +0.3 stops", 0.3078f},
        {LensFilter::warming, "Warming · meter +0.1 stops", 0.0962f},
        {LensFilter::blue, "Blue · meter +2.3 stops", 2.2701f},
        {LensFilter::amber, "Amber · meter +0.3 stops", 0.3231f},
        {LensFilter::cooling, "Cooling · meter +0.5 stops", 0.5281f},
        {LensFilter::fluorescent, "Fluorescent (magenta) · meter +0.4 stops", 0.3912f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter_text(c.filter), c.text);
        EXPECT_NEAR(meter_stops(c.filter), c.stops, 5e-4f) << c.text;
    }
    EXPECT_EQ(filter_name(static_cast<LensFilter>(42)), "No filter");
    EXPECT_EQ(toner_name(Toner::cyanotype), "Cyanotype");
    EXPECT_EQ(effect_name(EffectFilter::mist_quarter), "Mist ¼");
    EXPECT_EQ(process_name(Process::cross_process), "Cross-process");
}

class CameraBackFrames : public testing_widgets::WidgetFrames {
  protected:
    CameraControls camera;
    bool changed = false;
};

TEST_F(CameraBackFrames, TheExpiryDialTurnsByDragAndItsButtonsStopAtTheEnds) {
    const auto body = [&] { changed |= expired_dial(camera.expired); };
    settle(body);
    // The dial's 120-point area; its centre.
    const ImVec2 centre(origin.x + DIAL_SIZE / 2, origin.y + DIAL_SIZE / 2);
    move(centre, body);
    press(body);
    move(ImVec2(centre.x + 17, centre.y), body);
    EXPECT_EQ(camera.expired, 0);
    EXPECT_FALSE(changed);
    move(ImVec2(centre.x + 18, centre.y), body);
    EXPECT_EQ(camera.expired, 1);
    move(ImVec2(centre.x + 58, centre.y), body);
    EXPECT_EQ(camera.expired, 3);
    release(body);
    EXPECT_TRUE(changed);
    // Far past the last tick: 40 years, and "+" keeps it there.
    move(centre, body);
    press(body);
    move(ImVec2(centre.x + 400, centre.y), body);
    release(body);
    EXPECT_EQ(camera.expired, 5);
}

TEST_F(CameraBackFrames, DrawingADialWritesNothingEvenOverAValueOutOfItsRange) {
    // A file or an older version may hold an expiry past 40 years: shown
    // at the last tick, kept until the user turns the dial.
    camera.expired = 9;
    camera.toner = static_cast<Toner>(7);
    camera.process = static_cast<Process>(8);
    camera.effect = static_cast<EffectFilter>(6);
    camera.rating_thirds = 40;
    const CameraControls stored = camera;
    const auto body = [&] {
        changed |= expired_dial(camera.expired);
        changed |= toner_dial(camera.toner);
        changed |= rating_dial(camera.rating_thirds, 400);
        changed |= effect_dial(camera.effect);
        changed |= process_dial(camera.process);
        changed |= filter_dial(camera.filter);
    };
    settle(body, 4);
    EXPECT_FALSE(changed);
    EXPECT_EQ(camera, stored);
}

TEST_F(CameraBackFrames, TheEffectSwitchTakesTheCellUnderAClick) {
    const auto body = [&] { changed |= effect_dial(camera.effect); };
    settle(body);
    click(ImVec2(origin.x + 6 * NOTCH - 1, origin.y + 20), body);
    EXPECT_EQ(camera.effect, EffectFilter::mist_1);
    EXPECT_TRUE(changed);
    click(ImVec2(origin.x + 1.5f * NOTCH, origin.y + 20), body);
    EXPECT_EQ(camera.effect, EffectFilter::polarizer);
}

// In a panel too narrow for six notches of their full width (a phone's),
// the cells narrow so the switch fits, and a click still takes its cell.
TEST_F(CameraBackFrames, ANarrowEffectSwitchStillTakesTheCellUnderAClick) {
    panel_width = 200;
    const auto body = [&] { changed |= effect_dial(camera.effect); };
    settle(body);
    const float notch = std::floor((panel_width - 16) / 6);
    EXPECT_LE(6 * notch, panel_width - 16);
    click(ImVec2(origin.x + 6 * notch - 1, origin.y + 20), body);
    EXPECT_EQ(camera.effect, EffectFilter::mist_1);
    click(ImVec2(origin.x + 1.5f * notch, origin.y + 20), body);
    EXPECT_EQ(camera.effect, EffectFilter::polarizer);
}

TEST_F(CameraBackFrames, TheSwatchesFollowTheDialOrderAndTheArrowsWrap) {
    const auto body = [&] { changed |= filter_dial(camera.filter); };
    // The sixth swatch is blue, the seventh warming: in one row of ten, or,
    // where ten do not fit, first and second of the second row of five.
    const struct {
        float panel;
        ImVec2 sixth, seventh;
    } cases[] = {
        {360, {5.5f * SWATCH, 16}, {6.5f * SWATCH, 16}},
        {200, {0.5f * SWATCH, 16 + 44}, {1.5f * SWATCH, 16 + 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        panel_width = c.panel;
        camera = CameraControls{};
        settle(body);
        click(ImVec2(origin.x + c.sixth.x, origin.y + c.sixth.y), body);
        EXPECT_EQ(camera.filter, LensFilter::blue);
        click(ImVec2(origin.x + c.seventh.x, origin.y + c.seventh.y), body);
        EXPECT_EQ(camera.filter, LensFilter::warming);
    }
    EXPECT_EQ(controls::next_on_dial(LensFilter::fluorescent), LensFilter::none);
    EXPECT_EQ(controls::previous_on_dial(LensFilter::none), LensFilter::fluorescent);
}

TEST_F(CameraBackFrames, TheRatingDialStopsAtPlusThreeAndMinusTwoStops) {
    const auto body = [&] { changed |= rating_dial(camera.rating_thirds, 400); };
    settle(body);
    const ImVec2 centre(origin.x + RATING_DIAL_SIZE / 2, origin.y + RATING_DIAL_SIZE / 2);
    move(centre, body);
    press(body);
    move(ImVec2(centre.x + 900, centre.y), body);
    release(body);
    EXPECT_EQ(camera.rating_thirds, 9);
    move(centre, body);
    press(body);
    move(ImVec2(centre.x - 900, centre.y), body);
    release(body);
    EXPECT_EQ(camera.rating_thirds, -6);
    EXPECT_EQ(controls::rating_stepped(9, 1), 9);
    EXPECT_EQ(controls::rating_stepped(-6, -1), -6);
}

}  // namespace
}  // namespace orvan::camera_back
