// The EXIF reader on blocks built here (both byte orders, malformed ones),
// and LensQuery.

#include "photo/exif.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

// A TIFF block assembled entry by entry: IFD0 at 8, then the Exif and GPS
// directories, each followed by its out-of-line values. Pointers to the
// Exif and GPS directories are added to IFD0 when those are not empty.
struct Entry {
    // The type decides which payload is written: numbers for SHORT, LONG and the two rational
    // types, bytes for everything else. That lets a test use a type number the reader doesn't
    // know.
    std::uint16_t tag = 0, type = 0;
    std::vector<std::uint64_t> numbers;  // SHORT, LONG, RATIONAL (numerator, denominator, …)
    std::string bytes;  // ASCII (zero byte included by the helper), BYTE, UNDEFINED
    // Changes only the count field; the bytes written for the value stay the same, so a test can
    // make an entry claim more than it holds.
    std::optional<std::uint32_t> count;   // instead of the natural count
    std::optional<std::uint32_t> offset;  // instead of the real value offset
};

// The terminator is part of the count, so "P9" is 3 bytes and sits inline, while "Canon" is 6 and
// goes out of line.
Entry ascii(std::uint16_t tag, const std::string& s) { return {tag, exif::ASCII, {}, s + '\0', {}, {}}; }
// Takes the bytes as given and adds no terminator, for values with a zero in the middle or none at
// the end.
Entry byte_entry(std::uint16_t tag, std::uint16_t type, std::string b) {
    return {tag, type, {}, b, {}, {}};
}
Entry shorts(std::uint16_t tag, std::vector<std::uint64_t> v) { return {tag, exif::SHORT, v, {}, {}, {}}; }
Entry longs(std::uint16_t tag, std::vector<std::uint64_t> v) { return {tag, exif::LONG, v, {}, {}, {}}; }
// Each pair of numbers is one value. The type can be switched to SRATIONAL to have the same 32
// bits read as signed.
Entry rationals(std::uint16_t tag, std::vector<std::uint64_t> v,
                std::uint16_t type = exif::RATIONAL) {
    return {tag, type, v, {}, {}, {}};
}

// Entries are written in the order given, with no sorting and no removal of duplicates, and bytes
// lays out everything afresh on each call. A test can therefore change one field and build again.
struct Tiff {
    bool big = false;
    std::vector<Entry> ifd0, ex, gps;
    // The layout still follows the true number of entries, so only the claim is false.
    std::optional<std::uint16_t> ifd0_count;  // instead of the real entry count

