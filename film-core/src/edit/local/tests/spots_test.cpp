/*
 * Checks dust spots step by step: `place` turns stored fractions into pixels of the framed
 * picture, `ring`, `membrane` and `cover` supply the colour change and fade for a patch, `apply`
 * puts them together, and `find_source` proposes where to copy from. The tests of the later steps
 * write `Placed` values by hand, as centre, origin, radius, feather, opacity and heal, so they
 * don't depend on `place`. Most pictures come from `scene`, whose pixel values reveal where they
 * were taken from.
 */
#include "edit/local/spots.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

namespace orvan {
namespace {

Spot spot(Point at, Point from, float radius, Spot::Kind kind = Spot::Kind::Heal) {
    Spot s;
    s.kind = kind;
    s.at = at;
    s.from = from;
    s.radius = radius;
    s.feather = 0.3f;
    return s;
}

// Horizontal stripes of grey, darker to the right, with a dark speck.
LinearImage scene(std::uint32_t w, std::uint32_t h) {
    LinearImage image = LinearImage::zeros(w, h);
    for (std::size_t i = 0; i < image.pixel_count(); ++i) {
        const float x = static_cast<float>(i % w), y = static_cast<float>(i / w);
        // The sine repeats about every 9 rows and each column adds 0.002, so two pixels 20 columns
        // apart in one row differ by 0.04. That is enough to tell a copied pixel from the one it
        // replaced.
        const float v = 0.2f + 0.1f * std::sin(y * 0.7f) + 0.002f * x;
        image.pixels[i * 4] = v;
        image.pixels[i * 4 + 1] = v * 0.9f;
        image.pixels[i * 4 + 2] = v * 0.8f;
        image.pixels[i * 4 + 3] = 1;
    }
    return image;
}

TEST(Place, DropsSpotsItCannotUse) {
    std::vector<Spot> spots{spot({0.5f, 0.5f}, {0.2f, 0.2f}, 0.1f)};
    spots.push_back(spot({0.5f, 0.5f}, {0.2f, 0.2f}, 0));  // radius 0
    Spot clear = spots[0];
    clear.opacity = 0;
    spots.push_back(clear);
    // The centre lies at x = −400 with a radius of 20 pixels, so the circle never reaches the
    // picture.
    spots.push_back(spot({-1, 0.5f}, {0.2f, 0.2f}, 0.1f));  // wholly outside
    Spot strong = spot({0.1f, 0.1f}, {0.2f, 0.2f}, 0.1f, Spot::Kind::Clone);
    // Out-of-range values are brought to the nearest limit instead of dropping the spot: opacity 2
    // becomes 1 and feather −1 becomes 0.
    strong.opacity = 2;
    strong.feather = -1;
    spots.push_back(strong);
    const auto placed = spots::place(spots, Framing{}, CropRect{}, 400, 200);
    // The usable first and last spots survive in their stored order. Radius 0.1 is taken of the
    // shorter side, so 0.1 × 200 = 20 pixels.
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].centre, (Point{200, 100}));
    EXPECT_EQ(placed[0].origin, (Point{80, 40}));
    EXPECT_FLOAT_EQ(placed[0].radius, 20);
    EXPECT_EQ(placed[0].heal, 1.0f);
    EXPECT_EQ(placed[1].opacity, 1.0f);
    EXPECT_EQ(placed[1].feather, 0.0f);
    EXPECT_EQ(placed[1].heal, 0.0f);
}

TEST(Place, FirstTwoHundredFiftySixOnlyAndFramed) {
    // All 300 spots are alike and usable, so only the limit can reduce their number.
    const std::vector<Spot> many(300, spot({0.5f, 0.5f}, {0.2f, 0.2f}, 0.01f));
    EXPECT_EQ(spots::place(many, Framing{}, CropRect{}, 100, 100).size(), spots::MAX_SPOTS);
    Framing f;
    f.quarter_turns = 1;
    f.crop = {0.2f, 0, 1, 1};
    const std::vector<Spot> one{spot({0.25f, 0.75f}, {0.5f, 0.5f}, 0.05f)};
    const auto placed = spots::place(one, f, f.crop, 400, 200);
    ASSERT_EQ(placed.size(), 1u);
    // (100, 150) turned clockwise is (50, 100); the crop starts at x = 40.
    EXPECT_FLOAT_EQ(placed[0].centre.x, 50 - 40);
    EXPECT_FLOAT_EQ(placed[0].centre.y, 100);
    EXPECT_FLOAT_EQ(placed[0].origin.x, 100 - 40);
    EXPECT_FLOAT_EQ(placed[0].origin.y, 200);
    // With the crop at x = 100 the spot's circle lies wholly left of it.
    f.crop = {0.5f, 0, 1, 1};
    // The centre is at x = 50 before cropping and the radius is 0.05 × 200 = 10, so the circle
    // ends at 60, well short of 100.
    EXPECT_TRUE(spots::place(one, f, f.crop, 400, 200).empty());
}

