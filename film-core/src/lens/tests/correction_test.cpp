// Fitting a lens profile to one shot, and placing it in a framed picture.

#include "lens/correction.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan {
namespace {

// Checks how calibration entries become one fit for a shot, and how that fit is placed in a
// cropped picture. The small builders make an entry that differs only in c2, a query and a lens
// around one set; c2_at runs the interpolation on them and hands back the single number compared.
// Expected values are worked out again by hand in the tests. The later tests go through a whole
// database lookup, then through framing with ordinary and degenerate crops.
DistortionEntry distortion(float focal, float c2) { return {focal, 1, 0, c2, 0, 0}; }

// Values left out stay unset, so a call such as shot(18) also says that the f-number and the
// distance are unknown.
LensQuery shot(std::optional<float> focal, std::optional<float> f = std::nullopt,
               std::optional<float> distance = std::nullopt) {
    LensQuery q;
    q.focal_length = focal;
    q.f_number = f;
    q.subject_distance = distance;
    return q;
}

// Two model names are given so that a test can tell which one ends up as the fit's name. The focal
// range is passed where vignetting is measured, because its span scales distances in focal length.
LensEntry lens_with(const CalibrationSet& set, std::optional<std::pair<float, float>> focal = {}) {
    LensEntry l;
    l.model = {"Test 18-55mm", "second name"};
    l.calibrations = {set};
    l.focal = focal;
    return l;
}

// NAN stands for no fit or no distortion. It compares equal to nothing, so the caller's check
// fails instead of reading an empty optional.
float c2_at(const CalibrationSet& set, std::optional<float> focal) {
    const auto fit = LensCorrection::interpolate(lens_with(set), set, shot(focal), std::nullopt);
    return fit && fit->distortion ? (*fit->distortion)[2] : NAN;
}

TEST(Interpolate, DistortionHeldAtTheEndsAndExactAtEntries) {
    CalibrationSet set;
    // Written out of order on purpose: the entries have to be sorted by focal length before
    // neighbours can be found.
    set.distortion = {distortion(55, 0.3f), distortion(18, 0.1f), distortion(24, 0.2f)};
    struct Case {
        float focal, c2;
    } cases[] = {{10, 0.1f}, {18, 0.1f}, {24, 0.2f}, {55, 0.3f}, {70, 0.3f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c2_at(set, c.focal), c.c2) << c.focal;
    // Between entries: a Hermite spline over the list (tangents per step).
    const float t = (30.0f - 24) / (55 - 24);
    // The tangent at 24 is half the change between its neighbours 18 and 55; at 55, the last
    // entry, it is the one-sided step. Both come to 0.1, the same as the rise from 0.2 to 0.3, so
    // the expected value is 0.2 + 0.1 · 6/31 ≈ 0.2194.
    const float m1 = (0.3f - 0.1f) / 2, m2 = 0.3f - 0.2f;
    const float expected = (2 * t * t * t - 3 * t * t + 1) * 0.2f + (t * t * t - 2 * t * t + t) * m1 +
                           (-2 * t * t * t + 3 * t * t) * 0.3f + (t * t * t - t * t) * m2;
    EXPECT_FLOAT_EQ(c2_at(set, 30), expected);
}

TEST(Interpolate, TwoEntriesGiveThePlainMeanHalfway) {
    CalibrationSet set;
    set.distortion = {{18, 1.0f, 0.1f, 0.2f, 0.3f, 0.4f}, {55, 0.8f, 0.3f, 0.0f, -0.1f, 0.0f}};
    set.tca = {{18, 1.001f, 0, 0, 0.999f, 0, 0}, {55, 1.003f, 0, 0, 0.997f, 0, 0}};
    // 36.5 is midway between 18 and 55, so t = 0.5. With two entries both tangents equal the same
    // step and their spline weights are +0.125 and −0.125, so they cancel and the mean remains:
    // (1.0 + 0.8) / 2 = 0.9 for the first coefficient.
    const auto fit = LensCorrection::interpolate(lens_with(set), set, shot(36.5f), std::nullopt);
    ASSERT_TRUE(fit && fit->distortion && fit->tca);
    const std::array<float, 5> mean{0.9f, 0.2f, 0.1f, 0.1f, 0.2f};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR((*fit->distortion)[k], mean[k], 1e-6f) << k;
    EXPECT_NEAR((*fit->tca)[0], 1.002f, 1e-6f);
    EXPECT_NEAR((*fit->tca)[3], 0.998f, 1e-6f);
    EXPECT_FALSE(fit->vignetting);
    EXPECT_EQ(fit->name, "Test 18-55mm");
}

TEST(Interpolate, EqualFocalLengthsKeepTheFirstWritten) {
    CalibrationSet set;
    // The sort must keep the written order of equal focal lengths. The kept 24 mm entry is also
    // the lowest, so 10 mm is held at its 0.5.
    set.distortion = {distortion(24, 0.5f), distortion(24, 0.9f), distortion(50, 0.1f)};
    EXPECT_FLOAT_EQ(c2_at(set, 24), 0.5f);
    EXPECT_FLOAT_EQ(c2_at(set, 10), 0.5f);
}

TEST(Interpolate, UnknownFocalLength) {
    CalibrationSet one;
    one.distortion = {distortion(35, 0.2f)};
    EXPECT_FLOAT_EQ(c2_at(one, std::nullopt), 0.2f);
    EXPECT_FLOAT_EQ(c2_at(one, 0.0f), 0.2f);  // 0 counts as unknown
    CalibrationSet two = one;
    two.distortion.push_back(distortion(50, 0.1f));
    // The f-number would match this measurement, but without a focal length neither the two
    // distortion entries nor the vignetting can be used, so there is no fit at all.
    two.vignetting = {{35, 2.8f, 1000, -0.5f, 0, 0}};
    EXPECT_FALSE(LensCorrection::interpolate(lens_with(two), two, shot(std::nullopt, 2.8f),
                                             std::nullopt));
}

TEST(Interpolate, Vignetting) {
    CalibrationSet set;
    set.vignetting = {{18, 2.8f, 1000, -0.4f, 0.1f, 0.0f},
                      {55, 2.8f, 1000, -0.2f, 0.0f, 0.0f},
                      {18, 8.0f, 1000, -0.1f, 0.0f, 0.0f}};
    const LensEntry lens = lens_with(set, std::pair{18.0f, 55.0f});
    const auto at = [&](LensQuery q) {
        return LensCorrection::interpolate(lens, set, q, std::nullopt);
    };
    // An exact measurement (distance unknown counts as 1000): taken as it is.
    const auto exact = at(shot(18, 2.8f));
    ASSERT_TRUE(exact && exact->vignetting);
    // Compared exactly, not nearly: at distance 0 the weight δ^−3.5 would be infinite, so the
    // measurement has to be copied, not averaged.
    EXPECT_EQ(*exact->vignetting, (std::array<float, 3>{-0.4f, 0.1f, 0.0f}));
    // Between measurements: inverse-distance weights, δ^−3.5.
    const auto between = at(shot(36.5f, 2.8f));
    ASSERT_TRUE(between && between->vignetting);
    // Focal length is divided by the span of 37 mm, so 36.5 is 0.5 from both ends, and apertures
    // are compared as 4/f. The weights are about 11.3, 11.3 and 0.83, which gives about −0.293.
    const double d_a = std::hypot(0.5, 0.0), d_b = 0.5, d_c = std::hypot(0.5, 4 / 2.8 - 4 / 8.0);
    const double w_a = std::pow(d_a, -3.5), w_b = std::pow(d_b, -3.5), w_c = std::pow(d_c, -3.5);
    EXPECT_NEAR((*between->vignetting)[0], (-0.4 * w_a - 0.2 * w_b - 0.1 * w_c) / (w_a + w_b + w_c),
                1e-6);
    // f/16: the f/8 measurement is 4/8 − 4/16 = 0.25 away, near enough;
    // with only f/2.8 measurements (4/2.8 − 4/16 ≈ 1.18 away) there is none.
    EXPECT_TRUE(at(shot(18, 16.0f))->vignetting);
    CalibrationSet wide;
    wide.vignetting = {set.vignetting[0], set.vignetting[1]};
    // The set holds vignetting only, so when no measurement is near enough the whole fit is
    // missing, not just that part.
    EXPECT_FALSE(LensCorrection::interpolate(lens, wide, shot(18, 16.0f), std::nullopt));
    // No f-number or f-number 0: no vignetting.
    EXPECT_FALSE(at(shot(18)));
    EXPECT_FALSE(at(shot(18, 0.0f)));
}

TEST(Interpolate, SingleFocalLensComparesMillimetres) {
    CalibrationSet set;
    set.vignetting = {{50, 2.0f, 1000, -0.3f, 0, 0}, {50, 4.0f, 1000, -0.1f, 0, 0}};
    const LensEntry lens = lens_with(set, std::pair{50.0f, 50.0f});
    // Span 0: x = f − low, so 50.5 mm is 0.5 away in focal length.
    const auto fit = LensCorrection::interpolate(lens, set, shot(50.5f, 2.0f), std::nullopt);
    ASSERT_TRUE(fit && fit->vignetting);
    // Apertures differ by 4/2 − 4/4 = 1, so the weights are about 11.3 and 0.68 and the result is
    // about −0.289.
    const double w1 = std::pow(0.5, -3.5), w2 = std::pow(std::hypot(0.5, 1.0), -3.5);
    EXPECT_NEAR((*fit->vignetting)[0], (-0.3 * w1 - 0.1 * w2) / (w1 + w2), 1e-6);
}

TEST(Interpolate, RadiusScaleFromCropAndAspect) {
    CalibrationSet set;
    set.distortion = {distortion(50, 0.1f)};
    set.crop_factor = 1.0f;
    set.aspect_ratio = 1.5f;
    const auto fit = LensCorrection::interpolate(lens_with(set), set, shot(50), 1.5f);
    ASSERT_TRUE(fit);
    // The set's crop factor over the camera's: 1 / 1.5. The radius scale is this ratio times
    // √(1.5² + 1) ≈ 1.803, hence 1.2019; with an unknown crop factor the ratio is 1 and the root
    // stands alone.
    EXPECT_NEAR(fit->crop_ratio, 0.6667f, 1e-4f);
    EXPECT_NEAR(fit->radius_scale, 1.2019f, 1e-4f);
    const auto unknown = LensCorrection::interpolate(lens_with(set), set, shot(50), std::nullopt);
    EXPECT_EQ(unknown->crop_ratio, 1.0f);
    EXPECT_NEAR(unknown->radius_scale, std::sqrt(3.25f), 1e-6f);
}

TEST(CorrectionForPhoto, CameraCropFactorWins) {
    LensDatabase db;
    db.cameras = {{{"Canon"}, {"Canon EOS 7D"}, "Canon EF", 1.6f}};
    LensEntry l;
    l.model = {"EF 50mm f/1.8"};
    l.mount = {"Canon EF"};
    CalibrationSet full;
    full.distortion = {distortion(50, 0.1f)};
    CalibrationSet crop = full;
    crop.crop_factor = 1.6f;
    crop.distortion[0].c2 = 0.2f;
    l.calibrations = {full, crop};
    db.lenses = {l};
    LensQuery q = shot(50);
    q.make = "Canon";
    q.model = "Canon EOS 7D";
    q.lens = "EF50mm f/1.8";
    q.crop_factor = 1.5f;  // the photo's own says 1.5: the database's 1.6 wins
    const auto fit = lens::correction_for_photo(db, q);
    ASSERT_TRUE(fit && fit->distortion);
    // With 1.5 the limit would be 1.5 × 1.01 = 1.515, the 1.6 set would be refused and c2 would be
    // 0.1.
    EXPECT_FLOAT_EQ((*fit->distortion)[2], 0.2f);
    EXPECT_FLOAT_EQ(fit->crop_ratio, 1.0f);
    // No camera and no crop factor: the first set with entries.
    q.model = "Unknown";
    q.crop_factor.reset();
    const auto first = lens::correction_for_photo(db, q);
    ASSERT_TRUE(first && first->distortion);
    EXPECT_FLOAT_EQ((*first->distortion)[2], 0.1f);
    // 10 mm contradicts the 50 mm in the lens's name, so no lens is left.
    q.lens = "Sigma 10mm";
    EXPECT_FALSE(lens::correction_for_photo(db, q));
}

TEST(Framed, CentreAndScaleFollowTheCrop) {
    LensCorrection c;
    c.fit = LensFit{};
    Framing f;
    // The identity keeps centre and scale.
    LensCorrection same = LensCorrection::framed(c, f, f.crop, 3000, 2000);
    EXPECT_EQ(same.centre, (Point{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(same.scale, 1.0f);
    EXPECT_TRUE(same.fit);
    // The left half: the photo's centre is the crop's right edge, and the
    // half-diagonal in crop units grows by hypot(3000, 2000) / hypot(1500, 2000).
    const LensCorrection half = LensCorrection::framed(c, f, {0, 0, 0.5f, 1}, 3000, 2000);
    EXPECT_FLOAT_EQ(half.centre.x, 1.0f);
    EXPECT_FLOAT_EQ(half.centre.y, 0.5f);
    // 3605.6 / 2500 ≈ 1.442.
    EXPECT_FLOAT_EQ(half.scale, std::hypot(3000.0f, 2000.0f) / std::hypot(1500.0f, 2000.0f));
    // A zero-width crop stays finite; 60 degrees are used as 45.
    f.straighten = 60;
    // Left and right edges are both 0.5, so a plain division by the crop's width would not be
    // finite.
    const LensCorrection odd = LensCorrection::framed(c, f, {0.5f, 0, 0.5f, 1}, 3000, 2000);
    EXPECT_TRUE(std::isfinite(odd.scale));
    EXPECT_TRUE(std::isfinite(odd.centre.x));
    f.straighten = 45;
    EXPECT_EQ(LensCorrection::framed(c, f, f.crop, 3000, 2000).scale,
              LensCorrection::framed(c, Framing{{}, 60, 0, false}, f.crop, 3000, 2000).scale);
    // A picture of no pixels has a diagonal of 0, and the scale must not become 0 / 0.
    EXPECT_TRUE(std::isfinite(LensCorrection::framed(c, f, f.crop, 0, 0).scale));
}

}  // namespace
}  // namespace orvan
