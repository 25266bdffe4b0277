/*
 * Turns a photo's details into a little-endian TIFF block that image files can carry.
 * exif_tags_for_export chooses the tags, write_exif_tiff works out where the Exif and GPS
 * directories will start and puts those offsets into IFD0, and write_ifd lays down one directory
 * followed by the values too long for their entries. Offsets are fixed before any directory is
 * written, so data_size and write_ifd must agree on the space a value takes; write_ifd checks that
 * it starts where it was told to.
 */
#include "interchange/exif_writer.h"

#include <cmath>

#include "support/check.h"
#include "support/numeric.h"
#include "support/sort.h"
#include "support/utf8.h"

namespace orvan {
namespace {

// Low byte first, so 0x0112 is stored as 12 01. This must match the byte order that the header in
// write_exif_tiff declares.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Rounded half away from zero and clamped into 0..4294967295 (NaN gives 0).
std::uint32_t whole(double v) { return numeric::saturate<std::uint32_t>(std::round(v)); }

// At most kMaxExifText bytes, whole characters.
std::string capped(const std::string& text) {
    return std::string(utf8::prefix(text, kMaxExifText));
}

ExifValue ascii(const std::string& text) { return {ExifValue::Ascii{capped(text)}}; }

ExifValue rational(std::uint32_t n, std::uint32_t d) { return {ExifValue::Rationals{{{n, d}}}}; }

ExifValue exposure(double t) {
    if (t < 1) {
        const double r = 1 / t, n = std::round(r);
        if (std::fabs(r - n) < 0.05 * r) return rational(1, whole(n));
        return rational(whole(t * 1000000), 1000000);
    }
    // From one second up, tenths are kept: 2.5 gives 25/10.
    return rational(whole(t * 10), 10);
}

// Needs a non-negative angle, because the rationals are unsigned. Seconds are kept in thousandths:
// 10.2625 gives 10/1, 15/1 and 45000/1000.
ExifValue degrees(double a) {
    const double d = std::floor(a), f = (a - d) * 60, m = std::floor(f);
    const double s = std::round((f - m) * 60 * 1000);
    return {ExifValue::Rationals{{{whole(d), 1}, {whole(m), 1}, {whole(s), 1000}}}};
}

// Encoded length rounded up to even, summed over the values that do not fit
// the entry.
std::uint64_t data_size(const std::vector<ExifTag>& tags) {
    std::uint64_t d = 0;
    for (const ExifTag& t : tags) {
        const std::uint64_t n = t.value.encode().size();
        // Four bytes or fewer sit inside the entry and take no space here; five count as six.
        // write_ifd pads by the same rule, and if the two differ, the directories after IFD0 miss
        // their offsets.
        if (n > 4) d += n + (n & 1);
    }
    return d;
}

std::uint32_t offset32(std::uint64_t v) {
    check(v <= 0xFFFFFFFFu, "an EXIF block must stay below 4 GiB");
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::uint16_t ExifValue::type() const noexcept {
    // Indexed by the variant's active alternative, so the order must follow the variant's
    // declaration. Short and Shorts share one TIFF type and differ only in their count.
    static constexpr std::uint16_t types[] = {exif::ASCII,   exif::SHORT, exif::SHORT,
                                              exif::LONG,    exif::BYTE,  exif::UNDEFINED,
                                              exif::RATIONAL};
    return types[value.index()];
}

std::uint32_t ExifValue::count() const noexcept {
    return std::visit(
        [](const auto& v) -> std::uint32_t {
            using T = std::decay_t<decltype(v)>;
            // The count is in elements, not bytes, except that text includes its closing zero: "N"
            // counts 2, while one rational of eight bytes counts 1.
            if constexpr (std::is_same_v<T, Ascii>)
                return static_cast<std::uint32_t>(v.text.size() + 1);
            else if constexpr (std::is_same_v<T, Shorts>)
                return static_cast<std::uint32_t>(v.values.size());
            else if constexpr (std::is_same_v<T, Bytes> || std::is_same_v<T, Undefined>)
                return static_cast<std::uint32_t>(v.bytes.size());
            else if constexpr (std::is_same_v<T, Rationals>)
                return static_cast<std::uint32_t>(v.pairs.size());
            else
                return 1;
        },
        value);
}

std::vector<std::uint8_t> ExifValue::encode() const {
    std::vector<std::uint8_t> out;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Ascii>) {
                out.assign(v.text.begin(), v.text.end());
                out.push_back(0);
            } else if constexpr (std::is_same_v<T, Short>) {
                put16(out, v.value);
            } else if constexpr (std::is_same_v<T, Shorts>) {
                for (std::uint16_t s : v.values) put16(out, s);
            } else if constexpr (std::is_same_v<T, Long>) {
                put32(out, v.value);
            } else if constexpr (std::is_same_v<T, Bytes> || std::is_same_v<T, Undefined>) {
                out = v.bytes;
            } else {
                // Numerator first, eight bytes a pair, so even a single rational goes to the data
                // area rather than into its entry.
                for (const auto& [n, d] : v.pairs) put32(out, n), put32(out, d);
            }
        },
        value);
    return out;
}