TEST(Apply, CloneCopiesAndSpotsNeverFeedEachOther) {
    LinearImage image = scene(60, 40);
    const LinearImage before = image;
    // The two spots exchange their places, so whichever is covered first, the other would read
    // changed pixels if the sources weren't taken from an untouched copy.
    Placed a{{20, 20}, {40, 20}, 6, 0, 1, 0};
    Placed b{{40, 20}, {20, 20}, 6, 0, 1, 0};  // reads where a writes
    const std::vector<Placed> both{a, b};
    spots::apply(image, both);
    const auto at = [](const LinearImage& im, int x, int y) { return im.pixels[(y * im.width + x) * 4]; };
    EXPECT_EQ(at(image, 20, 20), at(before, 40, 20));
    EXPECT_EQ(at(image, 40, 20), at(before, 20, 20));  // the picture before a, not a's result
    EXPECT_EQ(at(image, 5, 5), at(before, 5, 5));
    EXPECT_EQ(image.pixels[(20 * 60 + 20) * 4 + 3], 1.0f);
}

TEST(Apply, HealMatchesItsSurroundings) {
    // Heal moves a patch from a brighter place and brings it to the level
    // around the spot; clone would leave it brighter.
    LinearImage image = LinearImage::zeros(80, 40);
    for (std::size_t i = 0; i < image.pixel_count(); ++i) {
        const float x = static_cast<float>(i % 80);
        const float v = x < 40 ? 0.1f : 0.4f;
        image.pixels[i * 4] = image.pixels[i * 4 + 1] = image.pixels[i * 4 + 2] = v;
        image.pixels[i * 4 + 3] = 1;
    }
    // The speck sits at the spot's centre, 8 pixels from the ring, so it has no part in the
    // comparison of the surroundings.
    image.pixels[(20 * 80 + 20) * 4] = 5;  // the speck
    LinearImage healed = image, cloned = image;
    const std::vector<Placed> heal{{{20, 20}, {60, 20}, 8, 0, 1, 1}};
    const std::vector<Placed> clone{{{20, 20}, {60, 20}, 8, 0, 1, 0}};
    spots::apply(healed, heal);
    spots::apply(cloned, clone);
    // Around the spot the light is 0.1 and around the source 0.4, the same ratio of 1/4 at each
    // ring point. The patch is scaled by it, 0.4 × 1/4 = 0.1, while the clone keeps 0.4.
    EXPECT_NEAR(healed.pixels[(20 * 80 + 20) * 4], 0.1f, 1e-4f);
    EXPECT_NEAR(cloned.pixels[(20 * 80 + 20) * 4], 0.4f, 1e-6f);
}

