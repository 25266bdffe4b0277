/*
 * Runs the conversion of format-1 edits on hand-picked and pseudo-random looks and checks the
 * result. Direct mappings such as clarity, grain and the contrast slider are compared with worked
 * numbers, while the fitted settings are checked for bounds, direction and closeness to the
 * format-1 rendering. A look starts as a default EditParams with a few fields changed, and the
 * tests of fitted values count on film_amount being 0 by default, since a look with film on
 * returns before any fitting.
 */
#include "edit/settings/upgrade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "edit/stages/curves.h"
#include "edit/stages/scene_light.h"

namespace orvan::upgrade {
namespace {

// Copies the whole struct into a float array to reach its fields without naming them. This needs
// EditParams to be trivially copyable and to hold exactly FLOAT_COUNT floats: a larger struct
// would overrun f, and a member of another type would be read as a float.
bool all_finite(const EditParams& p) {
    float f[EditParams::FLOAT_COUNT];
    std::memcpy(f, &p, sizeof p);
    for (float v : f)
        if (!std::isfinite(v)) return false;
    return true;
}

// Equality is exact here, so no fit may nudge a neutral look. Exposure, balance and contrast are
// skipped at their neutral values, and the master curve stays empty only because both formats
// render the default within 1/255 of each other.
TEST(Upgrade, DefaultLookComesBackUnchanged) {
    const EditParams d;
    EXPECT_EQ(from_format_1(d, std::nullopt), d);
    EXPECT_EQ(from_format_1(d, CameraControls{}), d);
}

TEST(Upgrade, FilmOnMapsOnlyClarityAndRoundness) {
    struct Case {
        float clarity, texture, new_clarity;
    };
    // Texture is 1.1 times the old clarity, held to -1..1, so 1 gives 1 and not 1.1. The new
    // clarity is a tenth of the positive part, so -0.5 gives 0.
    for (const Case& c : {Case{0.5f, 0.55f, 0.05f}, Case{-0.5f, -0.55f, 0}, Case{1, 1, 0.1f}}) {
        EditParams old;
        old.film_amount = 1;
        old.clarity = c.clarity;
        old.exposure_ev = 1.5f;
        old.contrast = 1.4f;
        old.grain_amount = 0.4f;
        old.curve_master.count = 2;
        old.curve_master.points[1] = {1, 0.9f};
        EditParams want = old;
        want.texture = c.texture;
        want.clarity = c.new_clarity;
        const EditParams got = from_format_1(old, std::nullopt);
        EXPECT_FLOAT_EQ(got.texture, c.texture) << c.clarity;
        EXPECT_FLOAT_EQ(got.clarity, c.new_clarity) << c.clarity;
        // The two mapped values were checked above with a rounding tolerance. Copying them over
        // lets the exact comparison speak for the remaining fields, which must pass through
        // untouched when film is on.
        want.texture = got.texture;
        want.clarity = got.clarity;
        EXPECT_EQ(got, want) << c.clarity;
    }
}

TEST(Upgrade, VignetteRoundnessAndStyle) {
    struct Case {
        float film, amount;
    };
    // Roundness is set before the film check, so it becomes 1 with film on or off. An amount of 0
    // leaves even an unusual roundness of -0.3 alone.
    for (const Case& c : {Case{1, -0.4f}, Case{0, -0.4f}, Case{0, 0.5f}, Case{1, 0}, Case{0, 0}}) {
        EditParams old;
        old.film_amount = c.film;
        old.vignette_amount = c.amount;
        old.vignette_roundness = -0.3f;
        const EditParams got = from_format_1(old, std::nullopt);
        EXPECT_EQ(got.vignette_roundness, c.amount != 0 ? 1.0f : -0.3f)
            << c.film << " " << c.amount;
        if (c.film == 0 && c.amount < 0) {
            EXPECT_EQ(got.vignette_style, 1.0f);
            EXPECT_LT(got.vignette_amount, 0.0f);
        }
        // A brightening vignette is fitted in both styles and the smaller error wins, so either
        // one is a valid outcome.
        if (c.film == 0 && c.amount > 0) {
            EXPECT_TRUE(got.vignette_style == 1.0f || got.vignette_style == 3.0f);
        }
    }
}

TEST(Upgrade, VignetteFitFollowsTheOldFallOff) {
    EditParams old;
    old.vignette_amount = -0.6f;
    const auto samples = vignette_samples(old);
    // Twelve radii times two greys. The greys alternate within a radius, so indexes 0 and 1 share
    // radius 1/12 and index 23 is the corner.
    ASSERT_EQ(samples.size(), 24u);
    EXPECT_FLOAT_EQ(samples[0].radius, 1.0f / 12);
    EXPECT_EQ(samples[0].grey, 0.05f);
    EXPECT_EQ(samples[1].grey, 0.35f);
    EXPECT_FLOAT_EQ(samples[23].radius, 1.0f);
    // Inside the midpoint the old vignette did nothing.
    EXPECT_FLOAT_EQ(samples[0].target, scene_light::encode(0.05f));
    // Same starting point as in the full conversion, which sets the roundness to 1 before it fits.
    EditParams base = old;
    base.vignette_roundness = 1;
    const VignetteFit start = fit_vignette(base, samples, 1);
    EXPECT_LT(start.error, 0.01f);
    EXPECT_GE(start.settings.vignette_feather, 0.05f);
    EXPECT_LE(start.settings.vignette_midpoint, 1.0f);
}

TEST(Upgrade, GrainFactor) {
    struct Case {
        float size, factor;
    };
    // Sizes outside 0.8 to 3 take the factor of the nearest end, and NaN lands on the first one.
    // 1.25 lies a sixth of the way from 1.2 to 1.5, giving 0.208 + 0.057 / 6 = 0.2175.
    for (const Case& c : {Case{1, 0.185f}, Case{0.5f, 0.19f}, Case{1.25f, 0.2175f}, Case{5, 0.36f},
                          Case{0.8f, 0.19f}, Case{3, 0.36f}, Case{NAN, 0.19f}}) {
        EXPECT_NEAR(grain_factor(c.size), c.factor, 1e-6f) << c.size;
        EditParams old;
        old.grain_amount = 0.5f;
        old.grain_size = c.size;
        EXPECT_NEAR(from_format_1(old, std::nullopt).grain_amount, 0.5f * c.factor, 1e-6f);
    }
}

TEST(Upgrade, ContrastSlider) {
    struct Case {
        float contrast, slider;
    };
    // The slope is 1.5 above a contrast of 1 and 0.75 below it, so 1.75 and 0.625 both sit half
    // way along their side. 9, -4 and NaN have no place on the slider and give 1, -1 and 0.
    for (const Case& c : {Case{1, 0}, Case{2.5f, 1}, Case{0.25f, -1}, Case{1.75f, 0.5f},
                          Case{0.625f, -0.5f}, Case{9, 1}, Case{-4, -1}, Case{NAN, 0}}) {
        EXPECT_FLOAT_EQ(slider_of_contrast(c.contrast), c.slider) << c.contrast;
        // Values that were clamped cannot be recovered: 9 gives slider 1, which leads back to 2.5.
        // Comparing c.contrast with itself drops NaN.
        if (std::fabs(c.slider) < 1 && c.contrast == c.contrast) {
            EXPECT_FLOAT_EQ(contrast_of_slider(c.slider), c.contrast);
        }
    }
    EditParams old;
    // Exact, because a contrast of 1 skips the contrast fit altogether.
    EXPECT_EQ(from_format_1(old, std::nullopt).contrast, 1.0f);
    old.contrast = 1.4f;
    const float got = from_format_1(old, std::nullopt).contrast;
    EXPECT_GT(got, 1.0f);
    EXPECT_LE(got, 2.5f);
}

TEST(Upgrade, ExposureAndBalanceStayBounded) {
    struct Case {
        std::string name;
        float exposure, temperature, tint;
        CameraControls camera;
    };
    const Case cases[] = {
        {"bright", 2, 0, 0, {}},
        {"dark", -3, 0, 0, {}},
        {"extreme", 300, 1, 1, {}},
        {"extreme dark", -300, -2, 0.5f, {}},
        {"infinite", INFINITY, -INFINITY, 1e30f, {}},
        {"not a number", NAN, NAN, NAN, {}},
        {"warm", 0.5f, 0.8f, -0.3f, {}},
        {"filtered", 1, 0.8f, 0.4f, {.filter = LensFilter::yellow}},
    };
    for (const Case& c : cases) {
        EditParams old;
        old.exposure_ev = c.exposure;
        old.temperature = c.temperature;
        old.tint = c.tint;
        const EditParams got = from_format_1(old, c.camera);
        // With non-finite input only the three fitted fields below are promised to be finite, so
        // the check of the whole struct is limited to finite input.
        if (std::isfinite(c.exposure) && std::isfinite(c.temperature) && std::isfinite(c.tint)) {
            EXPECT_TRUE(all_finite(got)) << c.name;
        }
        EXPECT_TRUE(std::isfinite(got.exposure_ev)) << c.name;
        EXPECT_TRUE(std::isfinite(got.temperature)) << c.name;
        EXPECT_TRUE(std::isfinite(got.tint)) << c.name;
        EXPECT_GE(got.exposure_ev, -5.0f) << c.name;
        EXPECT_LE(got.exposure_ev, 5.0f) << c.name;
        EXPECT_LE(std::fabs(got.temperature), 20.0f) << c.name;
        EXPECT_LE(std::fabs(got.tint), 20.0f) << c.name;
        // The fit starts with 5 points and adds one at a time until it has at most 14.
        EXPECT_LE(got.curve_master.used(), 14u) << c.name;
    }
}

TEST(Upgrade, BalanceChangesOnlyWhenItWasSetAndNothingIsMetered) {
    EditParams old;
    old.exposure_ev = 1;
    // With no balance set, only the exposure may move, so temperature and tint must stay exactly
    // 0.
    EditParams got = from_format_1(old, std::nullopt);
    EXPECT_EQ(got.temperature, 0.0f);
    EXPECT_EQ(got.tint, 0.0f);
    EXPECT_GT(got.exposure_ev, 0.5f);

    old.temperature = 0.6f;
    got = from_format_1(old, std::nullopt);
    EXPECT_NE(got.temperature, 0.6f);

    // A colour filter meters an exposure: the balance is left as it was.
    for (const CameraControls cam : {CameraControls{.filter = LensFilter::orange},
                                     CameraControls{.process = Process::redscale}}) {
        got = from_format_1(old, cam);
        EXPECT_EQ(got.temperature, 0.6f);
        EXPECT_EQ(got.tint, 0.0f);
    }
}

// This holds with film off. With film on the conversion returns early and the old curve is kept.
TEST(Upgrade, MasterCurveIsAlwaysTheUpgradesOwn) {
    EditParams old;
    old.curve_master.count = 3;
    old.curve_master.points[1] = {0.5f, 0.7f};
    old.curve_master.points[2] = {1, 1};
    // Point curves are not part of either rendering compared: nothing to fit.
    EXPECT_EQ(from_format_1(old, std::nullopt).curve_master, PointCurve{});
}

TEST(Upgrade, FittedLookRendersLikeTheOld) {
    struct Case {
        std::string name;
        float exposure, contrast, shadows, highlights;
    };
    const Case cases[] = {
        {"contrast", 0, 1.4f, 0, 0},
        {"flat", 0, 0.7f, 0, 0},
        {"shadows", 0, 1, 0.6f, 0},
        {"mixed", 0.7f, 1.2f, 0.3f, -0.5f},
    };
    for (const Case& c : cases) {
        EditParams old;
        old.exposure_ev = c.exposure;
        old.contrast = c.contrast;
        old.shadows = c.shadows;
        old.highlights = c.highlights;
        const EditParams got = from_format_1(old, std::nullopt);
        const auto& levels = tone_levels();
        const EditParams old_ref = reference_form(old, {});
        // These values do not include the master curve, so the test runs them through the fitted
        // spline itself before comparing.
        const std::vector<float> now = display_values(levels, got, {});
        std::vector<CurvePoint> pts(got.curve_master.points.begin(),
                                    got.curve_master.points.begin() + got.curve_master.used());
        // Where the new settings already show white the curve can only hold
        // the old value at that point, so only levels below it are compared.
        float worst = 0;
        for (std::size_t i = 0; i < levels.size() && now[i] < now.back() - 0.0001f; ++i) {
            const float target = display_value(format_1_tone(levels[i], old_ref), old_ref);
            float shown = now[i];
            // An empty curve means the new settings were already close enough, and the value is
            // compared as it stands.
            if (pts.size() >= 2)
                shown = std::clamp(Spline::through_points<CurvePoint>(pts).at(shown), 0.0f, 1.0f);
            worst = std::max(worst, std::fabs(shown - target));
        }
        // The limit is about 7.7 steps of 255. It is wider than the fit's own goal because the
        // curve has few points and is sampled in hundredths.
        EXPECT_LT(worst, 0.03f) << c.name;
        EXPECT_EQ(got.shadows, 0.0f);
        EXPECT_EQ(got.highlights, 0.0f);
    }
}

TEST(Upgrade, ManyOldLooksGiveFiniteBoundedSettings) {
    // Deterministic spread of old looks, wide ranges included, with and
    // without camera controls.
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps, so the sequence is the same on each run. Dropping the low 8 bits
    // leaves 24, which a float holds exactly, and dividing by 2^24 gives a fraction below 1.
    auto next = [&](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 60; ++i) {
        EditParams old;
        old.exposure_ev = next(-12, 12);
        old.temperature = next(-6, 6);
        old.tint = next(-6, 6);
        old.contrast = next(0, 4);
        old.shadows = next(-3, 3);
        old.highlights = next(-3, 3);
        old.white_point = next(-1, 4);
        old.lights = next(-2, 2);
        old.fade = next(-1, 2);
        old.vignette_amount = next(-3, 3);
        old.vignette_midpoint = next(-1, 2);
        old.grain_size = next(-1, 6);
        old.grain_amount = next(0, 1);
        // Neighbouring ranges overlap, so the five values can come out of order. Values in braces
        // are evaluated left to right, which keeps the draws repeatable.
        old.tone_curve = {next(0, 0.3f), next(0.1f, 0.4f), next(0.3f, 0.7f), next(0.6f, 0.9f),
                          next(0.8f, 1.2f)};
        // Truncation turns 0..9.99 into 0..9 and 0..3.99 into 0..3, so the casts stay within those
        // numbers. The draws happen on each pass, even when the controls are not used, so the
        // sequence does not depend on i.
        const CameraControls cam{
            .rating_thirds = static_cast<std::int32_t>(next(-6, 9)),
            .filter = static_cast<LensFilter>(static_cast<int>(next(0, 9.99f))),
            .process = static_cast<Process>(static_cast<int>(next(0, 3.99f))),
            .expired = static_cast<std::uint8_t>(next(0, 5.99f))};
        const EditParams got = from_format_1(old, i % 2 ? std::optional(cam) : std::nullopt);
        ASSERT_TRUE(all_finite(got)) << i;
        EXPECT_GE(got.exposure_ev, -5.0f) << i;
        EXPECT_LE(got.exposure_ev, 5.0f) << i;
        EXPECT_LE(std::fabs(got.temperature), 20.0f) << i;
        // The old amount can be as large as 3 here; the vignette search clamps its candidates to
        // -1..1.
        EXPECT_LE(std::fabs(got.vignette_amount), 1.0f) << i;
        EXPECT_GE(got.contrast, 0.25f) << i;
        EXPECT_LE(got.contrast, 2.5f) << i;
        EXPECT_LE(got.curve_master.used(), 14u) << i;
        // Strictly rising x means no two points share a position, which the fit ensures by
        // stopping when its next point would be a duplicate.
        for (std::size_t k = 1; k < got.curve_master.used(); ++k)
            EXPECT_GT(got.curve_master.points[k].x, got.curve_master.points[k - 1].x) << i;
    }
}

// The old rendering is 1.1 times the new one, capped at 1. An input of 0.5 is reached at index 80,
// where the old value is 0.55.
TEST(Upgrade, CurveSamplesMapNewToOld) {
    std::vector<float> now(TONE_LEVELS), targets(TONE_LEVELS);
    for (std::size_t i = 0; i < TONE_LEVELS; ++i) {
        now[i] = static_cast<float>(i) / 160.0f;
        targets[i] = std::min(now[i] * 1.1f, 1.0f);
    }
    const auto s = curve_samples(now, targets, 160);
    EXPECT_NEAR(s[0].y, 0.0f, 1e-6f);
    EXPECT_NEAR(s[50].y, 0.55f, 1e-4f);
    EXPECT_EQ(s[100].y, 1.0f);
    // Beyond the top index every sample takes the top target.
    const auto t = curve_samples(now, targets, 80);
    EXPECT_EQ(t[90].y, targets[80]);
}

}  // namespace
}  // namespace orvan::upgrade
