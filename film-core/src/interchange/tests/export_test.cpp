// Output size, the TIFF writer and photo export, read back by exiftool,
// exiv2, tiffdump, pngcheck and libtiff.

#include "interchange/export.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "interchange/exif_writer.h"
#include "interchange/recipe.h"
#include "photo/codecs.h"
#include "tests/photo_tools.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using namespace photo_export;
using testing_tools::quoted;
using testing_tools::read_bytes;
using testing_tools::run;

// ---- output size ----

TEST(OutputSize, ChoicesAsTheExportDialogOffersThem) {
    // want_w and want_h are the size of the photo itself, without the border that style puts
    // around it.
    struct Case {
        OutputSize size;
        BorderStyle style;
        std::uint32_t w, h, want_w, want_h;
    };
    // Traced through the cases: four times 6000x4000 would be 24000x16000, and 17321x11547 comes
    // out instead, about 200 million pixels in the same 3:2 shape. Three times 40000x1000 stops at
    // a long side of 65000, a scale of 1.625. A factor below 1 leaves the size as it was, and NaN
    // ends at 20000x10000, again 200 million pixels. A long edge of 10 is raised to 16, so the
    // short side is 16 x 2/3, rounded to 11. Full passes even a side of 70000 unchanged.
    const Case cases[] = {
        {Full{}, BorderStyle::White, 70000, 100, 70000, 100},
        {Times{2}, BorderStyle::None, 6000, 4000, 12000, 8000},
        {Times{4}, BorderStyle::None, 6000, 4000, 17321, 11547},
        {Times{3}, BorderStyle::None, 40000, 1000, 65000, 1625},
        {Times{0.5f}, BorderStyle::None, 6000, 4000, 6000, 4000},
        {Times{std::nanf("")}, BorderStyle::None, 100, 50, 20000, 10000},
        {LongEdge{2048}, BorderStyle::None, 6000, 4000, 2048, 1365},
        {LongEdge{8000}, BorderStyle::None, 6000, 4000, 6000, 4000},
        {LongEdge{10}, BorderStyle::None, 6000, 4000, 16, 11},
        {LongEdge{2048}, BorderStyle::White, 6000, 4000, 1920, 1280},
        {LongEdge{2048}, BorderStyle::Instant, 6000, 4000, 1896, 1264},
        {LongEdge{2048}, BorderStyle::FilmEdge, 6000, 4000, 1944, 1296},
    };
    for (const Case& c : cases) {
        Border border;
        border.style = c.style;
        // 5 % of the photo's short side. The long edge asked for has to hold the border too, so
        // the same 2048 leaves 1920 pixels of photo under White, 1896 under Instant and 1944 under
        // FilmEdge.
        border.size = 0.05f;
        const auto got = output_size(c.size, border, c.w, c.h);
        EXPECT_EQ(got, (std::array<std::uint32_t, 2>{c.want_w, c.want_h}))
            << c.size.index() << " " << c.w << "x" << c.h << " style " << int(c.style);
    }
    // Closes the loop on the White case above: 0.05 x 1280 is 64 pixels on each side, so 1920 +
    // 128 gives exactly the 2048 that was asked for, and 1280 + 128 gives 1408.
    Border white{BorderStyle::White, 0.05f};
    EXPECT_EQ(Border::framed_size(white, 1920, 1280), (std::array<std::uint32_t, 2>{2048, 1408}));
}

// Runs the resize and the border on real pixels. If the border came first, its width would be
// scaled along with the photo.
TEST(FitExportSize, TheSizeIsAppliedBeforeTheBorder) {
    struct Case {
        OutputSize size;
        BorderStyle style;
        std::array<std::uint32_t, 2> expected;
    };
    const Case cases[] = {
        {Full{}, BorderStyle::None, {300, 200}},
        {LongEdge{150}, BorderStyle::None, {150, 100}},
        {Times{2}, BorderStyle::None, {600, 400}},
        {LongEdge{1000}, BorderStyle::None, {300, 200}},  // never enlarged
        // 5 % of the short side on each side, around the unresized photo.
        {Full{}, BorderStyle::White, {320, 220}},
    };
    for (const Case& c : cases) {
        // The border's size stays at its default, which the White case pins down: (320 - 300) / 2
        // is 10 pixels, 5 % of the short side of 200.
        Border b;
        b.style = c.style;
        LinearImage photo = LinearImage::zeros(300, 200);
        // Taken before the move, because photo must not be read afterwards. Comparing this address
        // with the result's tells a moved buffer from a copied one, which equal pixel values could
        // not.
        const float* const kept = photo.pixels.data();
        const LinearImage out = fit_export_size(std::move(photo), b, c.size);
        EXPECT_EQ((std::array{out.width, out.height}), c.expected);
        // The photo is all zeros, so a bright first pixel can come from the border alone.
        if (c.style == BorderStyle::White) {
            EXPECT_GT(out.pixels[0], 0.9f) << "the corner is white";
        }
        // Nothing to resize or frame: the rendered picture is exported as
        // it is, not copied.
        if (std::holds_alternative<Full>(c.size) && c.style == BorderStyle::None) {
            EXPECT_EQ(out.pixels.data(), kept);
        }
    }
}

