// The colour wheel: from a point to a hue and strength and back, the
// wheel's scroll, its texts and colours, and real drags in headless frames.

#include "colour_wheel/colour_wheel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/tests/widget_frames.h"

namespace orvan::colour_wheel {
namespace {

TEST(ColourWheel, APointGivesAHueAndAStrength) {
    struct Case {
        const char* name;
        ImVec2 q;
        Value expected;
    };
    // The hue of 42 is one that no direction in the table produces, so the last case can only pass
    // if the old hue was kept.
    const Value old{42, 0.3f};
    const Case cases[] = {
        {"right", ImVec2(50, 0), {0, 1}},
        {"straight up", ImVec2(0, -25), {90, 0.5f}},
        {"straight left", ImVec2(-50, 0), {180, 1}},
        {"straight down", ImVec2(0, 10), {270, 0.2f}},
        {"beyond the rim keeps the maximum", ImVec2(0, -500), {90, 1}},
        {"the very middle keeps the hue", ImVec2(0, 0), {42, 0}},
    };
    for (const Case& c : cases) {
        const Value v = from_point(c.q, 50, 1, old);
        EXPECT_NEAR(v.hue, c.expected.hue, 1e-4f) << c.name;
        EXPECT_NEAR(v.strength, c.expected.strength, 1e-6f) << c.name;
    }
    // The way back: the value of the "straight up" case has to land on the point it came from.
    const ImVec2 h = handle_offset({90, 0.5f}, 1, 50);
    EXPECT_NEAR(h.x, 0, 1e-5f);
    EXPECT_NEAR(h.y, -25, 1e-5f);
}

TEST(ColourWheel, WrappingAndTexts) {
    EXPECT_FLOAT_EQ(wrapped(-30), 330);
    EXPECT_FLOAT_EQ(wrapped(390), 30);
    EXPECT_FLOAT_EQ(wrapped(std::nanf("")), 0);
    EXPECT_EQ(value_line({210, 0.35f}, 1), "210° · 35");
    EXPECT_EQ(value_line({-30, 0.5f}, 1), "330° · 50");
    // 359.7 lies inside the range but rounds to 360, which must read as 0.
    EXPECT_EQ(value_line({359.7f, 0.5f}, 1), "0° · 50");
    EXPECT_EQ(value_line({210, 0}, 1), "off");
    // The disc's hues: value 0.9 at saturation 0.75 in linear light.
    EXPECT_EQ(hue_colour(0), IM_COL32(243, 130, 130, 255));
}

TEST(ColourWheel, AltScrollMovesTheStrength) {
    // 40 of 400 points is a tenth of the maximum, and a fifth of that with Shift. The calls with
    // 400 points would overshoot either end and must stop exactly there.
    EXPECT_NEAR(scrolled({10, 0.5f}, 40, false, 1).strength, 0.6f, 1e-6f);
    EXPECT_NEAR(scrolled({10, 0.5f}, 40, true, 1).strength, 0.52f, 1e-6f);
    EXPECT_EQ(scrolled({10, 0.95f}, 400, false, 1).strength, 1);
    EXPECT_EQ(scrolled({10, 0.05f}, -400, false, 1).strength, 0);
    EXPECT_EQ(scrolled({10, 0.05f}, -400, false, 1).hue, 10);
}

TEST(ColourWheel, AShiftDragMovesTheHandleAFifthOfThePointer) {
    Input in;
    in.dragged = true;
    in.shift = true;
    in.drag = ImVec2(50, 0);
    const Value v = step({90, 0}, in, 1, 50);  // the handle in the middle
    EXPECT_NEAR(v.strength, 10.0f / 50, 1e-6f);
    EXPECT_NEAR(v.hue, 0, 1e-4f);
    in.drag = ImVec2(0, 0);  // a frame the pointer did not move
    // Compared exactly, because step has to return the value without passing it through
    // handle_offset and from_point, which could change its last bits.
    EXPECT_EQ(step({90, 0.4f}, in, 1, 50), (Value{90, 0.4f}));
}

class WheelFrames : public testing_widgets::WidgetFrames {};

TEST_F(WheelFrames, DraggingUpGivesHueNinetyAndADoubleClickTurnsItOff) {
    float hue = 0, strength = 0;
    ImVec2 centre;
    const float size = 120;
    const auto body = [&] {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Repeats the wheel's own layout: a margin of 4 points on each side and above, then the
        // radius.
        centre = ImVec2(at.x + (size + 8) / 2, at.y + 4 + size / 2);
        colour_wheel(hue, strength, 1, "Shadows", size);
    };
    // The body has to run before the first move, since that is what fills in the centre.
    settle(body);
    move(centre, body);
    press(body);
    // 30 points up on a radius of 60 is half the strength, at hue 90.
    move(ImVec2(centre.x, centre.y - 30), body);
    release(body);
    EXPECT_NEAR(hue, 90, 1e-4f);
    EXPECT_NEAR(strength, 0.5f, 1e-6f);
    // Alt+scroll of 40 points: a tenth more.
    modifiers(false, true);
    frame(body);
    scroll(40, body);
    EXPECT_NEAR(strength, 0.6f, 1e-6f);
    modifiers(false, false);
    // The pointer is still 30 points above the middle, so each press picks hue 90 and strength 0.5
    // again; the second one counts as the double-click, which then zeroes the strength in the same
    // frame.
    press(body);
    release(body);
    press(body);
    release(body);
    EXPECT_EQ(strength, 0);
    EXPECT_NEAR(hue, 90, 1e-4f);  // kept for the next time
}

}  // namespace
}  // namespace orvan::colour_wheel
