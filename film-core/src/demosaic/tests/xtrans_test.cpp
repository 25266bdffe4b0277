/*
 * Checks the 6 × 6 demosaic from its tables up to whole pictures. The table test verifies the
 * geometry the interpolation relies on; the noise tests compare the frame with the generic
 * demosaic and the interior with a single tile that covers all of it. Other tests call
 * demosaic_strip and demosaic_tile directly to pin down strip order, scratch reuse and tile
 * placement. Grey scenes seen through shifted patterns check the colours themselves.
 */
#include "demosaic/xtrans.h"

#include <gtest/gtest.h>

#include <random>

#include "demosaic/demosaic.h"
#include "demosaic/tests/mosaic.h"

namespace orvan {
namespace {

using testing::grey_scene;
using testing::noise;
using testing::SceneCase;

const CfaPattern kXtrans{6, 6, {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1}};

// The same pattern seen from another photosite: the sensor's cell shifted.
CfaPattern shifted(const CfaPattern& p, std::size_t dx, std::size_t dy) {
    // Coordinates run past the cell, up to 10 for a shift of 5, so this relies on code_at
    // repeating the pattern.
    CfaPattern out = p;
    for (std::size_t y = 0; y < 6; ++y)
        for (std::size_t x = 0; x < 6; ++x) out.codes[y * 6 + x] = p.code_at(x + dx, y + dy);
    return out;
}

// The shifts pair 0..5 across with 0, 5, 4, 3, 2, 1 down, which takes the solitary green through
// all three row phases and all three column phases of the tables.
TEST(XtransTables, HexagonsOfRedAndBlueReachGreensAndTheSolitaryGreenStandsAlone) {
    for (std::size_t shift = 0; shift < 6; ++shift) {
        const CfaPattern p = shifted(kXtrans, shift, (shift * 5) % 6);
        ASSERT_TRUE(p.is_xtrans());
        const auto t = xtrans::XtransTables::build(p);
        // Adding 60, a multiple of 6, keeps the remainder non-negative for offsets above or left
        // of the cell.
        const auto green = [&](int r, int c) { return t.colour[(r + 60) % 6][(c + 60) % 6] == 1; };
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                if (green(r, c)) continue;
                // Only six entries count for red and blue sites; the last two are zero there.
                for (int k = 0; k < 6; ++k) {
                    // The table is indexed modulo 3 yet checked over the full cell: red and blue
                    // swap from one 3 × 3 quarter to the next, but the greens stay in place.
                    const auto [dy, dx] = t.hexagon[r % 3][c % 3][k];
                    EXPECT_TRUE(dy != 0 || dx != 0);
                    EXPECT_TRUE(green(r + dy, c + dx)) << r << "," << c << " k " << k;
                }
            }
        const int sr = t.solitary_row, sc = t.solitary_column;
        EXPECT_TRUE(green(sr, sc));
        EXPECT_FALSE(green(sr + 1, sc) || green(sr - 1, sc) || green(sr, sc + 1) ||
                     green(sr, sc - 1));
    }
}

struct SmallCase {
    const char* name;
    std::size_t width, height;
};

class XtransSmall : public ::testing::TestWithParam<SmallCase> {};

// 39 is one below the smallest side that gets the full interpolation, so the whole buffer, alpha
// included, has to equal the generic one.
TEST_P(XtransSmall, KeepsTheGenericResult) {
    const auto [name, w, h] = GetParam();
    const auto s = noise(w * h, 11);
    EXPECT_EQ(xtrans::demosaic(s, w, h, kXtrans), demosaic::generic(s, w, h, kXtrans));
}

INSTANTIATE_TEST_SUITE_P(Sizes, XtransSmall,
                         ::testing::Values(SmallCase{"narrow_39", 39, 64},
                                           SmallCase{"low_39", 64, 39}, SmallCase{"tiny", 6, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Xtrans, KeepsTheGenericFrameOwnSamplesAndAlpha) {
    const std::size_t w = 70, h = 52;
    const auto s = noise(w * h, 12);
    const auto generic = demosaic::generic(s, w, h, kXtrans);
    const auto out = xtrans::demosaic(s, w, h, kXtrans);
    bool interior_differs = false;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const bool frame = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
            for (int k = 0; k < 3; ++k) {
                if (frame) {
                    EXPECT_EQ(out[4 * i + k], generic[4 * i + k]) << x << "," << y;
                }
                interior_differs |= !frame && out[4 * i + k] != generic[4 * i + k];
                EXPECT_GE(out[4 * i + k], 0.0f);
                EXPECT_LE(out[4 * i + k], 1.0f);
            }
            // Nearly equal, not exact: the own sample goes through a mean of up to four direction
            // images, and adding three equal floats and dividing by 3 may round.
            EXPECT_FLOAT_EQ(out[4 * i + kXtrans.colour_at(x, y)], s[i]) << x << "," << y;
            EXPECT_EQ(out[4 * i + 3], 1.0f);
        }
    EXPECT_TRUE(interior_differs);
}

TEST(Xtrans, StripsAndTilesStitchIntoTheSinglePictureResult) {
    // 16 + 128 + 5 rows: one full strip and one of 5 rows; 16 + 480 + 1
    // columns: each strip ends with a region one column wide. The margin of
    // 16 makes every tile's result equal to one computed over the whole
    // interior at once.
    const std::size_t w = 16 + 480 + 1, h = 16 + 128 + 5;
    const auto s = noise(w * h, 13);
    const auto out = xtrans::demosaic(s, w, h, kXtrans);
    const auto tables = xtrans::XtransTables::build(kXtrans);
    xtrans::TileScratch whole;
    // The region is the whole interior, 133 rows by 481 columns, which the normal path splits into
    // 128 + 5 and 480 + 1.
    xtrans::demosaic_tile(whole, s, w, h, tables, 8, h - 16, 8, w - 16);
    // The comparison below indexes the tile with photo coordinates, which holds only while the
    // tile starts at 0, 0.
    ASSERT_EQ(whole.top, 0u);
    ASSERT_EQ(whole.left, 0u);
    for (std::size_t y = 8; y < h - 8; ++y)
        for (std::size_t x = 8; x < w - 8; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(out[4 * (y * w + x) + k], whole.result[3 * (y * whole.cols + x) + k])
                    << x << "," << y;
}

TEST(Xtrans, StripsGiveThePictureInAnyOrderWithOneReusedScratch) {
    // Two strips (128 rows and 5), each of two tiles (480 columns and 1):
    // a scratch left by a larger or a smaller tile must not change the next.
    const std::size_t w = 16 + 480 + 1, h = 16 + 128 + 5;
    const auto s = noise(w * h, 15);
    const auto expected = xtrans::demosaic(s, w, h, kXtrans);
    const auto tables = xtrans::XtransTables::build(kXtrans);
    for (const bool last_first : {false, true}) {
        // demosaic_strip writes interior colours only, so the frame and alpha must be in place
        // beforehand.
        auto out = demosaic::generic(s, w, h, kXtrans);
        xtrans::TileScratch scratch;
        const std::pair<std::size_t, std::size_t> strips[] = {{8, 128}, {136, 5}};
        for (std::size_t k = 0; k < 2; ++k) {
            const auto [first, rows] = strips[last_first ? 1 - k : k];
            xtrans::demosaic_strip(scratch, out, s, w, h, tables, first, rows);
        }
        EXPECT_TRUE(out == expected) << (last_first ? "last strip first" : "in order");
    }
}

// The first four numbers are the region asked for, the last four the expected tile with its
// margins.
struct TileCase {
    const char* name;
    std::size_t first_row, rows, first_column, columns;
    std::size_t top, left, tile_rows, tile_cols;
};

class TileGeometry : public ::testing::TestWithParam<TileCase> {};

TEST_P(TileGeometry, AddsAMarginOfSixteenCutAtTheEdge) {
    const std::size_t w = 16 + 480 + 1, h = 16 + 128 + 5;
    const auto s = noise(w * h, 14);
    const auto& c = GetParam();
    xtrans::TileScratch scratch;
    xtrans::demosaic_tile(scratch, s, w, h, xtrans::XtransTables::build(kXtrans), c.first_row,
                          c.rows, c.first_column, c.columns);
    EXPECT_EQ(scratch.top, c.top);
    EXPECT_EQ(scratch.left, c.left);
    EXPECT_EQ(scratch.rows, c.tile_rows);
    EXPECT_EQ(scratch.cols, c.tile_cols);
}

// For inner, 20 - 16 = 4 and 100 - 16 = 84 give the corner; rows end at 20 + 40 + 16 = 76 and
// columns at 166, so the tile is 72 × 82. In the other cases at least one side stops at the
// photo's edge.
INSTANTIATE_TEST_SUITE_P(
    Regions, TileGeometry,
    ::testing::Values(TileCase{"first", 8, 128, 8, 480, 0, 0, 149, 497},
                      TileCase{"inner", 20, 40, 100, 50, 4, 84, 72, 82},
                      TileCase{"one_column_at_the_right", 8, 128, 488, 1, 0, 472, 149, 25},
                      TileCase{"five_rows_at_the_bottom", 136, 5, 8, 480, 120, 0, 29, 497}),
    [](const auto& info) { return std::string(info.param.name); });

class XtransScenes : public ::testing::TestWithParam<SceneCase> {};

// The check starts right at the 8-wide frame, because tiles are computed from the mosaic alone and
// never read the generic averages.
TEST_P(XtransScenes, ReproduceAGreyScene) {
    const auto& c = GetParam();
    const std::size_t w = 64, h = 60;
    const auto s = grey_scene(w, h, c.scene);
    for (std::size_t shift = 0; shift < 3; ++shift) {
        const CfaPattern p = shifted(kXtrans, shift, 2 * shift);
        const auto out = xtrans::demosaic(s, w, h, p);
        for (std::size_t y = 8; y < h - 8; ++y)
            for (std::size_t x = 8; x < w - 8; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(out[4 * (y * w + x) + k], c.scene(x, y), c.tolerance)
                        << x << "," << y << " channel " << k;
    }
}

// The ramp ends at 0.1 + 0.012 × 63 = 0.856, so clamping plays no part.
INSTANTIATE_TEST_SUITE_P(
    Scenes, XtransScenes,
    ::testing::Values(
        SceneCase{"flat", [](std::size_t, std::size_t) { return 0.42f; }, 1e-6f},
        SceneCase{"vertical_edge", [](std::size_t x, std::size_t) { return x < 30 ? 0.2f : 0.8f; },
                  1e-4f},
        SceneCase{"horizontal_ramp",
                  [](std::size_t x, std::size_t) { return 0.1f + 0.012f * static_cast<float>(x); },
                  2e-3f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvan
