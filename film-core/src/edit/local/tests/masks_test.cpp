/*
 * Checks the path from masks to pixels: `LocalMaps::new_maps` turns masks into grids of cells,
 * `sample` reads a grid between its cell centres, and `masks::lit` and `masks::printed` change a
 * picture by it. The coverage tests don't read coverage directly. They give a mask exposure as its
 * only setting, so a light cell's first value is the coverage times the stops, and with exposure 1
 * it is the coverage itself. Cells count by their centres, so cell i lies at i + 0.5, which
 * decides the distances expected at the edges of shapes.
 */
#include "edit/local/masks.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <bit>
#include <cmath>

namespace orvan {
namespace {

using Cell = LocalMaps::Cell;

// The radii are fractions of the photo's short side, so equal radii give a circle whatever the
// photo's proportions.
Mask radial(Point centre, float rx, float ry, float feather, Local settings, bool invert = false) {
    Mask m;
    m.shape.form = Shape::Radial{centre, {rx, ry}, 0, feather};
    m.settings = settings;
    m.invert = invert;
    return m;
}

Local exposure(float ev) {
    Local l;
    l.exposure = ev;
    return l;
}

// Column i, row j, stored row by row. The light map must exist, so a test about whether maps are
// made has to assert that first.
float light_at(const LocalMaps& maps, std::size_t i, std::size_t j) {
    return (*maps.light)[j * maps.map_width + i][0];
}

TEST(LocalMaps, NothingActiveGivesNothing) {
    // Two different reasons to be idle: this mask is on but all its settings are 0, while the next
    // has a setting but is switched off.
    Mask idle = radial({0.5f, 0.5f}, 0.2f, 0.2f, 0.5f, Local{});
    Mask off = radial({0.5f, 0.5f}, 0.2f, 0.2f, 0.5f, exposure(1));
    off.on = false;
    const std::vector<Mask> masks{idle, off};
    EXPECT_FALSE(LocalMaps::new_maps(masks, {}, Framing{}, CropRect{}, 400, 300));
    // NaN differs from 0, so it counts as a setting that was changed and the mask stays active.
    Local nan;
    nan.tint = NAN;
    EXPECT_TRUE(masks::is_active(radial({}, 1, 1, 0, nan)));
}

TEST(LocalMaps, OnlySpots) {
    Spot s;
    s.at = {0.5f, 0.5f};
    s.from = {0.2f, 0.5f};
    s.radius = 0.05f;
    const std::vector<Spot> spots{s};
    const auto maps = LocalMaps::new_maps({}, spots, Framing{}, CropRect{}, 400, 300);
    ASSERT_TRUE(maps);
    // Spots travel in the same object as the maps, so a spot alone is enough to get a result, but
    // no cells are stored for it and the grid stays at 1 by 1.
    EXPECT_EQ(maps->spots.size(), 1u);
    EXPECT_EQ(maps->map_width, 1u);
    EXPECT_EQ(maps->map_height, 1u);
    EXPECT_FALSE(maps->light);
    EXPECT_FALSE(maps->print_a);
}

TEST(LocalMaps, SizesOfTheMaps) {
    // The longer side is limited to 1024 and the other follows in proportion: 4000 by 3000 gives
    // 3000 × 1024 / 4000 = 768. Smaller pictures keep their size, and no side falls below 1: for
    // 5000 by 3 the short side would be 0.6.
    struct Case {
        std::uint32_t w, h, k, l;
    } cases[] = {{4000, 3000, 1024, 768}, {600, 400, 600, 400}, {3000, 4000, 768, 1024},
                 {1, 1, 1, 1},            {5000, 3, 1024, 1}};
    const std::vector<Mask> masks{radial({0.5f, 0.5f}, 0.2f, 0.2f, 0.5f, exposure(1))};
    for (const Case& c : cases) {
        const auto maps = LocalMaps::new_maps(masks, {}, Framing{}, CropRect{}, c.w, c.h);
        ASSERT_TRUE(maps);
        EXPECT_EQ(maps->map_width, c.k) << c.w << "x" << c.h;
        EXPECT_EQ(maps->map_height, c.l) << c.w << "x" << c.h;
        EXPECT_EQ(maps->light->size(), std::size_t{c.k} * c.l);
    }
}

// Exposure works through the light map and saturation through the two print maps, which come as a
// pair. A map that no mask needs is left out, so readers must test for it.
TEST(LocalMaps, WhichMapsAreMade) {
    Local sat;
    sat.saturation = 0.5f;
    const std::vector<Mask> only_sat{radial({0.5f, 0.5f}, 0.2f, 0.2f, 0.5f, sat)};
    const auto maps = LocalMaps::new_maps(only_sat, {}, Framing{}, CropRect{}, 40, 30);
    ASSERT_TRUE(maps);
    EXPECT_FALSE(maps->light);
    ASSERT_TRUE(maps->print_a && maps->print_b);
    const std::vector<Mask> only_light{radial({0.5f, 0.5f}, 0.2f, 0.2f, 0.5f, exposure(1))};
    const auto light = LocalMaps::new_maps(only_light, {}, Framing{}, CropRect{}, 40, 30);
    EXPECT_TRUE(light->light);
    EXPECT_FALSE(light->print_a);
    EXPECT_FALSE(light->print_b);
}

TEST(Coverage, RadialHardSoftAndInverted) {
    // The radius is 0.25 × 40 = 10 cells around (20, 20), and with feather 0 the edge is a plain
    // step.
    const std::vector<Mask> hard{radial({0.5f, 0.5f}, 0.25f, 0.25f, 0, exposure(1))};
    const auto h = LocalMaps::new_maps(hard, {}, Framing{}, CropRect{}, 40, 40);
    EXPECT_EQ(light_at(*h, 20, 20), 1.0f);
    EXPECT_EQ(light_at(*h, 20, 11), 1.0f);  // 8.5 px from the centre, inside 10
    EXPECT_EQ(light_at(*h, 20, 9), 0.0f);   // 10.5 px: outside
    const std::vector<Mask> soft{radial({0.5f, 0.5f}, 0.25f, 0.25f, 1, exposure(1))};
    const auto s = LocalMaps::new_maps(soft, {}, Framing{}, CropRect{}, 40, 40);
    // The nearest cell centre is still 0.7 cells from the shape's centre, so a fully feathered
    // shape comes close to 1 there without reaching it.
    EXPECT_GT(light_at(*s, 20, 20), 0.98f);
    EXPECT_GT(light_at(*s, 20, 15), light_at(*s, 20, 12));
    EXPECT_EQ(light_at(*s, 20, 5), 0.0f);
    const std::vector<Mask> inverted{radial({0.5f, 0.5f}, 0.25f, 0.25f, 0, exposure(2), true)};
    const auto i = LocalMaps::new_maps(inverted, {}, Framing{}, CropRect{}, 40, 40);
    EXPECT_EQ(light_at(*i, 20, 20), 0.0f);
    // Inverting swaps inside and outside before the setting is applied, so the far corner gets the
    // full 2 stops.
    EXPECT_EQ(light_at(*i, 0, 0), 2.0f);
}

TEST(Coverage, LinearAndItsDegenerateForm) {
    Mask m;
    m.shape.form = Shape::Linear{{0, 0.5f}, {1, 0.5f}};
    m.settings = exposure(1);
    const std::vector<Mask> ramp{m};
    const auto r = LocalMaps::new_maps(ramp, {}, Framing{}, CropRect{}, 100, 10);
    EXPECT_GT(light_at(*r, 0, 5), 0.99f);
    EXPECT_NEAR(light_at(*r, 49, 5), 0.515f, 0.01f);  // t = 0.495: 1 − t²(3 − 2t)
    EXPECT_LT(light_at(*r, 99, 5), 0.01f);
    // With both ends at one point the gradient has no direction. It must count as no coverage
    // rather than divide by its zero length, and inverting it then covers everything.
    m.shape.form = Shape::Linear{{0.3f, 0.3f}, {0.3f, 0.3f}};
    const std::vector<Mask> flat{m};
    EXPECT_EQ(light_at(*LocalMaps::new_maps(flat, {}, Framing{}, CropRect{}, 10, 10), 3, 3), 0.0f);
    m.invert = true;
    const std::vector<Mask> everywhere{m};
    EXPECT_EQ(light_at(*LocalMaps::new_maps(everywhere, {}, Framing{}, CropRect{}, 10, 10), 3, 3), 1.0f);
}

TEST(Coverage, BrushStampsAndErases) {
    Mask m;
    m.settings = exposure(1);
    // On the centre of cell (10, 10): a hard disc of 2 cells, then an erase
    // smaller than half a cell, which still takes that one cell.
    Stroke paint{{{0.525f, 0.525f}}, 0.1f, 0, 0.8f, false};
    Stroke erase{{{0.525f, 0.525f}}, 0.01f, 0, 0.5f, true};
    // Strokes act in order. The erase comes second and leaves 1 − 0.5 of the 0.8 already painted;
    // placed first, it would find nothing to take away.
    m.shape.form = Shape::Brush{{paint, erase}};
    const std::vector<Mask> masks{m};
    const auto maps = LocalMaps::new_maps(masks, {}, Framing{}, CropRect{}, 20, 20);
    ASSERT_TRUE(maps);
    EXPECT_FLOAT_EQ(light_at(*maps, 10, 10), 0.8f * 0.5f);  // stamped, then erased
    EXPECT_FLOAT_EQ(light_at(*maps, 10, 11), 0.8f);
    EXPECT_EQ(light_at(*maps, 10, 12), 0.0f);  // exactly 2 cells away: outside a hard disc
    // A stroke with no points and an empty brush change nothing.
    m.shape.form = Shape::Brush{{Stroke{}}};
    const std::vector<Mask> empty{m};
    // The mask is still active through its exposure, so a light map is made, with each cell left
    // at zero.
    const auto none = LocalMaps::new_maps(empty, {}, Framing{}, CropRect{}, 20, 20);
    ASSERT_TRUE(none && none->light);
    for (const Cell& c : *none->light) EXPECT_EQ(c, Cell{});
}

TEST(Coverage, FollowsTheFraming) {
    // A hard disc at the photo's top-left quarter lands at the top-right
    // after a clockwise quarter turn.
    const std::vector<Mask> masks{radial({0.25f, 0.25f}, 0.1f, 0.1f, 0, exposure(1))};
    Framing f;
    f.quarter_turns = 1;
    const auto maps = LocalMaps::new_maps(masks, {}, f, f.crop, 40, 20);
    ASSERT_TRUE(maps);
    ASSERT_EQ(maps->map_width, 20u);
    ASSERT_EQ(maps->map_height, 40u);
    // On the 40 by 20 photo the disc's centre is (10, 5), which the turn takes to (20 − 5, 10) =
    // (15, 10). The cell checked next, (5, 10), is where the disc would land if its fractions were
    // applied to the turned picture directly.
    EXPECT_EQ(light_at(*maps, 15, 10), 1.0f);
    EXPECT_EQ(light_at(*maps, 5, 10), 0.0f);
}

TEST(Sample, BilinearAndClamped) {
    LocalMaps maps;
    maps.map_width = 2;
    maps.map_height = 1;
    const std::vector<Cell> map{{0, 0, 0, 0}, {1, 2, 3, 4}};
    // The last two arguments are the size of the picture that the position refers to. Positions
    // beyond the outer cell centres take the outer cell; x = 50 of 100 falls midway between the
    // two cells, so 0 and 2 give 1. A NaN position must still yield a valid cell, here the first.
    EXPECT_EQ(maps.sample(map, 0, 0, 100, 10)[0], 0.0f);
    EXPECT_EQ(maps.sample(map, 100, 10, 100, 10)[3], 4.0f);
    EXPECT_FLOAT_EQ(maps.sample(map, 50, 5, 100, 10)[1], 1.0f);
    EXPECT_EQ(maps.sample(map, NAN, 5, 100, 10)[0], 0.0f);
}

TEST(MaskStages, LightAndPrint) {
    LocalMaps maps;
    // A single cell serves both pixels. One stop doubles the colours, while the fourth channel
    // stays as it was.
    maps.light.emplace(std::vector<Cell>{{1, 0, 0, 0}});
    LinearImage image = LinearImage::zeros(2, 1);
    image.pixels = {0.1f, 0.2f, 0.3f, 0.5f, 0.4f, 0.4f, 0.4f, 1};
    masks::lit(image, maps);
    EXPECT_EQ(std::vector<float>(image.pixels.begin(), image.pixels.end()),
              (std::vector<float>{0.2f, 0.4f, 0.6f, 0.5f, 0.8f, 0.8f, 0.8f, 1}));
    // This works on the result of the first pass. The second and third values shift the channels
    // against each other: red doubles from 0.2 to 0.4, while green and blue halve.
    maps.light.emplace(std::vector<Cell>{{0, 2, 1, 0}});
    masks::lit(image, maps);
    EXPECT_FLOAT_EQ(image.pixels[0], 0.4f);
    EXPECT_FLOAT_EQ(image.pixels[1], 0.2f);
    EXPECT_FLOAT_EQ(image.pixels[2], 0.3f);
    // All-zero cells leave the pixels bit for bit; so does a missing map.
    maps.light.emplace(std::vector<Cell>{{0, 0, 0, 0}});
    maps.print_a.emplace(std::vector<Cell>{{0, 0, 0, 0}});
    maps.print_b.emplace(std::vector<Cell>{{0, 0, 0, 0}});
    LinearImage odd = LinearImage::zeros(1, 1);
    odd.pixels = {-0.0f, NAN, 7, 1};
    const auto before = odd.pixels;
    masks::lit(odd, maps);
    masks::printed(odd, maps);
    // Bits are compared because == would take −0 for 0 and would never find NaN equal to itself.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(odd.pixels[k]), std::bit_cast<std::uint32_t>(before[k]));
}

TEST(PrintPixel, ToneCurvesAndExcess) {
    // Contrast turns around 0.5, which stays put. At +1 the tone follows t²(3 − 2t), so 0.25
    // becomes 0.0625 × 2.5 = 0.15625; at −1 it moves halfway to 0.5, giving 0.375.
    EXPECT_FLOAT_EQ(masks::printed_tone(0.5f, {1, 0, 0, 0}, 0), 0.5f);
    EXPECT_FLOAT_EQ(masks::printed_tone(0.25f, {1, 0, 0, 0}, 0), 0.15625f);
    EXPECT_FLOAT_EQ(masks::printed_tone(0.25f, {-1, 0, 0, 0}, 0), 0.375f);
    // The weight 256/27 · t³(1 − t) peaks at exactly 1 for t = 0.75, so the whole 0.25 is added
    // and the tone reaches 1.
    EXPECT_FLOAT_EQ(masks::printed_tone(0.75f, {0, 1, 0, 0}, 0), 0.75f + 0.25f * 256 / 27 * 0.421875f * 0.25f);
    EXPECT_FLOAT_EQ(masks::printed_tone(0.5f, {0, 0, 0, 1}, 0), 0.5f + 0.25f * 0.125f);
    EXPECT_FLOAT_EQ(masks::printed_tone(0.5f, {0, 0, 0, 0}, 1), 0.5f + 0.2f * 0.125f);
    // However large the setting, the tone stops at 1.
    EXPECT_EQ(masks::printed_tone(0.99f, {0, 0, 0, 9}, 0), 1.0f);
    // A pixel above 1 keeps its excess; saturation −1 gives grey.
    const auto bright = masks::print_pixel({3, 0.5f, 0.2f, 0.7f}, {0, 0, 0, 0}, {0, -1, 0, 0});
    // Red enters at 3, so 2 of it is set aside, the rest is turned to grey with the other
    // channels, and the 2 is added back.
    EXPECT_GT(bright[0], 2.0f);
    EXPECT_NEAR(bright[0] - 2, bright[1], 1e-6f);
    EXPECT_NEAR(bright[1], bright[2], 1e-6f);
    EXPECT_EQ(bright[3], 0.7f);
}

TEST(LocalMaps, SameWithOneThread) {
    Stroke s{{{0.2f, 0.2f}, {0.4f, 0.3f}}, 0.05f, 0.5f, 1, false};
    Mask brush;
    brush.shape.form = Shape::Brush{{s}};
    brush.settings = exposure(0.5f);
    const std::vector<Mask> masks{radial({0.5f, 0.4f}, 0.3f, 0.2f, 0.6f, exposure(1), true), brush};
    const Framing f{{0.1f, 0.1f, 0.9f, 0.8f}, 5, 1, true};
    const auto all = LocalMaps::new_maps(masks, {}, f, f.crop, 900, 600);
    // The limit holds until the end of the scope, so the parallel result has to be made before
    // this line. The comparison is exact: how the work is split must not change even a rounding.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const auto single = LocalMaps::new_maps(masks, {}, f, f.crop, 900, 600);
    EXPECT_EQ(*all->light, *single->light);
}

}  // namespace
}  // namespace orvan