// ---- TIFF writer ----

struct Collected {
    // Gathers what a writer sends, so that a test can look at the bytes without a file. The calls
    // are counted apart from the bytes to show that a refused write never reached the sink.
    std::vector<std::uint8_t> bytes;
    int calls = 0;
    // The returned function holds a pointer to this object, so the object has to stay in place and
    // outlive the write.
    Sink sink() {
        return [this](std::span<const std::uint8_t> b) -> std::expected<void, std::string> {
            ++calls;
            bytes.insert(bytes.end(), b.begin(), b.end());
            return {};
        };
    }
};

// Reads a little-endian number without a bounds check; the caller must know that four bytes follow
// at. The top byte is widened to unsigned before its shift, since shifting a byte of 0x80 or more
// by 24 as an int would reach the sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The tags of the first directory, in file order.
std::vector<std::uint16_t> ifd0_tags(const std::vector<std::uint8_t>& b) {
    std::vector<std::uint16_t> tags;
    // The TIFF header keeps the offset of the first directory at byte 4. The directory opens with
    // a two-byte count, then come entries of 12 bytes that each begin with their tag, so entry i
    // has its tag at 2 + 12 * i.
    const std::size_t at = le32(b, 4), n = le16(b, at);
    for (std::size_t i = 0; i < n; ++i) tags.push_back(le16(b, at + 2 + 12 * i));
    return tags;
}

// Values that are easy to recognise in a reader's output: 1/250 s reads back as 0.004, and the
// negative latitude shows whether the southern hemisphere survives being written.
PhotoInfo capture_info() {
    PhotoInfo info;
    info.make = "Fujifilm";
    info.model = "X100V";
    info.exposure_time = 1.0 / 250;
    info.f_number = 2.8;
    info.iso = 400;
    info.date_time = "2024:05:01 18:30:00";
    info.lens = "23mm F2";
    info.gps = GpsPosition{-33.8568, 151.2153, 12.5};
    return info;
}

// Tests that write files. path() and dir_ come from the base class, and the file counts below rely
// on the directory holding nothing but what the test itself put there.
class ExportFiles : public testing_tools::ToolTest {};

