/*
 * Checks how a Shadows or Highlights slider becomes a table of gains in stops, and how that table
 * is applied to pixels. Most cases build a plan with detail::gain_curve and inspect its gains,
 * radius and constants. The later ones read the plan through gain_at and run apply, on a flat
 * picture with a predictable answer and on a varied one where thread count must not matter.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>

#include "edit/settings/params.h"
#include "edit/stages/tone_ranges.h"

namespace orvan::tone_ranges {
namespace {

const Frame kPreview = Frame::of(2048, 1365);

EditParams sliders(float highlights, float shadows, float film = 0) {
    EditParams p;
    p.highlights = highlights;
    p.shadows = shadows;
    p.film_amount = film;
    return p;
}

// The slider goes in twice: inside p, which gain_curve consults to decide whether the stage is
// off, and as the strength itself.
ToneRangePlan shadows_plan(const EditParams& p, detail::PhotoFit fit = {}, float damping = 1) {
    return detail::gain_curve(p, kPreview, SHADOWS_TABLE, fit, p.shadows, damping,
                              curves::lightroom_shadows);
}

TEST(GainTables, OffCases) {
    struct Case {
        const char* what;
        EditParams p;
        float slider;
    };
    // Each case trips one off condition alone. The last passes a slider of 0.5 so that only the
    // two zero settings in p can switch the plan off.
    const Case cases[] = {{"film on", sliders(0.5f, 0.5f, 1), 0.5f},
                          {"slider 0", sliders(0, 0.5f), 0.0f},
                          {"neither set", sliders(0, 0), 0.5f}};
    for (const Case& c : cases) {
        const ToneRangePlan plan = detail::gain_curve(c.p, kPreview, HIGHLIGHTS_TABLE, {}, c.slider, 1,
                                                      curves::lightroom_highlights);
        // A radius of 0 is what makes apply skip a plan; epsilon and share are filled in even
        // then.
        EXPECT_EQ(plan.radius, 0u) << c.what;
        EXPECT_EQ(plan.gains, (std::array<float, GAIN_STEPS>{})) << c.what;
        EXPECT_FLOAT_EQ(plan.epsilon, 0.22f * 0.22f) << c.what;
        EXPECT_EQ(plan.share, 0.3f) << c.what;
    }
}

TEST(GainTables, ShadowsLiftDarkBasesAndFadeAtBlack) {
    const ToneRangePlan plan = shadows_plan(sliders(0, 1));
    EXPECT_EQ(plan.radius, 160u);
    EXPECT_EQ(plan.gains[0], 0.0f);  // a base of 0 (below 2/255) has no gain
    // Index 20 is a brightness of about 0.157, well past the fade near black, which ends at
    // 8.5/255.
    EXPECT_GT(plan.gains[20], 0.2f);
    EXPECT_GT(plan.gains[20], plan.gains[120]);
    for (float g : plan.gains) {
        EXPECT_GE(g, 0.0f);
        EXPECT_LE(g, 4.0f);
    }
    // Damping scales every gain; the even share adds the slider in stops.
    const ToneRangePlan half = shadows_plan(sliders(0, 1), {}, 0.5f);
    for (std::size_t i = 0; i < GAIN_STEPS; ++i) EXPECT_FLOAT_EQ(half.gains[i], plan.gains[i] * 0.5f);
    const ToneRangePlan even = shadows_plan(sliders(0, 1), {0, 0, 0.25f});
    EXPECT_FLOAT_EQ(even.gains[127], 0.25f);
    // The radius follows the picture's size.
    EXPECT_EQ(detail::gain_curve(sliders(0, 1), Frame::of(4096, 2000), SHADOWS_TABLE, {}, 1, 1,
                                 curves::lightroom_shadows)
                  .radius,
              320u);
}

TEST(GainTables, LookupEnds) {
    ToneRangePlan plan;
    // Each gain equals its index, so a lookup returns its own position: 0.5 × 127 = 63.5.
    for (std::size_t i = 0; i < GAIN_STEPS; ++i) plan.gains[i] = static_cast<float>(i);
    EXPECT_EQ(gain_at(plan, 1), 127.0f);
    EXPECT_EQ(gain_at(plan, 2), 127.0f);
    EXPECT_EQ(gain_at(plan, 0.5f), 63.5f);
    EXPECT_TRUE(std::isnan(gain_at(plan, NAN)));  // read from the first cell, never beyond
}

std::vector<Rgb> ramp(std::size_t w, std::size_t h) {
    std::vector<Rgb> px(w * h);
    for (std::size_t i = 0; i < px.size(); ++i) {
        // 37 and 101 share no factor, so neighbours jump in brightness and every run of 101 pixels
        // visits all 101 values.
        const float v = static_cast<float>((i * 37) % 101) / 100.0f;
        px[i] = {v, v * 0.8f, v * 0.5f};
    }
    return px;
}

TEST(ToneRanges, ApplyOffFlatAndThreads) {
    const std::vector<Rgb> px = ramp(64, 48);
    const std::array<ToneRangePlan, 2> off{};
    EXPECT_EQ(apply(px, 64, 48, off), std::vector<float>(px.size(), 0.0f));

    // A flat picture: no variance, so every pixel takes the gain at its own
    // brightness.
    ToneRangePlan plan = shadows_plan(sliders(0, 1));
    // The plan's own radius of 160 is far larger than this 30 × 20 picture.
    plan.radius = 5;
    const std::vector<Rgb> flat(30 * 20, Rgb{0.05f, 0.05f, 0.05f});
    const std::vector<float> stops = apply(flat, 30, 20, {ToneRangePlan{}, plan});
    const float want = gain_at(plan, brightness(flat[0], plan.share));
    for (float s : stops) EXPECT_NEAR(s, want, 1e-5f);

    const ToneRangePlan hl = detail::gain_curve(sliders(-1, 1), kPreview, HIGHLIGHTS_TABLE, {}, -1, 1,
                                                curves::lightroom_highlights);
    const std::array<ToneRangePlan, 2> both = {hl, plan};
    const std::vector<float> all = apply(px, 64, 48, both);
    std::vector<float> one;
    tbb::task_arena(1).execute([&] { one = apply(px, 64, 48, both); });
    // Exact equality: splitting the work among threads must not change a single bit.
    EXPECT_EQ(all, one);
}

}  // namespace
}  // namespace orvan::tone_ranges
