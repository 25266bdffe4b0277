// The whole render on the GPU against pipeline::apply, the reference: a
// table of looks on a small picture with colour, detail and clipped light
// (its sides not multiples of 8), each within the tolerance its case states
// in linear light and within one display code in 99.9 % of its pixels; the
// heaviest looks again on a 2048-pixel photo; the screen picture; and what
// the render sends to the GPU and keeps there from one render to the next.
//
// Where the two differ at all, they differ by the GPU's exp2, log2 and pow
// (a few units in the last place against the C library's, ~1e-7 relative)
// and by a compiler that may fuse a multiply and an add. Most stages pass
// that on unchanged (a few 1e-6 on values up to 3.5); the film curves, the
// print and the guided filters' divisions by small variances magnify it,
// which the cases with them allow for. The box means keep compensated sums
// on both sides: plain running sums drift apart along a 2048-pixel line
// and the guided filters magnify that drift tenfold and more.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "color.h"
#include "edit/gpu/editor_state.h"
#include "edit/lightroom/profile.h"
#include "edit/lightroom/tests/profile_texts.h"
#include "edit/pipeline/render.h"
#include "edit/pipeline/tests/render_testing.h"
#include "film/stock_file.h"
#include "gpu_fixture.h"

namespace orvan::gpu {
namespace {

using testing::correction;
using testing::editor;
using testing::radial;
using testing::spot;

// Hues across, brightness down, a clipped block, sharp steps and a dark
// corner; alpha varies.
LinearImage palette(std::uint32_t w, std::uint32_t h) {
    LinearImage img = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = img.pixels.data() + 4 * (std::size_t{y} * w + x);
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            const Rgb c = color::hsv_to_rgb(360.0f * u, 0.2f + 0.7f * v, 1.0f);
            const float level = 0.02f + 0.9f * v * v;
            for (int k = 0; k < 3; ++k) p[k] = c[k] * level;
            if ((x / 6 + y / 5) % 4 == 0) p[1] *= 1.4f;
            if (std::fabs(u - 0.7f) < 0.07f && std::fabs(v - 0.35f) < 0.1f) p[0] = p[1] = p[2] = 3.5f;
            if (u < 0.15f && v > 0.85f) p[0] = p[1] = p[2] = 0.002f;
            p[3] = 0.3f + 0.6f * u;
        }
    return img;
}

FilmStock stock_file(const char* name) {
    auto s = stock::load_stock(std::string(ORVAN_SOURCE_DIR) + "/data/stocks/" + name);
    EXPECT_TRUE(s) << name << ": " << (s ? "" : s.error());
    return s ? *s : FilmStock::built_in_slide();
}

// A warm, slightly crossed look as a plain 9³ table over 0..1.
Lut3d warm_lut(std::uint32_t n = 9) {
    std::vector<Rgb> entries;
    for (std::uint32_t b = 0; b < n; ++b)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t r = 0; r < n; ++r) {
                const float x = r / float(n - 1), y = g / float(n - 1), z = b / float(n - 1);
                entries.push_back({std::min(x * 1.08f + 0.02f, 1.0f), y * y * 0.3f + y * 0.7f, z * 0.85f + x * 0.05f});
            }
    return *Lut3d::from_data(n, std::move(entries));
}

// A Lightroom profile as a LUT: a look table turning hues by 30°, its curve
// and an RGB table, 3-D or one-dimensional.
Lut3d profile_lut(const char* rgb_table) {
    const std::vector<CurvePoint> curve{{0, 0.05f}, {0.5f, 0.55f}, {1, 0.95f}};
    auto made = profile::Profile::from_tables(profile_texts::text("look_hue30"),
                                              profile::RgbTableText{profile_texts::text(rgb_table), 1}, curve);
    EXPECT_TRUE(made) << (made ? "" : made.error());
    return Lut3d::from_profile(std::make_shared<const profile::Profile>(std::move(*made)), "profile");
}

