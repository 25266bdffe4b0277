/*
 * Runs the colour stages on single pixels and checks them in three ways: neutral settings must
 * give the input back, chosen inputs must give values worked out by hand, and opposite settings
 * must move a colour in opposite directions. Small helpers build the settings for the filter,
 * Point Color and grading tests, and Point Color results are measured in ProPhoto HSV. Each test
 * builds its own parameters and shares only the constant frame size, so the tests can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color.h"
#include "edit/lightroom/mixer.h"
#include "edit/pipeline/colour.h"
#include "edit/pipeline/colour_filter.h"
#include "edit/pipeline/mixer.h"
#include "edit/pipeline/tone.h"
#include "edit/settings/params.h"
#include "edit/settings/tests/swatch.h"
#include "edit/stages/black_white.h"
#include "edit/stages/calibration.h"
#include "edit/stages/grading.h"
#include "edit/stages/point_color.h"
#include "edit/stages/scene_light.h"
#include "edit/stages/tests/stages_testing.h"
#include "interchange/lut.h"

namespace orvan {
namespace {

using stages_testing::awkward_colours;
using stages_testing::luma;
using stages_testing::same_bits;

const Frame kFrame = Frame::of(300, 200);

// A stage with nothing to do has to hand its input back instead of computing it again. Even a
// conversion to another colour space and back would change the last bits, which a tolerance would
// hide.
TEST(ColourStages, NeutralSettingsPassBitForBit) {
    const EditParams p;
    const auto bands = pipeline::bands_of(p);
    const pipeline::ColourFilter none = pipeline::prepare_colour_filter(p);
    EXPECT_EQ(none.kind, pipeline::ColourFilter::Kind::none);
    for (const Rgb& c : awkward_colours()) {
        EXPECT_TRUE(same_bits(pipeline::colour_filter(none, c, 10.5f, kFrame, p), c));
        EXPECT_TRUE(same_bits(pipeline::mixer_or_black_and_white(c, p), c));
        EXPECT_TRUE(same_bits(lightroom_mixer::lightroom_mixer(c, bands), c));
        EXPECT_TRUE(same_bits(pipeline::vibrance(c, p.vibrance), c));
        // No LUT counts as neutral even at strength 1, whereas most calls here are neutral through
        // the default settings.
        EXPECT_TRUE(same_bits(pipeline::apply_lut(c, nullptr, 1), c));
        EXPECT_TRUE(same_bits(pipeline::split_tone(c, p.shadow_hue, p.shadow_strength,
                                                   p.highlight_hue, p.highlight_strength),
                              c));
        EXPECT_TRUE(same_bits(calibration::calibrate(c, p), c));
        EXPECT_TRUE(same_bits(point_color::point_color(c, p.point_colors), c));
        EXPECT_TRUE(same_bits(grading::colour_grade(c, p), c));
        EXPECT_TRUE(same_bits(pipeline::exposure(c, p.exposure_ev, p), c));
        EXPECT_TRUE(same_bits(pipeline::white_balance(c, p), c));
        EXPECT_TRUE(same_bits(pipeline::grad_nd(c, 3.5f, kFrame, p), c));
        EXPECT_TRUE(same_bits(pipeline::color_chrome(c, p.color_chrome), c));
        EXPECT_TRUE(same_bits(pipeline::contrast(c, p.contrast), c));
        EXPECT_TRUE(same_bits(pipeline::shadows_highlights(c, p.shadows, p.highlights), c));
        EXPECT_TRUE(same_bits(pipeline::saturation(c, p.saturation), c));
        EXPECT_TRUE(same_bits(pipeline::highlight_rolloff(c, p.white_point), c));
        EXPECT_TRUE(same_bits(pipeline::lights(c, p.lights), c));
        EXPECT_TRUE(same_bits(pipeline::fade(c, p.fade), c));
    }
}

// ---- colour filter ----

EditParams filter(float kind, float hue, float strength) {
    EditParams p;
    p.filter_kind = kind;
    p.filter_hue = hue;
    p.filter_strength = strength;
    return p;
}

TEST(ColourFilter, KindsRoundAndStrengthZero) {
    using K = pipeline::ColourFilter::Kind;
    struct Case {
        float code;
        K kind;
    };
    // Codes round to the nearest kind, so 0.4 is a lens filter and 2.5 is already grey. Codes
    // outside 0..3 and NaN fall back to the lens filter.
    const Case cases[] = {{0, K::lens}, {0.4f, K::lens}, {1, K::gel},  {2, K::graduated},
                          {2.5f, K::grey}, {3, K::grey}, {7, K::lens}, {-1, K::lens}, {NAN, K::lens}};
    for (const Case& c : cases)
        EXPECT_EQ(pipeline::prepare_colour_filter(filter(c.code, 35, 0.5f)).kind, c.kind) << c.code;
    // Strength 0 switches a gel off, but the grey kind must survive it: turning the picture grey
    // is still wanted, and without a tint the result is the plain luma.
    const pipeline::ColourFilter bw = pipeline::prepare_colour_filter(filter(3, 35, 0));
    EXPECT_EQ(bw.kind, K::grey);
    const Rgb grey = pipeline::colour_filter(bw, {0.9f, 0.2f, 0.1f}, 1, kFrame, EditParams{});
    EXPECT_FLOAT_EQ(grey[0], luma({0.9f, 0.2f, 0.1f}));
    EXPECT_EQ(pipeline::prepare_colour_filter(filter(1, 35, 0)).kind, K::none);
}

TEST(ColourFilter, HueWrapsAndGreysKeepTheirLuma) {
    // The prepared filters are compared without a tolerance, so a hue one full turn away has to
    // give identical values, not merely close ones.
    EXPECT_EQ(pipeline::prepare_colour_filter(filter(0, 360, 1)),
              pipeline::prepare_colour_filter(filter(0, 0, 1)));
    EXPECT_EQ(pipeline::prepare_colour_filter(filter(0, -60, 1)),
              pipeline::prepare_colour_filter(filter(0, 300, 1)));
    const Rgb grey{0.4f, 0.4f, 0.4f};
    // Kind 2 is left out because the graduated filter darkens; it is checked separately below.
    for (float kind : {0.0f, 1.0f, 3.0f}) {
        const EditParams p = filter(kind, 200, 0.7f);
        const Rgb out = pipeline::colour_filter(pipeline::prepare_colour_filter(p), grey, 1, kFrame, p);
        EXPECT_NEAR(luma(out), 0.4f, 1e-5f) << kind;
    }
    // The black-and-white filter keeps grey grey; the graduated one takes light.
    const EditParams bw = filter(3, 200, 0.7f);
    const Rgb g = pipeline::colour_filter(pipeline::prepare_colour_filter(bw), grey, 1, kFrame, bw);
    EXPECT_EQ(g[0], g[1]);
    const EditParams grad = filter(2, 200, 0.7f);
    const Rgb top = pipeline::colour_filter(pipeline::prepare_colour_filter(grad), grey, 1, kFrame, grad);
    EXPECT_LT(luma(top), 0.4f);
}

TEST(ColourFilter, GelAndGraduatedEdges) {
    const EditParams gel = filter(1, 0, 1);
    const auto f = pipeline::prepare_colour_filter(gel);
    // No tint in the deep shadows and at zero or negative luma.
    EXPECT_TRUE(same_bits(pipeline::colour_filter(f, {0, 0, 0}, 1, kFrame, gel), Rgb{0, 0, 0}));
    // With Rec.709 weights the luma is about −0.013 although two channels are positive, so this
    // reaches the negative-luma case without an all-negative colour.
    const Rgb dark{-0.1f, 0.01f, 0.01f};
    EXPECT_TRUE(same_bits(pipeline::colour_filter(f, dark, 1, kFrame, gel), dark));
    // White times the filter is the filter itself, so full strength must return the prepared
    // values exactly.
    const Rgb lit = pipeline::colour_filter(f, {1, 1, 1}, 1, kFrame, gel);
    EXPECT_EQ(lit, f.values);

    EditParams hard = filter(2, 0, 1);
    // Softness 0 makes a hard edge: full cover above it and none below, with no blend in between.
    // The edge position itself counts as below, so cover at 0.5 is 0.
    hard.grad_nd_softness = 0;
    hard.grad_nd_position = 0.5f;
    const auto g = pipeline::prepare_colour_filter(hard);
    const Rgb above = pipeline::colour_filter(g, {1, 1, 1}, 99.5f, kFrame, hard);
    const Rgb below = pipeline::colour_filter(g, {1, 1, 1}, 100.5f, kFrame, hard);
    EXPECT_EQ(above, g.values);
    EXPECT_EQ(below, (Rgb{1, 1, 1}));
    EXPECT_EQ(pipeline::grad_nd_cover(0.49f, hard), 1.0f);
    EXPECT_EQ(pipeline::grad_nd_cover(0.5f, hard), 0.0f);
}

// ---- mixers ----

TEST(ColourMixer, BandsAroundHues) {
    struct Case {
        float hue;
        std::size_t first, second;
        float t;
    };
    // A hue on a band's centre gives t = 0 with that band first, as 30 does for band 1. At 330 the
    // pair wraps from the last band to the first, half-way between them. NaN is treated like hue
    // 0, so the indices stay valid.
    const Case cases[] = {{0, 0, 1, 0}, {30, 1, 2, 0}, {90, 2, 3, 0.5f}, {330, 7, 0, 0.5f},
                          {NAN, 0, 1, 0}};
    for (const Case& c : cases) {
        const auto b = pipeline::bands_around(c.hue);
        EXPECT_EQ(b.first, c.first) << c.hue;
        EXPECT_EQ(b.second, c.second) << c.hue;
        EXPECT_EQ(b.t, c.t) << c.hue;
    }
    struct Lr {
        float hue;
        std::size_t first;
        float t;
    };
    // These bands are unevenly spaced. Hue 2 lies below the first centre at 3.9, so it is read as
    // 362 between the last centre, 324.6, and 363.9, which is the first plus a full turn: 37.4 /
    // 39.3, about 0.95.
    const Lr lr[] = {{3.9f, 0, 0}, {2, 7, (362.0f - 324.6f) / (363.9f - 324.6f)}, {26.1f, 1, 0}};
    for (const Lr& c : lr) {
        const auto b = lightroom_mixer::lightroom_bands_around(c.hue);
        EXPECT_EQ(b.first, c.first) << c.hue;
        EXPECT_NEAR(b.t, c.t, 1e-5f) << c.hue;
    }
}

TEST(ColourMixer, SwitchesAndMonochrome) {
    EditParams p;
    // The test colour has an HSV hue of 4 degrees, between the red and orange bands, so both are
    // desaturated to make the pull unmistakable.
    p.red.saturation = -1;
    p.orange.saturation = -1;
    const Rgb red{0.8f, 0.1f, 0.05f};
    const Rgb mixed = pipeline::color_mixer(red, pipeline::bands_of(p));
    EXPECT_LT(mixed[0] - mixed[2], red[0] - red[2]);
    // The switch is a blend: at 1 this mixer has no share and returns the input bits, and at 0.5
    // the result is the average of the mixed and unmixed colour.
    p.lightroom_mixer = 1;
    EXPECT_TRUE(same_bits(pipeline::orvan_mixer(red, p), red));
    p.lightroom_mixer = 0.5f;
    const Rgb half = pipeline::orvan_mixer(red, p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(half[k], (mixed[k] + red[k]) / 2, 1e-6f);
    p.monochrome = 3;  // clamped to 1
    // Exact equality is asked for because a share above 1 would otherwise extrapolate past the
    // grey, and a share below 1 would leave some of the mixed colour in.
    const Rgb grey = pipeline::mixer_or_black_and_white(red, p);
    EXPECT_EQ(grey, black_white::black_and_white(red, p));
    EXPECT_EQ(grey[0], grey[2]);
    // Greys and black are never tinted; negatives come out at 0 or above.
    p = EditParams{};
    p.blue.hue = 40;
    EXPECT_TRUE(same_bits(pipeline::color_mixer({0.3f, 0.3f, 0.3f}, pipeline::bands_of(p)),
                          {0.3f, 0.3f, 0.3f}));
    // The largest channel here is 0, so the colour counts as black and keeps its negatives. In the
    // next call a positive channel makes it a real colour, and its negative part may not survive.
    EXPECT_TRUE(same_bits(pipeline::color_mixer({-1, -2, 0}, pipeline::bands_of(p)), {-1, -2, 0}));
    const Rgb neg = pipeline::color_mixer({-0.2f, 0.1f, 0.6f}, pipeline::bands_of(p));
    for (float v : neg) EXPECT_GE(v, 0.0f);
}

TEST(LightroomMixer, SaturationAndLuminance) {
    EXPECT_EQ(lightroom_mixer::saturate({0.6f, 0.3f, 0.2f}, -1)[0],
              lightroom_mixer::saturate({0.6f, 0.3f, 0.2f}, -1)[2]);
    // More saturation gains less on colours that are already saturated.
    const Rgb pale{0.6f, 0.5f, 0.45f}, strong{0.6f, 0.1f, 0.05f};
    auto spread = [](const Rgb& c) { return std::fmax(c[0], c[2]) - std::fmin(c[0], c[2]); };
    // The gain is taken relative to the starting spread, 0.15 for the pale colour and 0.55 for the
    // strong one, since absolute differences would not be comparable.
    const float pale_gain = spread(lightroom_mixer::saturate(pale, 1)) / spread(pale);
    const float strong_gain = spread(lightroom_mixer::saturate(strong, 1)) / spread(strong);
    EXPECT_GT(pale_gain, strong_gain);
    for (float l : {-1.0f, 1.0f}) {
        // At both extremes the channels must keep their order and stay at 0 or above, otherwise a
        // luminance change would also change the hue.
        const Rgb out = lightroom_mixer::lighten({0.5f, 0.1f, 0.02f}, l);
        for (float v : out) EXPECT_GE(v, 0.0f);
        EXPECT_GT(out[0], out[1]);
        EXPECT_GT(out[1], out[2]);
    }
    EXPECT_GT(lightroom_mixer::lighten({0.5f, 0.1f, 0.02f}, 1)[0], 0.5f);
    EXPECT_LT(lightroom_mixer::lighten({0.5f, 0.1f, 0.02f}, -1)[0], 0.5f);
}

TEST(LightroomMixer, GreysPassBitForBit) {
    // Every band moved every way: a grey still has no hue to move.
    EditParams p;
    for (ColorBand* b :
         {&p.red, &p.orange, &p.yellow, &p.green, &p.aqua, &p.blue, &p.purple, &p.magenta})
        *b = {25, 0.6f, -0.4f, 0.2f};
    const auto bands = pipeline::bands_of(p);
    // 0.4 leaves the ProPhoto matrix as three values apart in their last bits.
    for (const float v : {0.4f, 0.3f, 0.18f, 0.05f, 0.7f, 1.0f, 2.5f, 1e-4f, 0.0f})
        EXPECT_TRUE(same_bits(lightroom_mixer::lightroom_mixer({v, v, v}, bands), {v, v, v})) << v;
    // A colour next to the grey is still mixed.
    const Rgb near{0.4f, 0.4f, 0.38f};
    // Guards the other side of the grey check: its tolerance must absorb rounding from the matrix,
    // yet blue at 0.38 beside 0.4 already counts as colour.
    EXPECT_FALSE(same_bits(lightroom_mixer::lightroom_mixer(near, bands), near));
}

// ---- vibrance, LUT, split toning ----

TEST(Vibrance, Cases) {
    const Rgb pale{0.2f, 0.19f, 0.185f};
    const Rgb flat = pipeline::vibrance(pale, -1);
    EXPECT_NEAR(flat[0], flat[2], 1e-4f);
    const Rgb red{0.8f, 0.05f, 0.05f};
    // At −1 the pale colour above loses practically all its colour, while this red, with a spread
    // of 0.75, must lose some but keep more than 0.1. This is what sets vibrance apart from
    // saturation.
    const Rgb kept = pipeline::vibrance(red, -1);
    EXPECT_GT(kept[0] - kept[1], 0.1f);
    EXPECT_LT(kept[0] - kept[1], red[0] - red[1]);
    // A channel at 0 means the colour is fully saturated already, so a boost has nothing to add
    // and must not push the channel below 0.
    EXPECT_TRUE(same_bits(pipeline::vibrance({1, 0, 0}, 1), {1, 0, 0}));
    const Rgb grey{0.3f, 0.3f, 0.3f};
    EXPECT_EQ(pipeline::vibrance(grey, 1), grey);
    EXPECT_EQ(pipeline::vibrance(grey, -1), grey);
    EXPECT_GT(pipeline::vibrance(pale, 1)[0] - pipeline::vibrance(pale, 1)[2], pale[0] - pale[2]);
    // Hue 150 falls half-way between two table entries, so it reads their mean, 1.10.
    EXPECT_NEAR(pipeline::by_hue(pipeline::VIBRANCE_UP_BY_HUE, 150), (0.86f + 1.34f) / 2, 1e-6f);
}

TEST(ApplyLut, StrengthClampAndProfile) {
    // A LUT that inverts each channel of the encoded colour.
    std::vector<Rgb> entries;
    // Red runs fastest and blue slowest. With the loops nested the other way the LUT would swap
    // red and blue as well as invert. Two entries per axis are enough, as linear interpolation
    // between 1 and 0 is an exact inversion.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) entries.push_back({1.0f - r, 1.0f - g, 1.0f - b});
    const Lut3d lut = *Lut3d::from_data(2, entries);
    const Rgb c{0.2f, 0.5f, 1.5f};
    const Rgb full = pipeline::apply_lut(c, &lut, 1);
    EXPECT_NEAR(full[2], 0.0f, 1e-6f);  // 1.5 was clamped to 1 before the lookup
    // The inversion takes place on encoded values: linear 0.2 encodes to about 0.48 and must come
    // out at about 0.52 encoded, not at linear 0.8.
    EXPECT_NEAR(color::linear_to_srgb(full[0]), 1.0f - color::linear_to_srgb(0.2f), 1e-5f);
    // The blend is in linear light and uses the unclamped input, so blue gives (0 + 1.5) / 2 =
    // 0.75.
    const Rgb half = pipeline::apply_lut(c, &lut, 0.5f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(half[k], (full[k] + c[k]) / 2, 1e-6f);
    EXPECT_TRUE(same_bits(pipeline::apply_lut(c, &lut, 0), c));
}

TEST(SplitTone, EndsTakeOneTintEach) {
    const Rgb tint = pipeline::hue_tint(200);
    // A tint of luma 1 can multiply a grey without changing its brightness.
    EXPECT_NEAR(luma(tint), 1.0f, 1e-6f);
    const Rgb black = pipeline::split_tone({0, 0, 0}, 200, 1, 35, 1);
    EXPECT_EQ(black, (Rgb{0, 0, 0}));
    const Rgb dark{0.0001f, 0.0001f, 0.0001f};
    const Rgb d = pipeline::split_tone(dark, 200, 1, 35, 1);
    // Near black, switching the highlight tint off must make no visible difference. The white at 2
    // checks the other end, where only the highlight tint is left and levels above 1 are not
    // clamped.
    const Rgb want = pipeline::split_tone(dark, 200, 1, 35, 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[k], want[k], 1e-6f);
    const Rgb w = pipeline::split_tone({2, 2, 2}, 200, 1, 35, 1);
    const Rgb hl = pipeline::hue_tint(35);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(w[k], 2 * hl[k]);
}

// ---- tone steps ----

TEST(ToneSteps, Cases) {
    // Contrast is a power around middle grey: 0.36 is twice 0.18, and contrast 2 squares that
    // ratio to give 0.18 × 4 = 0.72. Middle grey stays put, and the negative channel passes
    // through unchanged.
    EXPECT_EQ(pipeline::contrast({-0.1f, 0.18f, 0.36f}, 2), (Rgb{-0.1f, 0.18f, 0.72f}));
    EXPECT_EQ(pipeline::highlight_rolloff({-1, 0, 1}, 1), (Rgb{-1, 0, 1}));
    // The curve is x(1 + x/w²)/(1 + x), which maps the white point w to 1. Here x = 3 and w = 2
    // give 1.3125.
    EXPECT_FLOAT_EQ(pipeline::highlight_rolloff({3, 3, 3}, 2)[0], 3 * (1 + 3 / 4.0f) / 4);
    // Fade lifts black to 0.06 and leaves white at 1, so 0.5 becomes 0.53.
    EXPECT_EQ(pipeline::fade({0, 1, 0.5f}, 1), (Rgb{0.06f, 1, 0.5f * 0.94f + 0.06f}));
    // Lights moves only between middle grey and white, most half-way.
    const Rgb grey{0.18f, 0.18f, 0.18f}, white{1, 1, 1};
    EXPECT_EQ(pipeline::lights(grey, 1), grey);
    EXPECT_EQ(pipeline::lights(white, 1), white);
    EXPECT_GT(pipeline::lights({0.5f, 0.5f, 0.5f}, 1)[0], 0.5f);
    EXPECT_LT(pipeline::lights({0.5f, 0.5f, 0.5f}, -1)[0], 0.5f);
    // Shadows and highlights by the stops from middle grey.
    const Rgb deep = pipeline::shadows_highlights({0.0225f, 0.0225f, 0.0225f}, 1, 0);
    // 0.0225 is three stops below middle grey, where full shadows add one stop and so double the
    // value.
    EXPECT_FLOAT_EQ(deep[0], 0.045f);
    EXPECT_EQ(pipeline::shadows_highlights(grey, 1, 1), grey);
    EXPECT_EQ(pipeline::shadows_highlights({0, 0, 0}, 1, 1), (Rgb{0, 0, 0}));
    EditParams nd;
    nd.grad_nd_stops = 1;
    nd.grad_nd_softness = 0;
    // One stop halves the light on row 10, near the top, and row 190 lies beyond the hard edge and
    // keeps all of it.
    EXPECT_EQ(pipeline::grad_nd(white, 10, kFrame, nd), (Rgb{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(pipeline::grad_nd(white, 190, kFrame, nd), white);
    EXPECT_EQ(pipeline::color_chrome(grey, 1), grey);
    EXPECT_FLOAT_EQ(pipeline::color_chrome({1, 0, 0}, 1)[0], 0.5f);
}

// ---- calibration, black and white ----

TEST(Calibration, ShadowTintAndTurnedPrimaries) {
    EditParams p;
    p.calib_shadow_tint = 1;
    const Rgb mid{0.3f, 0.2f, 0.5f};
    EXPECT_EQ(calibration::calibrate({0.18f, 0.18f, 0.18f}, p), (Rgb{0.18f, 0.18f, 0.18f}));
    // The tint trades green against red and blue at constant luma, so a dark grey changes colour
    // but not brightness. Middle grey is the end of its reach.
    const Rgb dark = calibration::calibrate({0.05f, 0.05f, 0.05f}, p);
    EXPECT_NEAR(luma(dark), 0.05f, 1e-6f);
    EXPECT_LT(dark[1], dark[0]);  // toward magenta
    // The luma of this colour is about 0.24, above middle grey, so the shadow tint leaves it
    // alone.
    EXPECT_NEAR(calibration::calibrate(mid, p)[1], 0.2f, 1e-6f);

    EditParams turn;
    turn.calib_red_hue = turn.calib_green_hue = turn.calib_blue_hue = 1;
    // However the primaries are turned, their sum must remain white, or calibration would tint
    // every grey.
    const Rgb w = calibration::calibrate({1, 1, 1}, turn);
    for (float v : w) EXPECT_NEAR(v, 1.0f, 1e-5f);
    const Rgb red = calibration::calibrate({1, 0.2f, 0.2f}, turn);
    Rgb clamped;
    // Turning can push a channel below 0, which would distort the HSV hue, so negatives are cut
    // off before measuring.
    for (int k = 0; k < 3; ++k) clamped[k] = std::fmax(red[k], 0.0f);
    EXPECT_NEAR(color::rgb_to_hsv(clamped).hue, 30.0f, 3.0f);
}

TEST(BlackAndWhite, GreysStylesAndBlack) {
    EditParams p;
    p.gray_red = 1;
    const float g = black_white::GRAY_LUMA[1] * 0.3f * 1.0f + 0.3f * 0.202f;
    EXPECT_NEAR(black_white::black_and_white({0.3f, 0.3f, 0.3f}, p)[0], g, 1e-6f);
    const EditParams plain;
    const Rgb red{0.5f, 0.1f, 0.1f}, blue{0.05f, 0.2f, 0.6f};
    // The plain weighted sum serves as the reference. Even at default settings the conversion is
    // not that sum: red comes out lighter and blue darker.
    auto base = [](const Rgb& c) {
        return black_white::GRAY_LUMA[0] * c[0] + black_white::GRAY_LUMA[1] * c[1] +
               black_white::GRAY_LUMA[2] * c[2];
    };
    EXPECT_GT(black_white::black_and_white(red, plain)[0], base(red));
    EXPECT_LT(black_white::black_and_white(blue, plain)[0], base(blue));
    EXPECT_NEAR(black_white::lighten_or_darken(0.4f, -1.8466f), 0.0f, 1e-6f);
    // Past the point where the level reaches 0 the result must be exactly 0 and never negative,
    // however strong the darkening. A level above 1 is not lightened further.
    EXPECT_EQ(black_white::lighten_or_darken(0.4f, -1.85f), 0.0f);
    EXPECT_EQ(black_white::lighten_or_darken(0.4f, -5), 0.0f);
    EXPECT_EQ(black_white::lighten_or_darken(1.2f, 2), 1.2f);
    EXPECT_NEAR(black_white::saturation_pull(0.005f), 0.005f * 7.585776f, 1e-6f);
}

// ---- Point Color ----

color::Hsv prophoto_hsv(const Rgb& rgb) {
    // Takes the same steps as the stage's own colour space: linear ProPhoto without an encoding
    // curve, with negatives cut off before HSV.
    Rgb pro = scene_light::mul(scene_light::SRGB_TO_PROPHOTO, rgb);
    for (float& c : pro) c = std::fmax(c, 0.0f);
    return color::rgb_to_hsv(pro);
}

// A swatch at the colour's own hue that takes every saturation and
// luminance in full.
PointColor picked(const Rgb& rgb, float hue_shift) {
    const color::Hsv hsv = prophoto_hsv(rgb);
    PointColor c;
    c.hue = hsv.hue;
    c.saturation = hsv.saturation;
    c.luminance = hsv.value;
    c.range = 0.5f;
    c.hue_shift = hue_shift;
    c.hue_range = {0.2f, 0.4f, 0.6f, 0.8f};
    c.saturation_range = {0, 0, 1, 1};
    c.luminance_range = {0, 0, 1, 1};
    return c;
}

TEST(PointColor, SlotsGreysAndFade) {
    const Rgb orange{0.8f, 0.3f, 0.05f};
    EXPECT_TRUE(same_bits(point_color::point_color(orange, PointColors{}), orange));
    // A used slot after two unused ones still acts.
    PointColors third;
    third.slots[2] = picked(orange, 0.5f);
    const Rgb turned = point_color::point_color(orange, third);
    // A shift of 0.5 turns the picked hue by half of 34.8 degrees, 17.4.
    EXPECT_NEAR(prophoto_hsv(turned).hue - prophoto_hsv(orange).hue, 0.5f * 34.8f, 0.05f);
    // Greys are never picked; a pale colour (saturation 0.05) half as much.
    const PointColors one = PointColors::from_list(std::vector<PointColor>{picked(orange, 0.5f)});
    const Rgb grey{0.3f, 0.3f, 0.3f};
    EXPECT_TRUE(same_bits(point_color::point_color(grey, one), grey));
    const color::Hsv o = prophoto_hsv(orange);
    // The colour is built in ProPhoto HSV so that its saturation is 0.05 where the stage measures
    // it. That is half of GREY_FADE, so the turn of 17.4 degrees halves to 8.7, or 0.25 × 34.8.
    const Rgb pale_pro = color::hsv_to_rgb(o.hue, 0.05f, o.value);
    const Rgb pale = scene_light::mul(scene_light::PROPHOTO_TO_SRGB, pale_pro);
    const float moved = prophoto_hsv(point_color::point_color(pale, one)).hue - prophoto_hsv(pale).hue;
    EXPECT_NEAR(moved, 0.25f * 34.8f, 0.2f);
}

TEST(PointColor, Helpers) {
    // The turn takes the short way through 0, and its sign gives the direction.
    EXPECT_EQ(point_color::turn_between(350, 10), 20.0f);
    EXPECT_EQ(point_color::turn_between(10, 350), -20.0f);
    // A negative shift divides by what the positive one multiplies by, so shifts of −1 and 1
    // cancel out: 1.5 × 1/1.5 = 1.
    EXPECT_FLOAT_EQ(point_color::shift_factor(-1, 0.5f), 1 / 1.5f);
    EXPECT_FLOAT_EQ(point_color::shift_factor(1, 0.5f), 1.5f);
    // Range 0.25 is half-way between the first two skirt entries, at 0 and 0.5, giving 15.15.
    EXPECT_FLOAT_EQ(point_color::reach_skirt(point_color::HUE_REACH, 0.25f), (13.8f + 16.5f) / 2);
    // A negative distance lies inside the plateau, where the likeness is full and may not rise
    // above 1.
    EXPECT_EQ(point_color::fall_off(-1, 0.3f), 1.0f);
    // Every brighter level belongs when the third point reaches 1.
    EXPECT_EQ(point_color::level_likeness(0.9f, 0.3f, {0.1f, 0.2f, 1.0f, 1.0f},
                                          point_color::LUMINANCE_REACH, 0.5f),
              1.0f);
}

// ---- colour grading ----

EditParams wheel(float hue, float sat, float lum) {
    EditParams p;
    p.grade_shadow_hue = hue;
    p.grade_shadow_sat = sat;
    p.grade_shadow_lum = lum;
    return p;
}

TEST(ColourGrading, Cases) {
    // Hues, blending and balance only say where and in which colour to tint. With every saturation
    // and luminance at 0 they must leave the bits alone.
    EditParams hues;
    hues.grade_shadow_hue = hues.grade_midtone_hue = hues.grade_global_hue = 120;
    hues.grade_blending = 0.9f;
    hues.grade_balance = -0.4f;
    for (const Rgb& c : awkward_colours()) EXPECT_TRUE(same_bits(grading::colour_grade(c, hues), c));

    const Rgb grey{0.05f, 0.05f, 0.05f};
    const Rgb tinted = grading::colour_grade(grey, wheel(240, 1, 0));
    EXPECT_GT(tinted[2], tinted[0]);
    const Rgb white{1.2f, 1.2f, 1.2f};
    // A shadow tint has no weight at white, even above 1, so this colour must keep its value and
    // not be clamped.
    const Rgb w = grading::colour_grade(white, wheel(240, 1, 0));
    for (float v : w) EXPECT_NEAR(v, 1.2f, 1e-5f);

    // Balance 1 narrows the shadows and widens the highlights by 1.47 stops
    // (2^1.47 = 2.7702): each range reads the level scaled by it.
    for (const float l : {0.05f, 0.1f, 0.2f, 0.3f}) {
        const auto one = grading::grade_weights(l, 0.5f, 1);
        EXPECT_NEAR(one.shadows, grading::grade_weights(l * 2.7702f, 0.5f, 0).shadows, 1e-4f) << l;
        // Highlights are measured from white downwards, so it is the distance to white that is
        // scaled. For l = 0.1 the level 0.9 under balance 1 reads like 1 − 0.0361, about 0.964,
        // under balance 0.
        const float h = 1 - l;
        EXPECT_NEAR(grading::grade_weights(h, 0.5f, 1).highlights,
                    grading::grade_weights(1 - l / 2.7702f, 0.5f, 0).highlights, 1e-4f)
            << h;
        EXPECT_NEAR(grading::grade_weights(l, 0.5f, -1).shadows,
                    grading::grade_weights(l / 2.7702f, 0.5f, 0).shadows, 1e-4f)
            << l;
    }
    const auto up = grading::grade_weights(0.3f, 0.5f, 1), down = grading::grade_weights(0.3f, 0.5f, -1);
    EXPECT_LT(up.shadows, down.shadows);
    EXPECT_GT(up.highlights, down.highlights);
    // Blending 7 and balance 5 are out of range and must act exactly like the upper ends, 1 and 1.
    const auto beyond = grading::grade_weights(0.3f, 7, 5), ends = grading::grade_weights(0.3f, 1, 1);
    EXPECT_EQ(beyond.shadows, ends.shadows);
    EXPECT_EQ(beyond.midtones, ends.midtones);

    // Luminance shifts in display levels, fading near the end they move to.
    EXPECT_FLOAT_EQ(grading::shift_display(0, 0.108f), color::srgb_to_linear(0.108f));
    EXPECT_EQ(grading::shift_display(1, 0.1f), 1.0f);
    EXPECT_EQ(grading::shift_display(-0.2f, -0.1f), 0.0f);
    // A zero shift keeps a negative value as it is, while the real shift in the line before brings
    // the same value to 0.
    EXPECT_EQ(grading::shift_display(-0.2f, 0.0f), -0.2f);
}

}  // namespace
}  // namespace orvan
