/*
 * Checks how `CameraControls` folds its dials into an `EditParams`, and how the dials step, print
 * their labels and lay out test strips. `apply` returns a changed copy, and its folds run in a
 * fixed order that the toning test pins down. The stepping functions work on single dial values,
 * which may come from a file and lie outside the dial, so many cases use the 32-bit extremes or
 * unknown enum values. `test_strip` brings these together by giving one set of controls for each
 * position of a chosen dial.
 */
#include "edit/settings/dials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "edit/settings/params.h"

namespace orvan::controls {
namespace {

constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();

// Non-default exposure and shadow strength show that `apply` keeps existing edits instead of
// resetting them. The list then moves one field at a time, so a field left out of `is_default`
// would show up here.
TEST(Dials, DefaultControlsChangeNothing) {
    CameraControls c;
    EXPECT_TRUE(c.is_default());
    EditParams p;
    p.exposure_ev = 0.7f;
    p.shadow_strength = 0.2f;
    EXPECT_EQ(c.apply(p), p);
    const CameraControls one_field[] = {
        {.rating_thirds = 1}, {.filter = LensFilter::red},      {.process = Process::redscale},
        {.expired = 1},       {.effect = EffectFilter::mist_1}, {.toner = Toner::gold},
    };
    for (const CameraControls& x : one_field) EXPECT_FALSE(x.is_default());
}

// A third of a stop for each step is added to the push already there: 0.5 + 3/3 = 1.5. `apply`
// does not clamp the rating to the dial's range, so even the smallest integer has to go through as
// a float.
TEST(Dials, RatingPushesAndPulls) {
    EditParams p;
    p.push_pull_stops = 0.5f;
    EXPECT_FLOAT_EQ(CameraControls{.rating_thirds = 3}.apply(p).push_pull_stops, 1.5f);
    EXPECT_FLOAT_EQ(CameraControls{.rating_thirds = -2}.apply(p).push_pull_stops,
                    0.5f - 2.0f / 3.0f);
    // Any rating from a file folds without overflow.
    EXPECT_FLOAT_EQ(CameraControls{.rating_thirds = MIN32}.apply(p).push_pull_stops,
                    0.5f + static_cast<float>(MIN32) / 3.0f);
}

TEST(Dials, ColourFilterKeepsLuminance) {
    const EditParams p;
    // Red gets exposure plus half the temperature, blue exposure minus half of it, green exposure
    // minus tint. For yellow that gives gains of about 1.121, 1.031 and 0.336, whose weighted
    // luminance is 1.
    const EditParams y = CameraControls{.filter = LensFilter::yellow}.apply(p);
    EXPECT_NEAR(y.metered_ev, -0.7040f, 5e-5f);
    EXPECT_NEAR(y.temperature, 1.7370f, 5e-5f);
    EXPECT_NEAR(y.tint, -0.7482f, 5e-5f);
    // The film path's gains then reproduce the filter's colour at unchanged
    // luminance, for every filter.
    for (LensFilter f : FILTER_DIAL) {
        const auto t = transmission(f);
        // The position without a filter has no transmission to compare with.
        if (!t) continue;
        const EditParams q = CameraControls{.filter = f}.apply(p);
        const float r = std::exp2(q.metered_ev + q.temperature / 2);
        const float g = std::exp2(q.metered_ev - q.tint);
        const float b = std::exp2(q.metered_ev - q.temperature / 2);
        // The luminance of the filter's own colour, with the Rec. 709 weights. Dividing each
        // channel by it leaves the colour ratios alone and brings the luminance to 1.
        const float d = 0.2126f * (*t)[0] + 0.7152f * (*t)[1] + 0.0722f * (*t)[2];
        EXPECT_NEAR(r, (*t)[0] / d, 1e-4f) << static_cast<int>(f);
        EXPECT_NEAR(g, (*t)[1] / d, 1e-4f) << static_cast<int>(f);
        EXPECT_NEAR(b, (*t)[2] / d, 1e-4f) << static_cast<int>(f);
    }
    EXPECT_FALSE(transmission(LensFilter::none));
    EXPECT_FALSE(transmission(static_cast<LensFilter>(42)));
}

TEST(Dials, ProcessesAndToners) {
    EditParams p;
    const EditParams bb = CameraControls{.process = Process::bleach_bypass}.apply(p);
    EXPECT_FLOAT_EQ(bb.contrast, 1.3f);
    EXPECT_FLOAT_EQ(bb.saturation, 0.45f);
    EXPECT_FLOAT_EQ(bb.shadows, -0.1f);
    EXPECT_FLOAT_EQ(bb.highlights, 0.1f);
    // Cross process on neutral settings takes the target tones exactly.
    const EditParams xp = CameraControls{.process = Process::cross_process}.apply(p);
    // Exact equality is intended: a tone at strength 0 is replaced by the target, with no
    // arithmetic on the hue that could round.
    EXPECT_EQ(xp.shadow_hue, 220.0f);
    EXPECT_EQ(xp.shadow_strength, 0.35f);
    EXPECT_EQ(xp.highlight_hue, 65.0f);
    EXPECT_EQ(xp.highlight_strength, 0.3f);
    // From strength 0.5 at hue 40 the opposite hue only adds strength.
    p.shadow_hue = 40;
    p.shadow_strength = 0.5f;
    // The target hue 220 lies exactly opposite 40. Moving along the arc by weight would shift the
    // hue by 180 * 0.35 / 0.85, about 74 degrees, but it has to stay at 40 while the strengths add
    // up to 0.85.
    const EditParams opp = CameraControls{.process = Process::cross_process}.apply(p);
    EXPECT_NEAR(opp.shadow_hue, 40.0f, 1e-3f);
    EXPECT_FLOAT_EQ(opp.shadow_strength, 0.85f);
    // A toner always leaves saturation at 0, whatever came before it.
    for (std::uint8_t t = 1; t <= 4; ++t) {
        // The polarizer on its own takes a default saturation to 1.08, so a toner folded before it
        // could not be relied on to leave exactly 0.
        const CameraControls c{.process = Process::cross_process,
                               .effect = EffectFilter::polarizer,
                               .toner = static_cast<Toner>(t)};
        EXPECT_EQ(c.apply(EditParams{}).saturation, 0.0f) << int{t};
    }
}

TEST(Dials, ToningFoldsInOrder) {
    // Cross process, expired film and sepia: three shadow folds in that order.
    const CameraControls c{.process = Process::cross_process, .expired = 3, .toner = Toner::sepia};
    const EditParams got = c.apply(EditParams{});
    // Starts from the default shadow tone, whose strength is 0, so the first fold simply takes hue
    // 220. Expired index 3 then adds 0.2 of hue 320, and sepia 1.2 of hue 28.
    auto [h, s] = add_tone(200, 0, 220, 0.35f);
    std::tie(h, s) = add_tone(h, s, 320, 0.4f * 0.5f);
    std::tie(h, s) = add_tone(h, s, 28, 1.2f);
    EXPECT_FLOAT_EQ(got.shadow_hue, h);
    EXPECT_FLOAT_EQ(got.shadow_strength, s);
    // The same three folds with sepia first. The strengths sum to 1.75 either way, so only the hue
    // can reveal the order; this proves that the hues differ enough for the checks above to notice
    // a swap.
    auto [h2, s2] = add_tone(200, 0, 28, 1.2f);
    std::tie(h2, s2) = add_tone(h2, s2, 220, 0.35f);
    std::tie(h2, s2) = add_tone(h2, s2, 320, 0.2f);
    EXPECT_GT(std::fabs(h2 - h), 1.0f);
}

TEST(Dials, AddTone) {
    struct Case {
        float h, s, target, amount, want_h, want_s;
    };
    // Strengths add as plain numbers and not as vectors: 350 and 10 at strength 1 each give
    // exactly 2 at hue 0. A hue that lands on 360 has to be returned as 0, which the range checks
    // below enforce.
    const Case cases[] = {
        {100, 0.4f, 30, 0, 100, 0.4f},   // nothing to add
        {100, 0, 30, 0.5f, 30, 0.5f},    // off: takes the target
        {350, 1, 10, 1, 0, 2},           // the short way round
        {300, 1, 300, 0.5f, 300, 1.5f},  // same hue
    };
    for (const Case& c : cases) {
        const auto [h, s] = add_tone(c.h, c.s, c.target, c.amount);
        EXPECT_NEAR(h, c.want_h, 1e-3f) << c.h << " " << c.target;
        EXPECT_GE(h, 0.0f);
        EXPECT_LT(h, 360.0f);
        EXPECT_FLOAT_EQ(s, c.want_s);
    }
}

TEST(Dials, ExpiredFilmDependsOnTheFilmStage) {
    EditParams p;
    // The film stage is left at its default here, and index 5 gives a grain amount of 0.065. With
    // `film_amount` at 1 the same index gives 0.3, so `apply_expired` has to read the film amount
    // of the record it changes.
    const EditParams off = CameraControls{.expired = 5}.apply(p);
    EXPECT_FLOAT_EQ(off.grain_amount, 0.065f);
    EXPECT_FLOAT_EQ(off.fade, 0.4f);
    EXPECT_FLOAT_EQ(off.grain_size, 1.25f);
    p.film_amount = 1;
    EXPECT_FLOAT_EQ(CameraControls{.expired = 5}.apply(p).grain_amount, 0.3f);
    // An index a file left above 5 acts as 5, never reading past the table.
    EXPECT_EQ(CameraControls{.expired = 200}.apply(p), CameraControls{.expired = 5}.apply(p));
    // The fold on its own is the dial's whole share; index 0 changes nothing.
    for (std::uint8_t i = 0; i <= 5; ++i) {
        EditParams q = p;
        apply_expired(q, i);
        EXPECT_EQ(q, CameraControls{.expired = i}.apply(p)) << int{i};
    }
}

TEST(Dials, EffectFilters) {
    const EditParams pol = CameraControls{.effect = EffectFilter::polarizer}.apply(EditParams{});
    EXPECT_FLOAT_EQ(pol.blue.saturation, 0.3f);
    EXPECT_FLOAT_EQ(pol.blue.luminance, -0.7f);
    EXPECT_FLOAT_EQ(pol.aqua.luminance, -0.4f);
    EXPECT_FLOAT_EQ(pol.green.saturation, 0.15f);
    EXPECT_FLOAT_EQ(pol.saturation, 1.08f);
    EXPECT_EQ(CameraControls{.effect = EffectFilter::grad_nd_2}.apply(EditParams{}).grad_nd_stops,
              2.0f);
    EXPECT_FLOAT_EQ(
        CameraControls{.effect = EffectFilter::mist_quarter}.apply(EditParams{}).diffusion_amount,
        0.3f);
}

// Both directions wrap: `none` follows `fluorescent` and comes before `yellow`. An unknown value
// steps as if the dial stood at `none`.
TEST(Dials, FilterDialOrder) {
    struct Case {
        LensFilter from, next, previous;
    };
    const Case cases[] = {
        {LensFilter::green, LensFilter::blue, LensFilter::red},
        {LensFilter::blue, LensFilter::warming, LensFilter::green},
        {LensFilter::warming, LensFilter::amber, LensFilter::blue},
        {LensFilter::fluorescent, LensFilter::none, LensFilter::cooling},
        {LensFilter::none, LensFilter::yellow, LensFilter::fluorescent},
        {static_cast<LensFilter>(77), LensFilter::yellow, LensFilter::fluorescent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_on_dial(c.from), c.next) << static_cast<int>(c.from);
        EXPECT_EQ(previous_on_dial(c.from), c.previous) << static_cast<int>(c.from);
    }
}

// Effects wrap round their six positions, while process, toner and expired film stop at their
// ends.
TEST(Dials, SteppingClampsOrWraps) {
    EXPECT_EQ(stepped(EffectFilter::mist_1, 1), EffectFilter::none);
    EXPECT_EQ(stepped(EffectFilter::none, -1), EffectFilter::mist_1);
    EXPECT_EQ(stepped(EffectFilter::none, 13), EffectFilter::polarizer);
    // The sum is taken in 64 bits, and the extra + 6 and second % 6 bring a negative remainder
    // back into 0..5. Here 2 + MIN32 is -2147483646, a multiple of 6, so the result is `none`.
    EXPECT_EQ(stepped(EffectFilter::grad_nd_1, MIN32),
              static_cast<EffectFilter>(((2 + static_cast<std::int64_t>(MIN32)) % 6 + 6) % 6));
    // 5 + MAX32 would overflow 32 bits; in 64 bits it is 2147483652, again a multiple of 6.
    EXPECT_EQ(stepped(EffectFilter::mist_1, MAX32),
              static_cast<EffectFilter>((5 + static_cast<std::int64_t>(MAX32)) % 6));
    EXPECT_EQ(stepped(Process::redscale, 1), Process::redscale);
    EXPECT_EQ(stepped(Process::normal, -1), Process::normal);
    EXPECT_EQ(stepped(Process::normal, MAX32), Process::redscale);
    EXPECT_EQ(stepped(Process::redscale, MIN32), Process::normal);
    EXPECT_EQ(stepped(Toner::cyanotype, 1), Toner::cyanotype);
    EXPECT_EQ(stepped(Toner::none, -3), Toner::none);
    EXPECT_EQ(stepped(Toner::sepia, 2), Toner::gold);
    EXPECT_EQ(expired_stepped(5, 1), 5);
    EXPECT_EQ(expired_stepped(0, -1), 0);
    EXPECT_EQ(expired_stepped(2, 2), 4);
    EXPECT_EQ(expired_stepped(255, MAX32), 5);
    // The sum is clamped, not the starting index: 255 - 1 = 254 gives 5, whereas clamping 255 to 5
    // first would give 4.
    EXPECT_EQ(expired_stepped(255, -1), 5);
    EXPECT_EQ(expired_stepped(0, MIN32), 0);
}

TEST(Dials, RatingSteps) {
    struct Case {
        std::int32_t thirds, steps, want;
    };
    // Results stay within -6..9, and the clamp comes after a sum that must not overflow. MAX32 +
    // MIN32 is -1 and is returned as such; clamping the start to 9 first would end at -6.
    const Case cases[] = {{0, -7, -6},        {0, 10, 9},         {8, 1, 9},
                          {-6, -1, -6},       {1, 2, 3},          {MAX32, MAX32, 9},
                          {MIN32, MIN32, -6}, {MAX32, MIN32, -1}, {MIN32, 5, -6}};
    for (const Case& c : cases)
        EXPECT_EQ(rating_stepped(c.thirds, c.steps), c.want) << c.thirds << " " << c.steps;
    struct First {
        std::int32_t thirds, first;
    };
    // The strip starts three thirds below the current rating, limited to -6..3 so that its seven
    // positions fit on the dial. From 8 the start would be 5, so it becomes 3 and the strip ends
    // at 9.
    for (const First& f :
         {First{0, -3}, First{8, 3}, First{-6, -6}, First{MIN32, -6}, First{MAX32, 3}})
        EXPECT_EQ(test_strip_first_rating(f.thirds), f.first) << f.thirds;
}

TEST(Dials, Labels) {
    struct Case {
        std::int32_t thirds;
        const char* label;
    };
    // Whole stops come first, then the remaining thirds as a fraction, and a whole part of 0 is
    // dropped. MIN32 has a magnitude that does not fit in 32 signed bits: 2147483648 / 3 is
    // 715827882 with 2 left over, hence the two-thirds sign.
    const Case cases[] = {{0, "box"},      {1, "+\u2153"},       {3, "+1"},
                          {4, "+1\u2153"}, {-1, "\u2212\u2153"}, {-5, "\u22121\u2154"},
                          {9, "+3"},       {-2, "\u2212\u2154"}, {MIN32, "\u2212715827882\u2154"}};
    for (const Case& c : cases) EXPECT_EQ(rating_label(c.thirds), c.label) << c.thirds;
    EXPECT_EQ(expired_label(0), "fresh");
    EXPECT_EQ(expired_label(3), "10 yrs");
    EXPECT_EQ(expired_label(5), "40 yrs");
    // An index past the end takes the last label, matching how `apply` treats it.
    EXPECT_EQ(expired_label(9), "40 yrs");
    EXPECT_EQ(short_label(LensFilter::none), "\u2014");
    EXPECT_EQ(short_label(LensFilter::warming), "81A");
    EXPECT_EQ(short_label(Process::cross_process), "XP");
    EXPECT_EQ(short_label(EffectFilter::mist_quarter), "M\u00bc");
    EXPECT_EQ(short_label(Toner::gold), "AU");
    EXPECT_EQ(short_label(static_cast<Toner>(9)), "\u2014");
}

TEST(Dials, RatedIso) {
    struct Case {
        std::int32_t thirds;
        float box, iso;
    };
    // Each third multiplies the box speed by the cube root of 2, and the result lands on a rounded
    // speed: 400 gives 503.97, shown as 500, and 125 goes down to 99.2, shown as 100. Results are
    // held to 3..25600, so 6 lowered by two stops gives 3 and not 1.5.
    const Case cases[] = {{1, 400, 500}, {3, 100, 200},       {-6, 6, 3},      {9, 25600, 25600},
                          {0, 400, 400}, {MAX32, 100, 25600}, {MIN32, 100, 3}, {-1, 125, 100}};
    for (const Case& c : cases) EXPECT_EQ(rated_iso(c.thirds, c.box), c.iso) << c.thirds;
}

TEST(Dials, DialLabels) {
    const CameraControls c{.rating_thirds = 1, .filter = LensFilter::red, .expired = 4};
    // The rating dial joins the resulting speed and the rating label; the other dials show their
    // own label without the box speed.
    EXPECT_EQ(c.dial_label(CameraDial::rating, 400), "500 +\u2153");
    EXPECT_EQ(CameraControls{}.dial_label(CameraDial::rating, 400), "400 box");
    EXPECT_EQ(c.dial_label(CameraDial::filter, 400), "R25");
    EXPECT_EQ(c.dial_label(CameraDial::process, 400), "N");
    EXPECT_EQ(c.dial_label(CameraDial::expired, 400), "20 yrs");
    EXPECT_EQ(c.dial_label(CameraDial::effect, 400), "\u2014");
    EXPECT_EQ(c.dial_label(CameraDial::toner, 400), "\u2014");
}

TEST(Dials, TestStrips) {
    const CameraControls base{
        .rating_thirds = 2, .filter = LensFilter::orange, .expired = 1, .toner = Toner::sepia};
    struct Case {
        CameraDial dial;
        std::size_t size;
    };
    for (const Case& c :
         {Case{CameraDial::rating, 7}, Case{CameraDial::filter, 10}, Case{CameraDial::process, 4},
          Case{CameraDial::expired, 6}, Case{CameraDial::effect, 6}, Case{CameraDial::toner, 5}}) {
        // With the base rating at 2 the first position is -1, so the seven ratings run from -1 to
        // 5.
        const auto strip = base.test_strip(c.dial, test_strip_first_rating(base.rating_thirds));
        // A wrong size ends the test here, before the loop uses the position to index
        // `FILTER_DIAL`.
        ASSERT_EQ(strip.size(), c.size) << static_cast<int>(c.dial);
        for (std::size_t i = 0; i < strip.size(); ++i) {
            // Each case checks the moved field and then puts the base value back, so the
            // comparison after the switch fails if any other field has changed.
            CameraControls other = strip[i];
            // Only the dial's own field moves.
            switch (c.dial) {
                case CameraDial::rating:
                    EXPECT_EQ(other.rating_thirds, -1 + static_cast<int>(i));
                    other.rating_thirds = base.rating_thirds;
                    break;
                case CameraDial::filter:
                    EXPECT_EQ(other.filter, FILTER_DIAL[i]);
                    other.filter = base.filter;
                    break;
                case CameraDial::process:
                    EXPECT_EQ(static_cast<std::size_t>(other.process), i);
                    other.process = base.process;
                    break;
                case CameraDial::expired:
                    EXPECT_EQ(other.expired, i);
                    other.expired = base.expired;
                    break;
                case CameraDial::effect:
                    EXPECT_EQ(static_cast<std::size_t>(other.effect), i);
                    other.effect = base.effect;
                    break;
                case CameraDial::toner:
                    EXPECT_EQ(static_cast<std::size_t>(other.toner), i);
                    other.toner = base.toner;
                    break;
            }
            EXPECT_EQ(other, base);
        }
    }
    // Rating positions stay clamped whatever the first rating.
    const auto high = base.test_strip(CameraDial::rating, MAX32);
    for (const CameraControls& x : high) EXPECT_EQ(x.rating_thirds, 9);
    const auto low = base.test_strip(CameraDial::rating, MIN32);
    EXPECT_EQ(low.front().rating_thirds, -6);
}

}  // namespace
}  // namespace orvan::controls