PointColor orange_pick() {
    PointColor c;
    c.hue = 30, c.saturation = 0.6f, c.luminance = 0.35f, c.range = 0.5f;
    c.hue_shift = 0.4f, c.saturation_shift = 0.3f, c.luminance_shift = -0.25f, c.variance = 0.2f;
    c.hue_range = {0.2f, 0.4f, 0.6f, 0.8f};
    c.saturation_range = {0.1f, 0.3f, 0.7f, 0.9f};
    c.luminance_range = {0.05f, 0.3f, 0.6f, 0.95f};
    return c;
}

struct Difference {
    float largest = 0;  // red, green and blue in linear light
    std::size_t at = 0;
    float alpha = 0;        // the largest difference of alpha
    double share_8bit = 0;  // pixels more than one display code apart
};

int code(float v) {
    const float e = color::srgb_encode(std::clamp(v, 0.0f, 1.0f));
    return static_cast<int>(std::floor(std::clamp(e, 0.0f, 1.0f) * 255.0f + 0.5f));
}

Difference compare(const LinearImage& gpu, const LinearImage& cpu) {
    Difference d;
    EXPECT_EQ(gpu.pixels.size(), cpu.pixels.size());
    const std::size_t n = std::min(gpu.pixels.size(), cpu.pixels.size()) / 4;
    std::size_t off = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bool far = false;
        for (std::size_t c = 0; c < 3; ++c) {
            const float a = gpu.pixels[4 * i + c], b = cpu.pixels[4 * i + c];
            const float e = std::fabs(a - b);
            if (!(e <= d.largest)) d.largest = e, d.at = 4 * i + c;
            if (std::abs(code(a) - code(b)) > 1) far = true;
        }
        d.alpha = std::max(d.alpha, std::fabs(gpu.pixels[4 * i + 3] - cpu.pixels[4 * i + 3]));
        off += far ? 1 : 0;
    }
    d.share_8bit = static_cast<double>(off) / static_cast<double>(std::max<std::size_t>(n, 1));
    return d;
}

struct Case {
    const char* name;
    std::function<void(EditParams&)> set;
    const FilmStock* stock = nullptr;
    float tolerance = 2e-5f;  // the largest difference in linear light
    const Lut3d* lut = nullptr;
    const LocalMaps* locals = nullptr;
    bool lens = false;
};

// Renders the case on both paths and compares them.
void check(GpuEditor& e, const LinearImage& source, const Case& c) {
    SCOPED_TRACE(c.name);
    EditParams p;
    c.set(p);
    const LensCorrection lens = c.lens ? correction() : LensCorrection{};
    LinearImage cpu = source;
    ASSERT_TRUE(pipeline::apply(cpu, p, c.lut, c.stock, lens, c.locals)) << c.name;
    e.set_lens(lens);
    e.set_masks(c.locals);
    auto gpu = e.render_image(p, c.lut, c.stock);
    ASSERT_TRUE(gpu) << c.name << ": " << gpu.error().message();
    const Difference d = compare(*gpu, cpu);
    EXPECT_LE(d.largest, c.tolerance) << c.name << " on " << source.width << "×" << source.height << ": pixel "
                                      << d.at / 4 << " channel " << d.at % 4 << " GPU " << gpu->pixels[d.at]
                                      << " CPU " << cpu.pixels[d.at];
    EXPECT_LE(d.share_8bit, 0.001) << c.name;
    // Alpha only moves where the lens resamples it.
    EXPECT_LE(d.alpha, c.lens ? c.tolerance : 0.0f) << c.name;
    // The look changed the picture: the comparison is not of two copies.
    if (std::string_view(c.name) != "neutral") {
        EXPECT_GT(compare(cpu, source).largest, 0.01f) << c.name;
    }
    e.set_masks(nullptr);
    e.set_lens({});
}

struct Looks {
    FilmStock negative = render_testing::negative();
    FilmStock rich = render_testing::rich_negative();
    FilmStock measured = stock_file("caravan_400.toml");
    FilmStock counted = stock_file("street_bw_400.toml");
    FilmStock slide = stock_file("plain_slide_100.toml");
    FilmStock cinema = stock_file("evening_200.toml");
    Lut3d lut = warm_lut();
    Lut3d tiny_lut = warm_lut(2);
    Lut3d profile = profile_lut("rgb_invert_extend");
    Lut3d profile_1d = profile_lut("rgb_1d_1024");
    std::optional<LocalMaps> locals, spots_only, print_only;