    void put(std::vector<std::uint8_t>& o, std::uint64_t v, int size) const {
        for (int i = 0; i < size; ++i) {
            // Big-endian starts with the highest byte: 0x8769 in 2 bytes is 87 69, and 69 87 in
            // little-endian. Bits above the given size are dropped.
            const int shift = big ? 8 * (size - 1 - i) : 8 * i;
            o.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    std::vector<std::uint8_t> value(const Entry& e) const {
        std::vector<std::uint8_t> v;
        if (e.type == exif::SHORT)
            for (auto n : e.numbers) put(v, n, 2);
        else if (e.type == exif::LONG || e.type == exif::RATIONAL || e.type == exif::SRATIONAL)
            for (auto n : e.numbers) put(v, n, 4);
        else
            v.assign(e.bytes.begin(), e.bytes.end());
        return v;
    }
    // A rational is two numbers but one value: the six numbers of a degrees, minutes, seconds
    // triple count as 3.
    std::uint32_t natural_count(const Entry& e) const {
        if (e.type == exif::RATIONAL || e.type == exif::SRATIONAL) return e.numbers.size() / 2;
        if (e.type == exif::SHORT || e.type == exif::LONG) return e.numbers.size();
        return e.bytes.size();
    }
    // Has to agree byte for byte with what dir writes, because bytes places the next directory by
    // this size. A directory holding only "Canon" takes 2 + 12 + 4 for count, entry and link, plus
    // 6 for the text: 24.
    std::size_t dir_size(const std::vector<Entry>& d) const {
        std::size_t n = 2 + 12 * d.size() + 4;
        for (const auto& e : d)
            if (value(e).size() > 4) n += value(e).size();
        return n;
    }
    void dir(std::vector<std::uint8_t>& o, const std::vector<Entry>& d,
             std::optional<std::uint16_t> count = {}) const {
        const std::size_t start = o.size();
        put(o, count.value_or(d.size()), 2);
        // Position of the first out-of-line value, counted from the start of the block. It uses
        // the real number of entries, so a forged count doesn't shift the values.
        std::size_t data = start + 2 + 12 * d.size() + 4;
        std::vector<std::uint8_t> tail;
        for (const auto& e : d) {
            const auto v = value(e);
            put(o, e.tag, 2);
            put(o, e.type, 2);
            put(o, e.count.value_or(natural_count(e)), 4);
            // TIFF keeps a value of up to 4 bytes in the entry itself and otherwise stores an
            // offset there. With a forged offset the real bytes still go to the tail, so the
            // offsets of later entries stay right.
            if (v.size() > 4) {
                put(o, e.offset.value_or(data + tail.size()), 4);
                tail.insert(tail.end(), v.begin(), v.end());
            } else if (e.offset) {
                put(o, *e.offset, 4);
            } else {
                // Inline values are left-aligned in the field in both byte orders, with zeros
                // after them.
                for (std::size_t i = 0; i < 4; ++i) o.push_back(i < v.size() ? v[i] : 0);
            }
        }
        // The link to a next directory; 0 ends the chain.
        put(o, 0, 4);
        o.insert(o.end(), tail.begin(), tail.end());
    }
    std::vector<std::uint8_t> bytes(bool exif_header = false) const {
        std::vector<Entry> first = ifd0;
        const std::size_t pointers = (ex.empty() ? 0 : 1) + (gps.empty() ? 0 : 1);
        // The pointer entries lengthen IFD0 by 12 bytes each and need no tail, so they are counted
        // before any address is fixed.
        std::size_t at = 8 + dir_size(ifd0) + 12 * pointers;
        // The address is stored before it is advanced, which puts the GPS directory right behind
        // the Exif one and its values. The directories must be written in that order below.
        if (!ex.empty()) first.push_back(longs(0x8769, {at})), at += dir_size(ex);
        if (!gps.empty()) first.push_back(longs(0x8825, {at}));
        std::vector<std::uint8_t> o;
        if (big)
            o = {'M', 'M', 0, 0x2A};
        else
            o = {'I', 'I', 0x2A, 0};
        put(o, 8, 4);
        dir(o, first, ifd0_count);
        if (!ex.empty()) dir(o, ex);
        if (!gps.empty()) dir(o, gps);
        // Added last, so all offsets keep counting from the byte-order mark and not from this
        // header.
        if (exif_header) o.insert(o.begin(), {'E', 'x', 'i', 'f', 0, 0});
        return o;
    }
};

TEST(ExifParse, MakeAndModelFromTheExifDirectoryWhenIfd0HasNone) {
    struct Case {
        std::vector<Entry> ifd0, ex;
        std::optional<std::string> make, model;
    };
    // Make and model fall back separately: in the second row the make comes from IFD0 and the
    // model from the Exif directory. IFD0 wins when both have a value, and a blank text counts as
    // none.
    const Case cases[] = {
        {{}, {ascii(0x010F, "Phone Co"), ascii(0x0110, "P9")}, "Phone Co", "P9"},
        {{ascii(0x010F, "Canon")}, {ascii(0x010F, "Other"), ascii(0x0110, "R6")}, "Canon", "R6"},
        {{ascii(0x010F, "Canon"), ascii(0x0110, "R5")}, {ascii(0x0110, "R6")}, "Canon", "R5"},
        {{ascii(0x010F, " ")}, {ascii(0x010F, "Phone Co")}, "Phone Co", std::nullopt},
    };
    for (const Case& c : cases) {
        Tiff t;
        t.ifd0 = c.ifd0;
        t.ex = c.ex;
        const auto info = exif::parse(t.bytes());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->make, c.make);
        EXPECT_EQ(info->model, c.model);
    }
}

TEST(ExifParse, BothByteOrdersWithAndWithoutHeader) {
    for (bool big : {false, true})
        for (bool header : {false, true}) {
            Tiff t{big, {}, {}, {}, {}};
            t.ifd0 = {ascii(0x010F, "Fujifilm"), ascii(0x0110, "X-T5")};
            t.ex = {rationals(0x829A, {1, 250}),
                    rationals(0x829D, {28, 10}),
                    shorts(0x8827, {3200}),
                    rationals(0x920A, {234, 10}),
                    shorts(0xA405, {35}),
                    rationals(0x9206, {5, 2}),
                    ascii(0xA434, "XF23mmF1.4 R LM WR"),
                    ascii(0x9003, "2024:05:01 10:20:30"),
                    ascii(0x9011, "+02:00")};
            // With the header the block sits six bytes later but its offsets are unchanged, so the
            // values are found only if offsets are taken from the byte-order mark.
            const auto info = exif::parse(t.bytes(header));
            ASSERT_TRUE(info) << big << header;
            EXPECT_EQ(info->make, "Fujifilm");
            EXPECT_EQ(info->model, "X-T5");
            // 0.004, 2.8 and 23.4 have no exact binary form and are compared with a tolerance; 35
            // and 2.5 are exact.
            EXPECT_DOUBLE_EQ(*info->exposure_time, 0.004);
            EXPECT_DOUBLE_EQ(*info->f_number, 2.8);
            EXPECT_EQ(info->iso, 3200u);
            EXPECT_DOUBLE_EQ(*info->focal_length, 23.4);
            EXPECT_EQ(info->focal_length_35mm, 35.0);
            EXPECT_EQ(info->subject_distance, 2.5);
            EXPECT_EQ(info->lens, "XF23mmF1.4 R LM WR");
            EXPECT_EQ(info->date_time, "2024:05:01 10:20:30");
            EXPECT_EQ(info->offset_time, "+02:00");
            EXPECT_FALSE(info->gps);
        }
}

TEST(ExifParse, IsoAsLongAndPointerAsShort) {
    Tiff t;
    // Too large for a SHORT, whose limit is 65535.
    t.ex = {longs(0x8827, {102400})};
    auto bytes = t.bytes();
    auto info = exif::parse(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->iso, 102400u);
    // The Exif pointer (IFD0's only entry) stored as SHORT: little-endian,
    // so its low 16 bits stay in the first two bytes of the value field.
    ASSERT_EQ(bytes[10] | bytes[11] << 8, 0x8769);
    // The type follows the 8-byte header, the 2-byte count and the 2-byte tag, so its low byte is
    // at 12. The pointer's value is 8 + 6 + 12 = 26, which fits in 16 bits.
    bytes[12] = exif::SHORT;
    info = exif::parse(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->iso, 102400u);
    // Any other type is no pointer.
    bytes[12] = exif::RATIONAL;
    // IFD0 holds nothing but the pointer, so once it is ignored there is no field left and no info
    // is returned.
    EXPECT_FALSE(exif::parse(bytes));
}

TEST(ExifParse, ABadFieldLeavesOnlyItselfAbsent) {
    Tiff t;
    // The one good field. Without it parse would return nothing, and the absence of the others
    // could not be checked one by one.
    t.ifd0 = {ascii(0x010F, "Nikon")};
    t.ex = {rationals(0x829A, {1, 0}), rationals(0x829D, {0, 1}),
            shorts(0xA405, {0}),       shorts(0x8827, {0}),
            ascii(0x920A, "50"),       rationals(0x9206, {1, 0xFFFFFFFF}, exif::SRATIONAL)};
    const auto info = exif::parse(t.bytes());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->make, "Nikon");
    EXPECT_FALSE(info->exposure_time);      // zero denominator
    EXPECT_FALSE(info->f_number);           // not greater than 0
    EXPECT_FALSE(info->focal_length_35mm);  // 0
    EXPECT_FALSE(info->iso);                // 0
    EXPECT_FALSE(info->focal_length);       // wrong type
    EXPECT_FALSE(info->subject_distance);   // 1 / −1 as signed
}

