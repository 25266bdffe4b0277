// The edit history through the application: what the list calls a step
// (the rows' own labels and value texts), no step without a change when a
// photo comes back, and no history left for a photo Orvan forgot.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/recent_strip/recent_strip.h"
#include "app/tests/app_fixture.h"
#include "history/panel.h"
#include "history/step_titles.h"

namespace orvan::testing_app {
namespace {

// Drives the App through headless frames and reads its edit history back. The first test hands
// pairs of edit states to describe_change and compares the titles with the words the setting rows
// show. The other two move between photos with take_in and count undo steps, once for a photo that
// comes back and once for one that was removed. Edits are written straight into app.settings, and
// a frame() follows before the history is read.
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
    // The values are expected as displayed: 1.9 becomes 1.90 EV, and a grain amount of 0.3 becomes
    // 30. A slot whose value text is not known keeps its title and has no value, while two changed
    // slots give a count in place of a name.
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
        // Every case starts from a copy of the same state, so the changes do not add up and each
        // title describes its own case alone.
        EditState after = before;
        c.change(after.settings);
        EXPECT_EQ(history::describe_change(before, after, history::row_slot_words()), c.want)
            << c.what;
    }
}

TEST_F(AppTest, APhotoOpenedAgainComesBackWithoutAStepThatChangesNothing) {
    struct Case {
        const char* what;
        const char* look;
    };
    const Case cases[] = {
        {"the built-in film", "format = 2\nfilm_amount = 1.0\n"},
        {"a stock of its own", "format = 2\nstock = \"caravan_400\"\nfilm_amount = 1.0\n"},
    };
    for (const Case& c : cases) {
        App& app = make();
        // The look is applied before the photo is taken in, so it is no step of this photo: the
        // count of 1 further down is the exposure alone.
        ASSERT_TRUE(app.apply_look_text(c.look, "")) << c.what;
        const fs::path a = scratch_ / fmt::format("a {}.png", c.what);
        take_in(app, a, 64, 48);
        frame();
        app.settings.exposure_ev = 1.5f;
        frame();
        ASSERT_EQ(app.history.undo_count(), 1u) << c.what;
        take_in(app, scratch_ / "b.png", 48, 64);
        frame();
        take_in(app, a, 64, 48);
        frame();
        frame();
        EXPECT_EQ(app.history.undo_count(), 1u) << c.what;
        const auto states = app.history.entries();
        // The next check reads the entry before the last one, and with fewer than two entries the
        // unsigned index would wrap.
        ASSERT_GE(states.size(), 2u);
        // The count alone could hide a swapped step. The last two states must still differ by the
        // exposure, not by something that reopening the photo filled in.
        EXPECT_EQ(history::describe_change(*states[states.size() - 2], *states.back(),
                                           history::row_slot_words())
                      .title,
                  "Exposure")
            << c.what;
        // One undo has to reach 0.0. An empty step on top would use up this undo and leave the
        // exposure at 1.5.
        app.undo();
        EXPECT_EQ(app.settings.exposure_ev, 0.0f) << c.what;
    }
}

TEST_F(AppTest, APhotoRemovedFromOrvanTakesItsHistoryWithIt) {
    // The photo is removed once while another one is open and once while it is itself on screen,
    // where its history is the one in use.
    for (const bool open_when_removed : {false, true}) {
        App& app = make();
        const fs::path a = scratch_ / "a.png", b = scratch_ / "b.png";
        take_in(app, a, 64, 48);
        frame();
        app.settings.exposure_ev = 1;
        frame();
        ASSERT_EQ(app.history.undo_count(), 1u);
        if (!open_when_removed) {
            take_in(app, b, 48, 64);
            frame();
        }
        recent_strip::remove_photo(app, a);
        // Another photo is taken in first, so that opening the removed one afterwards is a real
        // return to it. A history that survived would then show its one step.
        take_in(app, b, 48, 64);
        frame();
        take_in(app, a, 64, 48);
        frame();
        EXPECT_EQ(app.history.undo_count(), 0u) << open_when_removed;
        // The rolls' way of forgetting does the same.
        app.settings.exposure_ev = 2;
        frame();
        take_in(app, b, 48, 64);
        frame();
        // Here b is open in both rounds, so this checks the forgetting of a photo that has already
        // been left.
        app.forget_photo(a);
        take_in(app, a, 64, 48);
        frame();
        EXPECT_EQ(app.history.undo_count(), 0u) << open_when_removed;
    }
}

}  // namespace
}  // namespace orvan::testing_app