    explicit Looks(std::uint32_t w, std::uint32_t h) {
        Local light, print;
        light.exposure = 0.7f, light.temperature = 0.3f;
        print.contrast = 0.5f, print.shadows = 0.4f, print.saturation = -0.3f;
        const std::vector<Mask> masks{radial({0.4f, 0.5f}, 0.3f, 0.25f, 0.4f, light),
                                      radial({0.7f, 0.4f}, 0.25f, 0.3f, 0.5f, print)};
        const std::vector<Spot> spots{spot(Spot::Kind::Heal, {0.3f, 0.4f}, {0.6f, 0.7f}, 0.08f, 0.3f, 1.0f),
                                      spot(Spot::Kind::Clone, {0.8f, 0.2f}, {0.2f, 0.8f}, 0.06f, 0.0f, 0.7f)};
        if (auto m = LocalMaps::new_maps(masks, spots, Framing{}, CropRect{}, w, h)) locals = std::move(*m);
        if (auto m = LocalMaps::new_maps({}, spots, Framing{}, CropRect{}, w, h)) spots_only = std::move(*m);
        if (auto m = LocalMaps::masks_only(std::span(masks).subspan(1), Framing{}, CropRect{}, w, h))
            print_only = std::move(*m);
        EXPECT_TRUE(locals && spots_only && print_only);
    }

