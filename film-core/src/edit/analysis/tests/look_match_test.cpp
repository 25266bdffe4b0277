// Look matching: colours, settings and their vector, the framing check,
// the statistics of a different photo, the LUT's samples, the wording of a
// change, and the three matchers recovering references made from known
// settings and a known .cube.

#include "edit/analysis/look_match.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "color.h"
#include "controls.h"
#include "edit/analysis/lab.h"
#include "edit/analysis/look_match_parts.h"
#include "edit/analysis/tests/pictures.h"
#include "edit/pipeline/render.h"
#include "edit/pipeline/tests/render_testing.h"
#include "lens/correction.h"
#include "linear_image.h"

namespace orvan {
namespace {

using namespace look_match;
using look_match::lab;  // the function, over the namespace of CIEDE2000
using pictures::painted;
using pictures::set_pixel;
using pictures::uniform;

Rgb pixel(const LinearImage& img, std::size_t i) {
    return {img.pixels[4 * i], img.pixels[4 * i + 1], img.pixels[4 * i + 2]};
}

LinearImage rendered(LinearImage img, const EditParams& p, const FilmStock* stock = nullptr) {
    EXPECT_TRUE(pipeline::apply(img, p, nullptr, stock, LensCorrection{}, nullptr));
    return img;
}

// A photo of smooth colour ramps: flat at the LUT fit's scale, every hue.
LinearImage ramps(std::uint32_t w, std::uint32_t h) {
    return painted(w, h, [](float u, float v) {
        return Rgb{0.02f + 0.7f * u * v, 0.03f + 0.6f * (1 - u) * v,
                   0.02f + 0.5f * (1 - v) * (0.3f + u)};
    });
}

// A photo of every hue across, light from deep shadow to near white down,
// colourful on the left half and pale on the right.
LinearImage chart(std::uint32_t w, std::uint32_t h) {
    return painted(w, h, [](float u, float v) {
        const float light = std::exp2(-7.0f + 6.8f * v);
        const float chroma = u < 0.5f ? 0.8f : 0.3f;
        const float hue = std::fmod(2 * u, 1.0f) * 6.2831853f;
        Rgb c;
        for (int k = 0; k < 3; ++k)
            c[k] = light * (1 + chroma * std::cos(hue - 2.0943951f * static_cast<float>(k)));
        return c;
    });
}

// The mean CIEDE2000 over every pixel of two pictures of one size, as shown.
double shown_ciede2000(const LinearImage& a, const LinearImage& b) {
    EXPECT_EQ(a.pixel_count(), b.pixel_count());
    const auto shown = [](Rgb c) {
        for (float& v : c) v = std::clamp(v, 0.0f, 1.0f);
        return orvan::lab::of(c);
    };
    double sum = 0;
    for (std::size_t i = 0; i < a.pixel_count(); ++i)
        sum += orvan::lab::delta_e(shown(pixel(a, i)), shown(pixel(b, i)));
    return sum / static_cast<double>(a.pixel_count());
}

// Sharp-edged patches over gradients, some pixels of the fit's copy
// across: a picture whose pixels differ from their neighbours' wherever a
// grid slips.
LinearImage patches(std::uint32_t w, std::uint32_t h, int cell_w, int cell_h) {
    return painted(w, h, [&](float u, float v) {
        const int x = static_cast<int>(u * static_cast<float>(w));
        const int y = static_cast<int>(v * static_cast<float>(h));
        const int cell = (x / cell_w + 3 * (y / cell_h)) % 5;
        const float light = 0.04f + 0.5f * (u + v) / 2 + 0.09f * static_cast<float>(cell);
        return Rgb{light * (cell == 1 ? 1.6f : 1.0f), light * (cell == 3 ? 1.4f : 0.9f),
                   light * (cell == 4 ? 1.7f : 0.8f)};
    });
}

EditParams known_look() {
    EditParams v;
    v.film_amount = 0.8f;
    v.exposure_ev = 0.35f;
    v.contrast = 1.2f;
    v.saturation = 0.75f;
    v.temperature = 0.2f;
    v.tint = -0.1f;
    return v;
}

// ---- Colours ----

TEST(Lab, AgreesWithThePublishedValuesOfTheSrgbPrimaries) {
    struct Case {
        Rgb display;
        Lab want;
    };
    // CIE L*a*b* (D65) of the sRGB primaries, white and grey, to 0.05.
    for (const Case& c :
         {Case{{1, 0, 0}, {53.24f, 80.09f, 67.20f}}, Case{{0, 1, 0}, {87.73f, -86.18f, 83.18f}},
          Case{{0, 0, 1}, {32.30f, 79.19f, -107.86f}}, Case{{1, 1, 1}, {100, 0, 0}},
          Case{{0.5f, 0.5f, 0.5f}, {53.39f, 0, 0}}, Case{{0, 0, 0}, {0, 0, 0}}}) {
        const Lab l = lab(c.display);
        EXPECT_NEAR(l.l, c.want.l, 0.05f);
        EXPECT_NEAR(l.a, c.want.a, 0.05f);
        EXPECT_NEAR(l.b, c.want.b, 0.05f);
    }
}

TEST(DisplayColours, ClampAndEncode) {
    LinearImage img = uniform(3, 1, {0, 0, 0});
    set_pixel(img, 0, {-1.0f, 2.0f, 0.18f});
    set_pixel(img, 1, {NAN, 0.0031308f, 1.0f});
    const auto d = display_colours(img);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0][0], 0.0f);
    EXPECT_FLOAT_EQ(d[0][1], 1.0f);
    EXPECT_NEAR(d[0][2], 0.4614f, 1e-4f);
    EXPECT_EQ(d[1][0], 0.0f);
    EXPECT_FLOAT_EQ(d[1][1], 12.92f * 0.0031308f);
}

