// Automatic settings and the white-balance picker: the bisection and the
// quantisation they share, the measure of a render, Auto on scenes whose
// answer is known, and the picker's neutral render.

#include "edit/analysis/auto.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "edit/analysis/tests/pictures.h"
#include "edit/pipeline/render.h"
#include "edit/pipeline/tests/render_testing.h"
#include "interchange/lut.h"
#include "lens/correction.h"
#include "linear_image.h"

namespace orvan {
namespace {

using automatic::bisect;
using automatic::quantise;
using pictures::uniform;

// ---- Bisection ----

TEST(Bisect, FindsTheCrossingWithinTwelveTests) {
    // Each crossing lies strictly between the ends, 4.999 just inside the upper one, so neither
    // end is returned early and the whole search runs.
    for (const float crossing : {-4.3f, -0.01f, 0.0f, 1.7f, 4.999f}) {
        int calls = 0;
        const float x = bisect(-5, 5, [&](float v) {
            ++calls;
            return v < crossing;
        });
        // Two of the twelve tests go to the ends and ten halve the range: 10 wide becomes 10 /
        // 1024, and the tolerance is half of that last bracket.
        EXPECT_NEAR(x, crossing, 10.0f / 2048) << crossing;
        EXPECT_LE(calls, 12);
    }
}

// True means the answer lies higher. With the crossing at 1, the middle 0 tests true and keeps 0
// to 5, whose middle 2.5 tests false and keeps 0 to 2.5.
TEST(Bisect, FirstMidpointsAreTheMiddleThenTheMiddleOfTheHalfChosen) {
    std::vector<float> seen;
    bisect(-5, 5, [&](float v) {
        seen.push_back(v);
        return v < 1.0f;
    });
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], 5.0f);   // hi first
    EXPECT_EQ(seen[1], -5.0f);  // then lo
    EXPECT_EQ(seen[2], 0.0f);
    EXPECT_EQ(seen[3], 2.5f);
    EXPECT_EQ(seen.size(), 12u) << "no search stops early";
}

// The comma in each predicate counts the call and then gives a fixed answer. True at the upper end
// settles the search in one call; false there needs a second call, at the lower end, which is then
// the result.
TEST(Bisect, AnEndTheTestCannotLeaveIsTheResult) {
    int calls = 0;
    EXPECT_EQ(bisect(0, 0.6f, [&](float) { return ++calls, true; }), 0.6f);
    EXPECT_EQ(calls, 1);
    calls = 0;
    EXPECT_EQ(bisect(0, 0.6f, [&](float) { return ++calls, false; }), 0.0f);
    EXPECT_EQ(calls, 2);
}

TEST(Quantise, NearestStepWithHalvesAwayFromZero) {
    struct Case {
        float value, step, want;
    };
    // 0.125 is 2.5 steps of 0.05 and goes to 3 steps, 0.15, while 0.124 is 2.48 steps and goes to
    // 2. At the fine step 0.9976 is 199.52 steps, so it reaches 200, exactly 1.
    for (const Case& c :
         {Case{0.125f, 0.05f, 0.15f}, Case{-0.125f, 0.05f, -0.15f}, Case{0.124f, 0.05f, 0.1f},
          Case{0.125f, 0.005f, 0.125f}, Case{0.1274f, 0.005f, 0.125f}, Case{0.9976f, 0.005f, 1.0f},
          Case{0.3349f, 0.01f, 0.33f}, Case{0.0f, 0.01f, 0.0f}})
        EXPECT_FLOAT_EQ(quantise(c.value, c.step), c.want) << c.value << " to " << c.step;
}

// ---- Measure ----

