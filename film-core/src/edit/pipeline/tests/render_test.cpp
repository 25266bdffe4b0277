// The CPU render driver: which stages run for which settings, what the
// render keeps bit for bit, and that the thread count never shows.

#include "edit/pipeline/render.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

#include "edit/analysis/measures.h"
#include "edit/lightroom/profile.h"
#include "edit/pipeline/bake.h"
#include "edit/pipeline/halation_maps.h"
#include "edit/pipeline/pixel.h"
#include "edit/pipeline/tests/render_testing.h"
#include "film/layers.h"
#include "film/spread.h"
#include "interchange/lut.h"
#include "lens/correction.h"
#include "photo/photo.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

using render_testing::busy_film;
using render_testing::negative;
using render_testing::rich_negative;
using render_testing::same_bits;
using render_testing::scene;

// Takes the picture by value, so the caller's copy stays as it was and can be compared with the
// result. No LUT and no local maps take part.
LinearImage rendered(LinearImage img, const EditParams& p, const FilmStock* stock,
                     const LensCorrection& lens = {}) {
    const auto r = pipeline::apply(img, p, nullptr, stock, lens, nullptr);
    EXPECT_TRUE(r.has_value());
    return img;
}

bool all_finite(const LinearImage& img) {
    for (float v : img.pixels)
        if (!std::isfinite(v)) return false;
    return true;
}

// Each pixel of the render `out` of `src` holds want(colour, x, y, i) in
// red, green and blue bit for bit, and the source's alpha.
template <class Want>
void each_pixel_is(const LinearImage& out, const LinearImage& src, Want&& want) {
    for (std::size_t i = 0; i < src.pixel_count(); ++i) {
        const float* s = src.pixels.data() + 4 * i;
        // Positions are pixel centres, and i / src.width is an integer division: at width 24,
        // pixel 50 is x 2.5, y 2.5. The render has to use the same centres for the bits to agree.
        const Rgb w = want(Rgb{s[0], s[1], s[2]}, i % src.width + 0.5f, i / src.width + 0.5f, i);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(out.pixels[4 * i + c], w[c]) << i;
        ASSERT_EQ(out.pixels[4 * i + 3], s[3]) << "alpha is never touched";
    }
}

class DefaultsOnPhotos : public testing_tools::ToolTest {};

TEST_F(DefaultsOnPhotos, LeaveJpegAndPngBitIdentical) {
    // Interleaved rows of red, green and blue. The sum reaches 55 * 4 + 39 * 3 + 2 * 70 = 477, so
    // the remainder brings hard jumps into the picture as well as ramps.
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 56; ++x)
            for (int c = 0; c < 3; ++c)
                samples.push_back(static_cast<std::uint8_t>((x * 4 + y * 3 + c * 70) % 256));
    for (const char* name : {"photo.jpg", "photo.png"}) {
        const auto file = make_image(name, 56, 40, "rgb", 8, samples);
        auto photo = load_photo(file);
        ASSERT_TRUE(photo.has_value()) << name;
        // Copied after decoding, so what JPEG loses in the file plays no part and the comparison
        // covers the render alone.
        const LinearImage before = *photo;
        ASSERT_TRUE(pipeline::apply_without_locals(*photo, EditParams{}, nullptr, nullptr, {}));
        EXPECT_TRUE(same_bits(before, *photo)) << name;
    }
}

TEST(Render, FilmOffIgnoresEveryFilmStage) {
    // Softness, halation, layer spread and scan belong to the film.
    EditParams busy;
    // film_amount stays at its default, which has to mean film off here. The equality fails if one
    // of these settings reaches the picture.
    busy.film_softness = 1;
    busy.halation_amount = 2;
    busy.scan_sharpness = 1;
    busy.print_diffusion = 1;
    busy.film_light = 3200;
    const FilmStock stock = rich_negative();
    EXPECT_TRUE(same_bits(rendered(scene(40, 30), busy, &stock), scene(40, 30)));
}

TEST(Render, FilmOnWithNothingAroundIsThePerPixelEditAlone) {
    EditParams p;
    p.film_amount = 0.7f;
    p.grain_amount = 0.3f;
    p.contrast = 1.2f;
    const FilmStock stock = negative();
    const LinearImage src = scene(24, 18);
    const LinearImage out = rendered(src, p, &stock);
    // The expected pixels come from the pipeline's own building blocks, prepared from the same
    // settings and frame size. The four zeros stand for no halo change, and std::nullopt for no
    // layer densities from the surroundings.
    const Film film = pipeline::film(p, stock);
    const Frame frame = Frame::of(24, 18);
    const auto stage = pipeline::StageContext::prepare(p, frame, nullptr);
    each_pixel_is(out, src, [&](const Rgb& c, float x, float y, std::size_t) {
        return pipeline::process_pixel(c, x, y, stage, film, {0, 0, 0, 0}, std::nullopt);
    });
}