// ---- Settings ----

TEST(LookVector, SettingsComeBackThroughTheVector) {
    EditParams p;
    p.exposure_ev = 0.4f;
    p.contrast = 1.3f;
    p.shadow_hue = 210;
    p.shadow_strength = 0.3f;
    p.highlight_hue = 40;
    p.highlight_strength = 0.2f;
    p.film_amount = 0.6f;
    p.grain_amount = 0.3f;
    const EditParams back = to_settings(without_detail(p), to_vector(p));
    EXPECT_FLOAT_EQ(back.exposure_ev, 0.4f);
    EXPECT_NEAR(back.shadow_hue, 210, 1e-3f);
    EXPECT_NEAR(back.shadow_strength, 0.3f, 1e-6f);
    EXPECT_NEAR(back.highlight_hue, 40, 1e-3f);
    EXPECT_EQ(back.grain_amount, 0.0f) << "the base has no grain";
}

TEST(LookVector, WritingClampsAndNormalisesTheTones) {
    LookVector v = to_vector(EditParams{});
    v[1] = 2.4;           // contrast: kept, within 0.25..2.5
    v[4] = -0.2;          // fade: 0
    v[5] = 3.0;           // saturation: 2.5
    v[6] = 1.7;           // temperature: unclamped
    v[8] = v[9] = 0;      // no shadow tone
    v[10] = v[11] = 0.9;  // a highlight tone past length 1
    const EditParams p = to_settings(EditParams{}, v);
    EXPECT_FLOAT_EQ(p.contrast, 2.4f);
    EXPECT_EQ(p.fade, 0.0f);
    EXPECT_FLOAT_EQ(p.saturation, 2.5f);
    EXPECT_FLOAT_EQ(p.temperature, 1.7f);
    EXPECT_EQ(p.shadow_hue, 0.0f);
    EXPECT_FALSE(std::signbit(p.shadow_hue));
    EXPECT_EQ(p.shadow_strength, 0.0f);
    EXPECT_FLOAT_EQ(p.highlight_hue, 45.0f);
    EXPECT_EQ(p.highlight_strength, 1.0f);

    v[10] = 0;
    v[11] = -0.5;
    EXPECT_FLOAT_EQ(to_settings(EditParams{}, v).highlight_hue, 270.0f) << "hues lie in 0..360";
}

TEST(BoundsAndPull, PenaliseLeavingTheBoundsAndMovingFromTheStart) {
    const LookVector start = to_vector(EditParams{});
    EXPECT_EQ(bounds_and_pull(start, start, 0.02), 0.0);
    LookVector v = start;
    v[0] = 2.5;  // 0.5 past the exposure bound, moved 2.5 / (4 × 0.3)
    EXPECT_NEAR(bounds_and_pull(v, start, 0.02), 1000 * 0.25 + 0.02 * std::pow(2.5 / 1.2, 2), 1e-9);
}

// ---- Resampling ----

TEST(ResampleTo, AveragesBoxesOfAtLeastOnePixel) {
    LinearImage img = LinearImage::zeros(3, 1);
    for (int i = 0; i < 3; ++i) img.pixels[4 * i] = static_cast<float>(i + 1);
    const LinearImage two = resample_to(img, 2, 1);  // columns [0, 1) and [1, 3)
    EXPECT_FLOAT_EQ(two.pixels[0], 1.0f);
    EXPECT_FLOAT_EQ(two.pixels[4], 2.5f);
    const LinearImage five = resample_to(img, 5, 2);  // growing repeats pixels
    ASSERT_EQ(five.pixel_count(), 10u);
    EXPECT_FLOAT_EQ(five.pixels[0], 1.0f);
    EXPECT_FLOAT_EQ(five.pixels[4 * 4], 3.0f);
    EXPECT_FLOAT_EQ(five.pixels[4 * 9], 3.0f);

    const LinearImage big = render_testing::scene(60, 40);
    const LinearImage quarter = resample_to(big, 15, 10);
    float mean = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) mean += big.pixels[4 * (std::size_t(y) * 60 + x) + 1];
    EXPECT_FLOAT_EQ(quarter.pixels[1], mean / 16) << "a whole factor averages whole blocks";
}

