// What a history step is called when one setting changed, in the words of
// the rows the inspector drew: the sliders that lie after the point curves
// in the settings record are named and valued like those before them.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "history/panel.h"
#include "history/step_titles.h"
#include "platform/tests/widget_frames.h"
#include "rows/setting_row.h"

namespace orvan::history {
namespace {

using sliders::SliderSpec;
using testing_widgets::WidgetFrames;

constexpr SliderSpec CENTRED = SliderSpec::centred(-1, 0, 1);
constexpr SliderSpec AMOUNT = SliderSpec::linear(0, 1);

struct SliderCase {
    std::size_t offset;
    SliderSpec spec;
    float value;
    const char* title;
    const char* detail;
};

class StepTitleRows : public WidgetFrames {
  protected:
    float& at(EditParams& p, std::size_t offset) {
        return *reinterpret_cast<float*>(reinterpret_cast<std::byte*>(&p) + offset);
    }
};

TEST_F(StepTitleRows, ASliderAfterThePointCurvesIsNamedWithItsValue) {
    const SliderCase cases[] = {
        {offsetof(EditParams, dehaze), CENTRED, 0.25f, "Dehaze", "+25"},
        {offsetof(EditParams, vibrance), CENTRED, -0.5f, "Vibrance", "-50"},
        {offsetof(EditParams, whites), CENTRED, 0.1f, "Whites", "+10"},
        {offsetof(EditParams, texture), CENTRED, 0.3f, "Texture", "+30"},
        {offsetof(EditParams, grade_shadow_hue), SliderSpec::units(0, 360, 0, "°"), 200,
         "Shadows hue", "200°"},
        {offsetof(EditParams, calib_red_hue), CENTRED, -0.2f, "Red primary hue", "-20"},
        {offsetof(EditParams, gray_blue), CENTRED, 0.4f, "B&W blue", "+40"},
        {offsetof(EditParams, grain_roughness), AMOUNT, 0.8f, "Grain roughness", "80"},
        {offsetof(EditParams, lens_manual_distortion), CENTRED, 0.15f, "Manual distortion",
         "+15"},
        {offsetof(EditParams, print_contrast), CENTRED, 0.6f, "Paper contrast", "+60"},
        {offsetof(EditParams, print_tint), CENTRED, -0.05f, "Print tint", "-5"},
        {offsetof(EditParams, diffusion_warmth), CENTRED, 1, "Glow warmth", "+100"},
    };
    // The rows are laid out once, as the inspector would, so that the
    // history knows each one's spec.
    const auto body = [&] {
        for (const SliderCase& c : cases) rows::setting_row(at(settings, c.offset), 0, c.spec, "row");
    };
    settle(body);
    const SlotWords words = row_slot_words();
    for (const SliderCase& c : cases) {
        SCOPED_TRACE(c.title);
        EditState before, after;
        at(after.settings, c.offset) = c.value;
        EXPECT_EQ(describe_change(before, after, words), (StepTitle{c.title, c.detail}));
    }
    // A choice row has a name but no slider to say its value.
    EditState before, after;
    after.settings.vignette_style = 3;
    EXPECT_EQ(describe_change(before, after, words), (StepTitle{"Vignette style", {}}));
}

TEST(StepTitles, OnlyTheCurvesAreCalledToneCurve) {
    const SlotWords words = row_slot_words();
    const EditState before;
    const auto title = [&](const EditState& after) { return describe_change(before, after, words); };
    using T = StepTitle;

    EditState s;
    s.settings.curve_master = PointCurve::from_points(std::vector<CurvePoint>{{0, 0.1f}, {1, 1}});
    EXPECT_EQ(title(s), (T{"Tone curve", {}}));
    s = before;
    s.settings.curve_blue.points[15].y = 0.5f;  // the last slot of the curves
    EXPECT_EQ(title(s), (T{"Tone curve", {}}));
    s = before;
    s.settings.parametric_darks = 0.2f;  // the parametric curve's rows carry no label of their own
    EXPECT_EQ(title(s), (T{"Tone curve", {}}));
    s = before;
    s.settings.print_paper = 1;  // a choice without a label
    EXPECT_EQ(title(s), (T{"Change", {}}));
    s = before;
    s.settings.dehaze = 0.1f;  // one paste, two settings after the curves
    s.settings.print_warmth = 0.1f;
    EXPECT_EQ(title(s), (T{"Settings", "2 changed"}));
}

}  // namespace
}  // namespace orvan::history