TEST(Ring, SameSurroundingsGiveZeros) {
    const LinearImage flat = [] {
        LinearImage im = LinearImage::zeros(30, 30);
        for (std::size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = 0.3f;
        return im;
    }();
    const auto r = spots::ring(flat, {{10, 10}, {20, 20}, 3, 0, 1, 1});
    for (const auto& c : r)
        for (float v : c) EXPECT_EQ(v, 0.0f);
    // Here the surroundings do differ, so the zeros come from the spot being a clone and not from
    // equal light.
    const auto clone = spots::ring(scene(30, 30), {{10, 10}, {20, 20}, 3, 0, 1, 0});
    for (const auto& c : clone)
        for (float v : c) EXPECT_EQ(v, 0.0f);
}

TEST(Membrane, RingPointsAndCentre) {
    spots::Ring ring{};
    // The first channel numbers the ring points, so a result names the point it came from; the
    // second is constant for the check inside the ring.
    for (std::size_t k = 0; k < spots::RING; ++k) ring[k] = {static_cast<float>(k), 1, 0};
    // Exactly on ring point 8 (angle π/2): that point's change.
    EXPECT_EQ(spots::membrane(ring, 10, 10 * std::cos(std::numbers::pi_v<float> / 2), 10)[0], 8.0f);
    // A constant ring interpolates to the constant everywhere inside.
    for (auto [dx, dy] : {std::pair{0.0f, 0.0f}, std::pair{3.0f, -4.0f}, std::pair{-9.0f, 1.0f}})
        EXPECT_NEAR(spots::membrane(ring, 10, dx, dy)[1], 1.0f, 1e-5f);
}

TEST(Cover, FeatherAndOpacity) {
    // With feather 0.5 the outer half of the radius fades: full cover up to 5, half of it at 7.5
    // and none from 10 on. Opacity scales the whole curve, so its top is 0.8.
    const Placed s{{0, 0}, {0, 0}, 10, 0.5f, 0.8f, 0};
    EXPECT_EQ(spots::cover(s, 0, 0), 0.8f);
    EXPECT_EQ(spots::cover(s, 5, 0), 0.8f);
    EXPECT_FLOAT_EQ(spots::cover(s, 7.5f, 0), 0.8f * 0.5f);
    EXPECT_EQ(spots::cover(s, 10, 0), 0.0f);
    const Placed hard{{0, 0}, {0, 0}, 10, 0, 1, 0};
    EXPECT_EQ(spots::cover(hard, 9.99f, 0), 1.0f);
}

TEST(FindSource, BestMatchAndFallbacks) {
    // Stripes along y: the best source lies along the same stripe (same y).
    const LinearImage image = scene(200, 200);
    const Point found = spots::find_source(image, {0.5f, 0.5f}, 0.03f, {});
    EXPECT_NEAR(found.y * 200, 100, 2.5f);
    // The spot itself would match its own surroundings perfectly, so it must not be offered as a
    // source.
    EXPECT_NE(found.x, 0.5f);
    // Too small a picture: 2.2 radii to the right, clamped.
    const LinearImage tiny = scene(10, 10);
    // The radius is 0.4 × 10 = 4 pixels, so the fallback lies at 9 + 2.2 × 4 = 17.8, beyond the
    // right edge, and is held at 1.
    const Point right = spots::find_source(tiny, {0.9f, 0.5f}, 0.4f, {});
    EXPECT_EQ(right, (Point{1.0f, 0.5f}));
    // Another spot covering every candidate: the default position.
    const std::vector<Spot> others{spot({0.5f, 0.5f}, {0, 0}, 0.5f)};
    const Point blocked = spots::find_source(image, {0.5f, 0.5f}, 0.03f, others);
    EXPECT_FLOAT_EQ(blocked.x, (100 + 2.2f * 6) / 200);
    EXPECT_FLOAT_EQ(blocked.y, 0.5f);
    // An empty picture has no pixels to measure a distance in, so the spot's own position comes
    // back, limited to 0..1.
    EXPECT_EQ(spots::find_source(LinearImage{}, {0.3f, 2}, 0.1f, {}), (Point{0.3f, 1}));
}

TEST(Apply, SameWithOneThread) {
    LinearImage all = scene(90, 70);
    LinearImage one = all;
    // The circles overlap, their centres being 5 pixels apart with radii 9 and 5, so the result
    // also depends on the spots being blended in the same order on any number of threads.
    const std::vector<Placed> placed{{{30, 30}, {60, 40}, 9, 0.4f, 0.9f, 1}, {{35, 30}, {10, 10}, 5, 0.2f, 1, 0}};
    spots::apply(all, placed);
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    spots::apply(one, placed);
    EXPECT_EQ(all, one);
}

TEST(SpotKind, Names) {
    EXPECT_EQ(spots::kind_name(Spot::Kind::Clone), "clone");
    EXPECT_EQ(spots::kind_from_name("heal"), Spot::Kind::Heal);
    // Names must match exactly, including case; anything else gives no kind.
    EXPECT_FALSE(spots::kind_from_name("Heal"));
}

}  // namespace
}  // namespace orvan
