/*
 * Drives the RAW code without a real RAW file: colour cells are detected and classified from
 * hand-made code maps, and raw::prepare is fed RawData built in memory. Most cases sit in tables
 * that one parameterised test walks, while small builders supply a neutral input of which a case
 * changes only what it examines. The prepare tests compare finished samples, the matrix, the
 * orientation or an error text. The last two tests call raw::decode with paths and rely on no
 * reader being installed in the test program.
 */
#include "photo/raw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvan {
namespace {

// A 48 × 48 map from a generating function of (row, column).
template <class F>
std::array<std::uint8_t, 48 * 48> map_of(F code) {
    // Stored row by row, so the code of (r, c) is at 48 * r + c; the Detect test reads the map
    // back with the same formula.
    std::array<std::uint8_t, 48 * 48> m{};
    for (std::size_t r = 0; r < 48; ++r)
        for (std::size_t c = 0; c < 48; ++c) m[48 * r + c] = static_cast<std::uint8_t>(code(r, c));
    return m;
}

// Six rows of six codes, with 20 greens (1), 8 reds (0) and 8 blues (2). The greens alone repeat
// every 3 columns and every 3 rows, while red and blue change places, so the full cell is 6 × 6.
// The broken variants further down each spoil one of these properties.
const std::vector<std::uint8_t> kXtrans = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                           1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};

struct DetectCase {
    // Becomes the suffix of the test name through the lambda that ends the instantiation.
    // GoogleTest takes letters, digits and underscores there, and names within one table must be
    // unique.
    const char* name;
    std::array<std::uint8_t, 48 * 48> map;
    std::size_t width, height;
};

class Detect : public ::testing::TestWithParam<DetectCase> {};

// The detected cell must be the top left corner of the map. The two are indexed with different
// strides: the cell is packed at its own width, the map keeps 48 codes a row.
TEST_P(Detect, FindsTheSmallestRepeatingCell) {
    const auto& c = GetParam();
    const CfaPattern p = CfaPattern::detect(c.map);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    // Ends the test on a wrong size, since the loop below would otherwise read beyond the end of
    // codes.
    ASSERT_EQ(p.codes.size(), c.width * c.height);
    for (std::size_t r = 0; r < c.height; ++r)
        for (std::size_t col = 0; col < c.width; ++col)
            EXPECT_EQ(p.codes[r * c.width + col], c.map[48 * r + col]);
}