// Details the photo lacks are left out; tags about the exported pixels are always written. The
// order of the pushes is free, since write_ifd sorts.
ExifTags exif_tags_for_export(const PhotoInfo& info) {
    ExifTags t;
    if (info.make) t.ifd0.push_back({0x010F, ascii(*info.make)});
    if (info.model) t.ifd0.push_back({0x0110, ascii(*info.model)});
    t.ifd0.push_back({0x0112, {ExifValue::Short{1}}});  // the exported pixels are upright
    t.ifd0.push_back({0x011A, rational(kPrintPixelsPerInch, 1)});
    t.ifd0.push_back({0x011B, rational(kPrintPixelsPerInch, 1)});
    t.ifd0.push_back({0x0128, {ExifValue::Short{2}}});  // inches
    t.ifd0.push_back({0x0131, ascii("Orvan")});
    if (info.date_time) t.ifd0.push_back({0x0132, ascii(*info.date_time)});
    if (info.artist) t.ifd0.push_back({0x013B, ascii(*info.artist)});
    if (info.copyright) t.ifd0.push_back({0x8298, ascii(*info.copyright)});

    // Four characters without a closing zero, hence Undefined and not Ascii; they just fit the
    // entry.
    t.exif.push_back({0x9000, {ExifValue::Undefined{{'0', '2', '3', '2'}}}});
    if (info.exposure_time) t.exif.push_back({0x829A, exposure(*info.exposure_time)});
    if (info.f_number) t.exif.push_back({0x829D, rational(whole(*info.f_number * 10), 10)});
    // A SHORT ends at 65535, so ISO 102400 is stored as 65535. The bare cast would wrap it to
    // 36864.
    if (info.iso)
        t.exif.push_back({0x8827,
                          {ExifValue::Short{static_cast<std::uint16_t>(
                              std::min<std::uint32_t>(*info.iso, 65535))}}});
    if (info.date_time) t.exif.push_back({0x9003, ascii(*info.date_time)});
    if (info.offset_time) t.exif.push_back({0x9011, ascii(*info.offset_time)});
    if (info.focal_length) t.exif.push_back({0x920A, rational(whole(*info.focal_length * 10), 10)});
    if (info.lens) t.exif.push_back({0xA434, ascii(*info.lens)});
    t.exif.push_back({kColorSpace, {ExifValue::Short{1}}});  // sRGB

    // Without a position the list stays empty, and write_exif_tiff then writes neither the
    // directory nor its pointer.
    if (info.gps) {
        const GpsPosition& g = *info.gps;
        t.gps.push_back({0, {ExifValue::Bytes{{2, 3, 0, 0}}}});
        // The sign lives in the letter, and degrees() receives the magnitude.
        t.gps.push_back({1, ascii(g.latitude < 0 ? "S" : "N")});
        t.gps.push_back({2, degrees(std::fabs(g.latitude))});
        t.gps.push_back({3, ascii(g.longitude < 0 ? "W" : "E")});
        t.gps.push_back({4, degrees(std::fabs(g.longitude))});
        if (g.altitude) {
            // The sign is a byte of its own here too: −12.5 gives 1 and then 1250/100.
            t.gps.push_back({5, {ExifValue::Bytes{{std::uint8_t(*g.altitude < 0 ? 1 : 0)}}}});
            t.gps.push_back({6, rational(whole(std::fabs(*g.altitude) * 100), 100)});
        }
    }
    return t;
}

