/*
 * Checks the shrunken copy of a picture from which tones, tone map, clarity map and haze map are
 * derived on first use, and the record that decides which of these a set of edit settings needs.
 * Small synthetic pictures go through make_photo_map or straight into a PhotoMap, and the members
 * are compared with their formulas, across threads and at one thread. The last tests follow
 * measure_photo, whose record may be reused only while serves() accepts the new settings.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <thread>

#include "edit/analysis/map.h"
#include "edit/analysis/measures.h"
#include "edit/analysis/tests/tool_settings.h"
#include "edit/analysis/tone_smoothing.h"
#include "edit/detail/presence.h"
#include "edit/settings/params.h"
#include "lens/correction.h"

namespace orvan {
namespace {

// A picture with a gradient, a bright window and some colour.
LinearImage picture(std::uint32_t w, std::uint32_t h) {
    LinearImage img = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = img.pixels.data() + 4 * (std::size_t{y} * w + x);
            // Near the left edge the sine takes g below 0 in some rows, down to about −0.04, so
            // the maps made from this picture also meet negative light.
            const float g = 0.01f + 0.4f * float(x) / float(w) + 0.05f * std::sin(0.7f * float(y));
            // In a 60 x 40 picture the window covers columns 31 to 44 and rows 0 to 12.
            const bool window = x > w / 2 && x < 3 * w / 4 && y < h / 3;
            p[0] = window ? 0.95f : g * 1.1f;
            p[1] = window ? 0.9f : g;
            p[2] = window ? 0.8f : g * 0.7f + 0.02f;
            p[3] = 1;
        }
    return img;
}

std::shared_ptr<const PhotoMap> map_of(std::uint32_t w, std::uint32_t h, float metered = 0) {
    EditParams p;
    p.metered_ev = metered;
    return pipeline::make_photo_map(picture(w, h), p, LensCorrection{});
}

TEST(PhotoMapSize, ShrinksToAtMost512OnTheLongerSide) {
    struct Case {
        std::uint32_t w, h, want_w, want_h;
    };
    // The shorter side scales with the longer one: 4000 · 512 / 6000 = 341.3 gives 341. It stays
    // at least 1 while the picture has pixels (512 / 5000 gives 1, not 0), small pictures are not
    // enlarged, and one empty side empties the whole map.
    for (const Case& c : {Case{4000, 3000, 512, 384}, Case{300, 200, 300, 200},
                          Case{1, 5000, 1, 512}, Case{512, 512, 512, 512}, Case{0, 7, 0, 0},
                          Case{6000, 4000, 512, 341}, Case{1025, 3, 512, 1}})
        EXPECT_EQ(photo_map::map_size(c.w, c.h), (std::array<std::uint32_t, 2>{c.want_w, c.want_h}))
            << c.w << " x " << c.h;
}

TEST(PhotoMapSize, PyramidLevelsOfTheMembers) {
    EXPECT_EQ(photo_map::tone_map_levels(512, 384), 7u);
    // The shorter side limits the tone map: 7 pixels of height leave one level, however wide the
    // picture is.
    EXPECT_EQ(photo_map::tone_map_levels(400, 7), 1u);
    EXPECT_EQ(photo_map::tone_map_levels(1, 1), 1u);
    EXPECT_EQ(photo_map::clarity_map_levels(512, 384), 9u);
    EXPECT_EQ(photo_map::clarity_map_levels(1, 1), 0u);
    // Clarity goes by the longer side, rounded up: 512 = 2^9 needs 9 levels, and 513 already needs
    // 10.
    EXPECT_EQ(photo_map::clarity_map_levels(300, 513), 10u);
}

TEST(PhotoMapShrink, MeansOfTheBlocksOfEachOutputPixel) {
    LinearImage img = LinearImage::zeros(5, 3);
    // Pixel (x, y) holds 5y + x, and each channel lies 100 above the one before, so a mixed-up
    // channel or row changes the means clearly.
    for (std::size_t i = 0; i < 15; ++i)
        for (std::size_t c = 0; c < 4; ++c) img.pixels[4 * i + c] = float(i) + 100.0f * float(c);
    const LinearImage out = photo_map::shrink(img, 2, 1);
    ASSERT_EQ(out.width, 2u);
    ASSERT_EQ(out.height, 1u);
    // Columns 0..1 and 2..4 of all three rows.
    EXPECT_FLOAT_EQ(out.pixels[0], (0 + 1 + 5 + 6 + 10 + 11) / 6.0f);
    EXPECT_FLOAT_EQ(out.pixels[4], (2 + 3 + 4 + 7 + 8 + 9 + 12 + 13 + 14) / 9.0f);
    // Index 7 is the fourth channel of the second output pixel: it is averaged like the colours.
    EXPECT_FLOAT_EQ(out.pixels[7], 300 + (2 + 3 + 4 + 7 + 8 + 9 + 12 + 13 + 14) / 9.0f);
    EXPECT_EQ(photo_map::shrink(img, 5, 3), img);
}

TEST(PhotoMapMembers, TonesAndCellsFollowTheirFormulas) {
    const auto map = map_of(60, 40, 0.5f);
    const auto& t = map->tones();
    ASSERT_EQ(t.size(), 2400u);
    for (std::size_t i = 0; i < t.size(); i += 97)
        EXPECT_EQ(t[i], photo_map::tone_of(map->light()[i], 0.5f));
    const auto& tone = map->tone_map();
    ASSERT_EQ(tone.cells.size(), 2400u);
    for (const auto& cell : tone.cells) {
        EXPECT_GE(cell[0], 0.0f);
        EXPECT_LE(cell[0], 1.0f);
        EXPECT_GT(cell[2], 0.0f);
    }
    const auto& clarity = map->clarity_map();
    // Six levels suit the longer side of 60, since 2^6 = 64. The map must smooth with the same
    // count and the same flag, or the exact comparison below fails.
    const std::vector<float> s = photo_map::smooth_tones(t, 60, 40, 6, true);
    for (std::size_t i = 0; i < t.size(); i += 31) {
        EXPECT_EQ(clarity.cells[i][0], t[i]);
        EXPECT_EQ(clarity.cells[i][1], s[i]);
    }
    // A cell with no spread around it keeps tones far from its mean.
    EXPECT_FLOAT_EQ(photo_map::base({0.5f, -1.0f, 0.0f, 0.0f}, -4.0f), -4.0f + (-3.0f + 4.0f));
    // This cell's line alone would give 0.5 · 10 − 1 = 4, yet the tone 10 comes back as its own
    // base. In the case above, with zeros in the last two places, the line's −3 is kept.
    EXPECT_NEAR(photo_map::base({0.5f, -1.0f, 1.0f, 4.0f}, 10.0f), 10.0f, 1e-6f);
}

TEST(PhotoMapMembers, EachIsComputedOnceWhenEightThreadsAskAtFirstUse) {
    const auto map = map_of(96, 64);
    // Making the map computes no tones yet; they wait for the first member that needs them.
    EXPECT_EQ(map->computed().tones, 0u);
    std::vector<std::thread> threads;
    std::vector<const void*> seen(8);
    for (std::size_t k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            const void* a = &map->tone_map();
            const void* b = &map->clarity_map();
            const void* c = &map->haze_map();
            // Each thread asks for all three members but notes one address, chosen by k % 3.
            // Threads k and k − 3 therefore noted the same member and must have seen the same
            // object.
            seen[k] = k % 3 == 0 ? a : (k % 3 == 1 ? b : c);
        });
    for (auto& t : threads) t.join();
    const PhotoMap::Computed c = map->computed();
    // No thread calls tones() itself, so this count of 1 means the members that need the tones
    // share one computation.
    EXPECT_EQ(c.tones, 1u);
    EXPECT_EQ(c.tone_map, 1u);
    EXPECT_EQ(c.clarity_map, 1u);
    EXPECT_EQ(c.haze_map, 1u);
    for (std::size_t k = 3; k < 8; ++k) EXPECT_EQ(seen[k], seen[k - 3]);
}

TEST(PhotoMapMembers, SameAtOneThreadAndAtAll) {
    const auto all = map_of(120, 90);
    // Two maps of the same picture are needed, because a map keeps its members once they are made.
    const auto one = map_of(120, 90);
    tbb::task_arena single(1);
    // The members must be asked for first inside this arena, which holds TBB to one thread. Asked
    // for earlier, they would already have been made with more threads and the comparison would
    // show nothing.
    single.execute([&] {
        (void)one->tone_map();
        (void)one->clarity_map();
        (void)one->haze_map();
    });
    // The members of `all` are first made by these calls, outside the arena. Float sums depend on
    // their order, so exact equality holds only if the work is split and joined the same way at
    // any thread count.
    EXPECT_EQ(all->tone_map().cells, one->tone_map().cells);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(all->tone_map().curves.pairs[i].base.values,
                  one->tone_map().curves.pairs[i].base.values);
    EXPECT_EQ(all->clarity_map().cells, one->clarity_map().cells);
    EXPECT_EQ(all->clarity_map().curves.tone.values, one->clarity_map().curves.tone.values);
    EXPECT_EQ(all->haze_map().cells, one->haze_map().cells);
    EXPECT_EQ(all->haze_map().air, one->haze_map().air);
}

TEST(HazeMap, OnePixelIsItsOwnAirLightAfterTheGreyPull) {
    const PhotoMap map({{1.0f, 0.01f, 1.0f}}, 1, 1, 0);
    const photo_map::HazeMap& haze = map.haze_map();
    const float y = 0.2880402f + 0.01f * 0.7118741f + 0.0000857f;
    EXPECT_NEAR(y, 0.2952, 1e-4);
    // The colour moves towards grey just far enough for its lowest channel to reach a tenth of y.
    // Green starts at 0.01 / y = 0.034 and needs about 6.8 % of the way to 1; the same step takes
    // red from 3.39 to 3.22.
    EXPECT_NEAR(haze.air[1], 0.1f * y, 1e-6f);
    EXPECT_NEAR(haze.air[0] / y, 3.22f, 0.01f);
    EXPECT_NEAR(haze.air[2] / y, 3.22f, 0.01f);
    ASSERT_EQ(haze.cells.size(), 1u);
    const PhotoMap grey({{0.3f, 0.3f, 0.3f}}, 1, 1, 0);
    // Grey has no channel below a tenth of its luminance, so nothing is pulled and the value comes
    // back exactly.
    EXPECT_EQ(grey.haze_map().air, (Rgb{0.3f, 0.3f, 0.3f}));
}

TEST(HazeMap, AllBlackGivesTheFloorAirLight) {
    const PhotoMap map(std::vector<Rgb>(12, Rgb{0, 0, 0}), 4, 3, 0);
    // The floor keeps the air light above 0, so that a division by it stays finite.
    EXPECT_EQ(map.haze_map().air, (Rgb{1e-6f, 1e-6f, 1e-6f}));
    for (const auto& cell : map.haze_map().cells) {
        EXPECT_EQ(cell[1], 0.0f);  // no haze anywhere
        EXPECT_TRUE(std::isfinite(cell[0]));
    }
    // With an even count the median is the mean of the two middle values, here (2 + 3) / 2. The
    // input need not be sorted.
    EXPECT_EQ(photo_map::channel_median(std::vector<float>{3, 1, 2, 8}), 2.5f);
    EXPECT_EQ(photo_map::channel_median(std::vector<float>{3, 1, 2}), 2.0f);
}

TEST(HazeMap, AirLightComesFromTheBrightestDarkChannel) {
    // A hazy grey-blue top over a dark ground: the air light is the top's.
    std::vector<Rgb> light(80 * 60);
    for (std::size_t y = 0; y < 60; ++y)
        for (std::size_t x = 0; x < 80; ++x)
            light[y * 80 + x] = y < 20 ? Rgb{0.6f, 0.7f, 0.8f} : Rgb{0.05f, 0.08f, 0.03f};
    const PhotoMap map(light, 80, 60, 0);
    const auto& haze = map.haze_map();
    EXPECT_NEAR(haze.air[0], 0.6f, 1e-5f);
    EXPECT_NEAR(haze.air[2], 0.8f, 1e-5f);
    // More haze predicted in the top than in the ground.
    const auto line = [&](std::size_t i, float guide) {
        // A cell holds the slope and the offset of a line over the guide value.
        return haze.cells[i][0] * guide + haze.cells[i][1];
    };
    // Rows 5 and 55 lie well away from the border at row 20, so smoothing across it matters
    // little.
    EXPECT_GT(line(5 * 80 + 40, 1.0f), line(55 * 80 + 40, 0.1f));
}

TEST(PhotoMeasures, WhatEachSettingAsksFor) {
    const LinearImage img = picture(64, 48);
    const tone_ranges::ToneMeasures measured = tone_ranges::measure(img);
    // If the picture measured as the default, the rows with and without tones could not be told
    // apart below.
    ASSERT_NE(measured, tone_ranges::ToneMeasures{});
    const float nan = std::nanf("");
    struct Case {
        float film, highlights, shadows, clarity, dehaze;
        bool tones, map;
        pipeline::AirLight air;
    };
    using A = pipeline::AirLight;
    // Film other than 0 switches off the tone ranges and the map. Highlights and Shadows count
    // when they are not 0, so NaN counts too; Clarity asks for a map only above 0, so NaN does
    // not. Dehaze above 0 takes the map and its own air light, while a negative or NaN value takes
    // the ordinary one.
    const Case cases[] = {
        {0, 0, 0, 0, 0, false, false, A::none},
        {0, -0.5f, 0, 0, 0, true, true, A::none},
        {0, 0, 0.3f, 0, 0, true, true, A::none},
        {0, 0, 0, 0.4f, 0, false, true, A::none},
        {0, 0, 0, -0.4f, 0, false, false, A::none},
        {0, 0, 0, 0, 0.5f, false, true, A::lightroom},
        {0, 0, 0, 0, -0.5f, false, false, A::ordinary},
        {1, 0.5f, 0.5f, 0.5f, 0.5f, false, false, A::ordinary},
        {0.2f, 0, 0, 0, 0, false, false, A::none},
        {0, nan, 0, 0, 0, true, true, A::none},
        {0, 0, 0, nan, nan, false, false, A::ordinary},
    };
    for (const Case& c : cases) {
        EditParams p =
            tool_settings::tone_tools(c.film, c.highlights, c.shadows, c.clarity, c.dehaze);
        const pipeline::PhotoMeasures m = pipeline::measure_photo(img, p, LensCorrection{});
        const std::string what = testing::PrintToString(
            std::array<float, 5>{c.film, c.highlights, c.shadows, c.clarity, c.dehaze});
        EXPECT_EQ(m.tone_ranges, c.tones ? measured : tone_ranges::ToneMeasures{}) << what;
        EXPECT_EQ(m.map != nullptr, c.map) << what;
        EXPECT_EQ(m.needs.air, c.air) << what;
        const Rgb air = c.air == A::none        ? Rgb{1, 1, 1}
                        : c.air == A::lightroom ? presence::lightroom_haze_light(img)
                                                : presence::haze_light(img);
        EXPECT_EQ(m.air, air) << what;
        // This holds for the NaN rows too, so serves() can't simply compare sliders, as NaN never
        // equals itself.
        EXPECT_TRUE(m.serves(p)) << what;
    }
}

TEST(PhotoMeasures, ARecordServesOnlySettingsThatMeasureTheSame) {
    const LinearImage img = picture(40, 30);
    EditParams before;
    const pipeline::PhotoMeasures m = pipeline::measure_photo(img, before, LensCorrection{});
    EditParams after = before;
    after.highlights = -0.4f;  // now needs the tone ranges and a map
    EXPECT_FALSE(m.serves(after));
    after = before;
    after.texture = 0.5f;  // measured the same
    EXPECT_TRUE(m.serves(after));
    EditParams with_map;
    with_map.clarity = 0.3f;
    const pipeline::PhotoMeasures mm = pipeline::measure_photo(img, with_map, LensCorrection{});
    EXPECT_EQ(mm.map->metered(), 0.0f);
    with_map.metered_ev = 1.0f;  // the map's tones were made with another metering
    EXPECT_FALSE(mm.serves(with_map));
    // An empty picture gives no map although Clarity asks for one, so users of the record must
    // expect null.
    EXPECT_EQ(pipeline::measure_photo(LinearImage{}, with_map, LensCorrection{}).map, nullptr);
}

}  // namespace
}  // namespace orvan