// The smallest useful picture, two pixels of three 16-bit samples, pins down each offset. The
// header takes 8 bytes and the directory 2 + 13 x 12 + 4 = 162, so the value area starts at 170.
// Three values of 6 bytes follow, which puts the pixels at 188, and their 12 bytes end the file at
// 200.
TEST_F(ExportFiles, TiffWorkedLayoutByteForByte) {
    const std::vector<std::uint8_t> samples = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    Collected out;
    ASSERT_TRUE(write_tiff(out.sink(), nullptr, 2, 1, Samples::u16, samples));
    const auto& b = out.bytes;
    ASSERT_EQ(b.size(), 200u);
    EXPECT_EQ(le32(b, 4), 8u);
    EXPECT_EQ(ifd0_tags(b), (std::vector<std::uint16_t>{256, 257, 258, 259, 262, 273, 274, 277, 278,
                                                        279, 284, 305, 339}));
    // The value area: BitsPerSample at 170, the Software text at 176,
    // SampleFormat at 182; the pixels at 188.
    EXPECT_EQ(le32(b, 8 + 2 + 12 * 2 + 8), 170u);
    // The length is given because the text is stored with its closing zero byte, which a plain
    // string literal would lose in the conversion.
    EXPECT_EQ(std::string(b.begin() + 176, b.begin() + 182), std::string("Orvan\0", 6));
    // An entry's value or offset is in its last four bytes: 8 for the header, 2 for the count, 12
    // for each entry before it, then 8 into the entry. Entry 12 is SampleFormat and entry 5 is
    // StripOffsets, so a new tag in front of them moves these numbers.
    EXPECT_EQ(le32(b, 8 + 2 + 12 * 12 + 8), 182u);
    EXPECT_EQ(le32(b, 8 + 2 + 12 * 5 + 8), 188u);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 188, b.end()), samples);

    const fs::path p = path("worked.tif");
    testing_tools::write_bytes(p, b);
    // A second opinion from a program that shares no code with the writer: the offsets checked
    // above have to mean the same thing to it.
    const auto dump = run("tiffdump " + quoted(p));
    ASSERT_EQ(dump.code, 0);
    for (const char* want :
         {"Directory 0: offset 8 (0x8) next 0 (0)", "ImageWidth (256) LONG (4) 1<2>",
          "BitsPerSample (258) SHORT (3) 3<16 16 16>", "StripOffsets (273) LONG (4) 1<188>",
          "StripByteCounts (279) LONG (4) 1<12>", "Software (305) ASCII (2) 6<Orvan\\0>",
          "SampleFormat (339) SHORT (3) 3<1 1 1>"})
        EXPECT_NE(dump.out.find(want), std::string::npos) << want << "\n" << dump.out;
    const auto info = run("tiffinfo " + quoted(p), true);
    EXPECT_EQ(info.code, 0) << info.out;
    // The exit code alone does not settle it, as tiffinfo can complain about a tag and still
    // succeed.
    EXPECT_EQ(info.out.find("Warning"), std::string::npos) << info.out;
}

TEST_F(ExportFiles, TiffRefusesBeforeWriting) {
    Collected out;
    // Two pixels of three 16-bit samples need 12 bytes, so 11 is one too few.
    const std::vector<std::uint8_t> short_by_one(11);
    EXPECT_EQ(write_tiff(out.sink(), nullptr, 2, 1, Samples::u16, short_by_one).error(),
              "the pixels don't match the size");
    // Six bytes would be right for one pixel of 16-bit samples, but three floats need 12, so the
    // check has to take the sample type into account.
    EXPECT_EQ(
        write_tiff(out.sink(), nullptr, 1, 1, Samples::f32, std::vector<std::uint8_t>(6)).error(),
        "the pixels don't match the size");
    // The sizes are compared before the header goes out, so a refusal leaves no half-written
    // output behind.
    EXPECT_EQ(out.calls, 0);
}

TEST_F(ExportFiles, TiffCarriesTheCaptureInformation) {
    const PhotoInfo info = capture_info();
    // 4 x 3 pixels of three samples of two bytes, 72 bytes in all.
    const std::vector<std::uint8_t> samples(4 * 3 * 3 * 2, 0x80);
    Collected out;
    ASSERT_TRUE(write_tiff(out.sink(), &info, 4, 3, Samples::u16, samples));
    const auto tags = ifd0_tags(out.bytes);
    // TIFF wants the entries of a directory in ascending order, so the capture tags have to be
    // merged among the image's own and not appended after them.
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
    // Orientation (274) and Software (305) belong to the basic layout already. Merging in the
    // capture information must not bring either of them in a second time.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 274), 1);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 305), 1);
    // The pointers to the EXIF (34665) and GPS (34853) directories have the highest numbers here,
    // so they come last.
    EXPECT_EQ(tags[tags.size() - 2], 34665);
    EXPECT_EQ(tags.back(), 34853);
    const fs::path p = path("info.tif");
    testing_tools::write_bytes(p, out.bytes);
    const auto j = testing_tools::exiftool_json(p);
    EXPECT_EQ(j["IFD0:Make"], "Fujifilm");
    EXPECT_EQ(j["IFD0:Orientation"], 1);
    EXPECT_DOUBLE_EQ(j["ExifIFD:ExposureTime"].get<double>(), 0.004);
    EXPECT_NEAR(j["Composite:GPSLatitude"].get<double>(), -33.8568, 1e-4) << j.dump();
    EXPECT_EQ(j["IFD0:ImageWidth"], 4);
    // libtiff reads the samples back as written.
    const auto decoded = codecs::decode(read_bytes(p), codecs::Format::Tiff, false);
    ASSERT_TRUE(decoded) << decoded.error();
    // Both bytes of each sample are 0x80, so a sample is 0x8080, or 32896, and reads as about
    // 0.502 of full scale.
    EXPECT_FLOAT_EQ(decoded->image.pixels[0], 0x8080 / 65535.0f);
}

