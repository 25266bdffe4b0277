/*
 * Checks the vignette and the grain one pixel at a time, passing a colour, a position, a Frame and
 * EditParams. For the vignette, position becomes a distance, the distance becomes a reach from 0
 * to 1, and the reach decides how strongly the colour changes, so distance and reach are tested
 * before the colours. Setting film_amount to 1 selects the film vignette, while the
 * LightroomVignette tests leave it at its default. The grain tests start from the raw noise and go
 * on to the finished effect. Settings that switch an effect off must return the input bits
 * unchanged.
 */
#include "edit/stages/effects.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "edit/settings/params.h"
#include "edit/stages/scene_light.h"

namespace orvan::effects {
namespace {

// A 3:2 frame with its centre at (600, 400) and a corner at (0, 0), the two positions where most
// vignette tests know the reach without computing it.
const Frame FRAME = Frame::of(1200, 800);

// Half the diagonal is the root of 500² + 500², about 707.1. The grain scale is 2048 / 1000; a
// square does not show which side it is taken from.
TEST(Frame, OfASize) {
    const Frame f = Frame::of(1000, 1000);
    EXPECT_EQ(f.width, 1000);
    EXPECT_NEAR(f.half_diagonal, 707.1068f, 1e-3f);
    EXPECT_FLOAT_EQ(f.grain_scale, 2.048f);
}

// No amount is set, so a pixel close to the corner must come back untouched on both paths. The
// negative and the bright channel would show any clamp, and comparing bits shows any conversion
// there and back.
TEST(Vignette, OffPassesBitForBit) {
    EditParams p;
    const Rgb c{0.3f, -0.1f, 7.0f};
    for (float film : {0.0f, 1.0f}) {
        p.film_amount = film;
        const Rgb out = vignette(c, 3, 4, FRAME, p);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(c[k]));
    }
}

TEST(Vignette, CornersAtDistanceOne) {
    // At 0 and below the shape is fitted to the frame, at 1 a circle through
    // the corners; between 0 and 1 on a frame that is not square the corners
    // come a little inside (0.985 at 0.5 on 3:2).
    EditParams p;
    // Roundness 3 lies past the end of its range and must put the corners where 1 does. The centre
    // has to be exactly 0 for every shape.
    for (float r : {-1.0f, -0.5f, 0.0f, 1.0f, 3.0f}) {
        p.vignette_roundness = r;
        EXPECT_NEAR(vignette_distance(0, 0, FRAME, p), 1.0f, 1e-5f) << r;
        EXPECT_NEAR(vignette_distance(1200, 800, FRAME, p), 1.0f, 1e-5f) << r;
        EXPECT_EQ(vignette_distance(600, 400, FRAME, p), 0.0f) << r;
    }
    p.vignette_roundness = 0.5f;
    EXPECT_NEAR(vignette_distance(0, 0, FRAME, p), 0.98538f, 1e-4f);
    // On a square the fitted shape is already a circle through the corners, so mixing the two
    // shapes loses nothing.
    EXPECT_NEAR(vignette_distance(0, 0, Frame::of(900, 900), p), 1.0f, 1e-5f);
}

TEST(Vignette, ReachOfMidpointAndFeather) {
    EditParams p;
    p.vignette_feather = 0;
    p.vignette_midpoint = 0.5f;  // hard step at distance 0.75
    p.vignette_roundness = 0;
    // Along the horizontal axis the distance is |x − 600| / 600 / √2.
    const float at = 600 + 0.75f * 600 * std::sqrt(2.0f);
    EXPECT_EQ(vignette_reach(at - 1, 400, FRAME, p), 0.0f);
    EXPECT_EQ(vignette_reach(at + 1, 400, FRAME, p), 1.0f);
    p.vignette_midpoint = 0;
    p.vignette_feather = 1;
    // With midpoint 0 and full feather the ramp already covers the centre. The value equals 3t² -
    // 2t³ at t = 0.25, which is 0.1875 - 0.03125.
    EXPECT_FLOAT_EQ(vignette_reach(600, 400, FRAME, p), 0.15625f);
}

// Rounding halves to even would turn 2.5 into 2 and -0.5 into 0, so these values tell the two
// rules apart. NaN must become style 0, as it has no integer value to convert to.
TEST(Vignette, StyleRoundsHalvesAwayFromZero) {
    EditParams p;
    struct Case {
        float stored;
        int style;
    };
    for (const Case& c : {Case{2.5f, 3}, Case{-0.5f, -1}, Case{1.49f, 1}, Case{NAN, 0}}) {
        p.vignette_style = c.stored;
        EXPECT_EQ(vignette_style(p), c.style) << c.stored;
    }
}

// A full overlay replaces the colour at the corner whatever it was, and does so with film on or
// off.
TEST(Vignette, PaintOverlayToBlackOrWhite) {
    EditParams p;
    p.vignette_style = 3;
    p.vignette_feather = 0;
    p.vignette_amount = -1;
    const Rgb c{0.4f, 0.2f, 0.9f};
    for (float film : {0.0f, 1.0f}) {
        p.film_amount = film;
        EXPECT_EQ(vignette(c, 0, 0, FRAME, p), (Rgb{0, 0, 0}));
        p.vignette_amount = 1;
        const Rgb w = vignette(c, 0, 0, FRAME, p);
        for (float v : w) EXPECT_FLOAT_EQ(v, 1.0f);
        // Puts the amount back to darkening, both for the centre check below and for the next pass
        // of the loop, which expects black first.
        p.vignette_amount = -1;
        EXPECT_EQ(vignette(c, 600, 400, FRAME, p), c);  // reach 0 at the centre
    }
}

TEST(Vignette, FallOffSparesHighlightsOnlyWhenDarkening) {
    EditParams p;
    p.film_amount = 1;
    p.vignette_feather = 0;
    p.vignette_highlights = 1;
    p.vignette_amount = -0.5f;
    // One channel above 1, one well below and one exactly at 1. With highlights fully spared the
    // first and last stay exactly as they were, while 0.05 takes the whole stop and halves to
    // 0.025.
    const Rgb c{1.5f, 0.05f, 1.0f};
    const Rgb dark = vignette(c, 0, 0, FRAME, p);  // highlight priority, stops −1
    EXPECT_EQ(dark[0], 1.5f);
    EXPECT_EQ(dark[2], 1.0f);
    EXPECT_FLOAT_EQ(dark[1], 0.025f);
    p.vignette_amount = 0.5f;
    const Rgb light = vignette(c, 0, 0, FRAME, p);
    // At +0.5 the factor is 2 for each channel, although the highlights setting is still 1.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(light[k], c[k] * 2);
    // Colour priority: one factor from the luma.
    p.vignette_amount = -0.5f;
    // Highlights stay at 1 from the first part of the test, so the tolerance allows a grey of 0.1
    // to miss an exact halving slightly.
    p.vignette_style = 2;
    const Rgb col = vignette({0.1f, 0.1f, 0.1f}, 0, 0, FRAME, p);
    EXPECT_NEAR(col[0], 0.05f, 2e-3f);
}

// Without feather the corner has full reach and the centre none. The centre is compared for
// equality, so it must return the input itself and not a converted copy.
TEST(LightroomVignette, HardDarkEdgeTurnsBlack) {
    EditParams p;
    p.vignette_amount = -1;
    p.vignette_feather = 0;
    const Rgb c{0.3f, 0.4f, 0.5f};
    const Rgb out = vignette(c, 0, 0, FRAME, p);
    for (float v : out) EXPECT_NEAR(v, 0.0f, 1e-6f);
    EXPECT_EQ(vignette(c, 600, 400, FRAME, p), c);
}

TEST(LightroomVignette, FullyProtectedChannelSurvivesTheHardEdge) {
    // Highlights kept fully: a channel at display level 1 is spared even
    // where the darkening factor is 0; the others still turn black.
    EditParams p;
    p.vignette_amount = -1;
    p.vignette_feather = 0;
    p.vignette_highlights = 1;
    const Rgb c{1.0f, 0.05f, 0.05f};
    // Input and output go through the same conversion, so the kept channel can be compared in
    // scene light, with a tolerance in proportion to its size.
    const Rgb s = scene_light::to_scene(c);
    const Rgb out = scene_light::to_scene(vignette(c, 0, 0, FRAME, p));
    EXPECT_NEAR(out[0], s[0], 1e-3f * s[0]);
    EXPECT_LT(out[1], 1e-6f);
    EXPECT_LT(out[2], 1e-6f);
}

TEST(LightroomVignette, LighteningMovesTowardSceneWhite) {
    EditParams p;
    p.vignette_amount = 1;
    p.vignette_feather = 0;
    const Rgb grey{0.18f, 0.18f, 0.18f};
    const Rgb out = vignette(grey, 0, 0, FRAME, p);
    const float s = scene_light::to_scene(grey)[0];
    // Lightening covers a share of the distance to scene white, 0.096 of it at full amount, and
    // does not multiply. The closer a pixel already is to white, the less it moves.
    const float want_scene = s + (scene_light::scene_white() - s) * 0.096f;
    EXPECT_NEAR(scene_light::to_scene(out)[0], want_scene, 1e-3f);
}

// Colour priority applies one factor to all three channels, so the ratios 0.5 and 0.25 to red must
// survive. The pixel lies near a corner with a soft edge, where the factor is not simply 0 or 1.
TEST(LightroomVignette, ColourPriorityKeepsHue) {
    EditParams p;
    p.vignette_amount = -0.6f;
    p.vignette_style = 2;
    p.vignette_feather = 0.5f;
    const Rgb c{0.4f, 0.2f, 0.1f};
    const Rgb out = vignette(c, 10, 10, FRAME, p);
    EXPECT_LT(out[0], c[0]);
    EXPECT_NEAR(out[1] / out[0], c[1] / c[0], 1e-5f);
    EXPECT_NEAR(out[2] / out[0], c[2] / c[0], 1e-5f);
}

}  // namespace
}  // namespace orvan::effects

