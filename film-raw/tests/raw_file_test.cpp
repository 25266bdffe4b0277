// The RAW reader on synthesised DNG files, cross-checked with raw-identify.

#include "raw_file.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>

#include "dng_writer.h"
#include "identify.h"
#include "support/memory_budget.h"

namespace orvan {
namespace {

using testing::DngContent;

const std::vector<std::uint8_t> kXtrans = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                           1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};

// Camera colours as a mix of sRGB primaries, rows summing to 2, 1 and 0.5:
// LibRaw normalises the rows, giving daylight multipliers 0.5, 1, 2 and the
// inverse of the normalised mix as the camera-to-sRGB matrix.
const std::array<double, 9> kMix = {1.6, 0.3, 0.1, 0.1, 0.8, 0.1, 0.025, 0.125, 0.35};
// The rows of kMix divided by their sums: the last is 0.025, 0.125, 0.35 over 0.5, which gives
// 0.05, 0.25, 0.7. Its inverse is the predicted camera-to-sRGB matrix.
const std::array<double, 9> kNormalisedMix = {0.8, 0.15, 0.05, 0.1, 0.8, 0.1, 0.05, 0.25, 0.7};

// The common picture of these tests, linear until mosaic adds a pattern. The samples step by 37
// and wrap at 4400, which takes them below the black level and above the white level: sample 0 is
// 0 and sample 111 is 4107, so both ends of the clamping get used.
DngContent base(std::uint32_t w, std::uint32_t h, std::uint16_t samples) {
    DngContent s;
    s.width = w;
    s.height = h;
    s.black = 256;
    s.white = 4095;
    s.samples_per_pixel = samples;
    for (std::uint32_t i = 0; i < w * h * samples; ++i)
        s.data.push_back(static_cast<std::uint16_t>((i * 37) % 4400));
    s.color_matrix = testing::multiply(kMix, testing::kXyzToSrgb);
    s.as_shot_neutral = std::array<double, 3>{0.5, 1.0, 0.8};
    return s;
}

// Patterns are square here: `cw` is both width and height, and `cfa` must bring cw × cw codes in
// row order.
DngContent mosaic(std::uint32_t w, std::uint32_t h, std::uint16_t cw,
                  std::vector<std::uint8_t> cfa) {
    DngContent s = base(w, h, 1);
    s.cfa_width = s.cfa_height = cw;
    s.cfa = std::move(cfa);
    return s;
}

std::filesystem::path temp_file(const std::string& name) { return testing::scratch_path(name); }

// Reads to the end of the stream. A file that cannot be opened gives an empty buffer, not an
// error.
big::Vector<std::uint8_t> read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The value a stored sample must decode to: 256 gives 0, 4095 gives 1, and what lies outside is
// clamped, as 4107 to 1. The result is compared with exact equality, so the arithmetic stays in
// float.
float normalised(std::uint16_t s) {
    return std::clamp((static_cast<float>(s) - 256.0f) / (4095.0f - 256.0f), 0.0f, 1.0f);
}

enum class Kind { cfa, channels, mono };

// One file and what must come out of it. `samples_per_pixel` counts what the decoder delivers and
// can differ from the count in `content`: linear RGB is written with 3 and comes back with 4.
// `name` also names the test, so it has to be unique.
struct KindCase {
    const char* name;
    DngContent content;
    Kind kind;
    std::size_t samples_per_pixel;  // as LibRaw hands them over
    std::uint32_t colors;
};

class Decodes : public ::testing::TestWithParam<KindCase> {};

TEST_P(Decodes, ToThePredictedSamplesPatternBalanceMatrixAndOrientation) {
    const auto& c = GetParam();
    const auto path = temp_file(std::string(c.name) + ".dng");
    ASSERT_TRUE(testing::write_dng(path, c.content));
    auto file = RawFile::open(read_all(path));
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->orientation(), c.content.orientation);
    const auto data = file->decode();
    ASSERT_TRUE(data.has_value()) << data.error();

    EXPECT_EQ(data->width, c.content.width);
    EXPECT_EQ(data->height, c.content.height);
    EXPECT_EQ(data->colors, c.colors);
    EXPECT_EQ(data->orientation, c.content.orientation);
    ASSERT_EQ(data->samples.size(),
              std::size_t{c.content.width} * c.content.height * c.samples_per_pixel);
    // Strides differ between the two buffers: for linear RGB, sample 0 of pixel 1 is delivered at
    // index 4 and was written at index 3. A delivered sample with no written one, the fourth here,
    // must be 0.
    const std::size_t written = c.content.samples_per_pixel;
    for (std::size_t p = 0; p < std::size_t{c.content.width} * c.content.height; ++p)
        for (std::size_t k = 0; k < c.samples_per_pixel; ++k)
            ASSERT_EQ(data->samples[p * c.samples_per_pixel + k],
                      k < written ? normalised(c.content.data[p * written + k]) : 0.0f)
                << "pixel " << p << " sample " << k;