    std::vector<Case> all() const {
        auto film = [](EditParams& p) { p.film_amount = 1; };
        return {
            {"neutral", [](EditParams&) {}},
            // Film off: each stage alone.
            {"exposure", [](EditParams& p) { p.exposure_ev = 0.7f; }},
            {"metered exposure", [](EditParams& p) { p.exposure_ev = -0.4f, p.metered_ev = 0.5f, p.temperature = 0.3f; }},
            {"white balance", [](EditParams& p) { p.temperature = 0.4f, p.tint = -0.3f; }},
            {"basic contrast", [](EditParams& p) { p.contrast = 1.4f; }},
            {"whites and blacks", [](EditParams& p) { p.whites = 0.4f, p.blacks = -0.3f, p.exposure_ev = -0.5f; }},
            {"saturation and vibrance", [](EditParams& p) { p.saturation = 1.3f, p.vibrance = 0.5f; }},
            {"vibrance down", [](EditParams& p) { p.vibrance = -0.6f; }},
            {"colour mixer", [](EditParams& p) { p.red = {10, 0.3f, -0.2f, 5}, p.blue = {-15, -0.4f, 0.3f, 0}; }},
            {"lightroom mixer",
             [](EditParams& p) { p.lightroom_mixer = 1, p.green = {20, 0.5f, -0.4f, 0}, p.orange = {-5, -0.3f, 0.5f, 0}; }},
            {"both mixers", [](EditParams& p) { p.lightroom_mixer = 0.4f, p.aqua = {12, 0.4f, 0.3f, -6}; }},
            {"point colour", [](EditParams& p) { p.point_colors.slots[0] = orange_pick(); }},
            {"roll-off, lights and fade", [](EditParams& p) { p.white_point = 1.2f, p.lights = 0.6f, p.fade = 0.4f; }},
            {"split tone", [](EditParams& p) { p.shadow_strength = 0.5f, p.highlight_strength = 0.4f; }},
            {"five-point curve", [](EditParams& p) { p.tone_curve = {0.05f, 0.2f, 0.55f, 0.8f, 0.95f}; }},
            {"point curves",
             [](EditParams& p) {
                 p.curve_master = PointCurve::from_points(std::vector<CurvePoint>{{0, 0.05f}, {0.4f, 0.35f}, {1, 1}});
                 p.curve_blue = PointCurve::from_points(std::vector<CurvePoint>{{0, 0}, {0.5f, 0.6f}, {1, 0.9f}});
             }},
            {"parametric curve", [](EditParams& p) { p.parametric_shadows = 0.4f, p.parametric_highlights = -0.3f; }},
            {"colour grading",
             [](EditParams& p) {
                 p.grade_shadow_sat = 0.4f, p.grade_shadow_hue = 220, p.grade_highlight_sat = 0.3f;
                 p.grade_highlight_hue = 40, p.grade_global_lum = 0.2f, p.grade_midtone_lum = -0.3f;
             }},
            {"vignette", [](EditParams& p) { p.vignette_amount = -0.6f, p.vignette_highlights = 0.5f; }},
            {"vignette lighter, colour priority", [](EditParams& p) { p.vignette_amount = 0.5f, p.vignette_style = 2; }},
            {"vignette paint 2.5", [](EditParams& p) { p.vignette_amount = -0.7f, p.vignette_style = 2.5f; }},
            {"vignette hard edge", [](EditParams& p) { p.vignette_amount = -0.5f, p.vignette_feather = 0; }},
            {"lightroom grain", [](EditParams& p) { p.grain_amount = 0.5f, p.grain_roughness = 0.3f; }},
            {"calibration", [](EditParams& p) { p.calib_red_hue = 0.3f, p.calib_blue_sat = -0.4f, p.calib_shadow_tint = 0.5f; }},
            {"black and white", [](EditParams& p) { p.monochrome = 1, p.gray_red = 0.5f, p.gray_blue = -0.4f; }},
            {"half black and white", [](EditParams& p) { p.monochrome = 0.5f, p.gray_green = 0.6f; }},
            {"filters, chrome, leak -2.5",
             [](EditParams& p) {
                 p.filter_strength = 0.5f, p.filter_kind = 1, p.grad_nd_stops = 1, p.color_chrome = 0.5f;
                 p.leak_amount = 0.6f, p.leak_seed = -2.5f;
             }},
            {"graduated filter", [](EditParams& p) { p.filter_strength = 0.6f, p.filter_kind = 2, p.filter_hue = 210; }},
            {"diffusion", [](EditParams& p) { p.diffusion_amount = 0.6f, p.diffusion_kind = 1, p.diffusion_warmth = 0.5f; }},
            {"bloom", [](EditParams& p) { p.diffusion_amount = 0.8f, p.diffusion_kind = 3; }},
            // The detail stage.
            {"sharpening and noise",
             [](EditParams& p) { p.sharpen_amount = 1, p.sharpen_masking = 20, p.noise_chroma = 0.6f, p.noise_luma = 0.4f; }},
            {"both tone ranges", [](EditParams& p) { p.highlights = -0.6f, p.shadows = 0.5f; }},
            {"shadows alone", [](EditParams& p) { p.shadows = 0.7f; }},
            {"texture with clarity", [](EditParams& p) { p.texture = 0.5f, p.clarity = -0.4f; }},
            {"clarity plus", [](EditParams& p) { p.clarity = 0.5f; }},
            {"lightroom dehaze", [](EditParams& p) { p.dehaze = 0.5f; }},
            {"lightroom dehaze with tones", [](EditParams& p) { p.dehaze = 0.4f, p.highlights = -0.3f, p.clarity = 0.3f; }},
            {"dehaze alone, negative", [](EditParams& p) { p.dehaze = -0.4f; }},
            // The film.
            {"built-in slide", film},
            {"slide file", film, &slide},
            {"negative on paper with grain", [](EditParams& p) { p.film_amount = 1, p.grain_amount = 0.3f; }, &negative},
            {"half the film", [](EditParams& p) { p.film_amount = 0.5f, p.contrast = 1.2f, p.shadows = 0.3f; }, &negative},
            {"measured print", [](EditParams& p) { p.film_amount = 1, p.grain_amount = 0.3f; }, &measured},
            {"measured print, vivid paper", [](EditParams& p) { p.film_amount = 1, p.print_paper = 1; }, &measured},
            {"scan paper", [](EditParams& p) { p.film_amount = 1, p.print_paper = 3, p.print_contrast = 0.3f; }, &measured},
            {"the negative itself", [](EditParams& p) { p.film_amount = 1, p.print_paper = 4; }, &negative},
            {"print controls and silver",
             [](EditParams& p) {
                 p.film_amount = 1, p.print_exposure = 0.3f, p.print_warmth = 0.4f, p.print_flash = 0.5f;
                 p.film_silver = 0.5f, p.print_silver = 0.4f;
             },
             &negative},
            {"push, crossover and film light",
             [](EditParams& p) {
                 p.film_amount = 1, p.push_pull_stops = 1, p.crossover = 0.4f, p.exhaustion = 0.3f, p.film_light = 3200;
             },
             &cinema},
            {"counted grain", [](EditParams& p) { p.film_amount = 1, p.grain_amount = 0.6f, p.grain_roughness = 0.8f; }, &counted},
            {"halo", [](EditParams& p) { p.film_amount = 1, p.halation_amount = 1.5f, p.halation_lights = 1; }, &counted},
            {"glow", [](EditParams& p) { p.film_amount = 1, p.halation_amount = 1.5f; }, &negative},
            {"layer spread", [](EditParams& p) { p.film_amount = 1, p.layer_effect = 1.5f; }, &slide},
            {"film softness", [](EditParams& p) { p.film_amount = 1, p.film_softness = 1; }, &negative},
            {"scan sharpness and mist", [](EditParams& p) { p.film_amount = 1, p.scan_sharpness = 0.8f, p.print_diffusion = 0.7f; },
             &negative},
            {"scan softened", [](EditParams& p) { p.film_amount = 1, p.scan_sharpness = -1; }, &slide},
            {"film vignette and colour", [](EditParams& p) {
                 p.film_amount = 1, p.vignette_amount = -0.5f, p.vignette_style = 2, p.vignette_highlights = 0.5f;
                 p.saturation = 1.2f, p.white_point = 1.5f; }, &negative},
            {"film parametric curve", [](EditParams& p) { p.film_amount = 1, p.parametric_darks = 0.4f, p.whites = 0.3f; }, &negative},
            {"film dehaze, texture, clarity", [](EditParams& p) { p.film_amount = 1, p.dehaze = 0.5f, p.texture = 0.3f, p.clarity = 0.4f; },
             &negative},
            {"everything around the film", [](EditParams& p) { p = render_testing::busy_film(); }, &rich},
            // LUTs, masks, spots and the lens.
            {"plain LUT", [](EditParams& p) { p.lut_strength = 0.8f; }, nullptr, 2e-5f, &lut},
            {"LUT of size 2 beyond 1", [](EditParams& p) { p.lut_strength = 1.3f; }, nullptr, 2e-5f, &tiny_lut},
            {"profile", [](EditParams& p) { p.lut_strength = 0.7f; }, nullptr, 2e-5f, &profile},
            {"one-dimensional profile table", [](EditParams& p) { p.lut_strength = 1; }, nullptr, 2e-5f, &profile_1d},
            {"masks and spots", [](EditParams&) {}, nullptr, 2e-5f, nullptr, &*locals},
            {"spots alone on film", film, &negative, 2e-5f, nullptr, &*spots_only},
            {"print masks alone", [](EditParams& p) { p.clarity = 0.3f; }, nullptr, 2e-5f, nullptr, &*print_only},
            {"lens", [](EditParams& p) { p.lens_profile = 1, p.lens_ca = 1; }, nullptr, 5e-5f, nullptr, nullptr, true},
            {"lens with a look", [](EditParams& p) { p.lens_profile = 1, p.highlights = -0.4f, p.dehaze = 0.3f; },
             nullptr, 5e-5f, &lut, &*locals, true},
        };
    }
};

