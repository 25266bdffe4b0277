// The EXIF writer: exact layout, number rules, caps, and the blocks read
// back by our reader, by exiftool, by tiffdump and (inside a PNG) pngcheck.

#include "interchange/exif_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/photo_tools.h"

namespace orvan {
namespace {

using namespace testing_tools;

// Reads little-endian, the order that the "II" header announces. The index is not checked, so
// tests assert sizes or counts first where a short block is likely.
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// The top byte is widened to unsigned before the shift; as a plain int, a value of 0x80 or more
// would land in the sign bit.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

// The value pairs of the first tag `tag` in a list.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(const std::vector<ExifTag>& list,
                                                           std::uint16_t tag) {
    // std::get throws if the tag holds another kind of value, which fails the test. A missing tag
    // gives an empty list instead.
    for (const auto& t : list)
        if (t.tag == tag) return std::get<ExifValue::Rationals>(t.value.value).pairs;
    return {};
}

// The pointer leads into the list passed in, so callers must keep that list in a variable while
// they use the result.
const ExifValue* find(const std::vector<ExifTag>& list, std::uint16_t tag) {
    for (const auto& t : list)
        if (t.tag == tag) return &t.value;
    return nullptr;
}

// Pins every offset of the smallest block the exporter makes. The header takes 8 bytes and the
// count 2, so entries start at 10, 12 bytes each; within an entry the tag is at 0 and the value or
// its offset at 8.
TEST(ExifWriter, EmptyInfoLayout) {
    const auto b = exif_tiff_block(PhotoInfo{});
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 4),
              (std::vector<std::uint8_t>{0x49, 0x49, 0x2A, 0x00}));
    EXPECT_EQ(u32(b, 4), 8u);
    // Orientation, X and Y resolution, their unit, Software, Exif pointer.
    ASSERT_EQ(u16(b, 8), 6u);
    // In ascending order, as TIFF requires of a directory.
    const std::uint16_t ifd0[] = {0x0112, 0x011A, 0x011B, 0x0128, 0x0131, 0x8769};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(u16(b, 10 + 12 * i), ifd0[i]) << i;
    // The values after the 6 entries and the next-directory offset (at 86):
    // the two resolutions of 300/1, then "Orvan" and its zero.
    EXPECT_EQ(u32(b, 10 + 12 * 1 + 8), 86u);
    // Values follow in entry order: 8 bytes per resolution move the offset from 86 to 94 and 102,
    // and the 6 bytes of text bring it to 108, where the Exif directory starts.
    EXPECT_EQ(u32(b, 86), 300u);
    EXPECT_EQ(u32(b, 90), 1u);
    EXPECT_EQ(u32(b, 10 + 12 * 2 + 8), 94u);
    EXPECT_EQ(u16(b, 10 + 12 * 3 + 8), 2u);  // inches, inside its entry
    EXPECT_EQ(u32(b, 10 + 12 * 4 + 8), 102u);
    EXPECT_EQ(std::memcmp(b.data() + 102, "Orvan", 6), 0);
    EXPECT_EQ(u32(b, 10 + 12 * 5 + 8), 108u);
    EXPECT_EQ(u16(b, 108), 2u);  // ExifVersion and ColorSpace
    EXPECT_EQ(u16(b, 110), 0x9000);
    // The first Exif entry starts at 110, so its value field is at 118. Four characters without a
    // terminating zero just fit inside the entry.
    EXPECT_EQ(std::memcmp(b.data() + 118, "0232", 4), 0);
    EXPECT_EQ(u16(b, 122), 0xA001);
    EXPECT_EQ(u16(b, 122 + 8), 1u);  // sRGB
    // Both Exif values sit inside their entries, so the block ends right after the directory: 108
    // + 2 + 24 + 4 = 138 bytes.
    EXPECT_EQ(b.size(), 108u + 2 + 12 * 2 + 4);
}

// An exposure time in seconds and the exact fraction expected for it. The parts are compared one
// by one, so 25/10 does not pass as 5/2.
struct ExposureCase {
    double t;
    std::uint32_t n, d;
};