// A shrink in register by any ratio: a ramp comes out as symmetric as it
// went in (a pixel and its mirror image sum to the same), keeps its mean,
// and at 3:2 each output pixel takes half of the source pixel it shares.
TEST(AreaResample, ShrinksByAnyRatioInRegister) {
    const std::uint32_t w = 12;
    LinearImage ramp = LinearImage::zeros(w, 3);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            ramp.pixels[4 * (y * w + x)] = static_cast<float>(x) + 0.5f;
            ramp.pixels[4 * (y * w + x) + 3] = 1;
        }
    for (const std::uint32_t to : {12u, 8u, 5u, 3u, 1u}) {
        const LinearImage out = area_resample(ramp, to, 2);
        ASSERT_EQ(out.width, to);
        ASSERT_EQ(out.height, 2u);
        float sum = 0;
        for (std::uint32_t x = 0; x < to; ++x) {
            const float v = out.pixels[4 * (to + x)];
            sum += v;
            EXPECT_NEAR(v + out.pixels[4 * (to + to - 1 - x)], static_cast<float>(w), 1e-4f)
                << to << " wide, pixel " << x;
            EXPECT_NEAR(out.pixels[4 * x + 3], 1.0f, 1e-6f) << "weights summing to 1";
        }
        EXPECT_NEAR(sum / static_cast<float>(to), static_cast<float>(w) / 2, 1e-4f) << to;
    }
    const LinearImage two_thirds = area_resample(ramp, 8, 3);
    EXPECT_NEAR(two_thirds.pixels[0], (0.5f + 0.5f * 1.5f) / 1.5f, 1e-5f);
    EXPECT_NEAR(two_thirds.pixels[4], (0.5f * 1.5f + 2.5f) / 1.5f, 1e-5f);
}

// ---- Framing ----

TEST(Framing, SameShapeWithinTwoPercent) {
    EXPECT_TRUE(same_framing(LinearImage::zeros(60, 40), LinearImage::zeros(15, 10)));
    EXPECT_TRUE(same_framing(LinearImage::zeros(2048, 1536), LinearImage::zeros(40, 30)));
    EXPECT_FALSE(same_framing(LinearImage::zeros(2048, 1365), LinearImage::zeros(40, 30)));
    EXPECT_FALSE(same_framing(LinearImage::zeros(40, 30), LinearImage::zeros(30, 40)));
}

TEST(Framing, ATurnedReferenceIsRefusedWithBothSizes) {
    EXPECT_EQ(framing_error(4000, 3000, 3000, 4000),
              "not the same framing (4000×3000 vs 3000×4000): use \"different photo\" instead");
    const auto m =
        match_edited(uniform(40, 30, {0.2f, 0.2f, 0.2f}), uniform(30, 40, {0.2f, 0.2f, 0.2f}),
                     EditParams{}, CameraControls{}, nullptr);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), framing_error(40, 30, 30, 40));
    const auto lut =
        match_lut(uniform(40, 30, {0.2f, 0.2f, 0.2f}), uniform(30, 40, {0.2f, 0.2f, 0.2f}),
                  EditParams{}, CameraControls{}, nullptr, std::nullopt);
    ASSERT_FALSE(lut);
    EXPECT_EQ(lut.error(), LUT_FRAMING);
}

// ---- Measuring a result ----

// A reference smaller than the photo lacks the photo's finest detail; blown
// up to the photo's grid it would differ from every render, its own look's
// too. Measured on the reference's grid the photo's own look reads 0 and
// the look a reference was made with reads 0 after.
TEST(MeasureSettings, AReferenceSmallerThanThePhotoIsMeasuredOnItsGrid) {
    const LinearImage photo = patches(120, 80, 1, 2);  // detail down to the pixel
    const EditParams neutral, want = known_look();
    const LinearImage own = rendered(photo, neutral), made = rendered(photo, want);
    for (const std::uint32_t shrink : {1u, 2u, 4u}) {
        const std::uint32_t w = 120 / shrink, h = 80 / shrink;
        const auto m = measure_settings(photo, resample_to(own, w, h), neutral, neutral,
                                        CameraControls{}, nullptr);
        ASSERT_TRUE(m) << m.error();
        EXPECT_LT(m->before, 0.05f) << "the photo's own look at 1/" << shrink;
        const auto k = measure_settings(photo, resample_to(made, w, h), neutral, want,
                                        CameraControls{}, nullptr);
        ASSERT_TRUE(k) << k.error();
        EXPECT_LT(k->after, 0.05f) << "the reference's own look at 1/" << shrink;
        EXPECT_NEAR(k->before, shown_ciede2000(resample_to(own, w, h), resample_to(made, w, h)),
                    0.01)
            << shrink;
    }
}

// ---- Same photo, edited ----