    switch (c.kind) {
        case Kind::cfa: {
            const auto* cfa = std::get_if<SensorLayout::Cfa>(&data->layout.kind);
            ASSERT_NE(cfa, nullptr);
            ASSERT_EQ(cfa->pattern.width, c.content.cfa_width);
            ASSERT_EQ(cfa->pattern.height, c.content.cfa_height);
            for (std::size_t y = 0; y < c.content.cfa_height; ++y)
                for (std::size_t x = 0; x < c.content.cfa_width; ++x)
                    EXPECT_EQ(cfa->pattern.colour_at(x, y),
                              c.content.cfa[y * c.content.cfa_width + x]);
            EXPECT_EQ(cfa->pattern.is_bayer(), c.content.cfa_width == 2);
            EXPECT_EQ(cfa->pattern.is_xtrans(), c.content.cfa_width == 6);
            break;
        }
        case Kind::channels:
            EXPECT_EQ(data->layout.kind, (SensorLayout{SensorLayout::Channels{
                                              static_cast<std::uint32_t>(c.samples_per_pixel)}})
                                             .kind);
            break;
        case Kind::mono:
            EXPECT_TRUE(std::holds_alternative<SensorLayout::Mono>(data->layout.kind));
            break;
    }

    // The colour tags as LibRaw derives them.
    const auto inv = testing::inverse(kNormalisedMix);
    // This holds for monochrome as well, which keeps the file's matrix at this level, while
    // raw::decode gives the identity for it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(data->camera_to_srgb[i][j], inv[3 * i + j], 2e-4) << i << "," << j;
    if (c.colors == 3) {
        // The reciprocals of the as-shot neutral: 1 / 0.5, 1 / 1 and 1 / 0.8.
        EXPECT_NEAR(data->camera_multipliers[0], 2.0f, 1e-5);
        EXPECT_NEAR(data->camera_multipliers[1], 1.0f, 1e-5);
        EXPECT_NEAR(data->camera_multipliers[2], 1.25f, 1e-5);
        EXPECT_NEAR(data->daylight_multipliers[0], 0.5f, 3e-4);
        EXPECT_NEAR(data->daylight_multipliers[1], 1.0f, 3e-4);
        EXPECT_NEAR(data->daylight_multipliers[2], 2.0f, 3e-4);
    }

    // LibRaw's own tool reads the same file the same way.
    const auto id = testing::raw_identify(path);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->width, data->width);
    EXPECT_EQ(id->height, data->height);
    EXPECT_EQ(id->colors, static_cast<int>(c.colors));
    EXPECT_EQ(raw_file::exif_orientation(id->flip), data->orientation);
    EXPECT_EQ(id->black, 256u);
    if (c.kind == Kind::cfa) {
        // 16 photosites, two columns by eight rows, as R, G, B letters.
        const auto* cfa = std::get_if<SensorLayout::Cfa>(&data->layout.kind);
        std::string letters;
        // The low bit of i is the column and the rest the row, so i = 5 is column 1, row 2. A code
        // of 3 stands for a second green, and "RGBG" turns both 1 and 3 into G.
        for (std::size_t i = 0; i < 16; ++i) letters += "RGBG"[cfa->pattern.code_at(i & 1, i >> 1)];
        EXPECT_EQ(id->filter_pattern, letters);
    }
    if (c.colors == 3) {
        ASSERT_TRUE(id->as_shot && id->daylight && id->camera_to_rgb);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((*id->as_shot)[k], data->camera_multipliers[k], 1e-4);
            EXPECT_NEAR((*id->daylight)[k], data->daylight_multipliers[k], 1e-4);
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR((*id->camera_to_rgb)[3 * i + j], data->camera_to_srgb[i][j], 1e-4);
    }
}

DngContent oriented(DngContent s, std::uint16_t orientation) {
    s.orientation = orientation;
    return s;
}

