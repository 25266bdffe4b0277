// The lens, spot and mask passes against the CPU stages they mirror
// (lens::correct, spots::apply, masks::lit, masks::printed), on a 37 × 23
// picture and on a 2048-pixel photo, each within the tolerance its case
// states. At neutral settings the edit pass leaves every pixel as it is, so
// such a render is exactly these passes in the CPU's order.

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "edit/geometry/lens.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "gpu_fixture.h"

namespace orvan::gpu {
namespace {

using testing::correction;
using testing::editor;
using testing::linear;
using testing::radial;
using testing::spot;

// Smooth light with edges: gradients, a hard-edged block and values beyond
// 0..1 (the passes must carry them), alpha varying.
LinearImage photo(std::uint32_t w, std::uint32_t h) {
    LinearImage image = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            float* p = &image.pixels[(std::size_t{y} * w + x) * 4];
            const bool block = u > 0.3f && u < 0.55f && v > 0.2f && v < 0.6f;
            p[0] = 0.05f + 0.9f * u + (block ? 0.6f : 0.0f);
            p[1] = 0.02f + 0.5f * v * v + 0.1f * std::sin(20.0f * u);
            p[2] = block ? 0.01f : 0.4f * (1.0f - u) + 0.3f * v;
            p[3] = 0.5f + 0.5f * u;
        }
    return image;
}

struct Difference {
    float largest = 0;  // over every channel, alpha included
    std::size_t at = 0;
};

Difference compare(const LinearImage& gpu, const LinearImage& cpu) {
    Difference d;
    EXPECT_EQ(gpu.width, cpu.width);
    EXPECT_EQ(gpu.height, cpu.height);
    if (gpu.pixels.size() != cpu.pixels.size()) return {1e30f, 0};
    for (std::size_t i = 0; i < gpu.pixels.size(); ++i) {
        const float e = std::fabs(gpu.pixels[i] - cpu.pixels[i]);
        if (!(e <= d.largest)) d = {e, i};
    }
    return d;
}

struct Case {
    const char* name;
    bool lens;
    std::vector<Mask> masks;
    std::vector<Spot> spots;
    // Largest difference in linear light allowed, on both sizes. The GPU's
    // log, exp, tan, atan (the heal) and pow (the print's sRGB curve) differ
    // from the C library's in the last bits, and its compiler may fuse a
    // multiply and an add. Where a pass samples at computed positions (lens,
    // spots), a position 1200 pixels out is a float to about 1e-4 pixel, and
    // across the fixture's hard edges (a step of 0.6) that moves a sample by
    // up to a few 1e-5.
    float tolerance;
};

Local light_settings() {
    Local l;
    l.exposure = 0.8f, l.temperature = 0.4f, l.tint = -0.3f;
    return l;
}

Local print_settings() {
    Local l;
    l.contrast = 0.6f, l.highlights = -0.5f, l.shadows = 0.7f, l.whites = 0.3f, l.blacks = -0.4f;
    l.saturation = 0.5f;
    return l;
}

std::vector<Case> cases() {
    Local flat_contrast;
    flat_contrast.contrast = -0.8f;
    flat_contrast.saturation = -1.5f;
    return {
        {"lens", true, {}, {}, 5e-5f},
        {"light", false, {radial({0.4f, 0.5f}, 0.3f, 0.2f, 0.6f, light_settings())}, {}, 5e-6f},
        {"print", false, {linear({0.1f, 0.2f}, {0.8f, 0.7f}, print_settings())}, {}, 5e-6f},
        {"negative contrast, saturation below -1", false,
         {radial({0.6f, 0.4f}, 0.5f, 0.4f, 0.3f, flat_contrast)}, {}, 5e-6f},
        {"clone and heal spots, one reading past the edge", false, {},
         {spot(Spot::Kind::Clone, {0.3f, 0.4f}, {0.7f, 0.6f}, 0.12f, 0.4f, 1.0f),
          spot(Spot::Kind::Heal, {0.45f, 0.45f}, {0.05f, 0.9f}, 0.15f, 0.5f, 0.9f),
          spot(Spot::Kind::Heal, {0.8f, 0.2f}, {0.6f, 0.25f}, 0.1f, 0.0f, 0.7f)},
         5e-5f},
        {"everything together", true,
         {radial({0.4f, 0.5f}, 0.3f, 0.2f, 0.6f, light_settings()),
          linear({0.1f, 0.2f}, {0.8f, 0.7f}, print_settings())},
         {spot(Spot::Kind::Heal, {0.5f, 0.5f}, {0.2f, 0.3f}, 0.1f, 0.3f, 1.0f)},
         1e-4f},
    };
}

void run_case(const Case& c, std::uint32_t w, std::uint32_t h) {
    GpuEditor& e = editor();
    const LinearImage source = photo(w, h);
    EditParams p;
    p.lens_profile = c.lens ? 1.0f : 0.0f;
    p.lens_ca = c.lens ? 1.0f : 0.0f;
    const LensCorrection lens = c.lens ? correction() : LensCorrection{};
    const auto maps = LocalMaps::new_maps(c.masks, c.spots, Framing{}, CropRect{}, w, h);
    ASSERT_EQ(maps.has_value(), !c.masks.empty() || !c.spots.empty()) << c.name;

    LinearImage cpu = source;
    lens::correct(cpu, p, lens);
    if (maps) {
        spots::apply(cpu, maps->spots);
        masks::lit(cpu, *maps);
        masks::printed(cpu, *maps);
    }
    ASSERT_TRUE(e.set_image(source));
    e.set_lens(lens);
    e.set_masks(maps ? &*maps : nullptr);
    auto gpu = e.render_image(p);
    e.set_masks(nullptr);
    e.set_lens({});
    ASSERT_TRUE(gpu) << gpu.error().message();
    const Difference d = compare(*gpu, cpu);
    EXPECT_LE(d.largest, c.tolerance) << c.name << " on " << w << "×" << h << ": pixel " << d.at / 4
                                      << " channel " << d.at % 4 << " GPU " << gpu->pixels[d.at]
                                      << " CPU " << cpu.pixels[d.at];
    // The stages changed the picture: the comparison is not of two copies.
    EXPECT_GT(compare(cpu, source).largest, 0.01f) << c.name;
}

TEST(GpuPasses, MatchTheCpuStagesOnASmallPicture) {
    for (const auto& c : cases()) run_case(c, 37, 23);
}

TEST(GpuPasses, MatchTheCpuStagesOnA2048PixelPhoto) {
    for (const auto& c : cases()) run_case(c, 2048, 1365);
}

TEST(GpuPasses, TheLensTableGoesUpOnlyWhenItChanges) {
    GpuEditor e = std::move(*GpuEditor::create());
    ASSERT_TRUE(e.set_image(photo(40, 30)));
    EditParams p;
    p.lens_profile = 1;
    e.set_lens(correction());
    ASSERT_TRUE(e.render_image(p));
    ASSERT_TRUE(e.show(p, false));
    EXPECT_EQ(e.counts().lens, 1u);
    p.lens_vignetting = 0.5f;
    ASSERT_TRUE(e.render_image(p));
    EXPECT_EQ(e.counts().lens, 2u);
    // No table: no lens pass, and the photo comes back as it went up.
    p.lens_profile = 0;
    auto plain = e.render_image(p);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, photo(40, 30));
    EXPECT_EQ(e.counts().lens, 2u);
}

