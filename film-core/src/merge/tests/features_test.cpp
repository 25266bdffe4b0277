#include "merge/features.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <limits>
#include <map>

#include "merge/tests/scene.h"

namespace orvan::features {
namespace {

GreyMap constant(std::size_t w, std::size_t h, float v) {
    return {w, h, std::vector<float>(w * h, v)};
}

// The square root of the procedural scene's green, as the panorama feeds it.
GreyMap textured(std::uint32_t w, std::uint32_t h, std::uint64_t seed = 7) {
    const LinearImage img = merge_test::procedural_scene(w, h, seed);
    GreyMap m{w, h, std::vector<float>(std::size_t{w} * h)};
    for (std::size_t i = 0; i < m.values.size(); ++i)
        m.values[i] = std::sqrt(img.pixels[i * 4 + 1]);
    return m;
}

// The map turned a quarter clockwise: out(x, y) = in(y, h − 1 − x).
GreyMap quarter_turn(const GreyMap& in) {
    GreyMap out{in.height, in.width, std::vector<float>(in.values.size())};
    for (std::size_t y = 0; y < out.height; ++y)
        for (std::size_t x = 0; x < out.width; ++x)
            out.values[y * out.width + x] = in.at(y, in.height - 1 - x);
    return out;
}

TEST(GaussianBlur, KernelReachAndFlatMaps) {
    // An impulse spreads ⌈3σ⌉ pixels each way: 7 taps for σ = 1, 11 for 1.5.
    for (const auto& [sigma, reach] : {std::pair{1.0f, 3}, {1.5f, 5}, {4.5f, 14}}) {
        GreyMap m = constant(61, 61, 0.0f);
        m.values[30 * 61 + 30] = 1.0f;
        const GreyMap b = gaussian_blur(m, sigma);
        double sum = 0;
        for (float v : b.values) sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-5) << sigma;  // the kernel is normalised
        EXPECT_GT(b.at(30 + reach, 30), 0.0f) << sigma;
        EXPECT_EQ(b.at(30 + reach + 1, 30), 0.0f) << sigma;
        EXPECT_EQ(b.at(30, 30 - reach - 1), 0.0f) << sigma;
        EXPECT_FLOAT_EQ(b.at(30 + 2, 30), b.at(30 - 2, 30)) << sigma;
    }
    // A constant map stays constant, edges included (they are repeated).
    const GreyMap flat = gaussian_blur(constant(9, 5, 0.25f), 2.0f);
    for (float v : flat.values) EXPECT_NEAR(v, 0.25f, 1e-6f);
    // σ not above 0 changes nothing.
    const GreyMap t = textured(80, 70);
    EXPECT_EQ(gaussian_blur(t, 0.0f).values, t.values);
}

TEST(Corners, SmallAndFlatMapsGiveNone) {
    EXPECT_TRUE(detect_corners(textured(63, 1000), 1200).empty());
    EXPECT_TRUE(detect_corners(textured(1000, 63), 1200).empty());
    EXPECT_TRUE(detect_corners(constant(200, 150, 0.4f), 1200).empty());
    // On a 64 × 64 map points lie only in 22 ≤ x, y < 42.
    // Blocks of 7 × 7 pixels, each of a random grey: corners everywhere.
    GreyMap small{64, 64, {}};
    std::uint64_t seed = 3;
    std::vector<float> greys(100);
    for (float& g : greys) g = static_cast<float>(0.1 + 0.8 * merge_test::uniform(seed));
    for (std::size_t y = 0; y < 64; ++y)
        for (std::size_t x = 0; x < 64; ++x) small.values.push_back(greys[(y / 7) * 10 + x / 7]);
    const auto points = detect_corners(small, 1200);
    ASSERT_FALSE(points.empty());
    for (const Feature& f : points) {
        EXPECT_GE(f.x, 22);
        EXPECT_LT(f.x, 42);
        EXPECT_GE(f.y, 22);
        EXPECT_LT(f.y, 42);
    }
}

TEST(Corners, SpreadOverTheGridWithNormalisedDescriptors) {
    const GreyMap map = textured(800, 600);
    for (const auto& [wanted, per_cell] :
         {std::pair<std::size_t, std::size_t>{100, 1}, {1200, 7}}) {
        const auto points = detect_corners(map, wanted);
        std::map<std::size_t, std::size_t> counts;
        std::size_t last_cell = 0;
        for (const Feature& f : points) {
            const std::size_t cell = cell_of(static_cast<std::size_t>(f.x),
                                             static_cast<std::size_t>(f.y), map.width, map.height);
            EXPECT_GE(cell, last_cell) << "cells in number order";
            last_cell = cell;
            ++counts[cell];
            double mean = 0, sq = 0;
            for (float v : f.descriptor) mean += v, sq += double{v} * v;
            EXPECT_NEAR(mean / 64, 0.0, 1e-5);
            EXPECT_NEAR(sq / 64, 1.0, 1e-4);
        }
        // A textured picture reaches nearly every cell.
        for (const auto& [cell, n] : counts) EXPECT_LE(n, per_cell);
        EXPECT_GT(counts.size(), 170u) << wanted;
        EXPECT_GT(points.size(), wanted / 2) << wanted;
    }
}

TEST(Descriptor, IgnoresTurnsBrightnessAndContrast) {
    const GreyMap map = textured(300, 260, 11);
    const GreyMap orientation = gaussian_blur(map, 4.5f), samples = gaussian_blur(map, 2.0f);
    GreyMap brighter = map;
    for (float& v : brighter.values) v = 0.1f + 2.5f * v;
    const GreyMap b_orientation = gaussian_blur(brighter, 4.5f);
    const GreyMap b_samples = gaussian_blur(brighter, 2.0f);
    const GreyMap turned = quarter_turn(map);
    const GreyMap t_orientation = gaussian_blur(turned, 4.5f);
    const GreyMap t_samples = gaussian_blur(turned, 2.0f);
    const auto corners = detect_corners(map, 40);
    ASSERT_GE(corners.size(), 5u);
    for (std::size_t c = 0; c < 5; ++c) {
        const auto x = static_cast<std::size_t>(corners[c].x);
        const auto y = static_cast<std::size_t>(corners[c].y);
        const auto d = descriptor(orientation, samples, x, y);
        ASSERT_TRUE(d);
        const auto db = descriptor(b_orientation, b_samples, x, y);
        ASSERT_TRUE(db);
        // (x, y) of the map is (h − 1 − y, x) of the turned map.
        const auto dt = descriptor(t_orientation, t_samples, map.height - 1 - y, x);
        ASSERT_TRUE(dt);
        for (std::size_t k = 0; k < kDescriptorSize; ++k) {
            EXPECT_NEAR(db->descriptor[k], d->descriptor[k], 1e-3f) << k;
            EXPECT_NEAR(dt->descriptor[k], d->descriptor[k], 1e-3f) << k;
        }
    }
    // A patch that is flat after blurring has no descriptor.
    const GreyMap flat = constant(100, 100, 0.3f);
    EXPECT_FALSE(descriptor(flat, flat, 50, 50));
}

TEST(Descriptor, ValuesThatAreNotFiniteLeaveNoPoint) {
    // A float photo may hold infinite or NaN pixels (its square-root map
    // keeps +inf): within the blurs' reach the orientation and the samples
    // are not finite, and such a point has no descriptor.
    struct Case {
        float value;
        std::size_t x, y;  // of the bad pixel; the point is at (150, 130)
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case c : {Case{inf, 150, 130}, Case{inf, 160, 125}, Case{-inf, 140, 140},
                         Case{std::numeric_limits<float>::quiet_NaN(), 152, 131}}) {
        GreyMap map = textured(300, 260, 11);
        map.values[c.y * map.width + c.x] = c.value;
        const GreyMap orientation = gaussian_blur(map, 4.5f), samples = gaussian_blur(map, 2.0f);
        EXPECT_FALSE(descriptor(orientation, samples, 150, 130)) << c.value << " " << c.x;
        // Detection keeps the points away from it, all of them finite.
        const auto corners = detect_corners(map, 400);
        EXPECT_GT(corners.size(), 100u) << c.value;
        for (const Feature& f : corners)
            for (const float v : f.descriptor) ASSERT_TRUE(std::isfinite(v)) << c.value;
    }
}

TEST(Corners, SameWithOneThreadAndAll) {
    const GreyMap map = textured(640, 480, 5);
    std::vector<Feature> one;
    {
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        one = detect_corners(map, 1200);
    }
    const auto all = detect_corners(map, 1200);
    ASSERT_EQ(one.size(), all.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].x, all[i].x);
        EXPECT_EQ(one[i].y, all[i].y);
        EXPECT_EQ(one[i].descriptor, all[i].descriptor);
    }
}

}  // namespace
}  // namespace orvan::features