namespace orvan::effects {
namespace {

TEST(GrainNoise, TellingValues) {
    EXPECT_NEAR(grid_noise(0, 0), -3.4506f, 1e-4f);
    // The exact quotient is compared without tolerance, so any change to the noise arithmetic at
    // this grid point shows up.
    EXPECT_EQ(grid_noise(0, 0), -510.0f / 147.8f);
    // Plain roughness is the value noise itself.
    EXPECT_EQ(rough_noise(3.3f, 4.4f, 0.5f), film::grain::value_noise(3.3f, 4.4f));
    // Roughness on either side of 0.5 must alter the pattern, so neither direction may fall back
    // to the plain noise.
    EXPECT_NE(rough_noise(3.3f, 4.4f, 1.0f), rough_noise(3.3f, 4.4f, 0.5f));
    EXPECT_NE(rough_noise(3.3f, 4.4f, 0.0f), rough_noise(3.3f, 4.4f, 0.5f));
}

// Estimates mean and spread from 40000 samples, for two shapes with different settings. Unit
// variance is what lets the grain strength be set by the amount alone, whatever the shape.
TEST(GrainNoise, GaussianNoiseHasUnitVariance) {
    const GrainShape shapes[] = {GrainShape::of(0.05f, 0.3f, 1), GrainShape::of(0.6f, 1, 0)};
    for (const GrainShape& s : shapes) {
        double sum = 0, sq = 0;
        const int n = 40000;
        for (int i = 0; i < n; ++i) {
            // Walks a 200 by 200 grid. The uneven spacings make the samples fall at many different
            // places within the noise cells and not on one repeated offset.
            const float v = gaussian_noise(static_cast<float>(i % 200) * 1.37f,
                                           static_cast<float>(i / 200) * 1.41f, s);
            sum += v;
            sq += v * v;
        }
        EXPECT_NEAR(sum / n, 0, 0.05);
        // The root of the mean square equals the standard deviation only because the mean was just
        // shown to be near 0.
        EXPECT_NEAR(std::sqrt(sq / n), 1.0, 0.1);
    }
    // The narrow Gaussian alone (cut 0): weights normalised, gain below 1.
    const GrainShape alone = GrainShape::of(0.5f, 1, 0);
    EXPECT_EQ(alone.wide_top, 0.0f);
    EXPECT_GT(alone.gain, 0.0f);
    EXPECT_LT(alone.gain, 1.0f);
}

// Sets the three grain values and leaves all other settings at their defaults, so grain acts
// alone.
EditParams grainy(float amount, float size, float roughness) {
    EditParams p;
    p.grain_amount = amount;
    p.grain_size = size;
    p.grain_roughness = roughness;
    return p;
}

TEST(LightroomGrain, OffAndEnds) {
    const Frame f = Frame::of(2048, 1365);
    const Rgb c{0.2f, -0.1f, NAN};
    // Amount 0, size 0 and a negative size each switch the grain off. The colour holds a NaN,
    // which equals nothing, so only a comparison of bits can show that it passed through.
    for (const EditParams& p : {grainy(0, 1, 0.5f), grainy(0.5f, 0, 0.5f), grainy(0.5f, -1, 0.5f)}) {
        const Rgb out = grain(c, 10.5f, 20.5f, f, p);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(c[k]));
    }
    const EditParams p = grainy(1, 1, 0.5f);
    // Even at full amount the grain fades out at both ends: black stays exactly 0, and light of 2
    // stays put within rounding.
    EXPECT_EQ(grain({0, 0, 0}, 10.5f, 20.5f, f, p), (Rgb{0, 0, 0}));
    const Rgb white = grain({2, 2, 2}, 10.5f, 20.5f, f, p);
    for (float v : white) EXPECT_NEAR(v, 2.0f, 1e-4f);
}

// Doubling the amount must double the departure from the plain grey, so the amount scales a fixed
// pattern and does not choose a new one. This holds for encoded levels and not for linear light,
// so each result is encoded before it is compared. Several positions are used because the noise at
// one of them might happen to be close to 0.
TEST(LightroomGrain, AmountScalesOnePattern) {
    const Frame f = Frame::of(2048, 1365);
    const Rgb grey{0.18f, 0.18f, 0.18f};
    const float level = scene_light::encode(0.18f);
    for (float roughness : {0.0f, 0.5f, 1.0f}) {
        for (float x : {3.5f, 100.5f, 777.5f}) {
            const float one = scene_light::encode(grain(grey, x, 9.5f, f, grainy(0.5f, 1, roughness))[1]);
            const float two = scene_light::encode(grain(grey, x, 9.5f, f, grainy(1.0f, 1, roughness))[1]);
            EXPECT_NEAR(two - level, 2 * (one - level), 2e-4f) << roughness << " " << x;
        }
    }
    // Sizes at or below 0.5 all use size 0.
    EXPECT_EQ(grain(grey, 30.5f, 9.5f, f, grainy(1, 0.3f, 0.2f)),
              grain(grey, 30.5f, 9.5f, f, grainy(1, 0.5f, 0.2f)));
    // No colour: a grey stays grey.
    const Rgb g = grain(grey, 30.5f, 9.5f, f, grainy(1, 1.5f, 0.2f));
    EXPECT_NEAR(g[0], g[1], 1e-5f);
    EXPECT_NEAR(g[1], g[2], 1e-5f);
}

}  // namespace
}  // namespace orvan::effects
