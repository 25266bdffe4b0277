/*
 * Checks the demosaicing entry points against hand-worked rows, against each other and against
 * themselves on one thread. Small mosaics with known averages pin down the neighbourhood average
 * first. Noise mosaics, wrapped into a RawImage by a helper, then go through the dispatcher, whose
 * picture must equal, float for float, that of the method expected for the pattern. Layouts
 * without a colour pattern and the thread count come last.
 */
#include "demosaic/demosaic.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <random>

#include "demosaic/rcd.h"
#include "demosaic/tests/mosaic.h"
#include "demosaic/xtrans.h"

namespace orvan {
namespace {

using testing::noise;

const CfaPattern kRggb{2, 2, {0, 1, 1, 2}};
// One period holds 20 green, 8 red and 8 blue photosites, listed row by row.
const CfaPattern kXtrans{6, 6, {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1}};

// One mosaic of width × height samples and the width × 4 floats that its row y must give.
struct RowCase {
    const char* name;
    std::size_t width, height;
    CfaPattern pattern;
    std::vector<float> samples;
    std::size_t y;
    std::vector<float> expected;  // the row, RGBA
};

class GenericRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(GenericRow, AveragesEachMissingColourAroundThePhotosite) {
    const auto& c = GetParam();
    // No expected value is negative, so a float that generic_row leaves unwritten keeps its −1 and
    // fails.
    std::vector<float> out(c.width * 4, -1.0f);
    demosaic::generic_row(c.samples, c.width, c.height, c.pattern, c.y, out);
    ASSERT_EQ(out.size(), c.expected.size());
    // Averages may round, so a few units in the last place are allowed. On failure, i / 4 is the
    // column and i % 4 the channel.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenericRow,
    ::testing::Values(
        // R G R / G B G / R G R: the middle row.
        RowCase{"centre_of_3x3",
                3,
                3,
                CfaPattern{2, 2, {0, 1, 1, 2}},
                {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f},
                1,
                {0.4f, 0.4f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.6f, 0.6f, 0.5f, 1.0f}},
        // The corner red sees only its 2 × 2 neighbours.
        RowCase{"corner",
                3,
                3,
                CfaPattern{2, 2, {0, 1, 1, 2}},
                {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f},
                0,
                {0.1f, 0.3f, 0.5f, 1.0f, 0.2f, 0.2f, 0.5f, 1.0f, 0.3f, 0.4f, 0.5f, 1.0f}},
        // A red with no blue within 1 takes all three from the 5-wide window.
        RowCase{"widened_to_5x5",
                3,
                1,
                CfaPattern{3, 1, {0, 1, 2}},
                {0.2f, 0.4f, 0.8f},
                0,
                {0.2f, 0.4f, 0.8f, 1.0f, 0.2f, 0.4f, 0.8f, 1.0f, 0.2f, 0.4f, 0.8f, 1.0f}},
        // A single column of red and green has no blue at all: 0.
        RowCase{"colour_missing_everywhere",
                1,
                3,
                CfaPattern{2, 2, {0, 1, 3, 2}},
                {0.25f, 0.5f, 0.75f},
                1,
                {0.5f, 0.5f, 0.0f, 1.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Generic, KeepsEveryOwnSampleAndGivesAlphaOne) {
    // Neither side is a multiple of 6, so the X-Trans pattern ends in a partial period both ways.
    const std::size_t w = 17, h = 11;
    const auto s = noise(w * h, 1);
    for (const CfaPattern& p : {kRggb, kXtrans}) {
        const auto out = demosaic::generic(s, w, h, p);
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t i = y * w + x;
                // The colour code serves directly as the channel index, which holds only because
                // neither pattern uses code 3, the second green. Equality is exact since an own
                // sample is copied, not averaged.
                EXPECT_EQ(out[4 * i + p.colour_at(x, y)], s[i]);
                EXPECT_EQ(out[4 * i + 3], 1.0f);
            }
    }
}

RawImage cfa_image(std::size_t w, std::size_t h, CfaPattern p, std::vector<float> s) {
    RawImage raw;
    raw.width = static_cast<std::uint32_t>(w);
    raw.height = static_cast<std::uint32_t>(h);
    raw.layout.kind = SensorLayout::Cfa{std::move(p)};
    raw.samples.assign(s.begin(), s.end());
    return raw;
}

struct DispatchCase {
    const char* name;
    CfaPattern pattern;
    big::Vector<float> (*expected)(std::span<const float>, std::size_t, std::size_t,
                                   const CfaPattern&);
};

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, ChoosesTheMethodByPattern) {
    // Both sides must stay at 14 or more: below that RCD itself returns the neighbourhood average,
    // and the Bayer case could no longer tell the two apart.
    const std::size_t w = 50, h = 46;
    const auto s = noise(w * h, 2);
    const auto& c = GetParam();
    const LinearImage image = demosaic::demosaic(cfa_image(w, h, c.pattern, s));
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(image.pixels, c.expected(s, w, h, c.pattern));
}

// The third pattern is 2 × 2 like a Bayer one but has both greens in one row, so the period alone
// must not select RCD.
INSTANTIATE_TEST_SUITE_P(
    Patterns, Dispatch,
    ::testing::Values(DispatchCase{"bayer_to_rcd", kRggb, &rcd::demosaic},
                      DispatchCase{"xtrans_to_markesteijn", kXtrans, &xtrans::demosaic},
                      DispatchCase{"greens_in_a_row_to_generic", CfaPattern{2, 2, {1, 1, 0, 2}},
                                   &demosaic::generic},
                      DispatchCase{"other_period_to_generic", CfaPattern{3, 1, {0, 1, 2}},
                                   &demosaic::generic}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatch, SpreadsChannelsDroppingTheFourth) {
    RawImage raw;
    raw.width = 2;
    raw.height = 1;
    raw.layout.kind = SensorLayout::Channels{4};
    raw.samples = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    EXPECT_EQ(demosaic::demosaic(raw).pixels,
              (big::Vector<float>{0.1f, 0.2f, 0.3f, 1.0f, 0.5f, 0.6f, 0.7f, 1.0f}));
    // The call above received a copy, so raw can be refilled; six samples now give the same two
    // pixels as the eight before.
    raw.layout.kind = SensorLayout::Channels{3};
    raw.samples = {0.1f, 0.2f, 0.3f, 0.5f, 0.6f, 0.7f};
    EXPECT_EQ(demosaic::demosaic(raw).pixels,
              (big::Vector<float>{0.1f, 0.2f, 0.3f, 1.0f, 0.5f, 0.6f, 0.7f, 1.0f}));
}

TEST(Dispatch, SpreadsMonoIntoGrey) {
    RawImage raw;
    raw.width = 1;
    raw.height = 2;
    raw.layout.kind = SensorLayout::Mono{};
    raw.samples = {0.25f, 0.75f};
    EXPECT_EQ(demosaic::demosaic(raw).pixels,
              (big::Vector<float>{0.25f, 0.25f, 0.25f, 1.0f, 0.75f, 0.75f, 0.75f, 1.0f}));
}

TEST(Threads, ResultsAreTheSameWithOneThreadAndWithAll) {
    // For RCD, 203 rows make six bands of 32 and one of 11, and the 291 columns inside the border
    // of 5 leave three after the last group of eight.
    const std::size_t w = 301, h = 203;
    const auto s = noise(w * h, 3);
    for (const CfaPattern& p : {kRggb, kXtrans, CfaPattern{3, 1, {0, 1, 2}}}) {
        const LinearImage all = demosaic::demosaic(cfa_image(w, h, p, s));
        LinearImage one;
        {
            // The limit lasts as long as this object, so the block ends it before the next
            // pattern's unrestricted run.
            tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
            one = demosaic::demosaic(cfa_image(w, h, p, s));
        }
        EXPECT_TRUE(all.pixels == one.pixels) << p.width << "x" << p.height;
    }
}

}  // namespace
}  // namespace orvan
