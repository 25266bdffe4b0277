// Edit states and the undo list: stocks and LUTs by identity, the look's own
// LUT by its data alone, masks by content, floats by value; one step per
// settled change, at most 200, and the redo list emptied by a new step.

#include "history/history.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan {
namespace {

TEST(HistorySteps, EqualityFollowsTheRecordsRules) {
    const EditState a;
    EditState b = a;
    EXPECT_TRUE(history_steps_equal(a, b));

    b.framing.crop.left = -0.0f;  // +0 equals −0
    EXPECT_TRUE(history_steps_equal(a, b));

    auto stock = std::make_shared<const FilmStock>(FilmStock::built_in_slide());
    auto same_file_again = std::make_shared<const FilmStock>(FilmStock::built_in_slide());
    EditState s1 = a, s2 = a;
    s1.stock = stock;
    s2.stock = same_file_again;
    EXPECT_FALSE(history_steps_equal(s1, s2));  // loaded twice: two objects

    auto lut = std::make_shared<const Lut3d>(Lut3d::identity(2));
    EditState l1 = a, l2 = a;
    l1.look_lut = NamedLut{"a.cube", lut};
    l2.look_lut = NamedLut{"b.cube", lut};
    EXPECT_TRUE(history_steps_equal(l1, l2));  // the look's LUT: by its data only

    Mask m;
    m.name = "A";
    EditState m1 = a, m2 = a;
    m1.masks = std::make_shared<const std::vector<Mask>>(std::vector{m});
    m2.masks = std::make_shared<const std::vector<Mask>>(std::vector{m});
    EXPECT_TRUE(history_steps_equal(m1, m2));  // different lists, same content
    m.name = "B";
    m2.masks = std::make_shared<const std::vector<Mask>>(std::vector{m});
    EXPECT_FALSE(history_steps_equal(m1, m2));

    EditState n = a;
    n.settings.exposure_ev = std::nanf("");
    EXPECT_FALSE(history_steps_equal(n, n));  // NaN is unequal to itself
}

TEST(History, OneStepPerSettledChange) {
    History h;
    EditState s;
    EXPECT_FALSE(h.record(s, true));  // the first call keeps the state
    s.settings.exposure_ev = 1;
    EXPECT_FALSE(h.record(s, false));  // still dragging
    EXPECT_TRUE(h.record(s, true));
    EXPECT_FALSE(h.record(s, true));
    EXPECT_EQ(h.undo_count(), 1u);
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(h.redo_count(), 1u);
    s.settings.exposure_ev = 2;
    EXPECT_TRUE(h.record(s, true));
    EXPECT_EQ(h.redo_count(), 0u);
}

TEST(History, KeepsAtMost200Steps) {
    History h;
    EditState s;
    h.record(s, true);
    for (int i = 1; i <= 250; ++i) {
        s.settings.exposure_ev = static_cast<float>(i);
        h.record(s, true);
    }
    EXPECT_EQ(h.undo_count(), History::MAX_STEPS);
    EXPECT_EQ(h.undo_steps().front().settings.exposure_ev, 50.0f);
}

}  // namespace
}  // namespace orvan