TEST(GpuRender, MatchesTheCpuOnEveryLook) {
    GpuEditor& e = editor();
    const LinearImage source = palette(97, 61);
    const Looks looks(source.width, source.height);
    ASSERT_TRUE(e.set_image(source));
    for (const auto& c : looks.all()) check(e, source, c);
}

// Point Color slots in use after an unused one still count, as on the CPU.
TEST(GpuRender, PointColoursAfterAnUnusedSlotCount) {
    GpuEditor& e = editor();
    const LinearImage source = palette(40, 24);
    ASSERT_TRUE(e.set_image(source));
    EditParams gap;
    gap.point_colors.slots[2] = orange_pick();
    PointColor pink = orange_pick();
    pink.hue = 330, pink.hue_shift = -0.5f;
    gap.point_colors.slots[5] = pink;
    check(e, source, {"point colours with gaps", [&](EditParams& p) { p = gap; }});
    // The same slots packed give the same picture.
    EditParams packed = gap;
    packed.point_colors = PointColors::from_list(gap.point_colors.slots);
    ASSERT_NE(packed.point_colors, gap.point_colors);
    auto a = e.render_image(gap), b = e.render_image(packed);
    ASSERT_TRUE(a && b);
    EXPECT_LE(compare(*a, *b).largest, 1e-6f);
}

