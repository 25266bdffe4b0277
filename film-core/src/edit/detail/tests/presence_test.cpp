#include "edit/detail/presence.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "edit/analysis/light.h"
#include "edit/stages/scene_light.h"

namespace orvan::presence {
namespace {

LinearImage filled(std::uint32_t w, std::uint32_t h, Rgb c) {
    LinearImage image = LinearImage::zeros(w, h);
    for (std::size_t i = 0; i < image.pixel_count(); ++i) {
        image.pixels[i * 4] = c[0];
        image.pixels[i * 4 + 1] = c[1];
        image.pixels[i * 4 + 2] = c[2];
        image.pixels[i * 4 + 3] = 1;
    }
    return image;
}

std::vector<Rgb> hazy(std::size_t w, std::size_t h) {
    std::vector<Rgb> px(w * h);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const float x = static_cast<float>(i % w), y = static_cast<float>(i / w);
        const float v = 0.3f + 0.2f * std::sin(x * 0.3f) * std::cos(y * 0.2f);
        px[i] = {v + 0.1f, v + 0.12f, v + 0.15f};
    }
    return px;
}

TEST(Shrink, TileSidesAndCounts) {
    struct Case {
        std::uint32_t w, h;
        std::size_t longest, across, down;
    } cases[] = {
        {100, 100, 256, 100, 100}, {600, 300, 256, 200, 100}, {600, 300, 512, 300, 150},
        {257, 10, 256, 129, 5},  // side 2: the last column is one pixel wide
        {0, 7, 256, 0, 0},
    };
    for (const Case& c : cases) {
        const TileGrid g = shrink(filled(c.w, c.h, {0.5f, 0.5f, 0.5f}), c.longest);
        EXPECT_EQ(g.across, c.across) << c.w << "x" << c.h;
        EXPECT_EQ(g.down(), c.down) << c.w << "x" << c.h;
    }
    // A narrow last tile is the mean of the pixels it covers.
    LinearImage image = filled(3, 1, {0, 0, 0});
    image.pixels[8] = 0.9f;
    const TileGrid g = shrink(image, 2);
    ASSERT_EQ(g.tiles.size(), 2u);
    EXPECT_FLOAT_EQ(g.tiles[1][0], 0.9f);
}

TEST(AirLight, BrightestShare) {
    EXPECT_EQ(brightest_count(10000), 10u);
    EXPECT_EQ(brightest_count(250 * 150), 38u);  // a 5000 × 3000 photo, tiles of 20
    EXPECT_EQ(brightest_count(999), 1u);
    EXPECT_EQ(brightest_count(1), 1u);
    // Empty pictures: no haze colour at all.
    EXPECT_EQ(haze_light(LinearImage{}), (Rgb{1, 1, 1}));
    EXPECT_EQ(lightroom_haze_light(filled(0, 5, {1, 1, 1})), (Rgb{1, 1, 1}));
}

TEST(AirLight, OrdinaryTakesTheBrightestDarkChannel) {
    LinearImage image = filled(100, 100, {0.2f, 0.2f, 0.2f});
    // Ten tiles whose darkest channel is brightest, one brighter in red only.
    for (int i = 0; i < 10; ++i) {
        float* p = image.pixels.data() + i * 7 * 4;
        p[0] = 0.8f, p[1] = 0.7f, p[2] = 0.6f;
    }
    image.pixels[(50 * 100 + 50) * 4] = 9;
    const Rgb air = haze_light(image);
    EXPECT_FLOAT_EQ(air[0], 0.8f);
    EXPECT_FLOAT_EQ(air[2], 0.6f);
    EXPECT_EQ(haze_light(filled(4, 4, {0, 0, 0})), (Rgb{1e-5f, 1e-5f, 1e-5f}));
}

TEST(AirLight, LightroomGreyStaysGrey) {
    const LinearImage grey = filled(40, 30, {0.3f, 0.3f, 0.3f});
    const Rgb scene = scene_light::to_scene({0.3f, 0.3f, 0.3f});
    const float K = (scene[0] + scene[1] + scene[2]) / 3;
    const Rgb air = lightroom_haze_light(grey);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(air[c], std::min(1.25f * K, 3.0f), 1e-4f);
    const Rgb bright = lightroom_haze_light(filled(8, 8, {20, 20, 20}));
    EXPECT_NEAR((bright[0] + bright[1] + bright[2]) / 3, 3.0f, 1e-4f);
}

TEST(Dehaze, PerPixelRules) {
    const Rgb air{0.8f, 0.7f, 0.6f};
    // A pixel equal to the air light stays, whatever the transmission.
    for (float strength : {0.5f, 1.0f, -1.0f}) {
        const Rgb out = dehaze(air, air, 0, 1, strength);
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[c], air[c]);
    }
    // Full haze at strength 1: t = 0.1, never less.
    const Rgb px{0.5f, 0.5f, 0.5f};
    const Rgb out = dehaze(px, air, 0, 1, 1);
    EXPECT_FLOAT_EQ(out[0], std::max((0.5f - 0.8f) / 0.1f + 0.8f, 0.0f));
    EXPECT_FLOAT_EQ(out[1], (0.5f - 0.7f) / 0.1f + 0.7f > 0 ? (0.5f - 0.7f) / 0.1f + 0.7f : 0.0f);
    EXPECT_FLOAT_EQ(haze_value({0.8f, 0.7f, 0.6f}, air), 1.0f);
    EXPECT_FLOAT_EQ(haze_value({0.4f, 0.7f, 0.6f}, air),
                    (0.5f + 2.0f) / 3 + (0.5f - (0.5f + 2.0f) / 3) * 0.85f);
    const detail::Pair c = haze_coeffs({0.5f, 0.4f, 0.2f, 0.25f}, 0.04f);  // no variance: a = 0
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[1], 0.4f);
}

