// Exposure alignment against shifts made on purpose, exposures of one scene
// several stops apart, small photos and maps with nothing to compare.

#include "merge/align.h"

#include <gtest/gtest.h>

#include "merge/merge.h"
#include "merge/tests/bracket.h"

namespace orvan {
namespace {

using align::Offset;
using testing_bracket::frame;

Offset shift_of(const LinearImage& reference, const LinearImage& other) {
    const std::vector<float> a = merge::luma_map(reference), b = merge::luma_map(other);
    return align::offset({a, reference.width, reference.height}, {b, other.width, other.height}, 7);
}

TEST(Align, IdenticalMapsHaveNoShift) {
    const LinearImage a = frame(300, 200, 0, 8);
    EXPECT_EQ(shift_of(a, a), (Offset{0, 0}));
}

// other(x − dx, y − dy) = reference(x, y): the other frame's crop starts dx
// further right and dy further down in the scene.
TEST(Align, ShiftedCropsGiveTheirOffsets) {
    struct Case {
        std::uint32_t w, h;
        Offset shift;
        float other_stops;
    };
    const Case cases[] = {
        {512, 384, {5, -3}, 0},                           // four levels
        {512, 384, {5, -3}, -2},                          // and two stops darker
        {1024, 768, {37, -21}, 2},                        // found at the coarsest level
        {600, 400, {-12, 9}, 0},   {60, 60, {7, -4}, 0},  // one level, searched widely at full size
    };
    for (const Case& c : cases) {
        const std::int64_t m = 64;
        const LinearImage ref = frame(c.w, c.h, 0, 16, m, m);
        const LinearImage other =
            frame(c.w, c.h, c.other_stops, 16, m + c.shift.dx, m + c.shift.dy);
        EXPECT_EQ(shift_of(ref, other), c.shift) << c.w << "x" << c.h << " " << c.other_stops;
    }
}

TEST(Align, ExposuresTwoStopsApartOfAStaticScene) {
    const LinearImage ref = frame(640, 480, 0, 8);
    for (float stops : {-2.0f, 2.0f})
        EXPECT_EQ(shift_of(ref, frame(640, 480, stops, 8)), (Offset{0, 0})) << stops;
}

TEST(Align, FlatMapsCompareNothing) {
    const std::vector<float> flat(100 * 80, 0.3f);
    EXPECT_EQ(align::offset({flat, 100, 80}, {flat, 100, 80}, 7), (Offset{0, 0}));
    const std::vector<float> none;
    EXPECT_EQ(align::offset({none, 0, 0}, {none, 0, 0}, 7), (Offset{0, 0}));
}

TEST(Align, AgreementTellsOneSceneFromUnrelatedMaps) {
    // Frames of one scene agree far better than chance, at their offset
    // and stops apart; a map of unrelated values agrees only by chance; a
    // flat map, or one that shares too little, tells nothing.
    const std::int64_t m = 64;
    const LinearImage ref = frame(400, 300, 0, 8, m, m);
    const std::vector<float> a = merge::luma_map(ref);
    const align::LumaView view{a, 400, 300};
    for (const float stops : {-3.0f, 0.0f, 3.0f}) {
        const std::vector<float> b = merge::luma_map(frame(400, 300, stops, 8, m + 6, m - 4));
        const align::Alignment found = align::line_up(view, {b, 400, 300}, 7);
        EXPECT_EQ(found.offset, (Offset{6, -4})) << stops;
        EXPECT_GT(found.agreement.compared, 10'000u) << stops;
        EXPECT_LT(found.agreement.differing, 0.2 * found.agreement.chance) << stops;
        EXPECT_FALSE(found.agreement.none()) << stops;
        // Taken as it lies, off by its shift, it still is not unrelated.
        EXPECT_FALSE(align::agreement(view, {b, 400, 300}, {}).none()) << stops;
    }
    std::vector<float> noise(a.size());
    std::uint32_t h = 12345;
    for (float& v : noise) h = h * 1664525u + 1013904223u, v = float(h >> 8) / float(1u << 24);
    const align::Alignment unrelated = align::line_up(view, {noise, 400, 300}, 7);
    EXPECT_NEAR(unrelated.agreement.chance, 0.5, 0.05);
    EXPECT_TRUE(unrelated.agreement.none());
    EXPECT_TRUE(align::agreement(view, {noise, 400, 300}, {}).none());
    const std::vector<float> flat(a.size(), 0.3f);
    EXPECT_FALSE(align::agreement(view, {flat, 400, 300}, {}).none());
    EXPECT_EQ(align::agreement(view, {flat, 400, 300}, {}).compared, 0u);
    // A shift that leaves a corner of 2 × 2 pixels compares too few.
    EXPECT_FALSE(align::agreement(view, {noise, 400, 300}, {398, 298}).none());
}

TEST(Align, OneLevelWhenAskedForOne) {
    // Without a pyramid the full-size search reaches ⌊min side / 4⌋.
    const std::int64_t m = 64;
    const LinearImage ref = frame(256, 160, 0, 16, m, m);
    const LinearImage other = frame(256, 160, 0, 16, m - 30, m + 17);
    const std::vector<float> a = merge::luma_map(ref), b = merge::luma_map(other);
    EXPECT_EQ(align::offset({a, 256, 160}, {b, 256, 160}, 1), (Offset{-30, 17}));
}

}  // namespace
}  // namespace orvan