TEST_F(ExportFiles, FloatTiffKeepsTheFloats) {
    LinearImage image = LinearImage::zeros(3, 2);
    // Runs from -1.5 to 4.25, below black and above white, so clamping to 0..1 would show. Steps
    // of a quarter are exact in binary, which is why the values can be compared for equality
    // below.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = 0.25f * float(i) - 1.5f;
    const fs::path p = path("hdr.tif");
    ASSERT_TRUE(write_float_tiff(image, p));
    const auto dump = run("tiffdump " + quoted(p));
    EXPECT_NE(dump.out.find("BitsPerSample (258) SHORT (3) 3<32 32 32>"), std::string::npos)
        << dump.out;
    EXPECT_NE(dump.out.find("SampleFormat (339) SHORT (3) 3<3 3 3>"), std::string::npos);
    // 3 x 2 pixels with three floats of four bytes each make 72; the image's fourth channel is not
    // stored.
    EXPECT_NE(dump.out.find("StripByteCounts (279) LONG (4) 1<72>"), std::string::npos);
    const auto decoded = codecs::decode(read_bytes(p), codecs::Format::Tiff, false);
    ASSERT_TRUE(decoded) << decoded.error();
    // Without this the values could have come back through an integer path that scales or clips
    // them.
    ASSERT_TRUE(decoded->floating);
    for (std::size_t i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(decoded->image.pixels[i * 4 + c], image.pixels[i * 4 + c]);
}

// ---- photo export ----

LinearImage gradient(std::uint32_t w, std::uint32_t h, float alpha = 1) {
    // Red grows with x and green with y, so rows or columns that change places are visible.
    // Neither reaches 1: with a width of 8 the last column is 0.875. A width or height of zero
    // gives an image without pixels, as the loops never run and nothing is divided by zero; the
    // failure tests use that.
    LinearImage image = LinearImage::zeros(w, h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            float* p = image.pixels.data() + (y * w + x) * 4;
            p[0] = float(x) / float(w), p[1] = float(y) / float(h), p[2] = 0.3f, p[3] = alpha;
        }
    return image;
}

std::size_t files_in(const fs::path& dir) {
    // Names that begin with a dot are counted too, so a temporary file left behind raises the
    // number. The empty braces are the end iterator.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// The markers of a JPEG up to its first scan.
std::vector<std::uint8_t> markers(const std::vector<std::uint8_t>& b) {
    std::vector<std::uint8_t> out;
    // Starts after the two bytes of SOI. A segment is 0xFF, its marker and a big-endian length
    // that counts its own two bytes but not the marker's two, so a length of 16 moves on by 18.
    // The walk stops at the scan (0xDA), since the compressed data after it has no length to step
    // over.
    for (std::size_t at = 2; at + 4 <= b.size() && b[at] == 0xFF;) {
        out.push_back(b[at + 1]);
        if (b[at + 1] == 0xDA) break;
        at += 2 + (std::size_t{b[at + 2]} << 8 | b[at + 3]);
    }
    return out;
}

TEST_F(ExportFiles, FormatFollowsTheExtension) {
    const LinearImage image = gradient(8, 4);
    // Mixed upper and lower case on purpose: the extension is matched whatever its case, and the
    // first bytes of the file prove which encoder ran.
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"a.JPG", {0xFF, 0xD8}}, {"b.Jpeg", {0xFF, 0xD8}}, {"c.png", {0x89, 'P'}},
        {"d.TIF", {'I', 'I'}},   {"e.tiff", {'I', 'I'}},
    };
    for (const auto& [name, magic] : cases) {
        ASSERT_TRUE(write_photo_default(image, path(name))) << name;
        const auto b = read_bytes(path(name));
        EXPECT_TRUE(std::equal(magic.begin(), magic.end(), b.begin())) << name;
    }
    // One file for each case, so no export left a temporary file beside its result.
    EXPECT_EQ(files_in(dir_), 5u);
}

