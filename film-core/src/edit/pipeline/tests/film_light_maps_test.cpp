// Film light, the diffusion filter and the halation maps before the
// per-pixel stage.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "edit/pipeline/film_light.h"
#include "edit/pipeline/halation_maps.h"
#include "edit/pipeline/pixel.h"
#include "edit/pipeline/tests/render_testing.h"

namespace orvan {
namespace {

using pipeline::DiffusionKind;

TEST(FilmLight, BelongsToTheFilm) {
    EditParams p;
    p.film_light = 3200;
    EXPECT_FALSE(pipeline::lit_for_film(p, nullptr)) << "film off";
    p.film_amount = 1;
    p.film_light = 0;
    EXPECT_FALSE(pipeline::lit_for_film(p, nullptr));
    p.film_light = NAN;
    EXPECT_FALSE(pipeline::lit_for_film(p, nullptr));
}

TEST(FilmLight, TheStocksOwnLightChangesNothing) {
    const FilmStock stock = FilmStock::built_in_slide();
    EditParams p;
    p.film_amount = 1;
    p.exposure_ev = 0.5f;
    p.film_light = stock.balance_kelvin();
    const auto lit = pipeline::lit_for_film(p, &stock);
    ASSERT_TRUE(lit);
    EXPECT_NEAR(lit->exposure_ev, 0.5f, 1e-4f);
    EXPECT_NEAR(lit->temperature, 0.0f, 1e-4f);
    EXPECT_NEAR(lit->tint, 0.0f, 1e-4f);
}

TEST(FilmLight, TungstenOnDaylightFilmTurnsWarm) {
    EditParams p;
    p.film_amount = 1;
    p.film_light = 3000;
    const auto lit = pipeline::lit_for_film(p, nullptr);
    ASSERT_TRUE(lit);
    EXPECT_GT(lit->temperature, 0.5f);
    // Only the three shifted settings differ.
    EditParams back = *lit;
    back.exposure_ev = p.exposure_ev;
    back.temperature = p.temperature;
    back.tint = p.tint;
    EXPECT_EQ(back, p);
}

TEST(Diffusion, KindsByRoundedCode) {
    struct Case {
        float code;
        float threshold;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 0.36f}, Case{1.5f, 0.72f}, Case{2.49f, 0.72f}, Case{3, 0.18f},
          Case{4, 0}, Case{-1, 0}, Case{NAN, 0}, Case{1e30f, 0}, Case{-0.5f, 0}, Case{0.5f, 0.36f}})
        EXPECT_EQ(DiffusionKind::of(c.code).threshold, c.threshold) << c.code;
    EXPECT_EQ(DiffusionKind::of(2).radius_factor, 0.35f);
    EXPECT_EQ(DiffusionKind::of(2).strength, 1.5f);
    EXPECT_EQ(DiffusionKind::of(3).radius_factor, 2.5f);
}

TEST(Diffusion, TintHasLumaOne) {
    for (float warmth : {-3.0f, -1.0f, 0.0f, 0.4f, 1.0f}) {
        EditParams p;
        p.diffusion_warmth = warmth;
        EXPECT_NEAR(pipeline::luma(pipeline::diffusion_tint(p)), 1.0f, 1e-6f) << warmth;
    }
}

TEST(Diffusion, MixesTheGlowIn) {
    EditParams p;
    p.diffusion_amount = 1;
    const Rgb rgb{0.3f, 0.2f, 0.1f};
    // Mist: a quarter of the light scattered, the glow added.
    const Rgb mist = pipeline::diffuse(rgb, 0.8f, p);
    EXPECT_FLOAT_EQ(mist[0], 0.3f * 0.75f + 0.8f * 0.25f);
    // Amount 4: all of the pixel's light replaced by the glow.
    p.diffusion_amount = 4;
    const Rgb all = pipeline::diffuse(rgb, 0.8f, p);
    EXPECT_FLOAT_EQ(all[1], 0.8f);
    // Black mist: a pixel below its threshold keeps its light.
    p.diffusion_amount = 1;
    p.diffusion_kind = 1;
    const Rgb dark = pipeline::diffuse(rgb, 0.8f, p);
    EXPECT_FLOAT_EQ(dark[2], 0.1f + 0.8f * 0.25f);
    // No radius, no diffusion at all.
    p.diffusion_radius = 0;
    EXPECT_EQ(pipeline::diffuse(rgb, 0.8f, p), rgb);
    EXPECT_FALSE(pipeline::diffusion_map(
        render_testing::scene(8, 8), pipeline::StageContext::prepare(p, Frame::of(8, 8), nullptr)));
}

TEST(HalationMaps, OnlyWithFilmAmountAndRadius) {
    const LinearImage img = render_testing::scene(32, 24);
    const Frame frame = Frame::of(32, 24);
    EditParams p;
    p.halation_amount = 1;
    EXPECT_FALSE(
        pipeline::halation_glow_map(img, pipeline::StageContext::prepare(p, frame, nullptr)))
        << "film off";
    p.film_amount = 1;
    EXPECT_TRUE(
        pipeline::halation_glow_map(img, pipeline::StageContext::prepare(p, frame, nullptr)));
    for (float radius : {0.0f, -5.0f, NAN}) {
        p.halation_radius = radius;
        EXPECT_FALSE(
            pipeline::halation_glow_map(img, pipeline::StageContext::prepare(p, frame, nullptr)))
            << radius;
    }
}