// The two numbers that end a case are the delivered samples per pixel and the colours.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Decodes,
    ::testing::Values(KindCase{"bayer_rggb", mosaic(34, 26, 2, {0, 1, 1, 2}), Kind::cfa, 1, 3},
                      KindCase{"bayer_gbrg_turned", oriented(mosaic(30, 24, 2, {1, 2, 0, 1}), 6),
                               Kind::cfa, 1, 3},
                      KindCase{"xtrans", oriented(mosaic(48, 42, 6, kXtrans), 8), Kind::cfa, 1, 3},
                      KindCase{"monochrome", base(32, 24, 1), Kind::mono, 1, 1},
                      // LibRaw holds three-sample pixels in its four-sample buffer.
                      KindCase{"linear_rgb", oriented(base(32, 24, 3), 3), Kind::channels, 4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawFile, OrientationOfEveryTiffValueSurvivesTheFlipCode) {
    for (std::uint16_t o = 1; o <= 8; ++o) {
        const auto path = temp_file("orientation.dng");
        ASSERT_TRUE(testing::write_dng(path, oriented(mosaic(32, 24, 2, {0, 1, 1, 2}), o)));
        const auto file = RawFile::open(read_all(path));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->orientation(), o);
        const auto id = testing::raw_identify(path);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(raw_file::exif_orientation(id->flip), o);
    }
}

TEST(RawFile, CopiesTheSameRowsWithOneThreadAndWithAll) {
    const DngContent s = mosaic(90, 300, 2, {0, 1, 1, 2});
    auto all = RawFile::open(testing::dng_bytes(s))->decode();
    ASSERT_TRUE(all.has_value());
    // Limits TBB to one thread for as long as this object lives, so it must come after the first
    // decode, which may use all threads. The limit ends with the test.
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    auto one = RawFile::open(testing::dng_bytes(s))->decode();
    ASSERT_TRUE(one.has_value());
    EXPECT_TRUE(all->samples == one->samples);
}

TEST(RawFile, DecodesSeveralFilesAtOnce) {
    // Several photos open at the same time, each on its own thread.
    std::vector<DngContent> contents;
    // Even numbers are Bayer and odd ones X-Trans, with widths that stay multiples of the repeat:
    // k = 2 gives 44 × 30 and k = 3 gives 66 × 42.
    for (std::uint32_t k = 0; k < 6; ++k) {
        DngContent s =
            k % 2 ? mosaic(48 + 6 * k, 42, 6, kXtrans) : mosaic(40 + 2 * k, 30, 2, {0, 1, 1, 2});
        // The shift by 97 × k gives the files different samples, so that data crossing from one
        // decode to another would show.
        for (auto& v : s.data) v = static_cast<std::uint16_t>((v + 97 * k) % 4400);
        contents.push_back(std::move(s));
    }
    std::vector<RawSamples> alone;
    for (const auto& s : contents)
        alone.push_back(RawFile::open(testing::dng_bytes(s))->decode()->samples);
    std::vector<RawSamples> together(contents.size());
    {
        // The jthreads join when this vector goes out of scope, so the results are complete before
        // they are compared. Each thread writes its own element of `together`, which was sized
        // beforehand, so no lock is needed.
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k < contents.size(); ++k)
            threads.emplace_back([&, k] {
                // Repeating the decode makes overlap between the threads likelier; the last round
                // is kept. A decode that fails there leaves an empty element, which then differs
                // from the reference.
                for (int round = 0; round < 5; ++round) {
                    auto data = RawFile::open(testing::dng_bytes(contents[k]))->decode();
                    if (data && round == 4) together[k] = std::move(data->samples);
                }
            });
    }
    for (std::size_t k = 0; k < contents.size(); ++k) EXPECT_EQ(together[k], alone[k]) << k;
}

TEST(RawFile, FailsWithTheAdaptersTexts) {
    const auto junk = RawFile::open(big::Vector<std::uint8_t>(4096, 'x'));
    ASSERT_FALSE(junk.has_value());
    EXPECT_EQ(junk.error(), "not a RAW file Orvan can read");

    DngContent damaged = mosaic(32, 24, 2, {0, 1, 1, 2});
    // This file and the huge one below open without error: the trouble lies in where the picture
    // data starts or how large it claims to be, and it shows when decode is called.
    damaged.strip_shift = 1500;
    auto file = RawFile::open(testing::dng_bytes(damaged));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->decode().error(), "the file looks incomplete or damaged");

    DngContent huge = mosaic(32, 24, 2, {0, 1, 1, 2});
    huge.width = 30000;
    huge.height = 20000;
    file = RawFile::open(testing::dng_bytes(huge));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->decode().error(), "the RAW picture is too large");
}

