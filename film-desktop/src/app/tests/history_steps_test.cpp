// The edit history through the application: what the list calls a step
// (the rows' own labels and value texts), no step without a change when a
// photo comes back, and no history left for a photo Orvan forgot.

#include <gtest/gtest.h>

#include <functional>

#include "app/tests/app_fixture.h"
#include "history/panel.h"
#include "history/step_titles.h"

namespace orvan::testing_app {
namespace {

TEST_F(AppTest, HistoryStepsNameTheSettingAndItsValueAsTheRowShowsIt) {
    App& app = make();
    take_in(app, scratch_ / "a.png", 64, 48);
    app.open_sections.fill(true);  // every section's rows laid out once
    frame();
    frame();
    struct Case {
        const char* what;
        std::function<void(EditParams&)> change;
        history::StepTitle want;
    };
    const Case cases[] = {
        {"exposure", [](EditParams& s) { s.exposure_ev = 1.9f; }, {"Exposure", "1.90 EV"}},
        {"grain", [](EditParams& s) { s.grain_amount = 0.3f; }, {"Grain", "30"}},
        {"a mixer slot", [](EditParams& s) { s.red.hue = 12; }, {"Red Hue", "12°"}},
        // The magenta band's rows are not drawn while red is chosen.
        {"a mixer slot not laid out",
         [](EditParams& s) { s.magenta.hue_by_lightness = 5; },
         {"Magenta Hue, light vs dark", std::nullopt}},
        {"a slot without a label",
         [](EditParams& s) { s.tone_curve[2] = 0.6f; },
         {"Tone curve", std::nullopt}},
        {"two slots",
         [](EditParams& s) { s.exposure_ev = 1, s.contrast = 1.2f; },
         {"Settings", "2 changed"}},
    };
    const EditState before = app.edit_state();
    for (const Case& c : cases) {
        EditState after = before;
        c.change(after.settings);
        EXPECT_EQ(history::describe_change(before, after, history::row_slot_words()), c.want)
            << c.what;
    }
}

}  // namespace
}  // namespace orvan::testing_app