TEST_F(ExportFiles, RefusalsTouchNoFile) {
    const LinearImage image = gradient(4, 4);
    // A stale temporary file of another export is not ours to remove.
    testing_tools::write_bytes(path(".x.webp.part"), std::vector<std::uint8_t>{1});
    struct Case {
        fs::path target;
        std::string error;
    };
    // A missing extension gives the same message as an unknown one, with nothing after the colon.
    // The last target ends in a separator and so has no file name at all.
    const Case cases[] = {
        {path("noext"), "unsupported export format: "},
        {path("x.webp"), "unsupported export format: webp"},
        {dir_ / "", "no file name to export to"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write_photo_default(image, c.target).error(), c.error) << c.target;
    }
    // The extension is fine here, so it is the zero width that is refused.
    EXPECT_EQ(write_photo_default(gradient(0, 5), path("empty.jpg")).error(),
              "Image dimensions must be non zero: 0x5");
    // The file planted above is still the only one.
    EXPECT_EQ(files_in(dir_), 1u);
    EXPECT_TRUE(fs::exists(path(".x.webp.part")));
}

TEST_F(ExportFiles, JpegSideLimitOfTheEncoder) {
    // Exactly at the limit, which has to work; one pixel more is refused below.
    ASSERT_TRUE(write_photo_default(gradient(kMaxJpegSide, 1), path("widest.jpg")));
    const auto j = testing_tools::exiftool_json(path("widest.jpg"));
    EXPECT_EQ(j["File:ImageWidth"], kMaxJpegSide);
    const LinearImage wider = gradient(kMaxJpegSide + 1, 1);
    EXPECT_EQ(
        write_photo_default(wider, path("wider.jpg")).error(),
        "Format error encoding Jpeg:\nInvalid image size (65501 x 1) to encode as JPEG: width "
        "and height must be >= 1 and <= 65500");
    EXPECT_FALSE(fs::exists(path("wider.jpg")));
    // The limit belongs to JPEG, so the same picture passes as PNG and as TIFF.
    EXPECT_TRUE(write_photo_default(wider, path("wider.png")));
    EXPECT_TRUE(write_photo_default(wider, path("wider.tif")));
    // widest.jpg, wider.png and wider.tif; the refused JPEG left neither a result nor a temporary
    // file.
    EXPECT_EQ(files_in(dir_), 3u);
}

// The encoder takes the rows in strips made ahead of it: each row must come
// out as its own, whether the picture is shorter than a strip, ends on a
// strip's edge or one row past it.
TEST_F(ExportFiles, JpegRowsComeOutAsTheirOwnAcrossTheStrips) {
    // 63, 64 and 65 lie around a multiple of 64, and 130 is two times 64 with two rows over.
    for (const std::uint32_t h : {1u, 63u, 64u, 65u, 130u}) {
        const std::uint32_t w = 24;
        LinearImage image = LinearImage::zeros(w, h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                float* p = &image.pixels[(std::size_t{y} * w + x) * 4];
                // Red repeats every 7 rows, and 7 does not divide 64: row 64 has red 1/6 where row
                // 0 has 0. A row taken from the same place in another block of 64 therefore has
                // the wrong red, while green climbs steadily down the picture.
                p[0] = static_cast<float>(y % 7) / 6.0f;
                p[1] = static_cast<float>(y) / static_cast<float>(h);
                p[2] = static_cast<float>(x) / static_cast<float>(w);
                p[3] = 1.0f;
            }
        const fs::path p = path(fmt::format("rows{}.jpg", h));
        // Quality 100 keeps the coding loss small and the chroma at full resolution, so that the
        // narrow tolerance below can tell a wrong row from rounding.
        ASSERT_TRUE(write_photo(image, p, std::nullopt, nullptr, 100));
        const auto decoded = codecs::decode_jpeg(read_bytes(p), false);
        ASSERT_TRUE(decoded) << h;
        ASSERT_EQ(decoded->image.height, h);
        // The picture's own 8-bit conversion is the reference, so what is measured is the
        // encoder's loss and the order of the rows.
        const auto want = image.to_srgba8();
        int worst = 0;
        for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
            for (int c = 0; c < 3; ++c) {
                const int got =
                    static_cast<int>(std::lround(decoded->image.pixels[i * 4 + c] * 255));
                // The largest error is kept instead of a mean, because one misplaced row would
                // vanish in an average.
                worst = std::max(worst, std::abs(got - int{want[i * 4 + c]}));
            }
        EXPECT_LE(worst, 4) << h << " rows";
    }
}