TEST(Render, HaloChangeOfTheHaloMap) {
    // The halo map's light added where the surroundings outshine what the
    // pixel's own light can hold, written out from the public pieces.
    EditParams p;
    p.film_amount = 1;
    p.halation_amount = 1.5f;
    p.halation_lights = 1;
    FilmStock stock = negative();
    // With halation on, a base above zero takes the halo map; tests that want the glow map set
    // base to 0.
    stock.base = 120;
    // A row of 123 pixels ends in a run of three.
    const LinearImage src = scene(123, 90);
    const LinearImage out = rendered(src, p, &stock);
    const Film film = pipeline::film(p, stock);
    const auto stage = pipeline::StageContext::prepare(p, Frame::of(123, 90), nullptr);
    const auto map = pipeline::halo_map(src, stage, film.stock);
    const Rgb part = pipeline::halo_part(pipeline::halation_colour(p, film.stock));
    each_pixel_is(out, src, [&](const Rgb& c, float x, float y, std::size_t) {
        const Rgb back = map.at(x, y);
        const Rgb shown = pipeline::scene_light(c, y, stage);
        const Rgb full = pipeline::halo_light(c, y, stage);
        pipeline::HaloChange change{0, 0, 0, 0};
        // Worked per channel: with shown 0.2 and full 0.5, a back of 0.9 gives 0.9 - 0.5 = 0.4, a
        // back of 0.4 gives 0, and a back of 0.1 gives 0.1 - 0.2 = -0.1, so a pixel brighter than
        // its surroundings loses light. part then scales the result, and the fourth value stays 0.
        for (int k = 0; k < 3; ++k)
            change[k] =
                (back[k] - std::min(std::max(back[k], shown[k]), std::max(full[k], shown[k]))) *
                part[k];
        return pipeline::process_pixel(c, x, y, stage, film, change, std::nullopt);
    });
}

TEST(Render, IdentityInterlayerNeverSpreads) {
    EditParams p;
    p.film_amount = 1;
    FilmStock far = negative();
    // A reach of 90 has nothing to carry while the layers do not act on each other, so it must
    // leave no trace.
    far.interlayer_spread = 90;
    const FilmStock none = negative();
    EXPECT_TRUE(same_bits(rendered(scene(40, 30), p, &far), rendered(scene(40, 30), p, &none)));
    // A mixing matrix makes the spread show.
    FilmStock mixing = rich_negative();
    mixing.base = 0;
    mixing.interlayer_spread = 90;
    FilmStock near = mixing;
    near.interlayer_spread = 0;
    // Counterpart to the equality above, which would also hold if the spread never ran.
    EXPECT_FALSE(
        same_bits(rendered(scene(200, 150), p, &mixing), rendered(scene(200, 150), p, &near)));
}

TEST(Render, LayersSpreadTheDensitiesOfTheLightOnTheFilm) {
    // The render against the driver's steps written out: densities of the
    // light on the film, spread around, read by each pixel's film stage.
    EditParams p;
    p.film_amount = 1;
    p.print_contrast = 0.3f;
    FilmStock stock = rich_negative();
    stock.base = 0;
    stock.interlayer_spread = 90;
    const std::uint32_t w = 200, h = 150;
    const LinearImage src = scene(w, h);
    const LinearImage out = rendered(src, p, &stock);
    const Film film = pipeline::film(p, stock);
    const Frame frame = Frame::of(w, h);
    const auto stage = pipeline::StageContext::prepare(p, frame, nullptr);
    // Filled for the whole picture before any spreading, since a pixel's surroundings include
    // pixels that come later in the rows.
    std::vector<Rgb> densities(std::size_t{w} * h);
    for (std::size_t i = 0; i < densities.size(); ++i) {
        const float* s = src.pixels.data() + 4 * i;
        const Rgb light = pipeline::light_on_film({s[0], s[1], s[2]}, i % w + 0.5f, i / w + 0.5f,
                                                  stage, {0, 0, 0, 0});
        densities[i] = film::developed_layers(light, film.stock);
    }
    const auto kernels = spread::layer_kernels(film.stock.interlayer_spread, 5.0f, 200.0f);
    ASSERT_TRUE(kernels);
    // Works in place: from here on densities[i] holds the spread densities around pixel i instead
    // of its own.
    spread::around_map(densities, w, *kernels);
    each_pixel_is(out, src, [&](const Rgb& c, float x, float y, std::size_t i) {
        return pipeline::process_pixel(c, x, y, stage, film, {0, 0, 0, 0}, densities[i]);
    });
}