// Covers the forms an exposure time can take. 0.0166 becomes 1/60, as its reciprocal is about
// 60.2; 0.3 is not close to one over a whole number and is written in millionths; 2.5 and 30 are
// written in tenths.
TEST(ExifWriter, NumberRules) {
    for (const auto& c : {ExposureCase{0.004, 1, 250}, ExposureCase{0.0166, 1, 60},
                          ExposureCase{0.3, 300000, 1000000}, ExposureCase{2.5, 25, 10},
                          ExposureCase{30, 300, 10}, ExposureCase{0.0, 0, 1000000}}) {
        PhotoInfo info;
        info.exposure_time = c.t;
        const auto p = pairs(exif_tags_for_export(info).exif, 0x829A);
        ASSERT_EQ(p.size(), 1u) << c.t;
        EXPECT_EQ(p[0], std::pair(c.n, c.d)) << c.t;
    }
    PhotoInfo info;
    info.f_number = 2.8;
    info.focal_length = 23.4;
    // Too large for a 16-bit SHORT, so the expected value is the largest one, 65535.
    info.iso = 102400;
    const auto tags = exif_tags_for_export(info);
    EXPECT_EQ(pairs(tags.exif, 0x829D)[0], std::pair(28u, 10u));
    EXPECT_EQ(pairs(tags.exif, 0x920A)[0], std::pair(234u, 10u));
    EXPECT_EQ(std::get<ExifValue::Short>(find(tags.exif, 0x8827)->value).value, 65535);
    // In tenths this would be 1e13, beyond 32 bits; the numerator stops at 4294967295 and the
    // denominator stays 10.
    info.focal_length = 1e12;  // clamped, never wrapped
    EXPECT_EQ(pairs(exif_tags_for_export(info).exif, 0x920A)[0], std::pair(4294967295u, 10u));
}

TEST(ExifWriter, GpsTags) {
    PhotoInfo info;
    info.gps = GpsPosition{-33.8568, 151.2153, -12.345};
    auto tags = exif_tags_for_export(info);
    ASSERT_EQ(tags.gps.size(), 7u);
    EXPECT_EQ(std::get<ExifValue::Ascii>(find(tags.gps, 1)->value).text, "S");
    EXPECT_EQ(pairs(tags.gps, 2), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                      {33, 1}, {51, 1}, {24480, 1000}}));
    EXPECT_EQ(std::get<ExifValue::Ascii>(find(tags.gps, 3)->value).text, "E");
    EXPECT_EQ(pairs(tags.gps, 4), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                      {151, 1}, {12, 1}, {55080, 1000}}));
    // Reference 1 means below sea level; the altitude itself is stored positive, with 12.345 m
    // rounded to 1235/100.
    EXPECT_EQ(std::get<ExifValue::Bytes>(find(tags.gps, 5)->value).bytes,
              std::vector<std::uint8_t>{1});
    EXPECT_EQ(pairs(tags.gps, 6)[0], std::pair(1235u, 100u));
    // Without an altitude, both its value and its reference must go, which takes the seven tags
    // down to five.
    info.gps->altitude.reset();
    EXPECT_EQ(exif_tags_for_export(info).gps.size(), 5u);
}

TEST(ExifWriter, DirectoriesSortStablyAndPackValues) {
    // Deliberately out of order, with 0x0200 twice and "b" before "a", so that a sort which is not
    // stable or which orders by value shows up.
    std::vector<ExifTag> tags = {{0x0200, {ExifValue::Ascii{"b"}}},
                                 {0x0100, {ExifValue::Short{7}}},
                                 {0x0200, {ExifValue::Ascii{"a"}}},
                                 {0x0001, {ExifValue::Ascii{"N"}}},
                                 {0x0300, {ExifValue::Undefined{{1, 2, 3, 4, 5}}}}};
    // Ten bytes stand in front of the directory to show that offsets count from the start of the
    // buffer, not from the directory.
    std::vector<std::uint8_t> out(10, 0);
    write_ifd(out, 10, tags);
    ASSERT_EQ(u16(out, 10), 5u);
    const std::size_t e = 12;
    EXPECT_EQ(u16(out, e), 0x0001);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + e + 8, out.begin() + e + 12),
              (std::vector<std::uint8_t>{'N', 0, 0, 0}));
    EXPECT_EQ(u16(out, e + 12), 0x0100);
    // Field type 3 is SHORT; its two bytes fill the front of the value field and the rest is zero.
    EXPECT_EQ(u16(out, e + 12 + 2), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + e + 20, out.begin() + e + 24),
              (std::vector<std::uint8_t>{7, 0, 0, 0}));
    EXPECT_EQ(out[e + 24 + 8], 'b');  // equal tags keep their order
    EXPECT_EQ(out[e + 36 + 8], 'a');
    // Five bytes go out of line, padded to even.
    const std::size_t data = 10 + 2 + 12 * 5 + 4;
    // The directory ends at 10 + 2 + 60 + 4 = 76. The five bytes go there, and one zero brings the
    // total to 82.
    EXPECT_EQ(u32(out, e + 48 + 8), data);
    EXPECT_EQ(out.size(), data + 6);
    EXPECT_EQ(out.back(), 0);
}