// Greys pass Lightroom's mixer unchanged on the GPU too, 0.4 among them,
// whose ProPhoto channels part in their last bits.
TEST(GpuRender, TheLightroomMixerLeavesGreysAlone) {
    GpuEditor& e = editor();
    LinearImage grey = LinearImage::zeros(37, 9);
    for (std::uint32_t y = 0; y < grey.height; ++y)
        for (std::uint32_t x = 0; x < grey.width; ++x) {
            float* px = grey.pixels.data() + 4 * (std::size_t{y} * grey.width + x);
            px[0] = px[1] = px[2] =
                x == 0 ? 0.4f : 0.01f + 0.05f * static_cast<float>(x) * (y + 1) / 9;
            px[3] = 1;
        }
    ASSERT_TRUE(e.set_image(grey));
    EditParams plain;
    plain.lightroom_mixer = 1;
    EditParams mixed = plain;
    for (ColorBand* b : {&mixed.red, &mixed.orange, &mixed.yellow, &mixed.green, &mixed.aqua,
                         &mixed.blue, &mixed.purple, &mixed.magenta})
        *b = {25, 0.6f, -0.4f, 0.2f};
    auto a = e.render_image(plain), b = e.render_image(mixed);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels, b->pixels);
}

TEST(GpuRender, MatchesTheCpuOnA2048PixelPhoto) {
    GpuEditor& e = editor();
    const LinearImage source = palette(2048, 1365);
    const Looks looks(source.width, source.height);
    ASSERT_TRUE(e.set_image(source));
    const std::vector<Case> cases = {
        {"lightroom look",
         [](EditParams& p) {
             p.exposure_ev = 0.3f, p.highlights = -0.5f, p.shadows = 0.4f, p.clarity = 0.3f, p.dehaze = 0.3f;
             p.texture = 0.3f, p.vibrance = 0.3f, p.grain_amount = 0.3f, p.vignette_amount = -0.3f;
         },
         nullptr, 5e-5f, &looks.lut},
        {"measured print with halation",
         [](EditParams& p) { p.film_amount = 1, p.halation_amount = 1, p.grain_amount = 0.4f, p.scan_sharpness = 0.5f; },
         &looks.measured},
        {"everything around the film", [](EditParams& p) { p = render_testing::busy_film(); }, &looks.rich, 1e-4f,
         nullptr, &*looks.locals, true},
    };
    for (const auto& c : cases) check(e, source, c);
}

// The screen picture of a GPU render against the CPU render's display
// codes.
TEST(GpuRender, ShowsWhatTheCpuRendered) {
    GpuEditor& e = editor();
    const LinearImage source = palette(301, 203);
    ASSERT_TRUE(e.set_image(source));
    const FilmStock stock = stock_file("caravan_400.toml");
    EditParams p;
    p.film_amount = 1, p.halation_amount = 1, p.grain_amount = 0.3f, p.vibrance = 0.2f;
    LinearImage cpu = source;
    ASSERT_TRUE(pipeline::apply(cpu, p, nullptr, &stock, {}, nullptr));
    auto shown = e.show(p, false, nullptr, &stock);
    ASSERT_TRUE(shown);
    std::size_t off = 0;
    for (std::size_t i = 0; i < cpu.pixel_count(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(shown->pixels[4 * i + c]) - code(cpu.pixels[4 * i + c])) > 1) {
                ++off;
                break;
            }
    EXPECT_LE(static_cast<double>(off) / static_cast<double>(cpu.pixel_count()), 0.001);
}

}  // namespace
}  // namespace orvan::gpu