TEST_F(ExportFiles, FailedExportKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path target = path("photo.png");
    ASSERT_TRUE(write_photo_default(gradient(4, 4), target));
    // The bytes of a good export, to be compared after the failure: an encoder that wrote straight
    // to the target would have destroyed them.
    const auto before = read_bytes(target);
    // libpng refuses a picture without pixels once the file exists.
    const auto failed = write_photo_default(gradient(0, 4), target);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Invalid IHDR data");
    EXPECT_EQ(read_bytes(target), before);
    EXPECT_EQ(files_in(dir_), 1u);
    // The folder is not created for the caller.
    EXPECT_FALSE(write_photo_default(gradient(4, 4), path("missing") / "x.jpg"));
    // A too-long recipe packet fails the JPEG before it is encoded.
    const std::string code = "ORVAN2-" + std::string(70000, 'A');
    const auto big = write_photo(gradient(4, 4), path("photo.jpg"), code, nullptr, 90);
    EXPECT_EQ(big.error(),
              fmt::format("App segment exceeds maximum allowed data length of 65533: {}",
                          recipe::xmp_app1(code).size()));
    // Still photo.png alone: the failed photo.jpg and the missing folder left nothing here.
    EXPECT_EQ(files_in(dir_), 1u);
    // Success replaces the old photo.
    ASSERT_TRUE(write_photo_default(gradient(6, 2), target));
    EXPECT_NE(read_bytes(target), before);
    EXPECT_EQ(files_in(dir_), 1u);
}

TEST_F(ExportFiles, JpegSegmentsAndTheirReaders) {
    Look look;
    look.description = "Evening";
    look.params.exposure_ev = 0.5f;
    const std::string code = *recipe::encode({look, std::nullopt});
    const PhotoInfo info = capture_info();
    const fs::path p = path("full.jpg");
    ASSERT_TRUE(write_photo(gradient(32, 16, 0.5f), p, code, &info, 80));
    const auto bytes = read_bytes(p);
    // SOI, JFIF APP0, EXIF APP1, XMP APP1, then the encoder's own segments.
    const auto m = markers(bytes);
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(m.begin(), m.begin() + 3),
              (std::vector<std::uint8_t>{0xE0, 0xE1, 0xE1}));
    // Ending on the scan marker shows that the lengths of all segments before it led from one to
    // the next.
    EXPECT_EQ(m.back(), 0xDA);

    const auto j = testing_tools::exiftool_json(p);
    EXPECT_EQ(j["XMP-orvan:Recipe"], code) << j.dump(1);
    EXPECT_EQ(j["JFIF:JFIFVersion"], "1 2");
    EXPECT_EQ(j["JFIF:ResolutionUnit"], 1);
    EXPECT_EQ(j["IFD0:Make"], "Fujifilm");
    EXPECT_EQ(j["IFD0:Software"], "Orvan");
    EXPECT_EQ(j["ExifIFD:ISO"], 400);
    EXPECT_NEAR(j["GPS:GPSLongitude"].get<double>(), 151.2153, 1e-4);
    // Two by two is chroma at half resolution both ways, as expected at quality 80; quality 95
    // below reads 1 1.
    EXPECT_EQ(j["File:YCbCrSubSampling"], "2 2");
    EXPECT_FALSE(j.contains("ExifTool:Warning")) << j.dump(1);

    ASSERT_TRUE(testing_tools::have("exiv2"))
        << "exiv2 is not installed (scripts/deps installs it)";
    const auto exiv2 = run("exiv2 -pa " + quoted(p));
    EXPECT_NE(exiv2.out.find("Exif.Image.Model"), std::string::npos) << exiv2.out;
    EXPECT_NE(exiv2.out.find("Xmp.orvan.Recipe"), std::string::npos) << exiv2.out;
    EXPECT_NE(exiv2.out.find(code), std::string::npos);

    // Our own reader finds the code again, and it gives the look back.
    const auto found = recipe::find_in_jpeg(bytes);
    // Stops the test if the code is absent, since the next line dereferences it.
    ASSERT_EQ(found, code);
    EXPECT_EQ(recipe::decode(*found)->look, look);

    // Quality 90 and up keeps chroma at full resolution; 0 counts as 1.
    ASSERT_TRUE(write_photo(gradient(32, 16), path("fine.jpg"), std::nullopt, nullptr, 95));
    EXPECT_EQ(testing_tools::exiftool_json(path("fine.jpg"))["File:YCbCrSubSampling"], "1 1");
    ASSERT_TRUE(write_photo(gradient(32, 16), path("q0.jpg"), std::nullopt, nullptr, 0));
    ASSERT_TRUE(write_photo(gradient(32, 16), path("q1.jpg"), std::nullopt, nullptr, 1));
    EXPECT_EQ(read_bytes(path("q0.jpg")), read_bytes(path("q1.jpg")));
}