// write_exif_tiff is given a GPS list alone. IFD0 then holds nothing but the GPS pointer, and no
// empty Exif directory may come between the two.
TEST(ExifWriter, GpsWithoutExifListStartsAfterIfd0) {
    ExifTags tags;
    tags.gps = {{1, {ExifValue::Ascii{"N"}}}};
    const auto b = write_exif_tiff(tags);
    ASSERT_EQ(u16(b, 8), 1u);
    EXPECT_EQ(u16(b, 10), 0x8825);
    const std::uint32_t g = u32(b, 18);
    // IFD0 takes 2 + 12 + 4 bytes after the header, so the GPS directory starts at 26. Its one
    // short text fits in the entry, and the block ends at 44.
    EXPECT_EQ(g, 8u + 2 + 12 + 4);
    EXPECT_EQ(u16(b, g), 1u);
    EXPECT_EQ(b.size(), g + 2 + 12 + 4u);
}

// Shared by the tests that read a block back. They repeat these values as literals, so a change
// here has to be carried into their expectations.
PhotoInfo full_info() {
    PhotoInfo info;
    info.exposure_time = 1.0 / 125;
    info.f_number = 5.6;
    info.focal_length = 35.0;
    info.iso = 400;
    info.make = "Canon";
    info.model = "EOS R6";
    info.lens = "RF35mm F1.8 MACRO IS STM";
    info.artist = "Ann Example";
    info.copyright = "(c) 2024 Ann";
    info.date_time = "2024:06:01 12:34:56";
    info.offset_time = "+01:00";
    info.gps = GpsPosition{48.8584, 2.2945, 35.5};
    return info;
}

TEST(ExifWriter, OurReaderReadsItBack) {
    const PhotoInfo info = full_info();
    const auto app1 = exif_app1_payload(info);
    const auto tiff = exif_tiff_block(info);
    // The APP1 payload is the TIFF block behind the six-byte Exif identifier; the offsets inside
    // the block do not count those six bytes.
    ASSERT_EQ(app1.size(), tiff.size() + 6);
    EXPECT_TRUE(std::equal(tiff.begin(), tiff.end(), app1.begin() + 6));
    const auto back = exif::parse(app1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->make, info.make);
    EXPECT_EQ(back->lens, info.lens);
    EXPECT_EQ(back->copyright, info.copyright);
    EXPECT_EQ(back->offset_time, info.offset_time);
    EXPECT_EQ(back->iso, info.iso);
    EXPECT_DOUBLE_EQ(*back->exposure_time, 0.008);
    EXPECT_DOUBLE_EQ(*back->f_number, 5.6);
    // Seconds are kept to thousandths, so rounding costs at most 0.0005 / 3600, about 1.4e-7
    // degrees, well within the tolerance.
    EXPECT_NEAR(back->gps->latitude, 48.8584, 1e-6);
    EXPECT_NEAR(back->gps->longitude, 2.2945, 1e-6);
    EXPECT_DOUBLE_EQ(*back->gps->altitude, 35.5);
    EXPECT_EQ(exif::orientation(app1), 1);
}