TEST(RawFile, RefusesASensorBeyondTheMemoryBudgetBeforeUnpacking) {
    const DngContent s = mosaic(32, 24, 2, {0, 1, 1, 2});
    // The limit is inclusive: a budget of 768 pixels times the bytes per pixel must pass, and one
    // byte less must be refused with the size in the text.
    const std::uint64_t needed = 32 * 24 * raw::kOpenBytesPerPixel;
    for (const std::uint64_t budget : {needed - 1, needed}) {
        memory::set_budget(budget);
        auto data = RawFile::open(testing::dng_bytes(s))->decode();
        // Set back before the expectations, so the small budget does not carry over into what runs
        // next.
        memory::set_budget(0);
        if (budget < needed)
            EXPECT_EQ(data.error(),
                      "the RAW picture is too large for the available memory: 32 × 24 pixels");
        else
            EXPECT_TRUE(data.has_value()) << data.error();
    }
}

class Metadata : public ::testing::Test {
  protected:
    // Fixes the zone, so the dates do not depend on the machine. tzset makes the C library take up
    // the new value, and raw-identify, started later as a child process, inherits it. TZ stays set
    // for the rest of the process.
    void SetUp() override {
        // Capture times go through the local zone both ways.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
};

TEST_F(Metadata, ReadsCameraLensExposureDateAndPosition) {
    DngContent s = mosaic(32, 24, 2, {0, 1, 1, 2});
    s.make = "Orvan";
    s.model = "  Test Sensor\t";
    s.lens = "Orvan 50mm F1.8";
    s.artist = "A. Person";
    s.date_time = "2024:05:06 07:08:09";
    s.exposure_time = std::array<std::uint32_t, 2>{1, 250};
    s.f_number = std::array<std::uint32_t, 2>{28, 10};
    s.iso = 400;
    s.focal_length = std::array<std::uint32_t, 2>{50, 1};
    s.focal_length_35mm = 75;
    // 48 + 30/60 + 36/3600 = 48.51 degrees, negative for south; 2 + 15/60 = 2.25, negative for
    // west; altitude reference 1 turns 120 into -120.
    s.gps = testing::DngGps{{48, 30, 36}, 'S', {2, 15, 0}, 'W', 120, 1};
    const auto path = temp_file("metadata.dng");
    ASSERT_TRUE(testing::write_dng(path, s));
    const auto m = RawFile::open(read_all(path))->metadata();
    EXPECT_EQ(m.make, "Orvan");
    EXPECT_EQ(m.model, "Test Sensor");
    EXPECT_EQ(m.lens, "Orvan 50mm F1.8");
    EXPECT_EQ(m.artist, "A. Person");
    EXPECT_EQ(m.date_time, "2024:05:06 07:08:09");
    EXPECT_FLOAT_EQ(m.exposure_time, 1.0f / 250.0f);
    EXPECT_FLOAT_EQ(m.f_number, 2.8f);
    EXPECT_EQ(m.iso, 400.0f);
    EXPECT_EQ(m.focal_length, 50.0f);
    EXPECT_EQ(m.focal_length_35mm, 75.0f);
    ASSERT_TRUE(m.gps.has_value());
    EXPECT_NEAR(m.gps->latitude, -48.51, 1e-6);
    EXPECT_NEAR(m.gps->longitude, -2.25, 1e-6);
    EXPECT_NEAR(m.gps->altitude, -120.0, 1e-4);

    const auto id = testing::raw_identify(path);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->iso, 400.0f);
    // Printed in local time, so it matches the written text because the tool runs in the same
    // zone.
    EXPECT_EQ(id->timestamp, "Mon May  6 07:08:09 2024");
}

TEST_F(Metadata, LeavesWhatIsMissingAbsent) {
    DngContent s = mosaic(32, 24, 2, {0, 1, 1, 2});
    // A lone space is trimmed to nothing and counts as missing. Missing texts and positions are
    // absent, while missing numbers are 0.
    s.make = " ";
    const auto m = RawFile::open(testing::dng_bytes(s))->metadata();
    EXPECT_EQ(m.make, std::nullopt);
    EXPECT_EQ(m.lens, std::nullopt);
    EXPECT_EQ(m.artist, std::nullopt);
    EXPECT_EQ(m.date_time, std::nullopt);
    EXPECT_EQ(m.gps, std::nullopt);
    EXPECT_EQ(m.iso, 0.0f);
    EXPECT_EQ(m.exposure_time, 0.0f);
}