namespace orvan::gpu {
namespace {

// Each table goes to the GPU once and again only when it changes; a
// slider that moves no table re-renders with nothing sent and no texture
// made; a new photo of the same size keeps the textures and makes its
// photo map again.
TEST(GpuRender, SendsEachTableOnceAndKeepsItsTextures) {
    GpuEditor& e = editor();
    // A size of its own: the textures of this photo are all made here.
    const LinearImage source = palette(44, 26);
    ASSERT_TRUE(e.set_image(source));
    const Looks looks(source.width, source.height);
    const Lut3d other = warm_lut(5);
    EditParams film;
    film.film_amount = 1, film.halation_amount = 1, film.layer_effect = 1, film.scan_sharpness = 0.5f;
    film.diffusion_amount = 0.5f, film.film_softness = 0.5f;
    film.curve_master = PointCurve::from_points(std::vector<CurvePoint>{{0, 0.05f}, {1, 1}});
    EditParams tones;
    tones.highlights = -0.4f, tones.clarity = 0.3f, tones.dehaze = 0.2f, tones.lut_strength = 0.5f;
    auto render = [&](const EditParams& p, const Lut3d* lut, const FilmStock* stock) {
        auto r = e.render_image(p, lut, stock);
        ASSERT_TRUE(r) << r.error().message();
    };
    // Tables other than the first render's held, whatever ran before.
    EditParams before = film;
    before.print_paper = 2;
    before.curve_master = PointCurve::from_points(std::vector<CurvePoint>{{0, 0.2f}, {1, 1}});
    render(before, &other, &looks.measured);
    const GpuEditor::Counts start = e.counts();
    auto since = [&] {
        GpuEditor::Counts c = e.counts();
        c.lens -= start.lens, c.lut -= start.lut, c.early -= start.early, c.curves -= start.curves;
        c.print_table -= start.print_table, c.photo_maps -= start.photo_maps, c.textures -= start.textures;
        return c;
    };

    render(film, &looks.lut, &looks.measured);
    const GpuEditor::Counts first = since();
    EXPECT_EQ(first.lut, 1u);
    EXPECT_EQ(first.curves, 1u);
    EXPECT_EQ(first.print_table, 1u);
    EXPECT_EQ(first.textures, 0u);
    film.exposure_ev = 0.4f, film.grain_amount = 0.3f;  // sliders that move no table
    render(film, &looks.lut, &looks.measured);
    EXPECT_EQ(since(), first);

    GpuEditor::Counts want = first;
    film.print_paper = 1;  // another measured paper
    render(film, &looks.lut, &looks.measured);
    ++want.print_table;
    EXPECT_EQ(since(), want);
    film.curve_master = PointCurve::from_points(std::vector<CurvePoint>{{0, 0.1f}, {1, 1}});
    render(film, &other, &looks.measured);
    ++want.curves, ++want.lut;
    EXPECT_EQ(since(), want);

    // The film-off tools: one photo map for the metering, its textures
    // made once; a profile's RGB table and early grid once.
    render(tones, &looks.profile, nullptr);
    ++want.photo_maps, ++want.lut, ++want.early;
    GpuEditor::Counts now = since();
    EXPECT_GT(now.textures, want.textures);
    want.textures = now.textures;
    EXPECT_EQ(now, want);
    tones.shadows = 0.3f;
    render(tones, &looks.profile, nullptr);
    EXPECT_EQ(since(), want);
    tones.metered_ev = 0.5f;
    render(tones, &looks.profile, nullptr);
    ++want.photo_maps;
    EXPECT_EQ(since(), want);

    // A new photo of the same size: the same textures, a new map.
    ASSERT_TRUE(e.set_image(palette(44, 26)));
    render(tones, &looks.profile, nullptr);
    ++want.photo_maps;
    EXPECT_EQ(since(), want);
}

}  // namespace
}  // namespace orvan::gpu