TEST(MatchEdited, NothingToCompareIsAnErrorNotAPerfectMatch) {
    const LinearImage photo = uniform(40, 30, {0.2f, 0.2f, 0.2f});
    const auto clipped =
        match_edited(photo, uniform(40, 30, {1, 1, 1}), EditParams{}, CameraControls{}, nullptr);
    ASSERT_FALSE(clipped);
    EXPECT_EQ(clipped.error(), CLIPPED_REFERENCE);
    EditParams blown;
    blown.exposure_ev = 8;
    const auto white = match_edited(photo, photo, blown, CameraControls{}, nullptr);
    ASSERT_FALSE(white);
    EXPECT_EQ(white.error(), CLIPPED_RENDER);
    EXPECT_EQ(match_edited(LinearImage{}, photo, EditParams{}, CameraControls{}, nullptr).error(),
              EMPTY_PHOTO);
    EXPECT_EQ(match_edited(photo, LinearImage{}, EditParams{}, CameraControls{}, nullptr).error(),
              EMPTY_REFERENCE);
}

TEST(MeanDifference, ComparesOnlyPixelsUnclippedInBoth) {
    const LinearImage photo = render_testing::scene(40, 30);
    CameraControls controls;
    controls.filter = LensFilter::warming;
    const EditParams folded = controls.apply(EditParams{});
    LinearImage reference = rendered(photo, folded);
    const auto same = mean_difference(photo, reference_colours(reference), folded, nullptr);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->mean, 0.0f) << "the render of the base settings itself";
    const std::size_t unclipped = same->compared;
    EXPECT_LT(unclipped, photo.pixel_count()) << "the scene's bright patch clips";

    set_pixel(reference, 0, {1, 0.2f, 0.2f});  // clipped in the reference: left out
    set_pixel(reference, 1, {0.3f, 0.2f, 0.2f});
    const auto changed = mean_difference(photo, reference_colours(reference), folded, nullptr);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->compared, unclipped - 1);
    const Lab shown = lab(display_colour(pixel(rendered(photo, folded), 1)));
    EXPECT_FLOAT_EQ(changed->mean, difference(shown, lab(display_colour({0.3f, 0.2f, 0.2f}))) /
                                       static_cast<float>(unclipped - 1));
}

// Through a film: the film-off render (film amount exactly 0) differs from
// the slightest film, a step the fit can cross but not follow.
TEST(MatchEdited, RecoversTheSettingsAReferenceWasRenderedWith) {
    const LinearImage photo = chart(96, 64);
    const EditParams want = known_look();
    EditParams start;
    start.film_amount = 0.8f;
    start.grain_amount = 0.2f;
    start.sharpen_amount = 0.4f;
    const auto m = match_edited(photo, rendered(photo, want), start, CameraControls{}, nullptr);
    ASSERT_TRUE(m) << m.error();
    EXPECT_GT(m->before, 3.0f);
    EXPECT_LT(m->after, 0.1f * m->before);
    const LookVector got = to_vector(m->settings), wanted = to_vector(want);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], wanted[i], LOOK_BOUNDS[i].step / 4) << "value " << i;
    EXPECT_EQ(m->settings.grain_amount, 0.2f) << "grain and sharpening are the input's";
    EXPECT_EQ(m->settings.sharpen_amount, 0.4f);
}

// A photo whose sides are no whole multiple of the fit's copy (1151 × 719
// to 127 × 79, by nines): the fit's copy and the reference must sample one
// grid, else their pixels drift apart across the picture and the fit
// chases the drift.
TEST(MatchEdited, MatchesBackAPhotoThatDoesNotDivideIntoTheFitsCopy) {
    const LinearImage photo = patches(1151, 719, 31, 37);
    const FilmStock stock = render_testing::negative();
    EditParams want;
    want.film_amount = 0.7f;
    want.exposure_ev = 0.3f;
    want.contrast = 1.15f;
    want.saturation = 0.8f;
    want.temperature = 0.2f;
    const LinearImage reference = rendered(photo, want, &stock);
    EditParams start;
    start.film_amount = 0.7f;
    const auto m = match_edited(photo, reference, start, CameraControls{}, &stock);
    ASSERT_TRUE(m) << m.error();
    ASSERT_TRUE(m->closer);
    const double got = shown_ciede2000(rendered(photo, m->settings, &stock), reference);

    EXPECT_LT(got, 1.5) << "on the full picture";
    // The figures are the result's own, on the whole picture.
    EXPECT_NEAR(m->after, got, 0.01);
    EXPECT_NEAR(m->before, shown_ciede2000(rendered(photo, start, &stock), reference), 0.01);
    // Neither film response nor split tones, which the reference was made without.
    for (const std::string& line : describe(start, m->settings))
        EXPECT_FALSE(line.starts_with("Film response") || line.find("tint") != std::string::npos)
            << line;
}

TEST(MatchEdited, AReferenceTheStartAlreadyMatchesKeepsTheStart) {
    const LinearImage photo = ramps(24, 16);
    EditParams start;
    start.contrast = 1.2f;
    start.shadow_strength = 0.2f;
    start.shadow_hue = 40;
    start.noise_luma = 0.3f;
    const auto m = match_edited(photo, rendered(photo, without_detail(start)), start,
                                CameraControls{}, nullptr);
    ASSERT_TRUE(m) << m.error();
    EXPECT_FALSE(m->closer);
    EXPECT_EQ(m->settings.as_floats(), start.as_floats());
    EXPECT_EQ(m->before, 0.0f);
    EXPECT_EQ(m->after, 0.0f);
}