void write_ifd(std::vector<std::uint8_t>& out, std::uint32_t offset, std::vector<ExifTag> tags) {
    // Value offsets are absolute positions in the block, so they are right only if the directory
    // really begins at this one.
    check(out.size() == offset, "an EXIF directory must start at the end of the block");
    sort::by_key(std::span(tags), [](const ExifTag& t) { return t.tag; });
    put16(out, static_cast<std::uint16_t>(tags.size()));
    // Where the next long value will land: past the two-byte count, twelve bytes an entry and the
    // four-byte link to a next directory. Ten entries at offset 8 give 8 + 2 + 120 + 4 = 134.
    std::uint64_t v = std::uint64_t{offset} + 2 + 12 * tags.size() + 4;
    std::vector<std::uint8_t> data;
    for (const ExifTag& t : tags) {
        const auto bytes = t.value.encode();
        put16(out, t.tag);
        put16(out, t.value.type());
        put32(out, t.value.count());
        if (bytes.size() > 4) {
            put32(out, offset32(v));
            data.insert(data.end(), bytes.begin(), bytes.end());
            // Padding keeps the next value on an even offset, as TIFF asks. It is not part of the
            // count written above.
            if (bytes.size() & 1) data.push_back(0);
            v += bytes.size() + (bytes.size() & 1);
        } else {
            // Short values stand at the front of the field with zeros after them: a SHORT of 1
            // becomes 01 00 00 00.
            for (std::size_t i = 0; i < 4; ++i) out.push_back(i < bytes.size() ? bytes[i] : 0);
        }
    }
    // No directory follows in the chain; the Exif and GPS ones are reached through their pointers
    // in IFD0.
    put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> write_exif_tiff(ExifTags tags) {
    // The entry count is 16 bits wide. IFD0 may bring 65533 at most, which leaves room for the two
    // pointers added below.
    check(tags.ifd0.size() < 65534 && tags.exif.size() < 65536 && tags.gps.size() < 65536,
          "an EXIF directory holds at most 65535 entries");
    // The pointers go in with a zero first, so that IFD0's size is final before offsets are worked
    // out. A LONG stays inside its entry, so filling in the real value later moves nothing.
    if (!tags.exif.empty()) tags.ifd0.push_back({0x8769, {ExifValue::Long{0}}});
    if (!tags.gps.empty()) tags.ifd0.push_back({0x8825, {ExifValue::Long{0}}});
    const std::uint64_t a = tags.ifd0.size(), b = tags.exif.size();
    // 14 is the eight-byte header plus IFD0's count and link; the 6 further down is the count and
    // link of the Exif directory.
    const std::uint64_t x = 14 + 12 * a + data_size(tags.ifd0);
    // No Exif directory is written when its list is empty, so the GPS one
    // then starts where it would have.
    const std::uint64_t g = b == 0 ? x : x + 12 * b + data_size(tags.exif) + 6;
    for (ExifTag& t : tags.ifd0) {
        if (t.tag == 0x8769) t.value = {ExifValue::Long{offset32(x)}};
        if (t.tag == 0x8825) t.value = {ExifValue::Long{offset32(g)}};
    }
    std::vector<std::uint8_t> out = {0x49, 0x49, 0x2A, 0x00};
    put32(out, 8);
    write_ifd(out, 8, std::move(tags.ifd0));
    if (!tags.exif.empty()) write_ifd(out, offset32(x), std::move(tags.exif));
    if (!tags.gps.empty()) write_ifd(out, offset32(g), std::move(tags.gps));
    return out;
}

std::vector<std::uint8_t> exif_tiff_block(const PhotoInfo& info) {
    return write_exif_tiff(exif_tags_for_export(info));
}

std::vector<std::uint8_t> exif_app1_payload(const PhotoInfo& info) {
    // Offsets in the block count from its own header, not from these six bytes, so the block is
    // built separately and appended.
    std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    const auto block = exif_tiff_block(info);
    out.insert(out.end(), block.begin(), block.end());
    // Capped texts keep the payload inside one APP1 segment (65535 less the
    // two length bytes).
    check(out.size() <= 65533, "an EXIF APP1 payload must fit one segment");
    return out;
}

}  // namespace orvan