TEST(ExifParse, FirstEntryOfATagCounts) {
    Tiff t;
    // The second Make is valid, so a reader that went on past the blank one would return info and
    // fail the check below.
    t.ifd0 = {ascii(0x010F, "   "), ascii(0x010F, "Canon")};
    EXPECT_FALSE(exif::parse(t.bytes()));  // the first Make is blank; nothing else is present
    t.ifd0 = {ascii(0x010F, "Canon  \t"), ascii(0x0110, " EOS R5 ")};
    const auto info = exif::parse(t.bytes());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->make, "Canon");
    EXPECT_EQ(info->model, "EOS R5");
}

TEST(ExifParse, TextsAreCutAtZeroAndInvalidUtf8Replaced) {
    Tiff t;
    // The explicit length keeps the bytes after the zero, which a plain C string would lose: 5 + 1
    // + 4 = 10. The value has no terminator of its own.
    t.ifd0 = {byte_entry(0x010F, exif::ASCII, std::string("Leica\0junk", 10)),
              ascii(0x0110,
                    "M\xFF"
                    "10\xE2\x82"),
              ascii(0x013B, "\xC3\xA9mile\xE2\x80\x83"), ascii(0x8298, "\xE0\x80\xAF")};
    const auto info = exif::parse(t.bytes());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->make, "Leica");
    // The stray FF and the cut-off three-byte sequence E2 82 give one replacement character each.
    // The literals are split because a hex escape takes in every hex digit that follows, and "10"
    // would become part of it.
    EXPECT_EQ(info->model,
              "M\xEF\xBF\xBD"
              "10\xEF\xBF\xBD");
    EXPECT_EQ(info->artist, "\xC3\xA9mile");  // trailing em space trimmed
    // An overlong sequence: each byte is replaced on its own.
    EXPECT_EQ(info->copyright, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ExifParse, DateTimeFallsBackToIfd0) {
    Tiff t;
    t.ifd0 = {ascii(0x0132, "2020:01:01 00:00:00")};
    EXPECT_EQ(exif::parse(t.bytes())->date_time, "2020:01:01 00:00:00");
    // The IFD0 date is still set, so this shows that the Exif directory's date is preferred and
    // not just used when alone.
    t.ex = {ascii(0x9003, "2019:12:31 23:59:59")};
    EXPECT_EQ(exif::parse(t.bytes())->date_time, "2019:12:31 23:59:59");
}