// What viewers and print shops read of an export, as exiftool reads it:
// the print density (the export dialog's print sizes are at
// kPrintPixelsPerInch), that the pixels are sRGB, and the camera's names
// as the photo's reader gave them (a RAW reader's model without the maker).
TEST_F(ExportFiles, ExportsCarryTheirPrintDensityAndSayTheyAreSrgb) {
    PhotoInfo info = capture_info();
    info.make = "Canon";
    info.model = "EOS 30D";
    // A PhotoInfo with nothing filled in, which is not the same as passing null: it still yields
    // an EXIF block with the density and the colour space, as the checks below demand. Null is
    // tried after the loop.
    const PhotoInfo none;
    const double ppi = kPrintPixelsPerInch;
    const struct {
        const char* file;
        const PhotoInfo* info;
    } cases[] = {
        {"with.jpg", &info}, {"bare.jpg", &none}, {"with.png", &info},
        {"bare.png", &none}, {"with.tif", &info}, {"bare.tif", &none},
    };
    for (const auto& c : cases) {
        const fs::path p = path(c.file);
        ASSERT_TRUE(write_photo(gradient(30, 20), p, std::nullopt, c.info, 90)) << c.file;
        auto j = testing_tools::exiftool_json(p);
        EXPECT_FALSE(j.contains("ExifTool:Warning")) << c.file << j.dump(1);
        EXPECT_EQ(j["IFD0:XResolution"], ppi) << c.file << j.dump(1);
        EXPECT_EQ(j["IFD0:YResolution"], ppi) << c.file;
        EXPECT_EQ(j["IFD0:ResolutionUnit"], 2) << c.file;  // inches
        EXPECT_EQ(j["ExifIFD:ColorSpace"], 1) << c.file;   // sRGB
        if (c.info == &info) {
            EXPECT_EQ(j["IFD0:Make"], "Canon") << c.file;
            EXPECT_EQ(j["IFD0:Model"], "EOS 30D") << c.file;
        }
        const std::string kind = fs::path(c.file).extension().string();
        if (kind == ".jpg") {
            EXPECT_EQ(j["JFIF:ResolutionUnit"], 1) << c.file;  // inches
            EXPECT_EQ(j["JFIF:XResolution"], ppi) << c.file;
            EXPECT_EQ(j["JFIF:YResolution"], ppi) << c.file;
        }
        if (kind == ".png") {
            // pHYs counts pixels a metre: 300 an inch is 11811.
            EXPECT_EQ(j["PNG-pHYs:PixelUnits"], 1) << c.file << j.dump(1);
            // A metre holds 39.37 inches, so 11811 x 0.0254 = 299.9994; the whole number in the
            // file cannot give 300 exactly, hence the tolerance. A missing tag reads as 0 and
            // fails.
            EXPECT_NEAR(j.value("PNG-pHYs:PixelsPerUnitX", 0.0) * 0.0254, ppi, 0.01) << c.file;
            EXPECT_NEAR(j.value("PNG-pHYs:PixelsPerUnitY", 0.0) * 0.0254, ppi, 0.01) << c.file;
            EXPECT_EQ(j["PNG:SRGBRendering"], 0) << c.file;  // perceptual
            const auto check = run("pngcheck -v " + quoted(p), true);
            EXPECT_EQ(check.code, 0) << check.out;
        }
    }
    // Without capture information a JPEG and a PNG still give their density,
    // and a PNG its colour space.
    for (const char* file : {"plain.jpg", "plain.png"}) {
        ASSERT_TRUE(write_photo(gradient(30, 20), path(file), std::nullopt, nullptr, 90));
        auto j = testing_tools::exiftool_json(path(file));
        if (std::string_view(file).ends_with(".jpg")) {
            EXPECT_EQ(j["JFIF:ResolutionUnit"], 1);
            EXPECT_EQ(j["JFIF:XResolution"], ppi);
        } else {
            EXPECT_NEAR(j.value("PNG-pHYs:PixelsPerUnitX", 0.0) * 0.0254, ppi, 0.01) << j.dump(1);
            EXPECT_EQ(j["PNG:SRGBRendering"], 0);
        }
    }
    // A float TIFF holds linear light, not sRGB: it never says sRGB.
    LinearImage linear = gradient(4, 3);
    // The same capture information that made the 16-bit TIFF say sRGB is passed in, so the
    // difference must come from the float writer.
    ASSERT_TRUE(write_float_tiff(linear, path("linear.tif"), &info));
    auto j = testing_tools::exiftool_json(path("linear.tif"));
    // Passes when the tag is absent as well as when it has another value.
    EXPECT_NE(j.value("ExifIFD:ColorSpace", 0), 1) << j.dump(1);
}