TEST(Measure, OfAPictureAsItStands) {
    // 200 pixels: 198 at mid grey, one black, one clipped white.
    LinearImage img = uniform(20, 10, {0.18f, 0.18f, 0.18f});
    // Three floats from a pixel's start are its colour; the alpha after them is left alone. Pixel
    // 199 is the last.
    std::fill_n(img.pixels.data(), 3, 0.0f);
    std::fill_n(img.pixels.data() + 4 * 199, 3, 2.0f);
    const automatic::AutoMeasure m = automatic::measure_rendered(img);
    const double grey_log = std::log2(0.2126f * 0.18f + 0.7152f * 0.18f + 0.0722f * 0.18f);
    // The white enters the mean with its full light, log2(2) = 1, though its display value stops
    // at 1. The black enters at a floor of 0.0001, about −13.3, since the logarithm of 0 would
    // make the mean infinite.
    EXPECT_NEAR(m.log_mean, (198 * grey_log + std::log2(0.0001) + 1.0) / 200, 1e-5);
    // ⌊0.995 × 200⌋ = 199 is the white; ⌊0.005 × 200⌋ = 1 is grey, not the black.
    EXPECT_FLOAT_EQ(m.high_point, 1.0f);
    // The points are encoded display values, not linear light: 0.18 encodes to 0.4614.
    EXPECT_NEAR(m.low_point, 0.4614f, 1e-3);
    EXPECT_FLOAT_EQ(m.high_clip, 1.0f / 200);
    EXPECT_FLOAT_EQ(m.low_clip, 1.0f / 200);
    EXPECT_FLOAT_EQ(m.colourfulness, 0.0f);
}

TEST(Measure, ColourfulnessCountsEveryPixelButOnlyThoseAboveTheFloor) {
    LinearImage img = uniform(2, 1, {0.0001f, 0.0001f, 0.0001f});  // encoded ≈ 0.0013: below 0.02
    img.pixels[0] = 0.5f;  // one pixel pure red: saturation 1
    img.pixels[1] = img.pixels[2] = 0.0f;
    // The red pixel adds a saturation of 1 and the dark one nothing, and the sum is divided by
    // both pixels: 1 / 2. Dividing by the pixels above the floor alone would give 1.
    EXPECT_FLOAT_EQ(automatic::measure_rendered(img).colourfulness, 0.5f);
}

// The measure and Auto itself must both refuse, with the same message. The assertions end the test
// before error() is read from a result that holds a value.
TEST(Measure, AnEmptyPhotoIsRefused) {
    const auto m = automatic::measure(LinearImage{}, EditParams{}, nullptr, nullptr);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), automatic::EMPTY_PHOTO);
    const auto a = automatic::auto_settings(LinearImage{}, EditParams{}, nullptr, nullptr);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error(), automatic::EMPTY_PHOTO);
}

// ---- Auto ----

TEST(AutoSettings, BringsAGreySceneToMiddleGrey) {
    const LinearImage grey = uniform(300, 200, {0.05f, 0.05f, 0.05f});
    const auto found = automatic::auto_settings(grey, EditParams{}, nullptr, nullptr);
    ASSERT_TRUE(found) << found.error();
    // A value already on the 0.05 grid comes back unchanged from quantise, so this shows the
    // exposure was rounded before it was returned.
    EXPECT_FLOAT_EQ(found->exposure_ev, quantise(found->exposure_ev, 0.05f));
    EXPECT_EQ(found->highlights, 0.0f) << "nothing clips";
    EXPECT_EQ(found->shadows, 0.0f);
    EXPECT_FLOAT_EQ(found->vibrance, 0.25f) << "a grey render has no colour";
    // The last search saw vibrance 0: one exposure step either side of the
    // result lies either side of middle grey.
    EditParams seen = *found;
    seen.vibrance = 0;
    // Rounding to 0.05 moves the exposure by at most 0.025, so a whole step down must measure
    // below the target and a whole step up must not.
    for (const float step : {-0.05f, 0.05f}) {
        seen.exposure_ev = found->exposure_ev + step;
        const auto m = automatic::measure(grey, seen, nullptr, nullptr);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->log_mean < automatic::EXPOSURE_TARGET, step < 0) << found->exposure_ev << step;
    }
}

TEST(AutoSettings, ExposureBeyondTheRangeSearchesOneStopFurther) {
    struct Case {
        float level, want;
    };
    // 1e-7 lies about 21 stops below 0.18 and 400 about 11 stops above it, far more than the
    // search can make up, so each result is the limit on its side.
    for (const Case& c : {Case{1e-7f, 6.0f}, Case{400.0f, -6.0f}}) {
        const auto found = automatic::auto_settings(uniform(8, 8, {c.level, c.level, c.level}),
                                                    EditParams{}, nullptr, nullptr);
        ASSERT_TRUE(found) << found.error();
        EXPECT_FLOAT_EQ(found->exposure_ev, c.want) << c.level;
    }
}