// One position test: the GPS directory to build and the position to expect, where an empty
// optional means that no position may be reported.
struct GpsCase {
    const char* name;
    std::vector<Entry> gps;
    std::optional<GpsPosition> expect;
};

class ExifGps : public ::testing::TestWithParam<GpsCase> {};

TEST_P(ExifGps, Position) {
    Tiff t;
    // Keeps the info present in the cases without a position, so the test can tell a missing
    // position from a block that gave nothing.
    t.ifd0 = {ascii(0x010F, "Sony")};
    t.gps = GetParam().gps;
    const auto info = exif::parse(t.bytes());
    ASSERT_TRUE(info);
    // Presence must match before any value is compared; after this check and the return below,
    // both optionals are known to be filled.
    ASSERT_EQ(info->gps.has_value(), GetParam().expect.has_value());
    if (!info->gps) return;
    EXPECT_DOUBLE_EQ(info->gps->latitude, GetParam().expect->latitude);
    EXPECT_DOUBLE_EQ(info->gps->longitude, GetParam().expect->longitude);
    EXPECT_EQ(info->gps->altitude, GetParam().expect->altitude);
}

const std::vector<Entry> kLondon = {ascii(1, "N"), rationals(2, {51, 1, 30, 1, 0, 1}),
                                    ascii(3, "W"), rationals(4, {0, 1, 7, 1, 30, 1})};

