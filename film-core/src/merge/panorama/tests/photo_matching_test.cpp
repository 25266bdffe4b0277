#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "merge/panorama/matching.h"
#include "merge/tests/scene.h"

namespace orvan::panorama {
namespace {

using features::Feature;

// A random unit-spread descriptor at (x, y).
Feature random_feature(std::uint64_t& seed, float x, float y) {
    Feature f;
    for (float& v : f.descriptor) v = static_cast<float>(merge_test::uniform(seed) * 2 - 1);
    f.x = x;
    f.y = y;
    return f;
}

// The same descriptor, disturbed by up to `noise` in each value.
Feature near(const Feature& f, std::uint64_t& seed, float noise, float x, float y) {
    Feature g = f;
    for (float& v : g.descriptor)
        v += static_cast<float>((merge_test::uniform(seed) * 2 - 1) * noise);
    g.x = x;
    g.y = y;
    return g;
}

PhotoFeatures photo_of(std::vector<Feature> features, double reduction = 1) {
    PhotoFeatures p;
    p.features = std::move(features);
    p.reduction = reduction;
    return p;
}

TEST(MatchPair, MutualNearestWithARatioTest) {
    std::uint64_t seed = 21;
    std::vector<Feature> a, b;
    for (int k = 0; k < 30; ++k) a.push_back(random_feature(seed, k, 2 * k));
    // B holds A's first 20 points, disturbed, in reverse order, then noise.
    for (int k = 19; k >= 0; --k) b.push_back(near(a[k], seed, 0.05f, 100 + k, 50 + k));
    for (int k = 0; k < 15; ++k) b.push_back(random_feature(seed, 500, 500));
    const std::vector<PhotoFeatures> photos{photo_of(a, 2), photo_of(b, 3)};
    const geometry::Edge e = match_pair(photos, 0, 1);
    EXPECT_EQ(e.i, 0u);
    EXPECT_EQ(e.j, 1u);
    ASSERT_EQ(e.matches.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        // In A's order; centres of the analysis pixels, at full size.
        EXPECT_EQ(e.matches[k].x1, (k + 0.5) * 2);
        EXPECT_EQ(e.matches[k].y1, (2 * k + 0.5) * 2);
        EXPECT_EQ(e.matches[k].x2, (100 + k + 0.5) * 3);
        EXPECT_EQ(e.matches[k].y2, (50 + k + 0.5) * 3);
    }
}

TEST(MatchPair, AmbiguousAndOneSidedPointsAreDropped) {
    std::uint64_t seed = 5;
    const Feature p = random_feature(seed, 1, 1), q = random_feature(seed, 2, 2);
    // Two identical descriptors in B: the second best equals the best.
    {
        const std::vector<PhotoFeatures> photos{
            photo_of({p}), photo_of({near(p, seed, 0.01f, 0, 0), q, near(p, seed, 0, 0, 0)})};
        std::vector<PhotoFeatures> twins = photos;
        twins[1].features[2] = twins[1].features[0];
        EXPECT_TRUE(match_pair(twins, 0, 1).matches.empty());
    }
    // A single point in B always passes the ratio test.
    {
        const std::vector<PhotoFeatures> photos{photo_of({p}), photo_of({q})};
        EXPECT_EQ(match_pair(photos, 0, 1).matches.size(), 1u);
    }
    // a0's nearest in B is b, whose own nearest is a1: a0 is dropped,
    // although its ratio test passed; a1 keeps b.
    {
        const Feature b = near(p, seed, 0.01f, 9, 9);
        const Feature a0 = near(p, seed, 0.3f, 0, 0), a1 = near(p, seed, 0.02f, 1, 0);
        const std::vector<PhotoFeatures> photos{photo_of({a0, a1}), photo_of({b, q})};
        const auto e = match_pair(photos, 0, 1);
        ASSERT_EQ(e.matches.size(), 1u);
        EXPECT_EQ(e.matches[0].x1, 1.5);
    }
    // Nothing to match on either side.
    const std::vector<PhotoFeatures> empty{photo_of({}), photo_of({p, q})};
    EXPECT_TRUE(match_pair(empty, 0, 1).matches.empty());
    EXPECT_TRUE(match_pair(empty, 1, 0).matches.empty());
}

TEST(MatchAllPairs, KeepsPairsOfTwelveMatchesOrMore) {
    std::uint64_t seed = 8;
    std::vector<Feature> base;
    for (int k = 0; k < 40; ++k) base.push_back(random_feature(seed, k, k));
    const auto shared = [&](int first, int count) {
        std::vector<Feature> out;
        for (int k = first; k < first + count; ++k) out.push_back(near(base[k], seed, 0.02f, k, 0));
        return out;
    };
    // Photo 0 shares 12 points with photo 1 and 11 with photo 2; photo 3
    // has none.
    std::vector<Feature> p0 = shared(0, 23);
    std::vector<Feature> p1 = shared(0, 12);
    std::vector<Feature> p2 = shared(12, 11);
    for (int k = 0; k < 5; ++k) p2.push_back(random_feature(seed, 0, 0));
    const std::vector<PhotoFeatures> photos{photo_of(p0), photo_of(p1), photo_of(p2), photo_of({})};
    const auto edges = match_all_pairs(photos);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].i, 0u);
    EXPECT_EQ(edges[0].j, 1u);
    EXPECT_EQ(edges[0].matches.size(), 12u);
    EXPECT_EQ(match_pair(photos, 0, 2).matches.size(), 11u);
}

TEST(MatchAllPairs, SameWithOneThreadAndAll) {
    std::uint64_t seed = 3;
    std::vector<PhotoFeatures> photos(4);
    std::vector<Feature> base;
    for (int k = 0; k < 900; ++k) base.push_back(random_feature(seed, k % 40, k / 40));
    for (std::size_t p = 0; p < photos.size(); ++p)
        for (int k = 0; k < 900; ++k)
            if ((k + p) % 3 != 0) photos[p].features.push_back(near(base[k], seed, 0.2f, k, p));
    std::vector<geometry::Edge> one;
    {
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        one = match_all_pairs(photos);
    }
    EXPECT_EQ(one, match_all_pairs(photos));
    EXPECT_EQ(one.size(), 6u);
}

TEST(Distance, SumsSquaredDifferences) {
    Feature a, b;
    a.descriptor[0] = 1;
    b.descriptor[0] = -1;
    b.descriptor[63] = 0.5f;
    a.x = 100;  // positions take no part
    EXPECT_EQ(distance(a, b), 4.25f);
    EXPECT_EQ(distance(a, a), 0.0f);
}

}  // namespace
}  // namespace orvan::panorama
