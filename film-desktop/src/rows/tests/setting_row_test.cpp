// Setting rows driven by the pointer and the keys in headless frames: the
// track, the wheel, the number field, the focus, the strip under the
// focused row, the compact form, and rows over floats outside the settings.

#include "rows/setting_row.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>

#include "platform/tests/widget_frames.h"
#include "platform/ui_memory.h"
#include "rows/row_memory.h"
#include "rows/steps.h"

namespace orvan::rows {
namespace {

using sliders::SliderSpec;
using testing_widgets::WidgetFrames;

constexpr SliderSpec LOG = SliderSpec::log();
constexpr SliderSpec EXPOSURE = SliderSpec::units(-5, 5, 2, " EV");
constexpr SliderSpec CENTRED = SliderSpec::centred(-1, 0, 1);
constexpr SliderSpec FADE = SliderSpec::linear(0, 1);

class SettingRowTest : public WidgetFrames {
  protected:
    // A panel whose rows' tracks run over whole points, 150 long: [156, 306).
    SettingRowTest() { panel_width = 404; }

    // The rectangles of the n-th row (0 first) of the panel.
    steps::Layout row(int n = 0) const {
        const float y = origin.y + static_cast<float>(n) *
                                       (steps::ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y);
        return steps::layout(ImVec2(origin.x, y), panel_width - 16);
    }
    static ImVec2 middle(const steps::Box& b) {
        return ImVec2((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2);
    }
    static ImVec2 along(const steps::Box& b, float t) {
        return ImVec2(b.min.x + t * b.width(), (b.min.y + b.max.y) / 2);
    }
    std::uint64_t focused() { return row_memory::memory().focused_row; }

    // Presses and releases a little to either side of the knob's middle at
    // (knob, y) leave the value as stored and report no change.
    template <class Body>
    void expect_presses_on_the_knob_keep(float& value, float stored, float knob, float y,
                                         const bool& changed, Body body) {
        for (const float off : {-2.0f, -1.0f, 0.0f, 1.0f, 2.9f}) {
            SCOPED_TRACE(off);
            value = stored;
            click(ImVec2(knob + off, y), body);
            settle(body, 30);  // the next press is no double-click
            EXPECT_FALSE(changed);
            EXPECT_EQ(value, stored);
        }
    }
};

TEST_F(SettingRowTest, ALogRowClickedAtItsEndsStoresOneAndOff) {
    settings.white_point = 4;
    const auto body = [&] { setting_row(settings.white_point, 0, LOG, "Highlight roll-off"); };
    settle(body);
    EXPECT_EQ(row().track.min.x, 156);
    EXPECT_EQ(row().track.max.x, 306);
    click(ImVec2(row().track.max.x, middle(row().track).y), body);
    EXPECT_EQ(settings.white_point, 1);
    click(ImVec2(row().track.min.x - 1, middle(row().track).y), body);
    EXPECT_EQ(settings.white_point, 0);
}

TEST_F(SettingRowTest, AUnitsRowDraggedToAThirdStoresItsRoundedValue) {
    const auto body = [&] { setting_row(settings.exposure_ev, 0, EXPOSURE, "Exposure"); };
    settle(body);
    move(along(row().track, 0.9f), body);
    press(body);
    move(along(row().track, 1.0f / 3), body);
    release(body);
    EXPECT_FLOAT_EQ(settings.exposure_ev, -1.67f);
}

TEST_F(SettingRowTest, AShiftDragIsFiveTimesFinerAndRelativeToTheHandle) {
    settings.fade = 0.5f;
    const auto body = [&] { setting_row(settings.fade, 0, FADE, "Fade"); };
    settle(body);
    modifiers(true, false);
    move(along(row().track, 0.9f), body);
    press(body);
    EXPECT_FLOAT_EQ(settings.fade, 0.5f);  // no jump under the pointer
    const float width = row().track.width();
    move(ImVec2(along(row().track, 0.9f).x - width / 2, middle(row().track).y), body);
    release(body);
    EXPECT_NEAR(settings.fade, 0.4f, 1e-5f);
}

TEST_F(SettingRowTest, APressOnTheKnobTakesItWhereItIs) {
    // Knobs drawn on whole points and between them; the pointer lies on
    // whole points, so it is rarely exactly on the knob's middle.
    const struct {
        float EditParams::*field;
        SliderSpec spec;
        float stored;
    } cases[] = {
        {&EditParams::shadows, CENTRED, 0},
        {&EditParams::temperature, CENTRED, 0.3f},
        {&EditParams::contrast, SliderSpec::centred(0.5f, 1, 1.5f), 1},
        {&EditParams::exposure_ev, EXPOSURE, 0.37f},
        {&EditParams::white_point, LOG, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        settings = EditParams{};
        settings.*c.field = c.stored;
        bool changed = false;
        const auto body = [&] {
            changed |= setting_row(settings.*c.field, 0, c.spec, "Row").changed;
        };
        settle(body);
        const float knob = steps::knob_x(c.spec, c.spec.position_of(c.stored),
                                         row().track.min.x, row().track.width());
        const float y = middle(row().track).y;
        expect_presses_on_the_knob_keep(settings.*c.field, c.stored, knob, y, changed, body);
        // Held on the knob, it follows the pointer's movement, not its place.
        move(ImVec2(knob + 2, y), body);
        press(body);
        move(ImVec2(knob + 2 + 30, y), body);
        const float moved = c.spec.position_of(settings.*c.field);
        release(body);
        settle(body, 30);
        EXPECT_TRUE(changed);
        EXPECT_NEAR(moved,
                    steps::track_position(c.spec, knob + 30, row().track.min.x,
                                          row().track.width()),
                    c.spec.step());
        // A press beside the knob still jumps under the pointer.
        settings.*c.field = c.stored;
        settle(body);
        const float beside = knob > middle(row().track).x ? knob - 40 : knob + 40;
        click(ImVec2(beside, y), body);
        settle(body, 30);
        EXPECT_NEAR(c.spec.position_of(settings.*c.field),
                    steps::track_position(c.spec, std::floor(beside), row().track.min.x,
                                          row().track.width()),
                    1e-3f);
    }
}

// The compact form (the toolkit's slider) takes its knob the same way; the
// knob is found where it is drawn, in the slider's knob colour.
TEST_F(SettingRowTest, APressOnTheCompactKnobTakesItWhereItIs) {
    desktop = false;
    const struct {
        float EditParams::*field;
        SliderSpec spec;
        float stored;
    } cases[] = {
        {&EditParams::shadows, CENTRED, 0},
        {&EditParams::temperature, CENTRED, 0.3f},
        {&EditParams::exposure_ev, EXPOSURE, 0.37f},
        {&EditParams::white_point, LOG, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        settings = EditParams{};
        settings.*c.field = c.stored;
        bool changed = false;
        float knob = 0, y = 0;
        const auto body = [&] {
            changed |= setting_row(settings.*c.field, 0, c.spec, "Row").changed;
            y = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2;
            const ImDrawList* d = ImGui::GetWindowDrawList();
            const ImU32 colours[] = {ImGui::GetColorU32(ImGuiCol_SliderGrab),
                                     ImGui::GetColorU32(ImGuiCol_SliderGrabActive)};
            float lo = 1e9f, hi = -1e9f;
            for (const ImDrawVert& v : d->VtxBuffer)
                if (v.col == colours[0] || v.col == colours[1]) {
                    lo = std::min(lo, v.pos.x);
                    hi = std::max(hi, v.pos.x);
                }
            knob = (lo + hi) / 2;
        };
        settle(body);
        const float at = knob;
        expect_presses_on_the_knob_keep(settings.*c.field, c.stored, at, y, changed, body);
        // Held on the knob, the knob follows the pointer's movement, drawn
        // where the value is.
        move(ImVec2(at + 2, y), body);
        press(body);
        move(ImVec2(at + 2 + 30, y), body);
        EXPECT_NEAR(knob, at + 30, 1);
        release(body);
        settle(body, 30);
        EXPECT_TRUE(changed);
        EXPECT_NEAR(knob, at + 30, 1) << "the knob is not where it was let go";
        // A press beside the knob still jumps under the pointer.
        settings.*c.field = c.stored;
        settle(body);
        click(ImVec2(at + 40, y), body);
        settle(body, 30);
        EXPECT_NEAR(knob, at + 40, 1);
    }
}

TEST_F(SettingRowTest, AltScrollStepsEveryFiftyPointsAndTheInspectorStaysPut) {
    float scroll_y = 0;
    const auto body = [&] {
        setting_row(settings.exposure_ev, 0, EXPOSURE, "Exposure");
        ImGui::Dummy(ImVec2(10, 3000));  // a panel that could scroll
        scroll_y = ImGui::GetScrollY();
    };
    settle(body);
    move(middle(row().track), body);
    modifiers(false, true);
    frame(body);  // the row claims the wheel with Alt held
    scroll(30, body);
    EXPECT_EQ(settings.exposure_ev, 0);
    scroll(30, body);
    EXPECT_FLOAT_EQ(settings.exposure_ev, 0.01f);
    EXPECT_FLOAT_EQ(ui_memory::get_f32(ui_memory::id(
                        "row_scroll", row_memory::setting_row_id(&settings.exposure_ev))),
                    10);
    frame(body);
    EXPECT_EQ(scroll_y, 0);
    // Without Alt the wheel is the panel's.
    modifiers(false, false);
    frame(body);
    scroll(-50, body);
    frame(body);
    EXPECT_FLOAT_EQ(settings.exposure_ev, 0.01f);
    EXPECT_GT(scroll_y, 0);
}

TEST_F(SettingRowTest, ADoubleClickResetsAndAtTheResetChangesNothing) {
    bool changed = false;
    const auto body = [&] { changed |= setting_row(settings.tint, 0, CENTRED, "Tint").changed; };
    settle(body);
    // At the reset value, on the handle: neither click changes anything.
    click(middle(row().track), body);
    click(middle(row().track), body);
    EXPECT_FALSE(changed);
    EXPECT_EQ(settings.tint, 0);
    settings.tint = 0.48f;
    const ImVec2 handle = along(row().track, 0.74f);
    click(handle, body);
    EXPECT_FALSE(changed);
    move(handle, body);
    press(body);  // the second press: a double-click
    EXPECT_TRUE(changed);
    EXPECT_EQ(settings.tint, 0);
    // Held after the double-click, it does not follow the pointer.
    move(along(row().track, 0.9f), body);
    release(body);
    EXPECT_EQ(settings.tint, 0);
}

TEST_F(SettingRowTest, AValueOutsideTheRangeSurvivesBeingShownAndFocused) {
    settings.exposure_ev = 9;
    const auto body = [&] { setting_row(settings.exposure_ev, 0, EXPOSURE, "Exposure"); };
    settle(body);
    click(middle(row().label), body);
    frame(body);
    EXPECT_EQ(settings.exposure_ev, 9);
    EXPECT_EQ(focused(), row_memory::setting_row_id(&settings.exposure_ev));
}

TEST_F(SettingRowTest, TheFocusedRowStepsWithTheArrowsAndTheFocusMoves) {
    const auto body = [&] {
        setting_row(settings.exposure_ev, 0, EXPOSURE, "Exposure");
        setting_row(settings.fade, 0, FADE, "Fade");
    };
    settle(body);
    click(middle(row(0).label), body);
    const std::uint64_t first = row_memory::setting_row_id(&settings.exposure_ev);
    EXPECT_EQ(focused(), first);
    frame(body, {key(SDL_SCANCODE_RIGHT)});
    EXPECT_FLOAT_EQ(settings.exposure_ev, 0.01f);
    frame(body, {key(SDL_SCANCODE_RIGHT, platform::shift), key(SDL_SCANCODE_LEFT)});
    EXPECT_FLOAT_EQ(settings.exposure_ev, 0.10f);
    // Up on the first row keeps the focus; Down moves it on.
    frame(body, {key(SDL_SCANCODE_UP)});
    EXPECT_EQ(focused(), first);
    frame(body, {key(SDL_SCANCODE_DOWN)});
    EXPECT_EQ(focused(), row_memory::setting_row_id(&settings.fade));
    frame(body, {key(SDL_SCANCODE_RIGHT)});
    EXPECT_FLOAT_EQ(settings.fade, 0.01f);
    EXPECT_FLOAT_EQ(settings.exposure_ev, 0.10f);
    frame(body, {key(SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(focused(), 0u);
    frame(body, {key(SDL_SCANCODE_RIGHT)});
    EXPECT_FLOAT_EQ(settings.fade, 0.01f);
}

TEST_F(SettingRowTest, AClickOnTheNumberTypesAndEnterStoresIt) {
    const auto body = [&] { setting_row(settings.exposure_ev, 0, EXPOSURE, "Exposure"); };
    settle(body);
    click(middle(row().number), body);
    frame(body);
    EXPECT_TRUE(io().WantTextInput);
    EXPECT_EQ(focused(), row_memory::setting_row_id(&settings.exposure_ev));
    // The number is selected: typing replaces it.
    for (const char c : std::string("1.5")) io().AddInputCharacter(static_cast<unsigned>(c));
    frame(body);
    io().KeysDown[SDL_SCANCODE_RETURN] = true;
    frame(body);
    // The toolkit tells a text field's end two frames on.
    settle(body);
    EXPECT_FLOAT_EQ(settings.exposure_ev, 1.5f);
    EXPECT_FALSE(io().WantTextInput);
}

TEST_F(SettingRowTest, EscapeWhileTypingKeepsTheFocusAndTheValue) {
    settings.exposure_ev = 0.25f;
    const auto body = [&] { setting_row(settings.exposure_ev, 0, EXPOSURE, "Exposure"); };
    settle(body);
    click(middle(row().number), body);
    frame(body);
    ASSERT_TRUE(io().WantTextInput);
    for (const char c : std::string("3")) io().AddInputCharacter(static_cast<unsigned>(c));
    frame(body);
    io().KeysDown[SDL_SCANCODE_ESCAPE] = true;
    frame(body, {key(SDL_SCANCODE_ESCAPE)});
    frame(body);
    EXPECT_EQ(settings.exposure_ev, 0.25f);
    EXPECT_EQ(focused(), row_memory::setting_row_id(&settings.exposure_ev));
    // Escape again, not typing now, drops it.
    frame(body, {key(SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(focused(), 0u);
}

TEST_F(SettingRowTest, ADragOnTheNumberMovesByAFourHundredthOfTheRangeAPoint) {
    const auto body = [&] { setting_row(settings.fade, 0, FADE, "Fade"); };
    settle(body);
    const ImVec2 at = middle(row().number);
    move(at, body);
    press(body);
    move(ImVec2(at.x + 4, at.y), body);  // past the drag threshold
    move(ImVec2(at.x + 44, at.y), body);
    release(body);
    // 44 points from the threshold's frame on, at a quarter position a point.
    EXPECT_NEAR(settings.fade, 0.11f, 1e-6f);
    EXPECT_FALSE(io().WantTextInput);
}

TEST_F(SettingRowTest, ARowShortForASettingCarriesItsFullName) {
    Response hue, exposure;
    const auto body = [&] {
        hue = setting_row(settings.red.hue, 0, CENTRED, "Hue");
        exposure = setting_row(settings.exposure_ev, 0, EXPOSURE, "Exposure");
    };
    frame(body);
    EXPECT_EQ(hue.hover_text, "Red Hue");
    EXPECT_EQ(exposure.hover_text, "");
}

TEST_F(SettingRowTest, ARowOverACopyKeepsItsIdWhereverTheCopyLies) {
    // A quotient or working copy lies in a new place each frame.
    std::array<float, 2> copies{0.5f, 0.5f};
    std::size_t n = 0;
    bool focused_row = false;
    const auto body = [&] {
        float& now = copies[n % 2];
        focused_row = setting_row(now, 0, FADE, "Copy").focused;
        copies[(n + 1) % 2] = now;
        ++n;
    };
    settle(body);
    click(middle(row().label), body);
    frame(body);
    frame(body);
    EXPECT_TRUE(focused_row);
    move(along(row().track, 0.2f), body);
    press(body);
    move(along(row().track, 0.3f), body);
    move(along(row().track, 0.4f), body);
    release(body);
    EXPECT_FLOAT_EQ(copies[0], 0.4f);
    EXPECT_FLOAT_EQ(copies[1], 0.4f);
}

TEST_F(SettingRowTest, TheFocusedRowShowsItsStripAndACellClickSetsIt) {
    const std::uint32_t slot = offsetof(EditParams, tint) / 4;
    const auto body = [&] { setting_row(settings.tint, 0, CENTRED, "Tint"); };
    settle(body);
    click(middle(row().label), body);
    row_memory::set_pending(row_memory::RowStripOffer{
        {{"-20", -20, nullptr}, {"0", 0, nullptr}, {"+20", 20, nullptr}}, slot});
    frame(body);
    // The third cell of three across the strip under the row.
    const float w = steps::cell_width(row().row.min.x, row().row.max.x, 3);
    const float x = steps::cell_left(row().row.min.x, w, 2) + w / 2;
    click(ImVec2(x, row().row.max.y + 20), body);
    EXPECT_FLOAT_EQ(settings.tint, 0.2f);
    // The row memory knows what the focused row shows.
    const auto focus = std::get<row_memory::SettingTarget>(row_memory::focus());
    EXPECT_EQ(focus.slot, slot);
    EXPECT_EQ(focus.spec, CENTRED);
}

TEST_F(SettingRowTest, APressThatMovesTheFocusMovesNoRowUnderThePointer) {
    float second_top = 0, end = 0;
    const auto body = [&] {
        setting_row(settings.exposure_ev, 0, SliderSpec::units(-5, 5, 2, " EV"), "Exposure");
        second_top = ImGui::GetCursorScreenPos().y;
        setting_row(settings.fade, 0, FADE, "Fade");
        end = ImGui::GetCursorScreenPos().y;
    };
    settle(body);
    const float plain = second_top;
    click(middle(row(0).label), body);
    frame(body);
    const float under_strip = second_top;
    EXPECT_EQ(under_strip, plain + steps::STRIP_HEIGHT);
    // Pressed on the second row's track: it takes the focus, and stays put
    // under the pointer while the button is held.
    const ImVec2 on_fade(
        along(steps::layout(ImVec2(origin.x, under_strip), panel_width - 16).track, 0.5f));
    move(on_fade, body);
    press(body);
    frame(body);
    EXPECT_EQ(focused(), row_memory::setting_row_id(&settings.fade));
    EXPECT_EQ(second_top, under_strip);
    EXPECT_FLOAT_EQ(settings.fade, 0.5f);
    // Released, the strip moves to it and the space it left stays while
    // the pointer rests below that space; once the pointer is above it
    // the rows close up.
    release(body);
    frame(body);
    frame(body);
    EXPECT_EQ(second_top, under_strip);
    move(ImVec2(on_fade.x, on_fade.y + steps::STRIP_HEIGHT), body);
    EXPECT_EQ(second_top, under_strip);
    move(middle(row(0).label), body);
    frame(body);
    EXPECT_EQ(second_top, plain);
    // The keys move the strip and leave no space behind, wherever the
    // pointer rests.
    move(ImVec2(on_fade.x, on_fade.y + steps::STRIP_HEIGHT), body);
    frame(body, {key(SDL_SCANCODE_UP)});
    frame(body);
    EXPECT_EQ(second_top, under_strip);
    EXPECT_EQ(end, under_strip + steps::ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y);
}

TEST_F(SettingRowTest, ARowOfADisabledGroupIgnoresThePointerButSaysWhy) {
    Response r;
    const auto body = [&] {
        ImGui::BeginDisabled();
        r = setting_row(settings.fade, 0, FADE, "Fade");
        ImGui::EndDisabled();
    };
    settle(body);
    click(along(row().track, 0.8f), body);
    EXPECT_EQ(settings.fade, 0);
    move(middle(row().label), body);
    EXPECT_TRUE(r.hovered_disabled);
    EXPECT_FALSE(r.hovered);
}

TEST_F(SettingRowTest, TheCompactRowResetsAndStepsLikeTheFullOne) {
    desktop = false;
    settings.tint = 0.5f;
    ImVec2 min, max;
    const auto body = [&] {
        setting_row(settings.tint, 0, CENTRED, "Tint");
        min = ImGui::GetItemRectMin();
        max = ImGui::GetItemRectMax();
    };
    settle(body);
    const ImVec2 at(min.x + 20, (min.y + max.y) / 2);
    modifiers(false, true);
    move(at, body);
    scroll(50, body);
    EXPECT_FLOAT_EQ(settings.tint, 0.51f);
    modifiers(false, false);
    // The slider's own click would move it; the double-click puts it back.
    click(at, body);
    move(at, body);
    press(body);
    release(body);
    EXPECT_EQ(settings.tint, 0);
}

// A label longer than its place ends in "…" instead of running on: in the
// full form within its column, the whole label then the row's hover text;
// in the compact form within the panel.
TEST_F(SettingRowTest, ALabelLongerThanItsPlaceEndsInsteadOfRunningOn) {
    desktop = false;
    panel_width = 200;
    float right = 0, edge = 0;
    const auto compact = [&] {
        setting_row(settings.white_point, 0, LOG, "Highlight roll-off");
        right = ImGui::GetItemRectMax().x;
        edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    };
    settle(compact);
    EXPECT_LE(right, edge) << "the label runs past the panel";

    desktop = true;
    panel_width = 404;
    float own = 0.5f;  // not a setting: no name of its own to show instead
    Response r;
    const auto full = [&] { r = setting_row(own, 0, FADE, "Remove chromatic aberration"); };
    settle(full);
    EXPECT_EQ(r.hover_text, "Remove chromatic aberration");
    const auto fitting = [&] { r = setting_row(own, 0, FADE, "Fade"); };
    settle(fitting);
    EXPECT_EQ(r.hover_text, "");
}

TEST_F(SettingRowTest, ATableOfRowsDrawsEachAndReportsAChange) {
    constexpr std::array<Row, 2> TONE = {{
        {"Contrast", &EditParams::contrast, SliderSpec::centred(0.25f, 1, 2.5f)},
        {"Fade", &EditParams::fade, FADE, "Softens the blacks"},
    }};
    bool changed = false;
    const auto body = [&] { changed = setting_rows(settings, TONE); };
    settle(body);
    EXPECT_FALSE(changed);
    move(along(row(1).track, 0.5f), body);
    press(body);
    EXPECT_TRUE(changed);
    release(body);
    EXPECT_FLOAT_EQ(settings.fade, 0.5f);
    EXPECT_EQ(settings.contrast, 1);
}

}  // namespace
}  // namespace orvan::rows