TEST(MatchEdited, ARequestedStopEndsTheMatch) {
    std::stop_source source;
    source.request_stop();
    const LinearImage photo = ramps(40, 30);
    const auto m =
        match_edited(photo, photo, EditParams{}, CameraControls{}, nullptr, source.get_token());
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), STOPPED);
}

// ---- A different photo ----

// A grey whose Lab lightness is L.
Rgb grey_of_lightness(float l) {
    const float f = (l + 16) / 116;
    const float y = l > 8 ? f * f * f : l / 903.3f;
    const float d = color::srgb_encode(y);
    return {d, d, d};
}

TEST(StatsOf, LightnessQuantilesInterpolate) {
    std::vector<Rgb> colours;
    for (const float l : {50.0f, 10.0f, 40.0f, 20.0f, 30.0f})
        colours.push_back(grey_of_lightness(l));
    const ReferenceStats s = stats_of(colours);
    EXPECT_NEAR(s.lightness[0], 10.8f, 1e-3f);  // 0.02 × 4 = 0.08
    EXPECT_NEAR(s.lightness[1], 14.0f, 1e-3f);
    EXPECT_NEAR(s.lightness[3], 30.0f, 1e-3f);
    EXPECT_NEAR(s.lightness[6], 49.2f, 1e-3f);

    const ReferenceStats one = stats_of(std::vector<Rgb>{grey_of_lightness(62)});
    for (const float l : one.lightness) EXPECT_NEAR(l, 62.0f, 1e-3f);
}

TEST(StatsOf, TonalRangesWeighByLightness) {
    // All mid-tone: only the mids have a share.
    std::vector<Rgb> mid;
    for (const float l : {45.5f, 50.0f, 54.5f}) mid.push_back(grey_of_lightness(l));
    const ReferenceStats m = stats_of(mid);
    EXPECT_EQ(m.shadows.share, 0.0f);
    EXPECT_EQ(m.highlights.share, 0.0f);
    EXPECT_NEAR(m.mids.share, 1.0f, 1e-6f);

    // A saturated red highlight and a dark shadow.
    const std::vector<Rgb> two{{1.0f, 0.5f, 0.5f}, grey_of_lightness(22.5f)};
    const ReferenceStats t = stats_of(two);
    const Lab red = lab(two[0]);
    const float wh = std::clamp((red.l - 55) / 45, 0.0f, 1.0f);
    EXPECT_NEAR(t.highlights.a, red.a, 1e-3f);
    EXPECT_NEAR(t.highlights.chroma, std::hypot(red.a, red.b), 1e-3f);
    EXPECT_NEAR(t.highlights.share, wh / 2, 1e-5f);
    EXPECT_NEAR(t.shadows.share, 0.5f / 2, 1e-4f) << "L 22.5 is half shadow";
}

TEST(StatsDistance, RangesTooRareInEitherPhotoDropOut) {
    ReferenceStats s, r;
    s.lightness.fill(50);
    r.lightness.fill(50);
    r.lightness[0] = 57;
    EXPECT_FLOAT_EQ(stats_distance(s, r), std::sqrt(49.0f / 7));
    s.mids = {4, 0, 4, 0.02f};
    r.mids = {0, 0, 0, 0.02f};  // exactly 0.02 in both still counts
    EXPECT_FLOAT_EQ(stats_distance(s, r), std::sqrt((49.0f + 1.5f * 32) / 11.5f));
    r.mids.share = 0.0199f;
    EXPECT_FLOAT_EQ(stats_distance(s, r), std::sqrt(49.0f / 7));
}

TEST(MatchReference, FitsTheStatisticsAndKeepsTheDetail) {
    const LinearImage photo = ramps(120, 80);
    const auto stats = reference_stats(rendered(ramps(60, 40), known_look()).downscale(96));
    ASSERT_TRUE(stats);
    EditParams start;
    start.noise_luma = 0.3f;
    start.noise_chroma = 0.4f;
    start.clarity = 0.2f;
    const auto m = match_reference(photo, *stats, start, CameraControls{}, nullptr);
    ASSERT_TRUE(m) << m.error();
    EXPECT_LT(m->after, 0.3f * m->before);
    EXPECT_GT(m->settings.exposure_ev, 0.1f);
    EditParams back = m->settings;
    for (float EditParams::*f :
         {&EditParams::exposure_ev, &EditParams::contrast, &EditParams::shadows,
          &EditParams::highlights, &EditParams::fade, &EditParams::saturation,
          &EditParams::temperature, &EditParams::tint, &EditParams::shadow_hue,
          &EditParams::shadow_strength, &EditParams::highlight_hue, &EditParams::highlight_strength,
          &EditParams::film_amount})
        back.*f = start.*f;
    EXPECT_EQ(back.as_floats(), start.as_floats()) << "only the 13 fitted settings change";

    EXPECT_EQ(reference_stats(LinearImage{}).error(), EMPTY_REFERENCE);
    EXPECT_EQ(match_reference(LinearImage{}, *stats, start, CameraControls{}, nullptr).error(),
              EMPTY_PHOTO);
}