// Works on a copy, since several cases share the base entries.
std::vector<Entry> london_with(std::vector<Entry> more) {
    auto v = kLondon;
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// Altitude is 1200/10 = 120, made negative by a reference byte of 1 and left positive by 0 or no
// reference. The zero byte needs the string constructor with a length, as "\0" alone would give an
// empty string. The case names become test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExifGps,
    ::testing::Values(
        GpsCase{"Plain", kLondon, GpsPosition{51.5, -0.125, std::nullopt}},
        GpsCase{
            "NoLatitudeRef",
            {rationals(2, {51, 1, 30, 1, 0, 1}), ascii(3, "W"), rationals(4, {0, 1, 7, 1, 30, 1})},
            std::nullopt},
        GpsCase{"BelowSeaLevel",
                london_with({byte_entry(5, exif::BYTE, "\x01"), rationals(6, {1200, 10})}),
                GpsPosition{51.5, -0.125, -120.0}},
        GpsCase{"AboveSeaLevel",
                london_with({byte_entry(5, exif::BYTE, std::string("\0", 1)),
                             rationals(6, {1200, 10})}),
                GpsPosition{51.5, -0.125, 120.0}},
        GpsCase{"AltitudeWithoutRef", london_with({rationals(6, {1200, 10})}),
                GpsPosition{51.5, -0.125, 120.0}},
        GpsCase{"DegreesOnlySouth",
                {ascii(1, "S"), rationals(2, {33, 1}), ascii(3, "E"), rationals(4, {151, 1})},
                GpsPosition{-33.0, 151.0, std::nullopt}},
        GpsCase{"RefAsUndefinedByte",
                {byte_entry(1, exif::UNDEFINED, "S"), rationals(2, {10, 1}), ascii(3, "E"),
                 rationals(4, {20, 1})},
                GpsPosition{-10.0, 20.0, std::nullopt}},
        GpsCase{"LatitudeNotRational",
                {ascii(1, "N"), shorts(2, {51}), ascii(3, "W"), rationals(4, {0, 1})},
                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExifParse, MalformedDirectories) {
    Tiff t;
    t.ifd0 = {ascii(0x010F, "Pentax"), ascii(0x0110, "K-3")};
    // 45 bytes in all: the header, 30 for the directory and 7 for "Pentax" with its terminator.
    // "K-3" fits inline with its own.
    const auto good = t.bytes();
    ASSERT_TRUE(exif::parse(good));

    // An entry count larger than the block holds: no info at all.
    Tiff claims = t;
    // Forty entries would need 480 bytes, far more than the block has.
    claims.ifd0_count = 40;
    EXPECT_FALSE(exif::parse(claims.bytes()));

    // An out-of-line value running past the end is skipped, the rest used.
    Tiff past = t;
    // Little-endian and close to 2^32, so the 7 bytes of the make would lie far outside the block.
    past.ifd0[0].offset = 0xFFFFFF00u;
    auto info = exif::parse(past.bytes());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->make);
    // The model is stored inside its entry, so the bad offset next to it has no effect on it.
    EXPECT_EQ(info->model, "K-3");

    // count × size would wrap in 32 bits and pass as an inline value.
    Tiff wraps = t;
    // A valid exposure time in IFD0 as well; the check below expects none, so this copy must not
    // be taken in place of the damaged one.
    wraps.ifd0.push_back(rationals(0x829A, {1, 100}));
    wraps.ex = {rationals(0x829A, {1, 100})};
    wraps.ex[0].count = 0x20000000u;  // × 8 = 2^32
    info = exif::parse(wraps.bytes());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->exposure_time);

    // An Exif pointer outside the block leaves only IFD0.
    std::vector<std::uint8_t> bytes = Tiff{false, t.ifd0, {rationals(0x829A, {1, 8})}, {}, {}}.bytes();
    const std::size_t pointer_value = 8 + 2 + 12 * 2 + 8;  // third entry's value field
    // Only the low two bytes change and the upper two are already 0, which makes the pointer
    // 0xFFF0 = 65520.
    bytes[pointer_value] = 0xF0, bytes[pointer_value + 1] = 0xFF;
    info = exif::parse(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->make, "Pentax");
    EXPECT_FALSE(info->exposure_time);

    // Short blocks, wrong magic, IFD0 outside.
    for (std::size_t n : {0u, 3u, 7u, 9u}) {
        // Lengths 0, 3 and 7 end inside the 8-byte header; 9 has the full header but only one byte
        // of the entry count.
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::min(n, good.size()));
        EXPECT_FALSE(exif::parse(cut)) << n;
    }
    auto wrong = good;
    wrong[2] = 0x2B;
    EXPECT_FALSE(exif::parse(wrong));
    auto outside = good;
    // The low byte of the IFD0 offset: 8 becomes 255, beyond the 45 bytes of the block.
    outside[4] = 0xFF;
    EXPECT_FALSE(exif::parse(outside));
}

