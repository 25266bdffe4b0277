// Jumping through the history, the list of states in order, and what each
// step is called.

#include <gtest/gtest.h>

#include "history/history.h"
#include "history/step_titles.h"

namespace orvan {
namespace {

// States that differ in this one value alone, so a test can tell from the exposure which step it
// got back.
EditState with_exposure(float ev) {
    EditState s;
    s.settings.exposure_ev = ev;
    return s;
}

TEST(HistoryJump, StepsInOrderAndTheirBounds) {
    History h;
    EXPECT_TRUE(h.entries().empty());
    h.record(with_exposure(0), true);
    h.record(with_exposure(1), true);
    h.record(with_exposure(2), true);
    // Leaves 0 on the undo list, 1 as the kept state and 2 on the redo list.
    h.undo();
    // Two changes and one undo: on step 1 of 0..2.
    ASSERT_EQ(h.entries().size(), 3u);
    EXPECT_EQ(h.current_step(), 1u);
    // Each exposure equals its step number, so this also proves that the redo part is listed in
    // the right direction.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(h.entries()[i]->settings.exposure_ev, static_cast<float>(i));

    // The state passed equals the kept one, so the recording inside the jump adds nothing. A
    // different state would empty the redo list, and step 2 would be gone for the checks below.
    EXPECT_FALSE(h.jump_to(with_exposure(1), 1));  // the current step
    // With one undo and one redo state the last step is 1 + 1 = 2.
    EXPECT_FALSE(h.jump_to(with_exposure(1), 3));  // past the last
    auto s = h.jump_to(with_exposure(1), 2);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->settings.exposure_ev, 2.0f);
    EXPECT_EQ(h.current_step(), 2u);
    // Two undos in a row, which is why both later states are on the redo list at the end.
    s = h.jump_to(with_exposure(2), 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->settings.exposure_ev, 0.0f);
    EXPECT_EQ(h.redo_count(), 2u);
}

TEST(HistoryJump, AnUnsavedChangeBecomesAStepFirst) {
    History h;
    h.record(with_exposure(0), true);
    h.record(with_exposure(1), true);
    // Exposure 5 was never recorded (the user is still on it): jumping keeps it.
    auto s = h.jump_to(with_exposure(5), 0);
    // The jump first puts 1 on the undo list and keeps 5, then goes back twice to 0. The timeline
    // is then 0, 1, 5, with 5 still within reach of redo.
    ASSERT_TRUE(s);
    EXPECT_EQ(h.entries().size(), 3u);
    EXPECT_EQ(h.entries()[2]->settings.exposure_ev, 5.0f);
}

TEST(HistoryJump, UndoStopsAfterTwoHundredSteps) {
    History h;
    h.record(with_exposure(0), true);
    // The first record only keeps state 0, so these 201 calls push 201 states and the last push
    // drops state 0.
    for (int i = 1; i <= 201; ++i) h.record(with_exposure(static_cast<float>(i)), true);
    int undone = 0;
    while (h.undo()) ++undone;
    // The loop ends on the first undo that returns none, so it counts exactly the states on the
    // list.
    EXPECT_EQ(undone, 200);
    EXPECT_EQ(h.kept()->settings.exposure_ev, 1.0f);  // step 0 was dropped
}

// Each block starts again from the default state, so only the differences set in it can explain
// the title.
TEST(StepTitles, TheFirstRuleThatAppliesNamesTheStep) {
    // Only slot 0, the exposure, has a label here, which lets the later cases reach the titles for
    // unlabelled slots. The value is cut to a whole number to keep the expected texts simple.
    const history::SlotWords words{[](std::uint32_t slot) -> std::optional<std::string> {
                                       if (slot == 0) return "Exposure";
                                       return std::nullopt;
                                   },
                                   [](std::uint32_t, float v) -> std::optional<std::string> {
                                       return std::to_string(static_cast<int>(v));
                                   }};
    const EditState a;
    const auto title = [&](const EditState& after) {
        return history::describe_change(a, after, words);
    };
    using T = history::StepTitle;

    EditState s = a;
    s.look_name = "warm_sepia.toml";
    s.settings.exposure_ev = 1;  // the look wins
    EXPECT_EQ(title(s), (T{"Look", "Warm Sepia"}));

    s = a;
    auto stock = std::make_shared<FilmStock>(FilmStock::built_in_slide());
    // The stock is built as a mutable copy so that it can be renamed before the state shares it as
    // const.
    stock->name = "Caravan 400 (shared)";
    s.stock = stock;
    EXPECT_EQ(title(s), (T{"Film", "Caravan 400"}));
    // The opposite direction: the default state has no stock, so the title names the built-in one.
    EXPECT_EQ(history::describe_change(s, a, words), (T{"Film", "Built-in"}));

    s = a;
    s.masks = std::make_shared<const std::vector<Mask>>(std::vector<Mask>(1));
    EXPECT_EQ(title(s), (T{"Masks", "added"}));
    EXPECT_EQ(history::describe_change(s, a, words), (T{"Masks", "deleted"}));

    EditState with_spot = a;
    with_spot.spots = std::make_shared<const std::vector<Spot>>(std::vector<Spot>(1));
    // Both states hold one spot and only its position differs, so there is a title but neither
    // "added" nor "deleted".
    EditState moved = with_spot;
    Spot spot;
    spot.at = {0.3f, 0.3f};
    moved.spots = std::make_shared<const std::vector<Spot>>(std::vector<Spot>{spot});
    EXPECT_EQ(history::describe_change(with_spot, moved, words), (T{"Spot removal", {}}));

    s = a;
    s.settings.exposure_ev = 2;
    EXPECT_EQ(title(s), (T{"Exposure", "2"}));
    // The exposure of 2 set above is still in `s`, which makes two differing slots.
    s.settings.contrast = 1.2f;  // one paste, two settings
    EXPECT_EQ(title(s), (T{"Settings", "2 changed"}));
    s = a;
    s.settings.tone_curve[2] = 0.6f;  // no label: a point of the tone curve
    EXPECT_EQ(title(s), (T{"Tone curve", {}}));
    s = a;
    s.settings.temperature = 0.1f;  // no label and no curve: a plain change
    EXPECT_EQ(title(s), (T{"Change", {}}));
    s = a;
    // A single changed value, yet the title comes from the slot's range and not from a label or a
    // count.
    s.settings.point_colors.slots[0].hue_shift = 10;
    EXPECT_EQ(title(s), (T{"Point Color", {}}));

    s = a;
    s.camera_controls.rating_thirds = 3;
    s.camera_controls.toner = Toner::sepia;
    EXPECT_EQ(title(s).title, "Rated at");
    // Back at its default the rating no longer differs, and the toner behind it in the order gets
    // its turn.
    s.camera_controls.rating_thirds = 0;
    EXPECT_EQ(title(s), (T{"Toner", "Sepia"}));
    s = a;
    s.camera_controls.process = Process::cross_process;
    EXPECT_EQ(title(s), (T{"Process", "Cross-process"}));
    s = a;
    s.camera_controls.filter = LensFilter::fluorescent;
    EXPECT_EQ(title(s), (T{"Filter", "Fluorescent (magenta)"}));
    s = a;
    s.camera_controls.effect = EffectFilter::mist_quarter;
    EXPECT_EQ(title(s), (T{"Front slot", "Mist ¼"}));

    s = a;
    s.framing.quarter_turns = 1;
    // Both framing and border differ here; the crop is checked first, and the border shows only
    // once the framing is put back.
    s.border.size = 0.1f;
    EXPECT_EQ(title(s), (T{"Crop", {}}));
    s.framing = a.framing;
    EXPECT_EQ(title(s), (T{"Border", {}}));
    s = a;
    s.mix = 0.5f;
    EXPECT_EQ(title(s), (T{"Mixing looks", {}}));
    s = a;
    // Only the label changes. `history_steps_equal` ignores it, so such a pair would not be
    // recorded as a step, but the description still sees it.
    s.lut_label = "teal.cube (33³)";
    EXPECT_EQ(title(s), (T{"LUT", {}}));
    s = a;
    // No look stock is set, so the switch leaves the film in use as it was and no rule applies.
    s.use_look_stock = false;
    EXPECT_EQ(title(s), (T{"Change", {}}));
}

}  // namespace
}  // namespace orvan
