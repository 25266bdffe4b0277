/*
 * Runs single colours through the per-pixel chain and checks which settings change them.
 * StageContext::prepare turns settings, frame size and an optional table into a context.
 * light_stages or scene_light_at then takes a colour and pixel position, and colour_and_tone takes
 * the light result to the finished colour. Since the context decides beforehand which stages run,
 * the tests cover both sides: neutral settings must leave every bit alone, and a setting changed
 * on its own must show in the result.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <vector>

#include "edit/pipeline/stages.h"
#include "edit/settings/params.h"
#include "edit/stages/tests/stages_testing.h"
#include "interchange/lut.h"
#include "parallel.h"

namespace orvan::pipeline {
namespace {

using stages_testing::awkward_colours;
using stages_testing::same_bits;

TEST(StageChain, NeutralSettingsPassBitForBit) {
    const EditParams p;
    const Lut3d lut = Lut3d::identity(9);
    for (const Lut3d* l : {static_cast<const Lut3d*>(nullptr), &lut}) {
        EditParams off = p;
        // Each pass leaves one reason for the table to do nothing: full strength without a table,
        // then a table at strength 0.
        off.lut_strength = l ? 0.0f : 1.0f;
        const StageContext ctx = StageContext::prepare(off, Frame::of(300, 200), l);
        EXPECT_FALSE(ctx.curves);
        for (const Rgb& c : awkward_colours()) {
            const Rgb light = light_stages(c, 10.5f, 20.5f, ctx);
            EXPECT_TRUE(same_bits(light, c));
            EXPECT_TRUE(same_bits(colour_and_tone(light, 10.5f, 20.5f, ctx), c));
        }
    }
}

// The chain calls only the stages its context found acting: each stage
// after the film, set on its own, still changes a colour.
TEST(StageChain, EveryStageAfterTheFilmActsWhenSet) {
    // The setters capture nothing, so they convert to plain function pointers and a row carries no
    // state.
    struct Case {
        const char* name;
        bool film_on;
        void (*set)(EditParams&);
    };
    const Case cases[] = {
        {"contrast", true, [](EditParams& p) { p.contrast = 1.3f; }},
        {"shadows", true, [](EditParams& p) { p.shadows = 0.5f; }},
        {"highlights", true, [](EditParams& p) { p.highlights = -0.5f; }},
        {"vibrance", false, [](EditParams& p) { p.vibrance = 0.5f; }},
        {"saturation", true, [](EditParams& p) { p.saturation = 1.5f; }},
        {"white point", true, [](EditParams& p) { p.white_point = 2.0f; }},
        {"lights", true, [](EditParams& p) { p.lights = 0.6f; }},
        {"split toning", true, [](EditParams& p) { p.shadow_strength = 0.5f; }},
        {"fade", true, [](EditParams& p) { p.fade = 0.3f; }},
        {"tone curve", true,
         [](EditParams& p) {
             p.tone_curve = {0.0f, 0.35f, 0.5f, 0.75f, 1.0f};
         }},
        {"whites after the film", true, [](EditParams& p) { p.whites = 0.4f; }},
        {"grading", true, [](EditParams& p) { p.grade_midtone_sat = 0.4f; }},
        {"vignette", true, [](EditParams& p) { p.vignette_amount = -0.5f; }},
        {"Lightroom's grain", false, [](EditParams& p) { p.grain_amount = 0.5f; }},
    };
    // A shadow and a light: each stage changes one of them at least.
    const Rgb colours[] = {{0.03f, 0.02f, 0.01f}, {0.6f, 0.45f, 0.3f}};
    for (const Case& c : cases) {
        EditParams p;
        p.film_amount = c.film_on ? 1.0f : 0.0f;
        // The reference context is prepared after film_amount but before the case's setter, so the
        // two contexts differ by that one setting. Swapping these steps would compare a stage with
        // itself.
        const StageContext plain = StageContext::prepare(p, Frame::of(300, 200), nullptr);
        c.set(p);
        const StageContext ctx = StageContext::prepare(p, Frame::of(300, 200), nullptr);
        bool changed = false;
        // One changed colour is enough. Highlights, for instance, have no weight in
        // shadows_highlights below middle grey, so the dark colour alone could not show them, and
        // the light one could not show shadows.
        for (const Rgb& colour : colours)
            changed |= !same_bits(colour_and_tone(colour, 10.5f, 20.5f, ctx),
                                  colour_and_tone(colour, 10.5f, 20.5f, plain));
        EXPECT_TRUE(changed) << c.name;
    }
}

// The same for the scene light's steps after the exposure, which the
// context passes over when none acts.
TEST(StageChain, EveryStepOfTheSceneLightActsWhenSet) {
    struct Case {
        const char* name;
        void (*set)(EditParams&);
    };
    const Case cases[] = {
        {"temperature", [](EditParams& p) { p.temperature = 0.4f; }},
        {"tint", [](EditParams& p) { p.tint = -0.3f; }},
        {"calibration", [](EditParams& p) { p.calib_red_hue = 0.5f; }},
        {"graduated ND", [](EditParams& p) { p.grad_nd_stops = 1.5f; }},
        {"colour filter", [](EditParams& p) { p.filter_strength = 0.6f; }},
    };
    // The film is tried off and on, because these steps must act in both cases.
    for (bool film : {false, true})
        for (const Case& c : cases) {
            EditParams p;
            p.film_amount = film ? 1.0f : 0.0f;
            c.set(p);
            const StageContext ctx = StageContext::prepare(p, Frame::of(300, 200), nullptr);
            EXPECT_FALSE(ctx.scene_plain) << c.name;
            const Rgb colour = {0.3f, 0.2f, 0.1f};
            // The input itself serves as the reference, which works because exposure stays neutral
            // here. Row 20.5 of 200 lies near the top of the frame.
            EXPECT_FALSE(same_bits(scene_light_at(colour, 0.0f, 20.5f, ctx), colour)) << c.name;
        }
}

TEST(StageChain, ExposureGoesThroughTheBasicToneOnce) {
    // With the film off the exposure acts in the table, not twice.
    EditParams p;
    p.exposure_ev = 1;
    const StageContext ctx = StageContext::prepare(p, Frame::of(300, 200), nullptr);
    ASSERT_TRUE(ctx.curves);
    const Rgb up = light_stages({0.18f, 0.18f, 0.18f}, 1, 1, ctx);
    // One stop doubles 0.18 to 0.36. Applied twice it would give 0.72, far outside the tolerance
    // of 0.06.
    EXPECT_NEAR(up[1], 0.36f, 0.06f);
}

TEST(StageChain, SameResultWithOneThread) {
    EditParams p;
    p.vibrance = 0.4f;
    p.grain_amount = 0.5f;
    p.vignette_amount = -0.4f;
    p.leak_amount = 0.3f;
    p.grade_midtone_sat = 0.4f;
    p.whites = 0.3f;
    const std::size_t w = 97, h = 61;
    const StageContext ctx = StageContext::prepare(p, Frame::of(w, h), nullptr);
    auto render = [&] {
        // The buffer has its full size before the rows start, and each row writes only its own w
        // pixels, so the rows need no lock.
        std::vector<Rgb> px(w * h);
        parallel::rows(h, [&](std::size_t y) {
            for (std::size_t x = 0; x < w; ++x) {
                // The value depends on x and y alone and runs from 0 to 0.98 in steps of 0.02, so
                // the order of the rows cannot alter the input.
                const float v = static_cast<float>((x * 7 + y * 3) % 50) / 50.0f;
                const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
                px[y * w + x] =
                    colour_and_tone(light_stages({v, v * 0.7f, 0.2f}, cx, cy, ctx), cx, cy, ctx);
            }
        });
        return px;
    };
    const std::vector<Rgb> all = render();
    std::vector<Rgb> one;
    // An arena of one slot leaves the calling thread to do the work alone, while the first render
    // used the default arena.
    tbb::task_arena(1).execute([&] { one = render(); });
    // The floats are compared without a tolerance, so a result that depended on how rows were
    // shared out would fail.
    EXPECT_EQ(all, one);
}

}  // namespace
}  // namespace orvan::pipeline