TEST_F(ExportFiles, DefaultExportCarriesNothingButThePixels) {
    ASSERT_TRUE(write_photo_default(gradient(16, 8), path("plain.jpg")));
    ASSERT_TRUE(write_photo(gradient(16, 8), path("q95.jpg"), std::nullopt, nullptr, 95));
    // Equal bytes pin the defaults to quality 95 with no recipe and no capture information.
    EXPECT_EQ(read_bytes(path("plain.jpg")), read_bytes(path("q95.jpg")));
    EXPECT_EQ(markers(read_bytes(path("plain.jpg")))[1], 0xDB);  // no APP1 after JFIF
}

TEST_F(ExportFiles, PngIsSixteenBitRgbWithExifBeforeTheData) {
    const PhotoInfo info = capture_info();
    const LinearImage image = gradient(16, 8, 0.25f);
    const fs::path p = path("photo.png");
    // The recipe is passed although a PNG does not carry it; the check on XMP-orvan:Recipe below
    // holds that.
    ASSERT_TRUE(write_photo(image, p, "ORVAN2-abc", &info, 90));
    const auto check = run("pngcheck -v " + quoted(p), true);
    ASSERT_EQ(check.code, 0) << check.out;
    // Three channels of 16 bits; with alpha it would be 64.
    EXPECT_NE(check.out.find("48-bit RGB"), std::string::npos) << check.out;
    const auto ihdr = check.out.find("chunk IHDR"), exif = check.out.find("chunk eXIf"),
               idat = check.out.find("chunk IDAT"), iend = check.out.find("chunk IEND");
    ASSERT_NE(exif, std::string::npos) << check.out;
    // pngcheck lists the chunks in file order, so positions in its output stand for positions in
    // the file.
    EXPECT_LT(ihdr, exif);
    EXPECT_LT(exif, idat);
    EXPECT_LT(idat, iend);
    const auto j = testing_tools::exiftool_json(p);
    EXPECT_EQ(j["IFD0:Model"], "X100V") << j.dump(1);
    EXPECT_FALSE(j.contains("XMP-orvan:Recipe"));
    // Colour kept as it is, alpha dropped.
    const auto decoded = codecs::decode(read_bytes(p), codecs::Format::Png, false);
    ASSERT_TRUE(decoded);
    // Three values a pixel here against four in the decoded image, hence the two different strides
    // below. PNG loses nothing, so the values must match exactly.
    const auto want = image.to_srgb16();
    for (std::size_t i = 0; i < image.pixel_count(); ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(decoded->image.pixels[i * 4 + c], float(want[i * 3 + c]) / 65535.0f) << i;
        // The picture went in with an alpha of 0.25; a file without alpha reads back as opaque.
        ASSERT_EQ(decoded->image.pixels[i * 4 + 3], 1.0f);
    }
}

TEST_F(ExportFiles, TwoExportsToOneTargetDoNotShareATemporaryFile) {
    const fs::path target = path("same.tif");
    const LinearImage a = gradient(64, 64), b = gradient(32, 32);
    // Each thread writes its own result, and both are read after the joins, so they need no lock.
    std::expected<void, std::string> ra, rb;
    std::thread ta([&] { ra = write_photo_default(a, target); });
    std::thread tb([&] { rb = write_photo_default(b, target); });
    ta.join(), tb.join();
    EXPECT_TRUE(ra) << ra.error();
    EXPECT_TRUE(rb) << rb.error();
    const auto size = fs::file_size(target);
    // Either export may finish last, but the file must be one of them whole: 188 bytes of header
    // and directory as in the worked layout, then 6 bytes a pixel, 24764 or 6332 in all. A shared
    // temporary file could give a mixture.
    EXPECT_TRUE(size == 188 + 64 * 64 * 6 || size == 188 + 32 * 32 * 6) << size;
    EXPECT_EQ(files_in(dir_), 1u);
}

}  // namespace
}  // namespace orvan
