// The LibRaw adapter on small synthesised DNG files.

#include "adapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng_writer.h"
#include "reader.h"

namespace orvan::adapter {
namespace {

using testing::DngContent;

// A 2 × 2 mosaic with red at the top left, green beside and below it, and blue at the lower right.
// The samples are a ramp, so a test can work out the value at a row and column as (row × w +
// column) % 5000. At the default size they run from 0 to 767, which puts the first 256 below the
// black level.
DngContent bayer(std::uint32_t w = 32, std::uint32_t h = 24) {
    DngContent s;
    s.width = w;
    s.height = h;
    s.cfa_width = 2;
    s.cfa_height = 2;
    s.cfa = {0, 1, 1, 2};
    s.black = 256;
    s.white = 4095;
    for (std::uint32_t i = 0; i < w * h; ++i)
        s.data.push_back(static_cast<std::uint16_t>(i % 5000));
    return s;
}

// An opened reader over bytes it does not own; closed on destruction.
struct Opened {
    // `bytes` is filled before the body opens a reader over it. The code is kept rather than
    // checked, so each test decides what a failed opening means.
    explicit Opened(const DngContent& content) : bytes(testing::dng_bytes(content)) {
        code = raw_open_buffer(bytes.data(), bytes.size(), &handle);
    }
    // Runs before `bytes` is destroyed, so the reader never outlives the memory it reads.
    ~Opened() { raw_close(handle); }
    big::Vector<std::uint8_t> bytes;
    Handle handle = nullptr;
    int code = 0;
};

// Pins the order of calls that RawFile::unpack depends on: the picture's description and rows are
// refused with a code of their own until `raw_unpack` has succeeded, and unpacking again does no
// harm.
TEST(Adapter, RefusesPictureCallsBeforeUnpacking) {
    Opened raw(bayer());
    ASSERT_EQ(raw.code, 0);
    RawInfo info{};
    EXPECT_EQ(raw_info(raw.handle, &info), kNotUnpacked);
    float out[32];
    EXPECT_EQ(raw_copy_rows(raw.handle, 0, 1, out, 32), kNotUnpacked);
    EXPECT_STREQ(raw_error_text(kNotUnpacked), "RAW data not unpacked");
    ASSERT_EQ(raw_unpack(raw.handle), 0);
    EXPECT_EQ(raw_unpack(raw.handle), 0);  // a second call is a no-op
    EXPECT_EQ(raw_info(raw.handle, &info), 0);
}

// One call of `raw_copy_rows` on the 32 × 24 picture: the rows asked for, the length claimed for
// the buffer and the code expected back.
struct RangeCase {
    const char* name;
    std::int32_t first, count;
    std::uint64_t length;  // floats
    int code;
};

class CopyRows : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CopyRows, ChecksTheRangeAndLengthBeforeWriting) {
    Opened raw(bayer());
    ASSERT_EQ(raw_unpack(raw.handle), 0);
    const auto& c = GetParam();
    // Holds 960 floats, more than the longest length passed (32 × 24 = 768), so a write within
    // that length stays inside the vector. The fill of -7 lies outside the 0 to 1 range of real
    // output, so even one written sample would show.
    std::vector<float> out(32 * 30, -7.0f);
    EXPECT_EQ(raw_copy_rows(raw.handle, c.first, c.count, out.data(), c.length), c.code);
    if (c.code != 0) {
        // A refused call must leave the buffer untouched, not just return the code.
        for (float v : out) ASSERT_EQ(v, -7.0f);
    }
}

// The accepted cases mark the limits: row 24 is a valid start only for zero rows, while 25 is not.
// The length has to be exact, so two rows need 64 floats and both 63 and 65 are refused. In
// `huge_count`, 1 + 0x7fffffff does not fit a signed 32-bit number, so the end of the range has to
// be worked out without that overflow.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CopyRows,
    ::testing::Values(RangeCase{"all_rows", 0, 24, 32 * 24, 0}, RangeCase{"last_row", 23, 1, 32, 0},
                      RangeCase{"no_rows", 24, 0, 0, 0},
                      RangeCase{"past_the_end", 23, 2, 64, kBadBuffer},
                      RangeCase{"start_past_the_end", 25, 0, 0, kBadBuffer},
                      RangeCase{"negative_first_row", -1, 1, 32, kBadBuffer},
                      // -8 + 8 wraps to 0 when taken as unsigned.
                      RangeCase{"negative_row_wrapping_to_zero", -8, 8, 8 * 32, kBadBuffer},
                      RangeCase{"negative_count", 4, -2, 0, kBadBuffer},
                      RangeCase{"huge_count", 1, 0x7fffffff, 32, kBadBuffer},
                      RangeCase{"short_buffer", 0, 2, 63, kBadBuffer},
                      RangeCase{"long_buffer", 0, 2, 65, kBadBuffer}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixes the formula (sample - black) / (white - black), clamped to 0..1. With black 256 and white
// 4095 the sample 1000 gives 744 / 3839, about 0.194, while 0 and 9000 end at the two limits.
TEST(Adapter, NormalisesSamplesBetweenBlackAndWhite) {
    DngContent s = bayer();
    s.data[0] = 0;     // below black
    s.data[1] = 256;   // black
    s.data[2] = 1000;  // between
    s.data[3] = 4095;  // white
    s.data[4] = 9000;  // above white
    Opened raw(s);
    ASSERT_EQ(raw_unpack(raw.handle), 0);
    std::vector<float> row(32);
    ASSERT_EQ(raw_copy_rows(raw.handle, 0, 1, row.data(), 32), 0);
    EXPECT_EQ(row[0], 0.0f);
    EXPECT_EQ(row[1], 0.0f);
    EXPECT_EQ(row[2], (1000.0f - 256.0f) / (4095.0f - 256.0f));
    EXPECT_EQ(row[3], 1.0f);
    EXPECT_EQ(row[4], 1.0f);

    // A white level not above black: the sample minus black, clamped.
    raw.handle->imgdata.color.maximum = 100;
    ASSERT_EQ(raw_copy_rows(raw.handle, 0, 1, row.data(), 32), 0);
    EXPECT_EQ(row[0], 0.0f);
    EXPECT_EQ(row[1], 0.0f);
    EXPECT_EQ(row[2], 1.0f);
}

TEST(Adapter, AddsPerColourAndGridBlackLevels) {
    Opened raw(bayer());
    ASSERT_EQ(raw_unpack(raw.handle), 0);
    auto& color = raw.handle->imgdata.color;
    color.black = 100;
    color.cblack[0] = 50;  // red
    color.cblack[3] = 7;   // second green
    // Index 3 is the green of the odd rows, which has a black level apart from the green at index
    // 1.
    color.cblack[4] = 1;   // a 1 × 2 grid
    color.cblack[5] = 2;
    color.cblack[6] = 0;
    color.cblack[7] = 10;
    std::vector<float> rows(64);
    ASSERT_EQ(raw_copy_rows(raw.handle, 0, 2, rows.data(), 64), 0);
    const auto expect = [&](std::size_t r, std::size_t c, float black) {
        const float s = static_cast<float>((r * 32 + c) % 5000);
        EXPECT_EQ(rows[r * 32 + c], std::clamp((s - black) / (4095.0f - black), 0.0f, 1.0f))
            << r << "," << c;
    };
    // The black level is the sum of the common level, the colour's own and the grid's for that
    // column. Red in an even column has 100 + 50 + 0 = 150, the second green 100 + 7 + 0 = 107,
    // and blue in an odd column 100 + 0 + 10 = 110.
    expect(0, 10, 150);  // red, even column
    expect(0, 11, 110);  // green, odd column
    expect(1, 10, 107);  // second green
    expect(1, 11, 110);  // blue
}

TEST(Adapter, LevelsFromElsewhereNormaliseInsideTheRecordToValuesInRange) {
    // Levels as a damaged helper answer might give them: a grid far wider
    // than the record, positions that wrap, colour codes out of range,
    // levels that are not numbers.
    const std::uint16_t rows[2][8] = {{0, 1, 100, 1000, 4095, 65535, 7, 9},
                                      {65535, 0, 3, 5, 8, 13, 21, 34}};
    struct Case {
        std::int32_t layout;
        std::uint32_t samples, grid_rows, grid_columns, grid_row;
        float white;
    };
    for (const Case c : {Case{0, 1, 3, 5000, 0xFFFFFFF0u, 4095.0f},
                         Case{0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 7, std::nanf("")},
                         Case{1, 4, 2, 2, 0, -1.0f}, Case{2, 1, 1, 4098, 0, 1e30f}}) {
        auto levels = std::make_unique<Levels>();
        // Keeps width × samples at 8 in each case, the number of values in a row of the table: 4
        // samples make 2 pixels, 1 sample makes 8.
        levels->width = 8 / c.samples;
        levels->samples_per_pixel = c.samples;
        levels->layout = c.layout;
        // The black levels are 0, 4000, 8000 and 12000, so a white of 4095 lies above two of them
        // and below the others.
        for (int q = 0; q < 4; ++q) levels->white[q] = c.white, levels->black[q] = 4000u * q;
        levels->grid_rows = c.grid_rows, levels->grid_columns = c.grid_columns;
        levels->grid_row = c.grid_row, levels->grid_column = 0xFFFFFFFFu;
        for (auto& g : levels->grid) g = 77;
        for (auto& code : levels->colours) code = 255;
        float out[16];
        // Starts at row 46, so adding a `grid_row` of 0xFFFFFFF0 in 32 bits wraps round to 30. The
        // stride is given in bytes, 16 for eight 16-bit values, and the two rows fill the 16
        // floats of `out`.
        normalise_rows(*levels, 46, 2, reinterpret_cast<const std::uint8_t*>(rows), sizeof rows[0],
                       out);
        // A NaN fails both comparisons, so this also catches a white level that is not a number
        // leaking into the output.
        for (float v : out) EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
}

// The inset crop as the reader sees it, on every LibRaw release.
libraw_raw_inset_crop_t& inset_of(Handle h) {
#if LIBRAW_VERSION >= LIBRAW_MAKE_VERSION(0, 21, 0)
    // LibRaw 0.21 and later keep several inset crops in an array, of which the first is used;
    // earlier releases have a single struct.
    return h->imgdata.sizes.raw_inset_crops[0];
#else
    return h->imgdata.sizes.raw_inset_crop;
#endif
}

// A crop in sensor coordinates, and whether the adapter is expected to take it as the picture or
// to fall back to the visible area.
struct InsetCase {
    const char* name;
    std::uint16_t left, top, width, height;
    bool used;
};

class InsetCrop : public ::testing::TestWithParam<InsetCase> {};

TEST_P(InsetCrop, BecomesThePictureOnlyWhenSane) {
    // Visible area: 40 × 32 at (4, 2) of a 48 × 36 sensor.
    DngContent s = bayer(48, 36);
    // The order is top, left, bottom, right: rows 2 to 34 and columns 4 to 44, which gives the 40
    // × 32 area.
    s.active_area = std::array<std::uint32_t, 4>{2, 4, 34, 44};
    Opened raw(s);
    ASSERT_EQ(raw.code, 0);
    const auto& c = GetParam();
    // Written between opening and unpacking, so the values replace whatever the file gave before
    // the picture's area is settled.
    auto& inset = inset_of(raw.handle);
    inset.cleft = c.left;
    inset.ctop = c.top;
    inset.cwidth = c.width;
    inset.cheight = c.height;
    ASSERT_EQ(raw_unpack(raw.handle), 0);
    RawInfo info{};
    ASSERT_EQ(raw_info(raw.handle, &info), 0);
    // A refused crop must fall back as a whole to the visible area at (4, 2), not just in the side
    // that was wrong.
    const std::uint32_t left = c.used ? c.left : 4, top = c.used ? c.top : 2;
    EXPECT_EQ(info.width, c.used ? c.width : 40u);
    EXPECT_EQ(info.height, c.used ? c.height : 32u);
    // The colour map and the rows start at the crop's top-left photosite.
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t col = 0; col < 4; ++col) {
            // Colours follow the position on the sensor, not in the crop. For the crop at left 6,
            // top 3 the picture's first pixel has y = 3 and x = 6, an odd row and even column, so
            // the map must begin with 3, the second green, instead of red.
            const std::uint32_t y = top + r, x = left + col;
            EXPECT_EQ(info.cfa[48 * r + col], (y % 2) * 2 + (x % 2) == 0   ? 0
                                              : (y % 2 == 1 && x % 2 == 1) ? 2
                                              : (y % 2 == 0)               ? 1
                                                                           : 3);
        }
    std::vector<float> row(info.width);
    ASSERT_EQ(raw_copy_rows(raw.handle, 0, 1, row.data(), row.size()), 0);
    const float first = static_cast<float>((top * 48 + left) % 5000);
    EXPECT_EQ(row[0], std::clamp((first - 256.0f) / (4095.0f - 256.0f), 0.0f, 1.0f));
}

// The limits follow from the visible area, columns 4 to 44 and rows 2 to 34. A crop must lie
// inside it: 20 + 30 = 50 is past the right edge and 20 + 20 = 40 past the bottom. It must also be
// at least half as wide and high, so 20 × 16 is taken while a width of 19 or a height of 15 is
// not.
INSTANTIATE_TEST_SUITE_P(Crops, InsetCrop,
                         ::testing::Values(InsetCase{"valid", 6, 3, 30, 20, true},
                                           InsetCase{"exactly_half", 5, 2, 20, 16, true},
                                           InsetCase{"whole_visible_area", 4, 2, 40, 32, true},
                                           InsetCase{"unset_left", 65535, 3, 30, 20, false},
                                           InsetCase{"unset_top", 6, 65535, 30, 20, false},
                                           InsetCase{"zero_width", 6, 3, 0, 20, false},
                                           InsetCase{"zero_height", 6, 3, 30, 0, false},
                                           InsetCase{"left_of_the_visible_area", 3, 3, 30, 20,
                                                     false},
                                           InsetCase{"above_the_visible_area", 6, 1, 30, 20, false},
                                           InsetCase{"past_the_right", 20, 3, 30, 20, false},
                                           InsetCase{"past_the_bottom", 6, 20, 30, 20, false},
                                           InsetCase{"under_half_wide", 6, 3, 19, 20, false},
                                           InsetCase{"under_half_high", 6, 3, 30, 15, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sizes that reach past the sensor are cut to what is left of it rather than refused: 48 - 4 = 44
// columns and 36 - 2 = 34 rows.
TEST(Adapter, CutsAVisibleAreaThatReachesPastTheSensor) {
    DngContent s = bayer(48, 36);
    s.active_area = std::array<std::uint32_t, 4>{2, 4, 34, 44};
    Opened raw(s);
    auto& sizes = raw.handle->imgdata.sizes;
    sizes.width = 50;   // 4 + 50 > 48
    sizes.height = 40;  // 2 + 40 > 36
    ASSERT_EQ(raw_unpack(raw.handle), 0);
    RawInfo info{};
    ASSERT_EQ(raw_info(raw.handle, &info), 0);
    EXPECT_EQ(info.width, 44u);
    EXPECT_EQ(info.height, 34u);
}

TEST(Adapter, ReportsAlreadyAppliedWhiteBalanceAsOnes) {
    DngContent s = bayer();
    s.as_shot_neutral = std::array<double, 3>{0.5, 1.0, 0.8};
    Opened raw(s);
    ASSERT_EQ(raw_unpack(raw.handle), 0);
    RawInfo info{};
    // Set after unpacking and before `raw_info`, which has to look at the flag itself. Only the
    // camera multipliers turn into ones; the daylight ones still come from `pre_mul`.
    raw.handle->imgdata.color.as_shot_wb_applied = 1;
    ASSERT_EQ(raw_info(raw.handle, &info), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(info.camera_multipliers[k], 1.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(info.daylight_multipliers[k], raw.handle->imgdata.color.pre_mul[k]);
}

// The header alone claims the size, so the file opens without error and the refusal has to come
// from `raw_unpack`.
TEST(Adapter, RefusesAnEnormousSensorBeforeUnpacking) {
    DngContent s = bayer();
    s.width = 30000;  // 600 million photosites, with almost no data behind them
    s.height = 20000;
    Opened raw(s);
    ASSERT_EQ(raw.code, 0);
    EXPECT_EQ(raw_unpack(raw.handle), kTooLarge);
    EXPECT_STREQ(raw_error_text(kTooLarge), "the RAW picture is too large");
}

// A file and the step at which it fails. When `open_code` is not 0 the unpack code is not looked
// at, and `text` belongs to whichever step failed.
struct OpenCase {
    const char* name;
    big::Vector<std::uint8_t> bytes;
    int open_code, unpack_code;
    const char* text;
};

class Failures : public ::testing::TestWithParam<OpenCase> {};

TEST_P(Failures, GiveTheirCodeAndText) {
    const auto& c = GetParam();
    Handle h = reinterpret_cast<Handle>(&h);  // must be cleared on failure
    const int open = raw_open_buffer(c.bytes.data(), c.bytes.size(), &h);
    EXPECT_EQ(open, c.open_code);
    // A failed opening leaves no handle, so there is nothing to unpack or close and the test ends
    // here.
    if (open != 0) {
        EXPECT_EQ(h, nullptr);
        EXPECT_STREQ(raw_error_text(open), c.text);
        return;
    }
    const int unpack = raw_unpack(h);
    EXPECT_EQ(unpack, c.unpack_code);
    EXPECT_STREQ(raw_error_text(unpack), c.text);
    raw_close(h);
}

DngContent shifted_strip() {
    DngContent s = bayer();
    // The picture takes 32 × 24 × 2 = 1536 bytes. Read from 1500 bytes further on, it runs past
    // the end of the file, although the directories that describe it are intact; so opening works
    // and unpacking fails.
    s.strip_shift = 1500;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Failures,
    ::testing::Values(OpenCase{"not_raw", big::Vector<std::uint8_t>(1000, 'x'),
                               LIBRAW_FILE_UNSUPPORTED, 0, "not a RAW file Orvan can read"},
                      OpenCase{
                          "empty", {}, LIBRAW_IO_ERROR, 0, "the file looks incomplete or damaged"},
                      OpenCase{"picture_past_the_end", testing::dng_bytes(shifted_strip()), 0,
                               LIBRAW_IO_ERROR, "the file looks incomplete or damaged"}),
    [](const auto& info) { return std::string(info.param.name); });

// The adapter has its own words for some codes, including a few of LibRaw's; for a code such as
// LIBRAW_NO_THUMBNAIL it must pass on LibRaw's text unchanged.
TEST(Adapter, TextsOfOtherCodesAreLibRawsOwn) {
    EXPECT_STREQ(raw_error_text(kNotSupported), "this kind of RAW file isn't supported");
    EXPECT_STREQ(raw_error_text(kBadBuffer), "RAW buffer size does not match dimensions");
    EXPECT_STREQ(raw_error_text(LIBRAW_DATA_ERROR), "the file looks incomplete or damaged");
    EXPECT_STREQ(raw_error_text(LIBRAW_NO_THUMBNAIL), libraw_strerror(LIBRAW_NO_THUMBNAIL));
    raw_close(nullptr);  // ignored
}

}  // namespace
}  // namespace orvan::adapter