// The starting settings are set away from neutral, so a field that Auto reset or switched off for
// its own measuring and failed to restore would show in the comparison.
TEST(AutoSettings, ChangesOnlyItsSixControls) {
    EditParams p = render_testing::busy_film();
    p.grain_amount = 0.35f;
    p.lut_strength = 0.7f;
    p.tone_curve = {0.02f, 0.3f, 0.5f, 0.7f, 0.95f};
    p.contrast = 1.3f;
    p.exposure_ev = 0.7f;
    p.whites = 0.2f;
    const FilmStock stock = render_testing::negative();
    const auto found = automatic::auto_settings(render_testing::scene(120, 80), p, nullptr, &stock);
    ASSERT_TRUE(found) << found.error();
    EditParams back = *found;
    // Puts the six controls Auto may write back to their input values; whatever still differs
    // after that is a change it must not make.
    for (float EditParams::*f :
         {&EditParams::exposure_ev, &EditParams::highlights, &EditParams::shadows,
          &EditParams::whites, &EditParams::blacks, &EditParams::vibrance})
        back.*f = p.*f;
    EXPECT_EQ(back.as_floats(), p.as_floats()) << "every other field bit for bit, grain included";
    EXPECT_FLOAT_EQ(found->highlights, quantise(found->highlights, 0.01f));
}

// Auto's change is the difference between what it found and what it was passed, added to the
// user's value: 0.2 + (1.0 − 0.5) = 0.7. Copying the found 1.0 would write the look's 0.3 into the
// user's own settings.
TEST(AutoSettings, AddsItsChangesToTheUsersOwnSettings) {
    EditParams passed, found, user;
    passed.exposure_ev = 0.5f;  // the user's 0.2 with a blended look's 0.3
    found = passed;
    found.exposure_ev = 1.0f;
    found.blacks = -0.1f;
    found.temperature = 0.4f;  // not Auto's
    user.exposure_ev = 0.2f;
    automatic::add_auto_changes(user, passed, found);
    EXPECT_FLOAT_EQ(user.exposure_ev, 0.7f);
    EXPECT_FLOAT_EQ(user.blacks, -0.1f);
    EXPECT_EQ(user.temperature, 0.0f);
}

// ---- Picker ----

class Picker : public testing::Test {
  protected:
    // Solves for the pick, then sends the same pick through the solved settings with the same LUT
    // and stock and checks that it comes out grey. A failed ASSERT here leaves this helper only;
    // the calling test goes on to its next pick.
    static void expect_neutral(const Rgb& pick, const EditParams& settings, const FilmStock* stock,
                               const Lut3d* lut = nullptr) {
        const auto picked = automatic::white_balance_from_pick(pick, settings, lut, stock);
        ASSERT_TRUE(picked) << picked.error();
        // The neutrality checks below hold only for a pick the sliders can reach, so callers must
        // pass such colours.
        EXPECT_FALSE(picked->beyond_reach());
        const auto c = automatic::pick_through(pick, picked->settings, lut, stock);
        ASSERT_TRUE(c);
        // The solve is quantised to 0.005 of the sliders: close, not exact.
        EXPECT_NEAR((*c)[2] / (*c)[0], 1.0f, 0.03f);
        // Blue over red tells warm from cool, and green over the geometric mean of red and blue
        // tells green from magenta. Three equal channels give 1 in both, whatever the brightness.
        EXPECT_NEAR((*c)[1] / std::sqrt((*c)[0] * (*c)[2]), 1.0f, 0.03f);
    }
};

TEST_F(Picker, RendersThePickedColourNeutral) {
    // A warm, a cool and a magenta pick, so the solve has to move in both directions of
    // temperature and also correct the tint.
    expect_neutral({0.22f, 0.20f, 0.17f}, EditParams{}, nullptr);
    expect_neutral({0.15f, 0.17f, 0.19f}, EditParams{}, nullptr);
    expect_neutral({0.2f, 0.17f, 0.2f}, EditParams{}, nullptr);
}

