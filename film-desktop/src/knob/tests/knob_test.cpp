// The knob: its geometry and angles, the steps of a drag, the wheel and a
// double-click, its texts and change arc, and real drags in headless frames.

#include "knob/knob.h"

#include <gtest/gtest.h>

#include "platform/tests/widget_frames.h"

namespace orvan::knob {
namespace {

using sliders::SliderSpec;

// Positions run from 0 to 100 for LINEAR, from −100 to 100 with the neutral value at 0 for
// CENTRED, and in EV itself, −5 to 5, for EXPOSURE.
constexpr SliderSpec LINEAR = SliderSpec::linear(0, 1);
constexpr SliderSpec CENTRED = SliderSpec::centred(0.25f, 1, 2.5f);
constexpr SliderSpec EXPOSURE = SliderSpec::units(-5, 5, 2, " EV");

TEST(Knob, Geometry) {
    const Geometry g = geometry(ImVec2(10, 20), 100);
    EXPECT_FLOAT_EQ(g.body, 34);
    EXPECT_FLOAT_EQ(g.arc, 43);
    EXPECT_FLOAT_EQ(g.max.x, 110);
    EXPECT_FLOAT_EQ(g.max.y, 20 + 2 * 43 + 16);
    EXPECT_FLOAT_EQ(g.centre.x, 60);
    EXPECT_FLOAT_EQ(g.centre.y, 20 + 43 + 6);
    EXPECT_FLOAT_EQ(angle_of(LINEAR, 0), 135);
    EXPECT_FLOAT_EQ(angle_of(LINEAR, 50), 270);
    EXPECT_FLOAT_EQ(angle_of(LINEAR, 100), 405);
    EXPECT_FLOAT_EQ(angle_of(CENTRED, 0), 270);
    EXPECT_FLOAT_EQ(angle_of(EXPOSURE, -5), 135);
}

TEST(Knob, Steps) {
    struct Case {
        const char* name;
        SliderSpec spec;
        float value;
        Input input;
        float expected;
    };
    const auto drag = [](float dx, float dy, bool shift = false) {
        Input in;
        in.dragged = true;
        in.drag = ImVec2(dx, dy);
        in.shift = shift;
        return in;
    };
    // Hovering is set because step() ignores a scroll without it; the case "scroll not hovered"
    // builds its input by hand for that reason.
    const auto wheel = [](float y, bool shift = false) {
        Input in;
        in.hovered = true;
        in.scroll_y = y;
        in.shift = shift;
        return in;
    };
    Input twice;
    twice.double_clicked = true;
    // On LINEAR 0.5 is position 50, and 26 / 260 · 100 = 10 more make 60, stored as 0.6. The wheel
    // moves half as far, 5 positions, and Shift leaves a fifth of that, 1.
    const Case cases[] = {
        {"a drag right turns it up", LINEAR, 0.5f, drag(26, 0), 0.6f},
        {"a drag up turns it up", LINEAR, 0.5f, drag(0, -26), 0.6f},
        {"Shift: a fifth", LINEAR, 0, drag(260, 0, true), 0.2f},
        {"past the end stops there", LINEAR, 0.9f, drag(500, 0), 1},
        {"past the start stops there", LINEAR, 0.1f, drag(-500, 0), 0},
        {"scroll up 26 points", LINEAR, 0, wheel(26), 0.05f},
        {"scroll with Shift", LINEAR, 0, wheel(26, true), 0.01f},
        {"scroll not hovered", LINEAR, 0, Input{false, {}, false, 26, false, false}, 0},
        {"double-click resets", EXPOSURE, 2, twice, 0},
        {"a press that does not move keeps the value", LINEAR, 0.123456f, drag(0, 0), 0.123456f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(step(c.spec, c.value, 0, c.input), c.expected, 1e-6f) << c.name;
}

TEST(Knob, TextsAndTheChangeArc) {
    EXPECT_EQ(middle_text(EXPOSURE, 1.5f), "+1.50 EV");  // signed, unlike the row
    EXPECT_EQ(middle_text(EXPOSURE, -1.5f), "-1.50 EV");
    // 0.3 rounds to a bare 0: the sign goes with the rounded number, not with the position.
    EXPECT_EQ(middle_text(CENTRED, 0.3f), "0");
    EXPECT_EQ(middle_text(CENTRED, 30), "+30");
    EXPECT_EQ(middle_text(LINEAR, 30), "30");
    EXPECT_FALSE(change_arc(270, 270));
    EXPECT_FALSE(change_arc(270, 270.4f));
    // The current angle comes first in the call, yet the result runs from the smaller one; 30° / 3
    // makes 10 steps.
    const auto arc = change_arc(300, 270);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->from, 270);
    EXPECT_EQ(arc->to, 300);
    EXPECT_EQ(arc->steps, 10);
    EXPECT_EQ(change_arc(271, 270)->steps, 1);
}

class KnobFrames : public testing_widgets::WidgetFrames {};

TEST_F(KnobFrames, AShiftDragOf260PointsMovesTwentyPositions) {
    float film = 0;
    // Gathered over the frames, since a frame in which the pointer rests returns false by itself.
    bool changed = false;
    ImVec2 centre;
    const auto body = [&] {
        // Taken before knob() moves the cursor on to the next item.
        centre = geometry(ImGui::GetCursorScreenPos(), 160).centre;
        changed |= knob(film, LINEAR, 0, "Film", 160);
    };
    settle(body);
    move(centre, body);
    press(body);
    modifiers(true, false);
    // Both moves add 130 / 260 · 100 · 0.2 = 10 positions, so the drag is summed over frames. They
    // end outside the knob, which reaches 80 points either side of its centre: being held is
    // enough.
    move(ImVec2(centre.x + 130, centre.y), body);
    move(ImVec2(centre.x + 260, centre.y), body);
    release(body);
    EXPECT_NEAR(film, 0.2f, 1e-6f);
    EXPECT_TRUE(changed);
}

TEST_F(KnobFrames, ThePointersWayToAPressIsNoDrag) {
    float film = 0;
    ImVec2 centre;
    const auto body = [&] {
        centre = geometry(ImGui::GetCursorScreenPos(), 160).centre;
        knob(film, LINEAR, 0, "Film", 160);
    };
    settle(body);
    // Starts outside the knob, so that the jump of 100 right and 100 up falls in the press's
    // frame. Counted as a drag it would be 200 / 260 · 100, about 77 positions.
    move(ImVec2(centre.x - 100, centre.y + 100), body);
    // Moved onto the knob and pressed within one frame.
    io().MousePos = centre;
    press(body);
    release(body);
    EXPECT_EQ(film, 0);
}

TEST_F(KnobFrames, TheWheelTurnsItWithoutAModifierAndADoubleClickAtRestIsNoChange) {
    float warmth = 0;
    bool changed = false;
    ImVec2 centre;
    const SliderSpec warm = SliderSpec::centred(-1, 0, 1);
    const auto body = [&] {
        centre = geometry(ImGui::GetCursorScreenPos(), 160).centre;
        changed |= knob(warmth, warm, 0, "Warmth", 160);
    };
    settle(body);
    move(centre, body);
    scroll(26, body);
    EXPECT_NEAR(warmth, 0.1f, 1e-6f);  // 26 / 260 · 200 · 0.5 positions
    // Cleared after the scroll so that just the two clicks can set changed; the reset then writes
    // 0 over 0, which isn't a change.
    warmth = 0;
    changed = false;
    press(body);
    release(body);
    press(body);
    release(body);
    EXPECT_FALSE(changed);
}

}  // namespace
}  // namespace orvan::knob