// A grey checkerboard of single pixels over a gentle gradient: its copy of
// 96 pixels averages the squares away into a narrow gradient, while the
// photo itself spans deep shadows to bright greys.
LinearImage fine_checks(std::uint32_t w, std::uint32_t h) {
    return painted(w, h, [&](float u, float v) {
        const int x = static_cast<int>(u * static_cast<float>(w));
        const int y = static_cast<int>(v * static_cast<float>(h));
        const float g = (0.12f + 0.08f * u) * ((x + y) % 2 ? 1.8f : 0.2f);
        return Rgb{g, g, g};
    });
}

TEST(MatchReference, AFitNoCloserOnTheWholePhotoKeepsTheStartingLook) {
    // The reference: a wide, smooth grey ramp. Only more contrast brings the
    // small copy's narrow ramp to it, and more contrast takes the photo's
    // own squares further from it.
    const LinearImage photo = fine_checks(128, 86);
    const auto stats = reference_stats(painted(96, 64, [](float u, float) {
        const float g = 0.06f + 0.35f * u;
        return Rgb{g, g, g};
    }));
    ASSERT_TRUE(stats);
    EditParams start;
    start.grain_amount = 0.2f;
    const auto m = match_reference(photo, *stats, start, CameraControls{}, nullptr);
    ASSERT_TRUE(m) << m.error();
    const auto whole = [&](const EditParams& p) {
        return stats_distance(*rendered_stats(photo, without_detail(p), CameraControls{}, nullptr),
                              *stats);
    };
    EXPECT_LE(whole(m->settings), whole(start)) << "never further than no match";
    EXPECT_FALSE(m->closer);
    EXPECT_EQ(m->settings.as_floats(), start.as_floats()) << "the starting look, unchanged";
    EXPECT_FLOAT_EQ(m->before, whole(start));
    EXPECT_EQ(m->after, m->before);
    EXPECT_TRUE(describe(start, m->settings).empty());
}

// ---- A LUT from an edited copy ----

// Display colours of w × h pixels of one colour each.
std::vector<Rgb> flat(std::size_t n, Rgb c) { return std::vector<Rgb>(n, c); }