// Has ImageMagick draw a real JPEG, and gives an empty vector when that fails; the caller has to
// check, because an empty preview would mean a file without one.
std::vector<std::uint8_t> jpeg_of_16x16() {
    const auto path = temp_file("preview.jpg");
    const std::string command = "convert -size 16x16 xc:'#336699' '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    const auto bytes = read_all(path);
    return {bytes.begin(), bytes.end()};
}

TEST(Preview, GivesTheEmbeddedJpeg) {
    DngContent s = mosaic(32, 24, 2, {0, 1, 1, 2});
    s.preview_jpeg = jpeg_of_16x16();
    ASSERT_FALSE(s.preview_jpeg.empty()) << "ImageMagick's convert is needed";
    auto file = RawFile::open(testing::dng_bytes(s));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->preview_jpeg(), s.preview_jpeg);
}

TEST(Preview, IsAbsentWithoutOneOrForABitmap) {
    DngContent none = mosaic(32, 24, 2, {0, 1, 1, 2});
    DngContent bitmap = none;
    // 16 × 16 × 3 = 768 bytes, the exact size of the bitmap. It is a preview but not a JPEG, so
    // preview_jpeg must not return it.
    bitmap.preview_bitmap.assign(16 * 16 * 3, 128);
    // No compression named and far more bytes than 16 × 16 pixels: a bitmap
    // that LibRaw would copy whole into a buffer of the picture's size.
    DngContent overlong = bitmap;
    overlong.preview_compression = false;
    overlong.preview_bitmap.assign(200'000, 128);
    for (const DngContent* s : {&none, &bitmap, &overlong}) {
        auto file = RawFile::open(testing::dng_bytes(*s));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->preview_jpeg(), std::nullopt) << s->preview_bitmap.size();
        // The picture itself still decodes.
        EXPECT_TRUE(file->decode().has_value());
    }
}

// `field` is a string with its own length, so that it can hold NUL bytes; an absent `text` means
// that nothing is left after trimming.
struct TextCase {
    const char* name;
    std::string field;
    std::optional<std::string> text;
};

class CText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CText, TakesBytesUpToNulAsTrimmedUtf8) {
    EXPECT_EQ(raw_file::c_text(GetParam().field), GetParam().text);
}

// Lengths are given where a literal holds NULs, which would otherwise end it. Literals are split
// where the next letter would be read as part of a hex escape, as the B after FF. A sequence cut
// short becomes one replacement character, while the three bytes of a surrogate become one each.
INSTANTIATE_TEST_SUITE_P(
    Fields, CText,
    ::testing::Values(TextCase{"plain", std::string("Canon\0\0\0", 8), "Canon"},
                      TextCase{"no_nul", "Nikon", "Nikon"},
                      TextCase{"stops_at_first_nul", std::string("EOS\0R5", 6), "EOS"},
                      TextCase{"trimmed", " \t Leica M \r\n", "Leica M"},
                      TextCase{"unicode_space_trimmed",
                               "\xE3\x80\x80"
                               "Fuji\xC2\xA0",
                               "Fuji"},
                      TextCase{"inner_space_kept", "Zeiss  Planar", "Zeiss  Planar"},
                      TextCase{"utf8_kept", "Ol\xC3\xA9", "Ol\xC3\xA9"},
                      TextCase{"invalid_byte",
                               "A\xFF"
                               "B",
                               "A\xEF\xBF\xBD"
                               "B"},
                      TextCase{"cut_sequence", "A\xE2\x82", "A\xEF\xBF\xBD"},
                      TextCase{"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TextCase{"empty", std::string(8, '\0'), std::nullopt},
                      TextCase{"only_white_space", "  \t ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RawFile, FlipCodesGiveExifOrientations) {
    // In the flip code, 1 mirrors the columns, 2 the rows, and 4 swaps the two axes. So 3 is a
    // half turn, Exif 3, and 4 alone is the transposed picture, Exif 5. Codes outside 0 to 7, such
    // as 8 and -1, count as upright.
    const std::pair<int, int> table[] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}, {4, 5},
                                         {5, 8}, {6, 6}, {7, 7}, {8, 1}, {-1, 1}};
    for (const auto& [flip, exif] : table)
        EXPECT_EQ(raw_file::exif_orientation(flip), exif) << flip;
}

TEST(RawFile, CheckCodeGivesNothingForZeroAndTheTextOtherwise) {
    // Zero is success and gives a result without an error; a failing code such as -1001 comes back
    // as a text meant for the user.
    EXPECT_TRUE(raw_file::check_code(0).has_value());
    EXPECT_EQ(raw_file::check_code(-1001).error(), "this kind of RAW file isn't supported");
}

}  // namespace
}  // namespace orvan