TEST_F(Picker, SolvesThroughTheFilmAndTheLut) {
    EditParams film_on;
    film_on.film_amount = 1;
    const FilmStock stock = render_testing::negative();
    expect_neutral({0.22f, 0.18f, 0.15f}, film_on, &stock);

    // A LUT that cools everything: the same pick needs more warmth.
    std::vector<Rgb> entries;
    // Red runs fastest, then green, then blue. Black becomes (0, 0, 0.1) and white (0.9, 1, 1):
    // less red and more blue throughout.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) entries.push_back({0.9f * r, 1.0f * g, 0.1f + 0.9f * b});
    const auto lut = Lut3d::from_data(2, entries);
    ASSERT_TRUE(lut);
    const Rgb pick{0.2f, 0.2f, 0.2f};
    expect_neutral(pick, EditParams{}, nullptr, &*lut);
    const auto plain = automatic::white_balance_from_pick(pick, EditParams{}, nullptr, nullptr);
    const auto cooled = automatic::white_balance_from_pick(pick, EditParams{}, &*lut, nullptr);
    ASSERT_TRUE(plain && cooled);
    // A higher temperature is a warmer render, so the solve that has to undo the LUT's cooling
    // must end above the one without it.
    EXPECT_GT(cooled->settings.temperature, plain->settings.temperature);
}

TEST_F(Picker, KeepsEveryOtherFieldAndQuantises) {
    EditParams p;
    p.grain_amount = 0.5f;
    p.exposure_ev = -0.3f;
    const auto picked =
        automatic::white_balance_from_pick({0.25f, 0.2f, 0.1f}, p, nullptr, nullptr);
    ASSERT_TRUE(picked);
    EditParams back = picked->settings;
    // Only the two balance sliders may differ from the input; with them put back, every field must
    // compare equal.
    back.temperature = p.temperature;
    back.tint = p.tint;
    EXPECT_EQ(back.as_floats(), p.as_floats());
    EXPECT_FLOAT_EQ(picked->settings.temperature, quantise(picked->settings.temperature, 0.005f));
    EXPECT_FLOAT_EQ(picked->settings.tint, quantise(picked->settings.tint, 0.005f));
}

TEST_F(Picker, AColourBeyondTheSlidersGivesTheEndOfTheRange) {
    const auto blue =
        automatic::white_balance_from_pick({0.002f, 0.02f, 0.9f}, EditParams{}, nullptr, nullptr);
    ASSERT_TRUE(blue);
    EXPECT_EQ(blue->settings.temperature, 1.0f);
    EXPECT_TRUE(blue->temperature_at_end);
    EXPECT_TRUE(blue->beyond_reach());
    // Black has no channel ratios to balance, they would be 0 / 0, yet the call must succeed with
    // finite sliders, as a NaN would spread into every later render.
    const auto black =
        automatic::white_balance_from_pick({0, 0, 0}, EditParams{}, nullptr, nullptr);
    ASSERT_TRUE(black);
    EXPECT_TRUE(std::isfinite(black->settings.temperature) && std::isfinite(black->settings.tint));
}

// A pick the sliders just reach solves to a value that quantises to 1; that
// is no colour beyond their reach.
TEST_F(Picker, AValueThatOnlyRoundsToTheEndIsWithinReach) {
    // An ASSERT cannot stand in a function that returns a value, so the lambda uses EXPECT.
    const auto solve = [](float blue) {
        const auto r =
            automatic::white_balance_from_pick({0.2f, 0.2f, blue}, EditParams{}, nullptr, nullptr);
        EXPECT_TRUE(r);
        return *r;
    };
    // Bisect on the pick's blue between one the sliders neutralise and one
    // they cannot, down to the last pick they still reach.
    float reached = 0.2f, beyond = 5.0f;
    // The bisection needs one end on each side of the limit; without that its result would mean
    // nothing.
    ASSERT_FALSE(solve(reached).temperature_at_end);
    ASSERT_TRUE(solve(beyond).temperature_at_end);
    for (int i = 0; i < 20; ++i) {
        // The geometric mean halves the ratio of the ends rather than their distance: the first
        // middle is √(0.2 × 5) = 1. Twenty halvings shrink the ratio of 25, about 4.6 stops, to a
        // few millionths of a stop.
        const float mid = std::sqrt(reached * beyond);
        (solve(mid).temperature_at_end ? beyond : reached) = mid;
    }
    // The last reachable pick solves to just under 1, and anything from 0.9975 rounds to 1 in
    // steps of 0.005. The flag must therefore come from the solve before rounding, not from the
    // rounded slider.
    const automatic::PickedBalance edge = solve(reached);
    EXPECT_EQ(edge.settings.temperature, 1.0f);
    EXPECT_FALSE(edge.temperature_at_end);
}

}  // namespace
}  // namespace orvan