TEST(LutSamples, BlocksOfTwoByTwoOddEdgesLeftOut) {
    const std::size_t w = 511, h = 341;
    const auto all =
        lut_samples(flat(w * h, {0.3f, 0.4f, 0.5f}), flat(w * h, {0.35f, 0.4f, 0.45f}), w, h);
    EXPECT_EQ(all.fitting.size() + all.held_out.size(), 255u * 170u);
    ASSERT_FALSE(all.fitting.empty());
    EXPECT_EQ(all.fitting[0].first, (Rgb{0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(all.fitting[0].second, (Rgb{0.35f, 0.4f, 0.45f}));
    // Tiles of 8 × 8 blocks alternate like a chessboard.
    const auto one_row =
        lut_samples(flat(32 * 2, {0.3f, 0.3f, 0.3f}), flat(32 * 2, {0.3f, 0.3f, 0.3f}), 32, 2);
    EXPECT_EQ(one_row.fitting.size(), 8u);
    EXPECT_EQ(one_row.held_out.size(), 8u);
}

TEST(LutSamples, ClippedOrTexturedBlocksAreDropped) {
    struct Case {
        const char* what;
        Rgb shown_pixel, wanted_pixel;
        bool kept;
    };
    const Rgb base{0.4f, 0.4f, 0.4f};
    for (const Case& c :
         {Case{"a rendered channel above 0.99", {0.4f, 0.991f, 0.4f}, base, false},
          Case{"a reference channel above 0.99", base, {0.4f, 0.4f, 0.995f}, false},
          Case{"a channel of exactly 0.99", {0.99f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}, true},
          Case{"a spread of 0.026", base, {0.46f, 0.46f, 0.46f}, true},
          Case{"a spread of 0.0303", base, {0.47f, 0.47f, 0.47f}, false}}) {
        std::vector<Rgb> shown = flat(4, base), wanted = flat(4, base);
        shown[3] = c.shown_pixel;
        wanted[3] = c.wanted_pixel;
        const auto s = lut_samples(shown, wanted, 2, 2);
        EXPECT_EQ(s.fitting.size(), c.kept ? 1u : 0u) << c.what;
    }
}

// A 64 × 64 photo textured everywhere but `fitting` flat blocks on the
// fitting tiles and one on a held-out tile.
LinearImage mostly_texture(std::size_t fitting) {
    // A checkerboard of single pixels, 0.02 and 0.5.
    LinearImage img = painted(64, 64, [](float u, float v) {
        const float g = (static_cast<int>(u * 64) + static_cast<int>(v * 64)) % 2 ? 0.5f : 0.02f;
        return Rgb{g, g, g};
    });
    const auto flatten = [&](std::size_t bx, std::size_t by, float v) {
        for (std::size_t k = 0; k < 4; ++k)
            set_pixel(img, (2 * by + k / 2) * 64 + 2 * bx + k % 2, {v, v * 0.9f, v * 0.8f});
    };
    std::size_t made = 0;
    for (std::size_t by = 0; by < 32 && made < fitting; ++by)
        for (std::size_t bx = 0; bx < 32 && made < fitting; ++bx)
            if ((bx / 8 + by / 8) % 2 == 0)
                flatten(bx, by, 0.05f + 0.4f * static_cast<float>(made++) / 200);
    flatten(8, 0, 0.3f);
    return img;
}

TEST(MatchLut, NeedsTwoHundredFittingSamples) {
    const LinearImage enough = mostly_texture(200);
    const auto ok =
        match_lut(enough, enough, EditParams{}, CameraControls{}, nullptr, std::nullopt);
    EXPECT_TRUE(ok) << ok.error();
    const LinearImage short_one = mostly_texture(199);
    const auto refused =
        match_lut(short_one, short_one, EditParams{}, CameraControls{}, nullptr, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), LUT_TOO_LITTLE);
}

TEST(MatchLut, ReproducesAReferenceMadeThroughACube) {
    // A warm, lifted, slightly crossed look as a 9-point .cube.
    std::string text = "TITLE \"known\"\nLUT_3D_SIZE 9\n";
    for (int b = 0; b < 9; ++b)
        for (int g = 0; g < 9; ++g)
            for (int r = 0; r < 9; ++r) {
                const float x = r / 8.0f, y = g / 8.0f, z = b / 8.0f;
                text += fmt::format("{} {} {}\n", 0.04f + 0.92f * std::pow(x, 0.9f),
                                    0.02f + 0.9f * y + 0.05f * x, 0.06f + 0.8f * z);
            }
    const auto cube = Lut3d::parse_cube(text);
    ASSERT_TRUE(cube);

    const LinearImage photo = ramps(240, 160);
    EditParams settings;
    settings.shadow_strength = 0.4f;  // the LUT is fitted with split tones, fade and vignette off
    settings.vignette_amount = -0.5f;
    settings.grain_amount = 0.3f;
    EditParams base = without_detail(settings);
    base.shadow_strength = base.vignette_amount = 0;
    const LinearImage shown = rendered(photo, base);
    LinearImage reference = shown;
    for (std::size_t i = 0; i < reference.pixel_count(); ++i) {
        const Rgb d = cube->sample(display_colour(pixel(shown, i)));
        set_pixel(reference, i,
                  {color::srgb_decode(d[0]), color::srgb_decode(d[1]), color::srgb_decode(d[2])});
    }

    const auto m =
        match_lut(photo, reference, settings, CameraControls{}, nullptr, "matched to known");
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->lut.size(), 33u);
    EXPECT_EQ(m->lut.title(), "matched to known");
    EXPECT_GT(m->held_out.before, 2.0f);
    EXPECT_LT(m->held_out.after, 0.2f * m->held_out.before)
        << "measured where the fit did not look";
    EXPECT_EQ(m->settings.shadow_strength, 0.0f);
    EXPECT_EQ(m->settings.vignette_amount, 0.0f);
    EXPECT_EQ(m->settings.lut_strength, 1.0f);
    EXPECT_EQ(m->settings.grain_amount, 0.3f);
    // Over every pixel of the render, in 8-bit codes of its largest channel
    // error: within a code mostly, a few where the photo has few colours.
    std::vector<float> codes;
    for (std::size_t i = 0; i < shown.pixel_count(); ++i) {
        const Rgb in = display_colour(pixel(shown, i));
        const Rgb got = m->lut.sample(in), want = cube->sample(in);
        float e = 0;
        for (int k = 0; k < 3; ++k) e = std::max(e, std::abs(got[k] - want[k]) * 255);
        codes.push_back(e);
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_LT(codes[codes.size() / 2], 1.0f);
    EXPECT_LT(codes[codes.size() * 9 / 10], 2.0f);
    EXPECT_LT(codes[codes.size() * 99 / 100], 5.0f);
}

// A reference of the photo's own look at a quarter of its size, rendered
// from the photo brought down to it: learnt and measured on a copy finer
// than the reference, each block would pair the photo's fine detail with
// the reference's blur of it.
TEST(MatchLut, AReferenceSmallerThanItsCopyIsMatchedOnTheReferencesGrid) {
    const LinearImage photo = patches(256, 192, 1, 2);
    const LinearImage reference = rendered(photo.downscale(64), EditParams{});
    ASSERT_EQ(reference.width, 64u);
    const auto m = match_lut(photo, reference, EditParams{}, CameraControls{}, nullptr, "t");
    ASSERT_TRUE(m) << m.error();
    EXPECT_LT(m->whole.before, 0.05f);
    EXPECT_LT(m->whole.after, 0.5f);
    EXPECT_LT(m->held_out.before, 0.05f);
}

TEST(MatchLut, ItsFiguresCoverEveryPixelAndTheOnesItNeverLearntApart) {
    // The reference sharpened as well: a change on edges, which no sample
    // (a flat block) shows the LUT.
    const LinearImage photo = patches(240, 160, 31, 37);
    EditParams edit;
    edit.exposure_ev = 0.3f;
    edit.sharpen_amount = 3;
    edit.sharpen_radius = 2;
    const LinearImage reference = rendered(photo, edit);
    const auto m = match_lut(photo, reference, EditParams{}, CameraControls{}, nullptr, "t");
    ASSERT_TRUE(m) << m.error();

    const std::vector<Rgb> shown = display_colours(rendered(photo, m->settings));
    const std::vector<Rgb> wanted = display_colours(reference);
    std::vector<Rgb> through(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) through[i] = m->lut.sample(shown[i]);
    const LutSamples samples = lut_samples(shown, wanted, photo.width, photo.height);
    EXPECT_NEAR(m->whole.before, shown_difference(shown, wanted), 1e-3f);
    EXPECT_NEAR(m->whole.after, shown_difference(through, wanted), 1e-3f);
    EXPECT_FLOAT_EQ(m->unlearned_share, 1 - 4.0f * static_cast<float>(samples.blocks.size()) /
                                                static_cast<float>(photo.pixel_count()));
    EXPECT_GT(m->unlearned_share, 0.05f);
    EXPECT_GT(m->unlearned.after, 2 * m->learned.after) << "off where it never learnt";
    EXPECT_GT(m->whole.after, m->learned.after);
    EXPECT_LT(m->whole.after, m->unlearned.after);
}

// ---- Wording ----

TEST(Describe, OneLinePerNoticeableChange) {
    struct Case {
        const char* what;
        void (*old_setting)(EditParams&);
        void (*new_setting)(EditParams&);
        std::vector<std::string> want;
    };
    const auto none = [](EditParams&) {};
    const std::vector<Case> cases = {
        {"identical", none, none, {}},
        {"brighter",
         none,
         [](EditParams& p) { p.exposure_ev = 0.35f; },
         {"Brighter by 0.35 stops"}},
        {"too little to say", none, [](EditParams& p) { p.exposure_ev = -0.04f; }, {}},
        {"darker at the threshold",
         none,
         [](EditParams& p) { p.exposure_ev = -0.05f; },
         {"Darker by 0.05 stops"}},
        {"cooler",
         [](EditParams& p) { p.temperature = 0.1f; },
         [](EditParams& p) { p.temperature = 0; },
         {"Cooler (-0.10)"}},
        {"magenta", none, [](EditParams& p) { p.tint = 0.05f; }, {"Magenta tint (+0.05)"}},
        {"punchier",
         none,
         [](EditParams& p) { p.contrast = 1.25f; },
         {"Contrast 1.00 → 1.25 (punchier)"}},
        {"deeper blacks",
         [](EditParams& p) { p.fade = 0.2f; },
         [](EditParams& p) { p.fade = 0.05f; },
         {"Fade 0.20 → 0.05 (deeper blacks)"}},
        {"shadow tint",
         none,
         [](EditParams& p) {
             p.shadow_hue = 30;
             p.shadow_strength = 0.2f;
         },
         {"Shadows tinted orange (30°, 0.20)"}},
        {"tint removed",
         [](EditParams& p) { p.highlight_strength = 0.3f; },
         [](EditParams& p) { p.highlight_strength = 0.01f; },
         {"Highlights tint removed"}},
        {"hue alone",
         [](EditParams& p) { p.shadow_strength = 0.3f; },
         [](EditParams& p) {
             p.shadow_strength = 0.31f;
             p.shadow_hue = 90;
         },
         {}},
        {"in order",
         none,
         [](EditParams& p) {
             p.highlights = -0.4f;
             p.exposure_ev = 0.5f;
             p.saturation = 0.8f;
             p.film_amount = 1;
             p.shadows = 0.3f;
         },
         {"Brighter by 0.50 stops", "Saturation 1.00 → 0.80 (more muted)",
          "Film response 0.00 → 1.00 (more film)", "Shadows 0.00 → 0.30 (lifted)",
          "Highlights 0.00 → -0.40 (held back)"}},
    };
    for (const Case& c : cases) {
        EditParams old, now;
        c.old_setting(old);
        now = old;
        c.new_setting(now);
        EXPECT_EQ(describe(old, now), c.want) << c.what;
    }
}

TEST(Describe, HueNamesBySectorTheBoundaryGoingUp) {
    struct Case {
        float hue;
        const char* name;
    };
    for (const Case& c :
         {Case{350, "red"}, Case{344, "pink"}, Case{15, "orange"}, Case{14.9f, "red"},
          Case{-30, "pink"}, Case{720 + 240, "blue"}, Case{200, "sky blue"}}) {
        EditParams now;
        now.highlight_hue = c.hue;
        now.highlight_strength = 0.5f;
        const auto lines = describe(EditParams{}, now);
        ASSERT_EQ(lines.size(), 1u) << c.hue;
        EXPECT_NE(lines[0].find(fmt::format("tinted {} (", c.name)), std::string::npos) << lines[0];
    }
}

}  // namespace
}  // namespace orvan