TEST(HalationMaps, DimPixelsSendTheirSceneLight) {
    EditParams p;
    p.halation_lights = 2;
    p.exposure_ev = 1;
    const auto c = pipeline::StageContext::prepare(p, Frame::of(10, 10), nullptr);
    const Rgb dim{0.8f, 0.5f, 0.1f};
    EXPECT_EQ(pipeline::halo_light(dim, 3.5f, c), pipeline::scene_light(dim, 3.5f, c));
    const Rgb clipped{1.0f, 0.5f, 0.1f};
    const Rgb shown = pipeline::scene_light(clipped, 3.5f, c);
    EXPECT_FLOAT_EQ(pipeline::halo_light(clipped, 3.5f, c)[0], shown[0] * 4.0f);
}

TEST(HalationMaps, EdgeCellsAverageThePixelsThatExist) {
    // A halo of 4 pixels a cell over a picture 10 wide: the last column of
    // cells covers two pixels.
    LinearImage img = LinearImage::zeros(10, 4);
    for (std::size_t x = 0; x < 10; ++x)
        for (std::size_t y = 0; y < 4; ++y) img.pixels[4 * (y * 10 + x)] = x >= 8 ? 0.5f : 0.0f;
    EditParams p;
    p.film_amount = 1;
    p.halation_amount = 1;
    FilmStock s = FilmStock::built_in_slide();
    // Halo radius = base × 20 / 20 µm; 8 pixels of a 10-pixel side at 36 mm.
    s.base = 8.0f / 10.0f * 36000.0f;
    const auto map =
        pipeline::halo_map(img, pipeline::StageContext::prepare(p, Frame::of(10, 4), nullptr), s);
    EXPECT_EQ(map.pixels_per_cell, 4.0f);
    EXPECT_EQ(map.columns, 3u);
    EXPECT_EQ(map.rows, 1u);
}

TEST(HalationMaps, TheGlowMapBlursTheSceneLuminanceAboveItsThreshold) {
    // Written out pixel by pixel over a picture whose rows end in a run of
    // five, under a plain scene light and under a white balance.
    const std::size_t w = 21, h = 6;
    const LinearImage img = render_testing::scene(w, h);
    for (const float temperature : {0.0f, 0.4f}) {
        EditParams p;
        p.film_amount = 1;
        p.halation_amount = 1;
        p.halation_threshold = -2;
        p.exposure_ev = 0.3f;
        p.temperature = temperature;
        const Frame frame = Frame::of(w, h);
        const auto c = pipeline::StageContext::prepare(p, frame, nullptr);
        const float threshold = 0.18f * std::exp2(p.halation_threshold);
        std::vector<float> want(w * h);
        for (std::size_t i = 0; i < w * h; ++i) {
            const float* px = img.pixels.data() + 4 * i;
            const Rgb light =
                pipeline::scene_light({px[0], px[1], px[2]}, static_cast<float>(i / w) + 0.5f, c);
            want[i] = std::max(pipeline::luma(light) - threshold, 0.0f);
        }
        halation::box_blur(want, w, h, pipeline::glow_sigma(p, frame));
        const auto map = pipeline::halation_glow_map(img, c);
        ASSERT_TRUE(map);
        EXPECT_TRUE(std::equal(map->begin(), map->end(), want.begin(), want.end())) << temperature;
    }
}

TEST(HalationMaps, CellsHoldTheMeanHaloLightOfTheirPixels) {
    // The map written out: each cell the mean of its pixels' halo light,
    // row by row and left to right, then spread. A picture 21 wide ends its
    // rows in a run of five; bright pixels take the halation lights' power;
    // a white balance makes the scene light more than the exposure.
    const std::size_t w = 21, h = 10;
    LinearImage img = LinearImage::zeros(w, h);
    for (std::size_t i = 0; i < w * h; ++i) {
        float* px = img.pixels.data() + 4 * i;
        px[0] = 0.05f + 0.045f * static_cast<float>(i % 23);
        px[1] = 0.3f + 0.02f * static_cast<float>(i % 7);
        px[2] = i % 5 == 0 ? 1.2f : 0.1f;
        px[3] = 1.0f;
    }
    FilmStock s = FilmStock::built_in_slide();
    s.base = 3.0f / 21.0f * 36000.0f;  // two pixels a cell
    for (const float temperature : {0.0f, 0.4f}) {
        EditParams p;
        p.film_amount = 1;
        p.halation_amount = 1;
        p.halation_lights = 1.5f;
        p.exposure_ev = 0.3f;
        p.temperature = temperature;
        const auto c = pipeline::StageContext::prepare(p, Frame::of(w, h), nullptr);
        const auto halo = halation::Halo::make(s.base * p.halation_radius / 20.0f, 21.0f);
        const std::size_t f = halo.factor, columns = (w + f - 1) / f, rows = (h + f - 1) / f;
        std::vector<Rgb> cells(columns * rows);
        for (std::size_t cy = 0; cy < rows; ++cy)
            for (std::size_t cx = 0; cx < columns; ++cx) {
                Rgb sum{0, 0, 0};
                float count = 0;
                for (std::size_t y = cy * f; y < std::min(h, (cy + 1) * f); ++y)
                    for (std::size_t x = cx * f; x < std::min(w, (cx + 1) * f); ++x) {
                        const float* px = img.pixels.data() + 4 * (y * w + x);
                        const Rgb rgb{px[0], px[1], px[2]};
                        const Rgb light = c.scene_plain ? pipeline::halo_light_of(rgb, rgb, p)
                                                        : pipeline::halo_light(rgb, y + 0.5f, c);
                        for (int k = 0; k < 3; ++k) sum[k] += light[k];
                        count += 1;
                    }
                cells[cy * columns + cx] = {sum[0] / count, sum[1] / count, sum[2] / count};
            }
        const auto map = pipeline::unexposed_halo_map(img, c, s);
        ASSERT_EQ(f, 2u);
        EXPECT_EQ(map.cells, halo.spread(cells, columns, rows)) << temperature;
    }
}

}  // namespace
}  // namespace orvan