TEST(ExifParse, EveryTruncationIsSafe) {
    Tiff t{true, {}, {}, {}, {}};
    t.ifd0 = {ascii(0x010F, "Olympus"), ascii(0x0110, "OM-1")};
    t.ex = {rationals(0x829A, {1, 60}), ascii(0xA434, "M.Zuiko 12-40mm")};
    t.gps = kLondon;
    // Header, big-endian order and all three directories together, so the cuts fall in each kind
    // of structure the builder writes.
    const auto bytes = t.bytes(true);
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        // Each cut is a vector of its own. With a view into the full block, a read past the cut
        // would land in valid memory and go unnoticed.
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        (void)exif::parse(cut);  // reads nothing outside `cut` (checked under sanitizers)
    }
    // The GPS directory comes last, so finding it shows that the uncut block was well formed to
    // its end and the loop worked on real data.
    EXPECT_TRUE(exif::parse(bytes)->gps);
}

TEST(ExifParse, OnlySoftwareGivesNoInfo) {
    Tiff t;
    // Neither tag makes the info count as present, yet the orientation can still be read through
    // its own function.
    t.ifd0 = {ascii(0x0131, "Orvan"), shorts(0x0112, {6})};
    EXPECT_FALSE(exif::parse(t.bytes()));
    EXPECT_EQ(exif::orientation(t.bytes()), 6);
}

TEST(ExifParse, ReadIfdSkipsUnknownTypes) {
    Tiff t;
    // Types 0 and 13 come first, so the reader has to step over both entries to reach the valid
    // one.
    t.ifd0 = {Entry{0x010F, 0, {}, "abcdef", {}, {}}, Entry{0x0110, 13, {}, "abcdef", {}, {}},
              ascii(0x013B, "Ann")};
    const auto bytes = t.bytes();
    const exif::ExifBlock block{bytes, false};
    // Directory offset 8 is where the builder puts IFD0, right after the header.
    const auto entries = exif::read_ifd(block, 8);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].tag, 0x013B);
    // The position is that of the value itself: 42 here, the value field of the third entry,
    // because 4 bytes need no offset.
    EXPECT_EQ((*entries)[0].position, 8 + 2 + 12 * 2 + 8u);  // inline: "Ann\0"
}

TEST(LensQuery, FromInfo) {
    PhotoInfo info;
    info.make = "Canon";
    info.focal_length = 50.0;
    info.focal_length_35mm = 75.0;
    info.f_number = 1.8;
    const LensQuery q = LensQuery::from_info(info);
    EXPECT_EQ(q.make, "Canon");
    // Texts missing from the info become empty strings, not absent values.
    EXPECT_EQ(q.model, "");
    EXPECT_EQ(q.lens, "");
    // 75 / 50, the 35 mm equivalent over the real focal length; both are exact in float, so plain
    // equality holds.
    EXPECT_EQ(q.crop_factor, 1.5f);
    EXPECT_EQ(q.focal_length, 50.0f);
    EXPECT_EQ(q.f_number, 1.8f);
    EXPECT_FALSE(q.subject_distance);
    info.focal_length.reset();
    // Without the real focal length there is nothing to divide by, and the crop factor is left
    // out.
    EXPECT_FALSE(LensQuery::from_info(info).crop_factor);
}

}  // namespace
}  // namespace orvan