// Width and height are found independently, as columns_2_rows_6 shows: its columns alternate, but
// only every sixth row adds 2. The flat map would repeat after a single pixel, yet 2 × 2 is
// expected, so a cell is never reported smaller than that here.
INSTANTIATE_TEST_SUITE_P(
    Maps, Detect,
    ::testing::Values(
        DetectCase{"bayer", map_of([](auto r, auto c) {
                       // The sum is compared with 0 before the conditional applies: (0, 0) gives
                       // 0, (0, 1) and (1, 0) give 1, and (1, 1) gives 2.
                       return (r % 2) * 2 + (c % 2) == 0 ? 0 : (r % 2 && c % 2) ? 2 : 1;
                   }),
                   2, 2},
        DetectCase{"xtrans", map_of([](auto r, auto c) { return kXtrans[(r % 6) * 6 + c % 6]; }), 6,
                   6},
        DetectCase{"columns_2_rows_6",
                   map_of([](auto r, auto c) { return (c % 2) + (r % 6 == 5 ? 2 : 0); }), 2, 6},
        DetectCase{"period_8",
                   map_of([](auto r, auto c) { return (r % 8 == 0 && c % 8 == 3) ? 2 : 1; }), 8, 8},
        DetectCase{"no_repetition", map_of([](auto r, auto c) {
                       // Row 0 holds one 2, at column 0, and one 0, at column 47, with 1 between
                       // them; column 0 reads the same downwards. No shorter shift maps either
                       // onto itself, so the whole 48 × 48 map is the cell.
                       return (r * 7 + c * c) % 3 == 0 && r == c ? 2 : (r + c == 47 ? 0 : 1);
                   }),
                   48, 48},
        DetectCase{"flat", map_of([](auto, auto) { return 1; }), 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

struct PatternCase {
    const char* name;
    CfaPattern pattern;
    bool bayer, xtrans;
};

class PatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternTest, TellsBayerAndXtrans) {
    EXPECT_EQ(GetParam().pattern.is_bayer(), GetParam().bayer);
    EXPECT_EQ(GetParam().pattern.is_xtrans(), GetParam().xtrans);
}

// Takes the codes by value, so the shared kXtrans stays intact for the other cases. A swap cannot
// change how often each code occurs, which leaves position as the only thing wrong.
std::vector<std::uint8_t> swapped(std::vector<std::uint8_t> codes, std::size_t a, std::size_t b) {
    std::swap(codes[a], codes[b]);
    return codes;
}

// Unlike a swap, this changes the counts: putting 2 at index 2 of kXtrans turns a red into a blue,
// giving 7 reds and 9 blues with the greens untouched.
std::vector<std::uint8_t> replaced(std::vector<std::uint8_t> codes, std::size_t i, std::uint8_t v) {
    codes[i] = v;
    return codes;
}

// A 2 × 2 cell counts as Bayer only with its greens on a diagonal and one red and one blue on the
// other; code 3 may stand for a green. The size matters too: two_by_six is the rggb cell stacked
// three times, and is still neither kind.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternTest,
    ::testing::Values(
        PatternCase{"rggb", {2, 2, {0, 1, 1, 2}}, true, false},
        PatternCase{"bggr", {2, 2, {2, 1, 1, 0}}, true, false},
        PatternCase{"grbg", {2, 2, {1, 0, 2, 1}}, true, false},
        PatternCase{"second_green_3", {2, 2, {0, 1, 3, 2}}, true, false},
        PatternCase{"greens_in_a_row", {2, 2, {1, 1, 0, 2}}, false, false},
        PatternCase{"two_reds", {2, 2, {0, 1, 1, 0}}, false, false},
        PatternCase{"xtrans", {6, 6, kXtrans}, false, true},
        // Same counts, but a green moved off the 3-periodic grid.
        PatternCase{"xtrans_broken_repeat", {6, 6, swapped(kXtrans, 0, 2)}, false, false},
        // The repeat holds for greenness, but red and blue counts differ.
        PatternCase{"xtrans_wrong_counts", {6, 6, replaced(kXtrans, 2, 2)}, false, false},
        PatternCase{"six_by_six_all_green", {6, 6, std::vector<std::uint8_t>(36, 1)}, false, false},
        PatternCase{"two_by_six", {2, 6, {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Arguments are column first, then row. For (100, 51) the remainders are 0 and 1, so the index is
// 1 * 2 + 0 = 2 and the code is 3. code_at returns that 3 as stored, while colour_at answers 1 for
// the same place in the cell.
TEST(CfaPattern, ColourAtRepeatsTheCellAndFoldsCodeThreeIntoGreen) {
    const CfaPattern p{2, 2, {0, 1, 3, 2}};
    EXPECT_EQ(p.colour_at(0, 0), 0);
    EXPECT_EQ(p.colour_at(1, 0), 1);
    EXPECT_EQ(p.colour_at(0, 1), 1);
    EXPECT_EQ(p.colour_at(1, 1), 2);
    EXPECT_EQ(p.colour_at(101, 51), 2);
    EXPECT_EQ(p.code_at(100, 51), 3);
}

// --- prepare: the steps of decoding after the reader ---

std::vector<float> plain(const RawSamples& s) { return {s.begin(), s.end()}; }

// A neutral picture: unit multipliers, an identity matrix and upright orientation leave the
// samples as given, so a difference in the result comes from what the test changed. The samples
// always match w × h, which a test changing the layout has to keep up itself.
RawData cfa_data(std::uint32_t w, std::uint32_t h, float value) {
    RawData d;
    d.width = w;
    d.height = h;
    // The second green has its own code 3, so that the fourth multiplier can show in the result.
    d.layout.kind = SensorLayout::Cfa{CfaPattern{2, 2, {0, 1, 3, 2}}};
    d.samples.assign(std::size_t{w} * h, value);
    d.camera_multipliers = {1, 1, 1, 1};
    d.daylight_multipliers = {1, 1, 1, 1};
    d.colors = 3;
    d.camera_to_srgb = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    d.orientation = 1;
    return d;
}

struct GainCase {
    const char* name;
    std::array<float, 4> camera, daylight;
    std::uint32_t colors;
    std::array<float, 4> gains;  // expected for codes 0..3
};

class Gains : public ::testing::TestWithParam<GainCase> {};

// Expected samples are the input times the gain of the code at that pixel, capped at 1. Starting
// from 0.25 keeps even the largest gain in the table, 4, from being clipped, so a wrong gain is
// not hidden by the cap.
TEST_P(Gains, ScaleEachCodeWithTheSmallestGainOne) {
    const auto& c = GetParam();
    RawData d = cfa_data(4, 4, 0.25f);
    d.camera_multipliers = c.camera;
    d.daylight_multipliers = c.daylight;
    d.colors = c.colors;
    const auto image = raw::prepare(std::move(d));
    ASSERT_TRUE(image.has_value()) << image.error();
    // Must be the same cell as in cfa_data, since it tells which gain each pixel should have
    // received.
    const CfaPattern p{2, 2, {0, 1, 3, 2}};
    for (std::size_t y = 0; y < 4; ++y)
        for (std::size_t x = 0; x < 4; ++x)
            EXPECT_FLOAT_EQ(image->samples[y * 4 + x],
                            std::min(0.25f * c.gains[p.code_at(x, y)], 1.0f))
                << x << "," << y;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A set is divided by its smallest used gain: {4, 2, 3} becomes {2, 1, 1.5}. One zero, negative or
// NaN entry among the first three rejects the whole camera set in favour of daylight, and if that
// fails too, every gain is 1. The fourth entry counts only with four colours, where 0.5 as the
// smallest doubles the others; with three, a zero there does no harm and code 3 gets the same gain
// as green.
INSTANTIATE_TEST_SUITE_P(
    Multipliers, Gains,
    ::testing::Values(
        GainCase{"camera", {2.0f, 1.0f, 1.5f, 0.0f}, {9, 9, 9, 9}, 3, {2.0f, 1.0f, 1.5f, 1.0f}},
        GainCase{"normalised_to_smallest",
                 {4.0f, 2.0f, 3.0f, 0.0f},
                 {9, 9, 9, 9},
                 3,
                 {2.0f, 1.0f, 1.5f, 1.0f}},
        GainCase{"zero_camera_uses_daylight",
                 {0.0f, 1.0f, 1.0f, 0.0f},
                 {1.5f, 1.0f, 3.0f, 0.0f},
                 3,
                 {1.5f, 1.0f, 3.0f, 1.0f}},
        GainCase{"negative_camera_uses_daylight",
                 {2.0f, -1.0f, 1.0f, 0.0f},
                 {1.5f, 1.0f, 3.0f, 0.0f},
                 3,
                 {1.5f, 1.0f, 3.0f, 1.0f}},
        GainCase{"nan_camera_uses_daylight",
                 {kNaN, 1.0f, 1.0f, 0.0f},
                 {1.5f, 1.0f, 3.0f, 0.0f},
                 3,
                 {1.5f, 1.0f, 3.0f, 1.0f}},
        GainCase{"both_unusable", {0, 0, 0, 0}, {kInf, 1, 1, 1}, 3, {1, 1, 1, 1}},
        GainCase{"fourth_colour_kept",
                 {2.0f, 1.0f, 1.5f, 1.25f},
                 {9, 9, 9, 9},
                 4,
                 {2.0f, 1.0f, 1.5f, 1.25f}},
        GainCase{"fourth_only_with_four_colours",
                 {2.0f, 1.0f, 1.5f, 1.25f},
                 {9, 9, 9, 9},
                 3,
                 {2.0f, 1.0f, 1.5f, 1.0f}},
        GainCase{"fourth_smallest",
                 {2.0f, 1.0f, 1.5f, 0.5f},
                 {9, 9, 9, 9},
                 4,
                 {4.0f, 2.0f, 3.0f, 1.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the gains 2, 1 and 2 for codes 0, 1 and 2, the samples become 1.8, 0, 0.6 and 1.4. The
// third pixel has code 3 and keeps its value, and the two above 1 are cut to 1.
TEST(Prepare, ClipsAtOneButNotBelow) {
    RawData d = cfa_data(2, 2, 0.0f);
    d.samples = {0.9f, 0.0f, 0.6f, 0.7f};
    d.camera_multipliers = {2.0f, 1.0f, 2.0f, 0.0f};
    const auto image = raw::prepare(std::move(d));
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(plain(image->samples), (std::vector<float>{1.0f, 0.0f, 0.6f, 1.0f}));
}

// Two pixels of four interleaved samples. The fourth multiplier, 3, must leave no trace: 0.2 and
// 0.6 come out unchanged in the last channel, while 0.6 * 2 in the first is clipped to 1. The
// products with 1.5 are spelled out because the comparison is exact and needs the same rounding.
TEST(Prepare, ScalesThreeOfFourChannelsAndKeepsTheFourth) {
    RawData d = cfa_data(1, 2, 0.0f);
    d.layout.kind = SensorLayout::Channels{4};
    d.samples = {0.2f, 0.2f, 0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 0.6f};
    d.camera_multipliers = {2.0f, 1.0f, 1.5f, 3.0f};
    const auto image = raw::prepare(std::move(d));
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(plain(image->samples),
              (std::vector<float>{0.4f, 0.2f, 0.2f * 1.5f, 0.2f, 1.0f, 0.6f, 0.6f * 1.5f, 0.6f}));
}

// The multipliers and the matrix are deliberately not neutral, so applying either to a mono
// picture would show.
TEST(Prepare, LeavesMonoUnscaledWithTheIdentity) {
    RawData d = cfa_data(2, 1, 0.0f);
    d.layout.kind = SensorLayout::Mono{};
    d.samples = {0.3f, 0.9f};
    d.camera_multipliers = {4.0f, 1.0f, 2.0f, 0.0f};
    d.camera_to_srgb = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}};
    const auto image = raw::prepare(std::move(d));
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(plain(image->samples), (std::vector<float>{0.3f, 0.9f}));
    EXPECT_EQ(image->camera_to_srgb, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

struct MatrixCase {
    const char* name;
    std::array<std::array<float, 4>, 3> camera;
    std::array<float, 9> expected;  // column by column
};

class Matrix : public ::testing::TestWithParam<MatrixCase> {};

// Input is three rows of four, output nine values by column, so row i of column j lands at 3 * j +
// i. The fourth column is added to the second: in fourth_colour_into_green, 0.25 + 0.5 gives the
// 0.75 at index 3. These entries are exact in binary, which permits the plain equality.
TEST_P(Matrix, FoldsTheFourthColourIntoGreenOrFallsBackToTheIdentity) {
    RawData d = cfa_data(2, 2, 0.5f);
    d.camera_to_srgb = GetParam().camera;
    const auto image = raw::prepare(std::move(d));
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->camera_to_srgb, GetParam().expected);
}

// A bad matrix is replaced whole, never repaired by entry: the 2 in nan_entry is dropped as well.
// The 1e-3 diagonal is invertible, but its determinant is only about 1e-9; in singular_rows the
// second row is twice the first, so the determinant is 0.
INSTANTIATE_TEST_SUITE_P(
    Matrices, Matrix,
    ::testing::Values(
        MatrixCase{"stored_column_by_column",
                   {{{1.5f, -0.25f, -0.25f, 0.0f},
                     {-0.5f, 1.75f, -0.25f, 0.0f},
                     {0.0f, -0.5f, 1.5f, 0.0f}}},
                   {1.5f, -0.5f, 0.0f, -0.25f, 1.75f, -0.5f, -0.25f, -0.25f, 1.5f}},
        MatrixCase{
            "fourth_colour_into_green",
            {{{1.0f, 0.25f, 0.0f, 0.5f}, {0.0f, 0.5f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.0f}}},
            {1.0f, 0.0f, 0.0f, 0.75f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
        MatrixCase{"nan_entry",
                   {{{1.0f, kNaN, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f, 0.0f}}},
                   {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        MatrixCase{"nearly_singular",
                   {{{1e-3f, 0, 0, 0}, {0, 1e-3f, 0, 0}, {0, 0, 1e-3f, 0}}},
                   {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        MatrixCase{"singular_rows",
                   {{{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}}},
                   {1, 0, 0, 0, 1, 0, 0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    RawData data;
    std::string error;
};

class PrepareFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(PrepareFails, WithItsText) {
    const auto image = raw::prepare(GetParam().data);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), GetParam().error);
}

// Resizes the samples to the new channel count, so that the buffer fits the dimensions and the
// count itself is what gets refused.
RawData with_layout(RawData d, SensorLayout::Channels ch) {
    d.layout.kind = ch;
    d.samples.resize(std::size_t{d.width} * d.height * ch.count);
    return d;
}

// Changes the dimensions but keeps the single sample of a 1 × 1 picture, so even the 40000 × 20000
// case allocates next to nothing.
RawData sized(std::uint32_t w, std::uint32_t h) {
    RawData d = cfa_data(1, 1, 0.5f);
    d.width = w;
    d.height = h;
    return d;
}

// The zero and too_large cases also hold the wrong number of samples, so their texts require the
// dimensions to be checked before the buffer size. Only samples_missing, with 1 sample where 9 are
// needed, gets as far as the size message.
INSTANTIATE_TEST_SUITE_P(
    Faults, PrepareFails,
    ::testing::Values(FailCase{"zero_width", sized(0, 5), "invalid RAW dimensions"},
                      FailCase{"zero_height", sized(5, 0), "invalid RAW dimensions"},
                      FailCase{"two_channels", with_layout(cfa_data(2, 2, 0), {2}),
                               "unsupported RAW layout with 2 samples per pixel"},
                      FailCase{"one_channel", with_layout(cfa_data(2, 2, 0), {1}),
                               "unsupported RAW layout with 1 samples per pixel"},
                      FailCase{"too_large", sized(40000, 20000),
                               "the RAW picture is too large: 40000 × 20000 pixels"},
                      FailCase{"samples_missing", sized(3, 3),
                               "RAW buffer size does not match dimensions"}),
    [](const auto& info) { return std::string(info.param.name); });

// EXIF values 2 to 8 map to one less, so 6 gives 5. The value 1 is upright and gives 0, as do 0
// and 9, which lie outside the EXIF range and must not fail the picture.
TEST(Prepare, TurnsTheExifOrientationIntoItsCode) {
    for (int exif = 0; exif <= 9; ++exif) {
        RawData d = cfa_data(2, 2, 0.5f);
        d.orientation = static_cast<std::uint8_t>(exif);
        const auto image = raw::prepare(std::move(d));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->orientation, exif >= 2 && exif <= 8 ? exif - 1 : 0) << exif;
    }
}

// The path error has to win although no reader is installed either, so the file is opened before
// the reader is looked for.
TEST(Decode, ReportsAFileThatCannotBeReadAsIo) {
    const auto image = raw::decode("/nonexistent/folder/photo.dng");
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().kind, LoadError::Kind::Io);
    EXPECT_EQ(image.error().detail, "No such file or directory (os error 2)");
    EXPECT_FALSE(raw::preview("/nonexistent/folder/photo.dng").has_value());
    EXPECT_FALSE(raw::metadata("/nonexistent/folder/photo.dng").has_value());
}

TEST(Decode, WithoutTheReaderSaysRawSupportIsMissing) {
    // film-core alone: nothing installed a reader.
    ASSERT_EQ(raw::backend(), nullptr);
    // Any readable file will do: it only has to get past the Io error, and its contents do not
    // matter for the expected message.
    const auto image = raw::decode(ORVAN_SOURCE_DIR "/CMakeLists.txt");
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), LoadError::raw("RAW support is not built into this program"));
}

}  // namespace
}  // namespace orvan