TEST(Dehaze, OrdinaryRemovesHazeAndNarrowPicturesWork) {
    for (auto [w, h] : {std::pair{48u, 32u}, std::pair{3u, 40u}, std::pair{1u, 1u}}) {
        std::vector<Rgb> px = hazy(w, h);
        const std::vector<Rgb> before = px;
        DehazePlan plan;
        plan.strength = 0.8f;
        plan.radius = 16;  // wider than the picture: every mean covers a whole line
        apply_dehaze(px, w, h, plan, {0.6f, 0.62f, 0.65f});
        for (const Rgb& p : px)
            for (float v : p) EXPECT_TRUE(std::isfinite(v) && v >= 0);
        if (w > 1) {
            EXPECT_NE(px, before);
        }
    }
    std::vector<Rgb> none;
    apply_dehaze(none, 0, 0, DehazePlan{}, {1, 1, 1});
}

// The ordinary dehaze takes eight pixels at a time and the rest one by one;
// each pixel must come out as the per-pixel steps give it, bit for bit,
// whether it falls in a run of eight or among those left over (35 pixels:
// four runs and three left; 67 × 65: a second work item with three left).
TEST(Dehaze, EightAtATimeIsEachPixelAlone) {
    const Rgb air{0.6f, 0.62f, 0.65f};
    for (auto [w, h] : {std::pair{5u, 7u}, std::pair{1u, 1u}, std::pair{67u, 65u}}) {
        std::vector<Rgb> px = hazy(w, h);
        for (std::size_t i = 0; i < px.size(); i += 3) px[i][i % 3] *= 1.7f;  // varied channels
        DehazePlan plan;
        plan.strength = 0.7f;
        plan.radius = 3;
        std::vector<Texel> means(px.size());
        for (std::size_t i = 0; i < px.size(); ++i) {
            const float g = haze_guide(px[i], air), d = haze_value(px[i], air);
            means[i] = {g, d, g * d, g * g};
        }
        detail::box_mean(means, w, h, plan.radius);
        std::vector<detail::Pair> coeffs(px.size());
        for (std::size_t i = 0; i < px.size(); ++i) coeffs[i] = haze_coeffs(means[i], plan.epsilon);
        detail::box_mean(coeffs, w, h, plan.radius);
        std::vector<Rgb> want(px.size());
        for (std::size_t i = 0; i < px.size(); ++i)
            want[i] = dehaze(px[i], air, coeffs[i][0], coeffs[i][1], plan.strength);
        apply_dehaze(px, w, h, plan, air);
        ASSERT_EQ(std::memcmp(px.data(), want.data(), px.size() * sizeof(Rgb)), 0) << w << "×" << h;
    }
}

TEST(Dehaze, LightroomBlendsWithThePhotoMap) {
    const std::size_t w = 24, h = 16;
    DehazePlan plan;
    plan.lightroom = true;
    plan.strength = 0.6f;
    plan.epsilon = 0.01f;
    plan.radius = 4;
    plan.mean = 1;
    plan.patch = 2;
    const Rgb air = scene_light::to_scene({0.7f, 0.72f, 0.75f});
    std::vector<Rgb> alone = hazy(w, h);
    apply_dehaze(alone, w, h, plan, air);
    // A map with a share of 0 is not used.
    PhotoHaze photo;
    photo.columns = 3;
    photo.rows = 2;
    std::size_t calls = 0;
    photo.clear = [&](const Rgb& light, const photo_map::Corners& corners, float gain) {
        ++calls;
        EXPECT_LT(corners.cells[3], 6u);
        const auto& wt = corners.weights;
        EXPECT_NEAR(wt[0] + wt[1] + wt[2] + wt[3], 1.0f, 1e-5f);
        EXPECT_EQ(gain, 1.0f);
        return light;
    };
    std::vector<Rgb> unused = hazy(w, h);
    apply_dehaze(unused, w, h, plan, air, &photo);
    EXPECT_EQ(unused, alone);
    EXPECT_EQ(calls, 0u);
    // With a share, each pixel mixes ours with the map's result half and half.
    photo.share = 0.5f;
    std::vector<Rgb> mixed = hazy(w, h);
    const std::vector<Rgb> source = mixed;
    apply_dehaze(mixed, w, h, plan, air, &photo);
    EXPECT_EQ(calls, w * h);
    const Rgb back = photo_map::from_photo(photo_map::to_photo(source[37]));
    const Rgb expected = photo_map::blend(alone[37], back, photo_map::DEHAZE_SHARE);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(mixed[37][c], expected[c]);
}

TEST(Dehaze, SameWithOneThread) {
    DehazePlan plan;
    plan.strength = 0.5f;
    plan.radius = 5;
    std::vector<Rgb> all = hazy(70, 50), one = all;
    apply_dehaze(all, 70, 50, plan, {0.6f, 0.6f, 0.6f});
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    apply_dehaze(one, 70, 50, plan, {0.6f, 0.6f, 0.6f});
    EXPECT_EQ(all, one);
}

TEST(Texture, StopsPerPixel) {
    TexturePlan plan;
    plan.amount = 1;
    plan.epsilon = 0.25f;
    plan.centre = 0;
    // Flat surroundings (no variance), the base at 0: d = u. With d exactly
    // the noise level, half of it is kept.
    const float u = TEXTURE_NOISE;
    const float half = texture_stops(u, {0, 0}, {0, 0}, plan);
    EXPECT_NEAR(half, u * 0.5f * std::exp(-0.5f * (u / 3) * (u / 3)), 1e-7f);
    // Never beyond half a stop either way.
    plan.amount = 50;
    EXPECT_EQ(texture_stops(2, {0, 0}, {0, 0}, plan), 0.5f);
    plan.amount = -50;
    EXPECT_EQ(texture_stops(2, {0, 0}, {0, 0}, plan), -0.5f);
    // A black pixel, far below the midtones: almost no change.
    plan.amount = 1;
    plan.centre = -2.473931f;
    const float black = std::log2(1e-5f);
    EXPECT_LT(std::fabs(texture_stops(black, {black, black * black}, {0, black + 0.5f}, plan)),
              1e-3f);
}

TEST(Texture, FlatAndOffPicturesUnchanged) {
    TexturePlan plan;
    plan.radius = 3;
    plan.amount = 0.7f;
    std::vector<Rgb> flat(20 * 10, Rgb{0.3f, 0.2f, 0.1f});
    const std::vector<Rgb> before = flat;
    texture(flat, 20, 10, plan);
    for (std::size_t i = 0; i < flat.size(); ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(flat[i][c], before[i][c], 1e-6f);
    plan.amount = 0;
    std::vector<Rgb> busy = hazy(20, 10);
    const std::vector<Rgb> original = busy;
    texture(busy, 20, 10, plan);
    EXPECT_EQ(busy, original);
    plan.amount = 1;
    texture(busy, 20, 10, plan);
    EXPECT_NE(busy, original);
    for (std::size_t i = 0; i < busy.size(); ++i)
        EXPECT_LE(std::fabs(std::log2(busy[i][0] / original[i][0])), 0.5f + 1e-6f);
}

}  // namespace
}  // namespace orvan::presence