TEST(Render, ScanPlanFollowsPaperStockAndSharpness) {
    const Frame frame = Frame::of(1024, 512);  // grain scale 2
    const FilmStock neg = negative(), slide = FilmStock::built_in_slide();
    struct Case {
        float sharpness, diffusion, paper;
        const FilmStock* stock;
        scan::ScanPlan want;
    };
    // The first two numbers of a plan follow sharpness: 0.5 gives 0.5 * 1.5 = 0.75, -0.5 gives
    // -0.5 * 0.75 = -0.375, and 3 is held at 1 and gives 1.5. The last two follow diffusion, where
    // 1 gives 0.3 and 0.5 gives 0.15 at an unchanged 12.5. Papers 3 and 4 and a slide stock switch
    // the diffusion off, 3.4 counts as 3, and a sharpness that is not a number counts as 0.
    const Case cases[] = {
        {0, 0, 0, &neg, {0, 0, 0, 0}},
        {0.5f, 0, 0, &neg, {0.5f, 0.75f, 0, 0}},
        {-0.5f, 0, 0, &neg, {0.5f, -0.375f, 0, 0}},
        {3, 0, 0, &neg, {0.5f, 1.5f, 0, 0}},
        {0, 1, 0, &neg, {0, 0, 12.5f, 0.3f}},
        {0, 1, 3, &neg, {0, 0, 0, 0}},
        {0, 1, 4, &neg, {0, 0, 0, 0}},
        {0, 1, 3.4f, &neg, {0, 0, 0, 0}},
        {0, 1, 5, &neg, {0, 0, 12.5f, 0.3f}},  // the film treats 5 as 0, the mist does not
        {0, 1, NAN, &neg, {0, 0, 12.5f, 0.3f}},
        {0, 1, 0, &slide, {0, 0, 0, 0}},
        {0, 0.5f, 1, &neg, {0, 0, 12.5f, 0.15f}},
        {NAN, 0, 0, &neg, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EditParams p;
        p.scan_sharpness = c.sharpness;
        p.print_diffusion = c.diffusion;
        p.print_paper = c.paper;
        EXPECT_EQ(pipeline::scan_plan(p, frame, *c.stock), c.want)
            << c.sharpness << " " << c.diffusion << " " << c.paper;
    }
}

TEST(Render, PaperFiveMakesTheFilmOfPaperZero) {
    EditParams zero, five, nan, huge;
    // 5 falls back to paper 0. Neither NAN nor 1e30 converts to an integer in a defined way, so
    // they have to be caught before the paper is picked.
    five.print_paper = 5;
    nan.print_paper = NAN;
    huge.print_paper = 1e30f;
    const FilmStock stock = negative();
    const Film f0 = pipeline::film(zero, stock);
    for (const EditParams* p : {&five, &nan, &huge}) {
        const Film f = pipeline::film(*p, stock);
        EXPECT_EQ(f.print->lights, f0.print->lights);
        EXPECT_EQ(f.print->paper(), f0.print->paper());
    }
}

TEST(Render, FilmOffPreparesTheUnchangedStock) {
    EditParams p;
    p.push_pull_stops = 2;
    p.layer_effect = 2;
    p.film_frame = 6;
    const FilmStock stock = rich_negative();
    const Film off = pipeline::film(p, stock);
    // With film_amount 0 the push, the layer effect and the frame must not reach the stock. The
    // second check repeats this with the film on, where the stock does change, so the equality
    // here is not empty.
    EXPECT_EQ(off.stock, Film::prepare(stock, 0).stock);
    p.film_amount = 1;
    EXPECT_NE(pipeline::film(p, stock).stock, off.stock);
}

TEST(Render, LightroomExposureActsOnce) {
    // With the film off the exposure slider lives in the curve table's
    // basic tone row, ahead of everything; one stop roughly doubles a grey.
    LinearImage grey = LinearImage::zeros(4, 4);
    for (std::size_t i = 0; i < grey.pixel_count(); ++i)
        grey.pixels[4 * i] = grey.pixels[4 * i + 1] = grey.pixels[4 * i + 2] = 0.18f;
    EditParams p;
    p.exposure_ev = 1;
    const LinearImage out = rendered(grey, p, nullptr);
    // Twice 0.18 is 0.36, inside the bounds. Exposure left out would stay at 0.18, and exposure
    // applied twice would come near 0.72, so either mistake falls outside.
    EXPECT_GT(out.pixels[1], 0.27f);
    EXPECT_LT(out.pixels[1], 0.5f);
    // A point curve changes the picture through the same table.
    EditParams curve;
    const CurvePoint pts[] = {{0, 0}, {0.5f, 0.7f}, {1, 1}};
    curve.curve_master = PointCurve::from_points(pts);
    const LinearImage bent = rendered(grey, curve, nullptr);
    EXPECT_GT(bent.pixels[1], 0.25f);
}

TEST(Render, LutCarryingAProfileAppliesIt) {
    const CurvePoint pts[] = {{0, 0}, {0.5f, 0.7f}, {1, 1}};
    auto made = profile::Profile::from_tables(std::nullopt, std::nullopt, pts);
    ASSERT_TRUE(made.has_value()) << made.error();
    const Lut3d lut =
        Lut3d::from_profile(std::make_shared<const profile::Profile>(std::move(*made)), "curve");
    LinearImage img = scene(32, 24);
    ASSERT_TRUE(pipeline::apply_preview(img, EditParams{}, &lut, nullptr));
    EXPECT_GT(img.pixels[4 * (12 * 32 + 16) + 1], scene(32, 24).pixels[4 * (12 * 32 + 16) + 1]);
    // The bake holds the same lift.
    const Lut3d baked = pipeline::bake_lut(EditParams{}, &lut, nullptr, 5, {});
    // The centre of a table of 5 entries a side, index 62 of 125, where the input is 0.5 in every
    // channel. Without the lift it would hold about 0.5.
    EXPECT_GT(baked.entries()[2 + 2 * 5 + 2 * 25][1], 0.55f);
}

TEST(Render, OnePixelPicture) {
    const Frame f = Frame::of(1, 1);
    EXPECT_FLOAT_EQ(f.half_diagonal, std::sqrt(2.0f) / 2.0f);
    // The grain scale is 2048 over the longer side, so a single pixel gives the largest value a
    // picture can have.
    EXPECT_EQ(f.grain_scale, 2048.0f);
    const FilmStock stock = rich_negative();
    const LinearImage out = rendered(scene(1, 1), busy_film(), &stock);
    EXPECT_TRUE(all_finite(out));
}

TEST(Render, EmptyPictureRendersToNothing) {
    LinearImage empty;
    const FilmStock stock = rich_negative();
    // An empty picture counts as success even with the film's stages switched on.
    EXPECT_TRUE(pipeline::apply_preview(empty, busy_film(), nullptr, &stock));
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(Render, PreviewLeavesTheLensProfileOut) {
    EditParams p;
    p.lens_profile = 1;
    p.lens_vignetting = 1;
    LensCorrection lens;
    lens.fit = LensFit{};
    lens.fit->vignetting = std::array<float, 3>{-0.6f, 0.1f, 0.0f};
    // Rendered first through apply to show that this fit changes the picture; otherwise the
    // equality for the preview would prove nothing.
    const LinearImage with_profile = rendered(scene(40, 30), p, nullptr, lens);
    ASSERT_FALSE(same_bits(with_profile, scene(40, 30))) << "the profile must act in apply";
    LinearImage preview = scene(40, 30);
    ASSERT_TRUE(pipeline::apply_preview(preview, p, nullptr, nullptr));
    EXPECT_TRUE(same_bits(preview, scene(40, 30)));
    // Manual distortion needs no profile and still applies.
    p.lens_manual_distortion = 0.5f;
    LinearImage manual = scene(40, 30);
    ASSERT_TRUE(pipeline::apply_preview(manual, p, nullptr, nullptr));
    EXPECT_FALSE(same_bits(manual, scene(40, 30)));
}

TEST(Render, SameBitsOnOneThreadAndOnAll) {
    // Pictures large enough for the pool (smaller ones render on the
    // calling thread).
    const FilmStock stock = rich_negative();
    EditParams p = busy_film();
    LinearImage all = rendered(scene(210, 137), p, &stock);
    LinearImage one;
    {
        // The limit lasts as long as the object does. The braces end it before the renders further
        // down, which need the full pool again.
        tbb::global_control only(tbb::global_control::max_allowed_parallelism, 1);
        one = rendered(scene(210, 137), p, &stock);
    }
    EXPECT_TRUE(same_bits(all, one));
    // The glow map instead of the halo, film off with Lightroom's tools.
    FilmStock thin = stock;
    thin.base = 0;
    EditParams off = p;
    off.film_amount = 0;
    off.grain_amount = 0.5f;
    off.clarity = -0.4f;
    for (const auto& [params, s] : {std::pair{p, &thin}, std::pair{off, &thin}}) {
        // Has to come before the limit is made, or both renders would run on one thread. The limit
        // ends with each pass of the loop.
        LinearImage a = rendered(scene(137, 210), params, s);
        tbb::global_control only(tbb::global_control::max_allowed_parallelism, 1);
        EXPECT_TRUE(same_bits(a, rendered(scene(137, 210), params, s)));
    }
}

// Renders of copies of one picture through a kept photo map: the bits of a
// render that makes its own, the map made again only when the metering or
// a lens setting changes.
TEST(Render, AKeptPhotoMapServesEveryRenderItWasMadeFor) {
    struct Step {
        const char* change;
        void (*apply)(EditParams&);
        std::size_t maps;  // made so far
    };
    // The steps pile up on one EditParams, so their order matters. Turning the film on makes no
    // map but also does not drop the kept one, which is why the total is still 1 when the film
    // goes off again.
    const Step steps[] = {
        {"film off, every map tool",
         [](EditParams& p) {
             p.highlights = -0.4f, p.shadows = 0.3f, p.clarity = 0.2f, p.dehaze = 0.3f;
         },
         1},
        {"exposure", [](EditParams& p) { p.exposure_ev = 0.6f; }, 1},
        {"shadows", [](EditParams& p) { p.shadows = -0.5f; }, 1},
        {"film on: no map", [](EditParams& p) { p.film_amount = 0.5f; }, 1},
        {"film off again", [](EditParams& p) { p.film_amount = 0; }, 1},
        {"metering", [](EditParams& p) { p.metered_ev = 0.7f; }, 2},
        {"a lens setting", [](EditParams& p) { p.lens_manual_distortion = 0.3f; }, 3},
    };
    const LinearImage picture = scene(64, 48);
    pipeline::MapReuse reuse;
    EditParams p;
    for (const Step& step : steps) {
        step.apply(p);
        LinearImage kept = picture;
        ASSERT_TRUE(pipeline::apply(kept, p, nullptr, nullptr, LensCorrection{}, nullptr, &reuse));
        EXPECT_TRUE(same_bits(kept, rendered(picture, p, nullptr))) << step.change;
        EXPECT_EQ(reuse.made(), step.maps) << step.change;
    }
}

TEST(Render, NonFinitePixelsDoNotSpread) {
    LinearImage img = scene(60, 40);
    // One odd value in each colour channel, at x 30, y 20, at x 5, y 10 and at x 50, y 33. Sums
    // with a NaN or an infinity do not become finite again, so a blur that let one in would carry
    // it to every pixel it reaches.
    img.pixels[4 * (20 * 60 + 30)] = NAN;
    img.pixels[4 * (10 * 60 + 5) + 1] = INFINITY;
    img.pixels[4 * (33 * 60 + 50) + 2] = -INFINITY;
    const FilmStock stock = rich_negative();
    const LinearImage out = rendered(img, busy_film(), &stock);
    EXPECT_TRUE(all_finite(out));
}

TEST(Render, HalationLightsTheSurroundingsOfABrightPatch) {
    EditParams p;
    p.film_amount = 1;
    FilmStock thin = negative(), thick = negative();
    thick.base = 120;
    for (const FilmStock* s : {&thin, &thick}) {
        const LinearImage plain = rendered(scene(400, 300), p, s);
        EditParams glow = p;
        glow.halation_amount = 2;
        const LinearImage lit = rendered(scene(400, 300), glow, s);
        // A pixel just left of the bright patch (x 248..312, y 60..120) gets
        // redder.
        const std::size_t i = 4 * (90 * 400 + 244);
        // The pixel is x 244, y 90, four to the left of the patch and level with its middle. The
        // second check compares gains, red against blue, because the picture's own colour may
        // already lean either way.
        EXPECT_GT(lit.pixels[i], plain.pixels[i]) << s->base;
        EXPECT_GT(lit.pixels[i] - plain.pixels[i], lit.pixels[i + 2] - plain.pixels[i + 2]);
    }
}

}  // namespace
}  // namespace orvan