TEST(ExifWriter, LongTextsAreCappedToFitOneApp1Segment) {
    PhotoInfo info = full_info();
    const std::string huge(100000, 'x');
    std::string accents;
    while (accents.size() < 100000) accents += "\xC3\xA9";  // two-byte characters
    info.make = info.model = info.artist = huge;
    info.copyright = info.lens = accents;
    info.date_time = info.offset_time = huge;
    const auto app1 = exif_app1_payload(info);
    // A JPEG segment length is 16 bits and counts its own two bytes, which leaves 65535 - 2 for
    // the payload.
    EXPECT_LE(app1.size(), 65533u);
    const auto back = exif::parse(app1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->make->size(), kMaxExifText);
    EXPECT_EQ(back->copyright->size(), kMaxExifText);  // 4096 is even: a whole character
    // One leading byte shifts every two-byte character to an odd offset, so the cap of 4096 falls
    // in the middle of one. It has to be dropped whole, leaving 1 + 2 * 2047 = 4095 bytes.
    info.copyright = "a" + accents;
    const auto odd = exif::parse(exif_app1_payload(info))->copyright;
    EXPECT_EQ(odd->size(), kMaxExifText - 1);  // never half a character
    // U+FFFD is the replacement character, the usual trace of a broken sequence.
    EXPECT_EQ(odd->find("\xEF\xBF\xBD"), std::string::npos);
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need the tool helpers
// get a suite name of their own.
class ExifWriterTools : public ToolTest {};

TEST_F(ExifWriterTools, ExiftoolReadsTheApp1Segment) {
    // A small JPEG, then our APP1 segment spliced in after its SOI marker.
    const std::vector<std::uint8_t> grey(16 * 8 * 3, 128);
    const auto plain = make_image("plain.jpg", 16, 8, "rgb", 8, grey);
    auto jpeg = read_bytes(plain);
    const auto payload = exif_app1_payload(full_info());
    // The segment length includes its own two bytes and is written high byte first, unlike the
    // little-endian numbers inside the payload.
    const std::size_t len = payload.size() + 2;
    std::vector<std::uint8_t> seg = {0xFF, 0xE1, std::uint8_t(len >> 8), std::uint8_t(len)};
    seg.insert(seg.end(), payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
    const auto file = path("ours.jpg");
    write_bytes(file, jpeg);

    const auto j = exiftool_json(file);
    ASSERT_FALSE(j.is_null());
    EXPECT_EQ(j["IFD0:Make"], "Canon");
    EXPECT_EQ(j["IFD0:Model"], "EOS R6");
    EXPECT_EQ(j["IFD0:Software"], "Orvan");
    EXPECT_EQ(j["IFD0:Orientation"], 1);
    EXPECT_EQ(j["IFD0:Artist"], "Ann Example");
    EXPECT_EQ(j["IFD0:Copyright"], "(c) 2024 Ann");
    EXPECT_EQ(j["IFD0:ModifyDate"], "2024:06:01 12:34:56");
    // The single date_time is expected under both this tag and ModifyDate.
    EXPECT_EQ(j["ExifIFD:DateTimeOriginal"], "2024:06:01 12:34:56");
    EXPECT_EQ(j["ExifIFD:OffsetTimeOriginal"], "+01:00");
    EXPECT_EQ(j["ExifIFD:ExifVersion"], "0232");
    EXPECT_DOUBLE_EQ(j["ExifIFD:ExposureTime"].get<double>(), 0.008);
    EXPECT_DOUBLE_EQ(j["ExifIFD:FNumber"].get<double>(), 5.6);
    EXPECT_EQ(j["ExifIFD:ISO"], 400);
    EXPECT_DOUBLE_EQ(j["ExifIFD:FocalLength"].get<double>(), 35.0);
    EXPECT_EQ(j["ExifIFD:LensModel"], "RF35mm F1.8 MACRO IS STM");
    // Composite values are worked out by exiftool from the number and its reference tag together,
    // so these check both.
    EXPECT_NEAR(j["Composite:GPSLatitude"].get<double>(), 48.8584, 1e-6);
    EXPECT_NEAR(j["Composite:GPSLongitude"].get<double>(), 2.2945, 1e-6);
    EXPECT_NEAR(j["Composite:GPSAltitude"].get<double>(), 35.5, 1e-9);
    // exiftool names structural problems as warnings.
    EXPECT_FALSE(j.contains("ExifTool:Warning")) << j["ExifTool:Warning"];
}

TEST_F(ExifWriterTools, TiffdumpWalksTheTiffBlock) {
    // A missing tool fails the test instead of skipping it, so a machine without it cannot report
    // success.
    if (!have("tiffdump")) GTEST_FAIL() << "tiffdump is not installed (scripts/deps installs it)";
    const auto file = path("block.tif");
    // The block is a complete TIFF structure with its own header, so it can be written to disk as
    // it is, without an image.
    write_bytes(file, exif_tiff_block(full_info()));
    const auto r = run("tiffdump " + quoted(file), true);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Magic: 0x4949 <little-endian> Version: 0x2a"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Directory 0: offset 8"), std::string::npos) << r.out;
    // The count of 6 includes the terminating zero that ASCII values carry.
    EXPECT_NE(r.out.find("Make (271) ASCII (2) 6<Canon\\0>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Software (305) ASCII (2) 6<Orvan\\0>"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Orientation (274) SHORT (3) 1<1>"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    // The Exif and GPS pointers lead exiftool to both directories.
    const auto j = exiftool_json(file);
    EXPECT_EQ(j["ExifIFD:LensModel"], "RF35mm F1.8 MACRO IS STM");
    EXPECT_EQ(j["GPS:GPSLatitudeRef"], "N");
}

// All three numbers are negative, so every reference tag has to carry its sign through an
// independent reader.
TEST_F(ExifWriterTools, ExiftoolReadsSouthWestAndBelowSeaLevel) {
    PhotoInfo info;
    info.gps = GpsPosition{-33.8568, -151.2153, -12.345};
    const auto file = path("south.tif");
    write_bytes(file, exif_tiff_block(info));
    const auto j = exiftool_json(file);
    EXPECT_EQ(j["GPS:GPSLatitudeRef"], "S");
    EXPECT_EQ(j["GPS:GPSLongitudeRef"], "W");
    EXPECT_EQ(j["GPS:GPSAltitudeRef"], 1);
    EXPECT_EQ(j["GPS:GPSVersionID"], "2 3 0 0");
    // Seconds are kept to thousandths, altitude to centimetres.
    EXPECT_NEAR(j["Composite:GPSLatitude"].get<double>(), -33.8568, 1e-6);
    EXPECT_NEAR(j["Composite:GPSLongitude"].get<double>(), -151.2153, 1e-6);
    // -12.345 m is stored as 1235/100 with reference 1, and exiftool puts the sign back.
    EXPECT_DOUBLE_EQ(j["Composite:GPSAltitude"].get<double>(), -12.35);
    EXPECT_FALSE(j.contains("ExifTool:Warning")) << j["ExifTool:Warning"];
}

TEST_F(ExifWriterTools, PngEXifChunkIsValid) {
    if (!have("pngcheck")) GTEST_FAIL() << "pngcheck is not installed (scripts/deps installs it)";
    const std::vector<std::uint8_t> px(4 * 4 * 3, 200);
    // Stripping the metadata leaves our chunk as the only source of the EXIF values checked below.
    auto png = read_bytes(make_image("plain.png", 4, 4, "rgb", 8, px, "-strip"));
    const auto block = exif_tiff_block(full_info());
    std::vector<std::uint8_t> chunk;
    // PNG numbers are big-endian. The length covers the data alone, not the chunk type or the
    // checksum.
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(std::uint8_t(block.size() >> s));
    // Marks where the type begins: the checksum covers type and data but not the length in front
    // of them.
    const std::size_t typed = chunk.size();
    chunk.insert(chunk.end(), {'e', 'X', 'I', 'f'});
    chunk.insert(chunk.end(), block.begin(), block.end());
    const std::uint32_t crc = png_crc32(std::span(chunk).subspan(typed));
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(std::uint8_t(crc >> s));
    // 33 is the 8-byte signature plus the 25 bytes of IHDR: length, type, 13 bytes of data and
    // checksum.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the IHDR chunk
    const auto file = path("ours.png");
    write_bytes(file, png);
    const auto r = run("pngcheck " + quoted(file), true);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(exiftool_json(file)["IFD0:Model"], "EOS R6");
    // Our own reader has to find the block inside a PNG as well, not just in a bare payload.
    const auto info = PhotoInfo::read(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->model, "EOS R6");
}

}  // namespace
}  // namespace orvan