TEST(GpuPasses, MasksAndSpotsComeAndGo) {
    GpuEditor e = std::move(*GpuEditor::create());
    const LinearImage source = photo(30, 20);
    ASSERT_TRUE(e.set_image(source));
    const std::vector<Spot> spots{spot(Spot::Kind::Clone, {0.3f, 0.4f}, {0.7f, 0.6f}, 0.2f, 0.0f, 1.0f)};
    const std::vector<Mask> masks{radial({0.5f, 0.5f}, 0.4f, 0.4f, 0.2f, light_settings())};
    const auto with_spots = LocalMaps::new_maps(masks, spots, Framing{}, CropRect{}, 30, 20);
    const auto masks_only = LocalMaps::masks_only(masks, Framing{}, CropRect{}, 30, 20);
    ASSERT_TRUE(with_spots && masks_only);
    e.set_masks(&*with_spots);
    const auto both = e.render_image(EditParams{});
    // Removing every spot while the masks stay: the spots pass is off.
    e.set_masks(&*masks_only);
    const auto lit = e.render_image(EditParams{});
    LinearImage cpu = source;
    masks::lit(cpu, *masks_only);
    ASSERT_TRUE(both && lit);
    EXPECT_LE(compare(*lit, cpu).largest, 1e-5f);
    EXPECT_GT(compare(*both, *lit).largest, 0.01f);
    // Without maps nothing of them runs.
    e.set_masks(nullptr);
    EXPECT_EQ(*e.render_image(EditParams{}), source);
}

// Maps of a new size get new textures; the same size rewrites them; each
// render reads the maps last set.
TEST(GpuPasses, MaskMapsOfAnotherSizeReplaceTheOldOnes) {
    GpuEditor e = std::move(*GpuEditor::create());
    const LinearImage source = photo(40, 30);
    ASSERT_TRUE(e.set_image(source));
    for (const auto& [w, h, ev] : {std::tuple{40u, 30u, 0.5f}, std::tuple{40u, 30u, -0.7f},
                                   std::tuple{20u, 15u, 0.9f}, std::tuple{40u, 30u, 0.2f}}) {
        Local l;
        l.exposure = ev;
        const std::vector<Mask> masks{radial({0.5f, 0.5f}, 0.3f, 0.3f, 0.5f, l)};
        // Maps made for a picture of w × h, sampled over the whole photo.
        const auto maps = LocalMaps::masks_only(masks, Framing{}, CropRect{}, w, h);
        ASSERT_TRUE(maps);
        e.set_masks(&*maps);
        LinearImage cpu = source;
        masks::lit(cpu, *maps);
        auto gpu = e.render_image(EditParams{});
        ASSERT_TRUE(gpu);
        EXPECT_LE(compare(*gpu, cpu).largest, 5e-6f) << w << "×" << h << " " << ev;
    }
}

TEST(GpuPasses, AZeroPrintCellLeavesThePixelExactly) {
    GpuEditor e = std::move(*GpuEditor::create());
    LinearImage source = photo(16, 8);
    source.pixels[0] = 3.5f;  // beyond 0..1
    source.pixels[1] = -0.25f;
    ASSERT_TRUE(e.set_image(source));
    LocalMaps maps;
    maps.map_width = 2, maps.map_height = 1;
    maps.width = 16, maps.height = 8;
    maps.print_a = std::vector<LocalMaps::Cell>{{0, 0, 0, 0}, {0, 0, 0, 0}};
    maps.print_b = std::vector<LocalMaps::Cell>{{0, 0, 0.7f, 0.2f}, {0, 0, 0, 0}};
    e.set_masks(&maps);
    auto back = e.render_image(EditParams{});
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, source);
}

}  // namespace
}  // namespace orvan::gpu
