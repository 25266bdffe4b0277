/*
 * Reads camera, lens, date and position data out of a raw EXIF block, which is laid out as a small
 * TIFF file. open_block settles the byte order, read_ifd turns a directory into entries whose
 * values lie inside the block, and the small readers look entries up by tag and convert them.
 * parse follows the pointers from the first directory to the Exif and GPS directories and fills a
 * PhotoInfo; orientation needs the first directory alone. LensQuery then reduces a PhotoInfo to
 * what a lens lookup uses. Missing or malformed values become empty optionals, so one bad field
 * does not spoil the others.
 */
#include "photo/exif.h"

#include <algorithm>
#include <cstring>

#include "support/utf8.h"

namespace orvan::exif {
namespace {

// Tags in the first directory whose value is the offset of a further directory: Exif data and GPS
// data.
constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;

// With duplicate tags the first entry kept by read_ifd wins. The result points into the caller's
// entries and lasts only as long as they do.
const IfdEntry* find(std::span<const IfdEntry> entries, std::uint16_t tag) {
    for (const IfdEntry& e : entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

// The EXIF value of the first IFD0 pointer entry with `tag`, when it points
// inside the block.
std::optional<std::uint32_t> pointer(const ExifBlock& block, std::span<const IfdEntry> ifd0,
                                     std::uint16_t tag) {
    const IfdEntry* e = find(ifd0, tag);
    // A count of at least 1 matters for the reads below: read_ifd has checked that `count` values
    // lie inside the block, which for a count of 0 promises nothing.
    if (!e || e->count < 1) return std::nullopt;
    std::uint32_t offset = 0;
    if (e->type == LONG)
        offset = block.u32(e->position);
    else if (e->type == SHORT)
        offset = block.u16(e->position);
    else
        return std::nullopt;
    if (offset >= block.size()) return std::nullopt;
    return offset;
}

// Gives the first value only when it is above 0, so a recorded 0 or a negative signed rational
// counts as absent. All values of the entry are read first, so a zero denominator in a later one
// also discards the entry.
std::optional<double> first_rational(const ExifBlock& block, std::span<const IfdEntry> entries,
                                     std::uint16_t tag) {
    const IfdEntry* e = find(entries, tag);
    if (!e || (e->type != RATIONAL && e->type != SRATIONAL)) return std::nullopt;
    const auto values = read_exif_rationals(block, *e);
    if (!values || values->empty() || !((*values)[0] > 0)) return std::nullopt;
    return (*values)[0];
}

// The first value of a SHORT or LONG entry, when it is not 0.
std::optional<std::uint32_t> first_integer(const ExifBlock& block,
                                           std::span<const IfdEntry> entries, std::uint16_t tag) {
    const IfdEntry* e = find(entries, tag);
    if (!e || e->count < 1) return std::nullopt;
    std::uint32_t v = 0;
    if (e->type == SHORT && block.holds(e->position, 2))
        v = block.u16(e->position);
    else if (e->type == LONG && block.holds(e->position, 4))
        v = block.u32(e->position);
    else
        return std::nullopt;
    if (v == 0) return std::nullopt;
    return v;
}

std::optional<std::string> text(const ExifBlock& block, std::span<const IfdEntry> entries,
                                std::uint16_t tag) {
    const IfdEntry* e = find(entries, tag);
    if (!e) return std::nullopt;
    return read_text(block, *e);
}

// The first byte of a BYTE, ASCII or UNDEFINED entry.
std::optional<std::uint8_t> first_byte(const ExifBlock& block, const IfdEntry* e) {
    // A null entry is accepted, so the result of find can be passed straight in.
    if (!e || (e->type != BYTE && e->type != ASCII && e->type != UNDEFINED) || e->count < 1 ||
        !block.holds(e->position, 1))
        return std::nullopt;
    return block.bytes[e->position];
}

// Block of the bytes after an optional "Exif\0\0" header, when they begin
// with a TIFF header.
std::optional<ExifBlock> open_block(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t exif_header[6] = {'E', 'x', 'i', 'f', 0, 0};
    // Offsets inside the block count from the TIFF header, so the six bytes must be cut off before
    // anything is read through an offset.
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), exif_header, 6) == 0)
        bytes = bytes.subspan(6);
    if (bytes.size() < 4) return std::nullopt;
    ExifBlock block{bytes, false};
    if (bytes[0] == 0x49 && bytes[1] == 0x49 && bytes[2] == 0x2A && bytes[3] == 0x00)
        block.big_endian = false;
    else if (bytes[0] == 0x4D && bytes[1] == 0x4D && bytes[2] == 0x00 && bytes[3] == 0x2A)
        block.big_endian = true;
    else
        return std::nullopt;
    // Bytes 4 to 7 hold the offset of the first directory; parse and orientation read them without
    // a check of their own and rely on this one.
    if (bytes.size() < 8) return std::nullopt;
    return block;
}

}  // namespace

// Neither this nor u32 checks bounds; the caller must know that the bytes are there. The bytes 01
// 02 read as 258 in big-endian order and as 513 in little-endian order.
std::uint16_t ExifBlock::u16(std::uint64_t at) const noexcept {
    const std::uint8_t* p = bytes.data() + at;
    return big_endian ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                      : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t ExifBlock::u32(std::uint64_t at) const noexcept {
    const std::uint8_t* p = bytes.data() + at;
    // The bytes are widened before shifting, since a plain uint8_t would become a signed int and a
    // shift by 24 could reach its sign bit.
    return big_endian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                         std::uint32_t{p[2]} << 8 | p[3])
                      : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                         std::uint32_t{p[1]} << 8 | p[0]);
}

// Bytes per value for type codes 1 to 12. Code 0 and codes from 13 up give 0, which read_ifd takes
// as the sign to skip the entry.
std::uint32_t type_size(std::uint16_t type) noexcept {
    static constexpr std::uint8_t sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type < 13 ? sizes[type] : 0;
}

// A directory is a 16-bit count followed by 12-byte entries: tag, type, count, then four bytes
// holding the value or its offset. A table that runs past the block fails as a whole, whereas an
// entry of unknown type or with a value outside the block is just left out. Callers may therefore
// read `count` values at `position` of any returned entry.
std::optional<std::vector<IfdEntry>> read_ifd(const ExifBlock& block, std::uint64_t offset) {
    if (!block.holds(offset, 2)) return std::nullopt;
    const std::uint16_t count = block.u16(offset);
    std::vector<IfdEntry> entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // For a directory at offset 8, entry 2 starts at 8 + 2 + 24 = 34.
        const std::uint64_t at = offset + 2 + 12 * std::uint64_t{i};
        if (!block.holds(at, 8)) return std::nullopt;
        IfdEntry e;
        e.tag = block.u16(at);
        e.type = block.u16(at + 2);
        e.count = block.u32(at + 4);
        const std::uint32_t unit = type_size(e.type);
        if (unit == 0) continue;
        // A 32-bit count times an 8-byte type needs 64 bits.
        const std::uint64_t size = std::uint64_t{e.count} * unit;
        // Two SHORTs take 4 bytes and sit in the entry itself; one RATIONAL takes 8, so the field
        // holds an offset to it instead.
        if (size <= 4) {
            e.position = at + 8;
        } else {
            if (!block.holds(at, 12)) return std::nullopt;
            e.position = block.u32(at + 8);
        }
        if (!block.holds(e.position, size)) continue;
        entries.push_back(e);
    }
    return entries;
}

std::optional<std::string> read_text(const ExifBlock& block, const IfdEntry& entry) {
    if (entry.type != ASCII || !block.holds(entry.position, entry.count)) return std::nullopt;
    // The text ends at the first zero byte, or at the end of the entry when there is none.
    auto raw = block.bytes.subspan(entry.position, entry.count);
    const auto zero = std::find(raw.begin(), raw.end(), std::uint8_t{0});
    raw = raw.subspan(0, static_cast<std::size_t>(zero - raw.begin()));

    return utf8::trimmed(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

// The caller checks that the type is RATIONAL or SRATIONAL; anything but SRATIONAL is read as
// unsigned. One value out of bounds or with a zero denominator gives up the whole list, while a
// count of 0 gives an empty list, so callers test for both.
std::optional<std::vector<double>> read_exif_rationals(const ExifBlock& block,
                                                       const IfdEntry& entry) {
    std::vector<double> out;
    // The count comes from the file, so it is capped for the reservation; a longer list grows as
    // its values are actually read.
    out.reserve(std::min<std::uint32_t>(entry.count, 64));
    for (std::uint64_t k = 0; k < entry.count; ++k) {
        const std::uint64_t at = entry.position + 8 * k;
        if (!block.holds(at, 8)) return std::nullopt;
        const std::uint32_t n = block.u32(at), d = block.u32(at + 4);
        if (d == 0) return std::nullopt;
        if (entry.type == SRATIONAL)
            out.push_back(static_cast<double>(static_cast<std::int32_t>(n)) /
                          static_cast<double>(static_cast<std::int32_t>(d)));
        else
            out.push_back(static_cast<double>(n) / static_cast<double>(d));
    }
    return out;
}

// Turns degrees, minutes and seconds into signed decimal degrees. Minutes and seconds may be
// missing and then count as 0, but without a readable reference letter the hemisphere is unknown
// and there is no result.
std::optional<double> gps_coordinate(const ExifBlock& block, std::span<const IfdEntry> entries,
                                     std::uint16_t value_tag, std::uint16_t reference_tag,
                                     char negative_letter) {
    const IfdEntry* value = find(entries, value_tag);
    if (!value || (value->type != RATIONAL && value->type != SRATIONAL)) return std::nullopt;
    const auto v = read_exif_rationals(block, *value);
    if (!v || v->empty()) return std::nullopt;
    const auto ref = first_byte(block, find(entries, reference_tag));
    if (!ref) return std::nullopt;
    const double d = (*v)[0];
    const double m = v->size() >= 2 ? (*v)[1] : 0.0;
    const double s = v->size() >= 3 ? (*v)[2] : 0.0;
    // 48, 30 and 36 give 30 / 60 + 48 + 36 / 3600 = 48.51, which becomes -48.51 when the reference
    // is the negative letter.
    const double c = (m / 60.0 + d) + s / 3600.0;
    return *ref == static_cast<std::uint8_t>(negative_letter) ? -c : c;
}

// Reference byte 1 in tag 5 means below sea level; a missing or different reference leaves the
// altitude as it is.
double signed_altitude(std::span<const IfdEntry> entries, const ExifBlock& block, double altitude) {
    const auto ref = first_byte(block, find(entries, 5));
    return ref && *ref == 1 ? -altitude : altitude;
}

std::optional<PhotoInfo> parse(std::span<const std::uint8_t> bytes) {
    const auto opened = open_block(bytes);
    if (!opened) return std::nullopt;
    const ExifBlock& block = *opened;
    const auto ifd0 = read_ifd(block, block.u32(4));
    if (!ifd0) return std::nullopt;
    // Both lists stay empty when a pointer or its directory is unusable; the lookups below then
    // find nothing, and the fields of the first directory still count.
    std::vector<IfdEntry> ex, gps;
    if (const auto at = pointer(block, *ifd0, kExifPointer))
        if (auto d = read_ifd(block, *at)) ex = std::move(*d);
    if (const auto at = pointer(block, *ifd0, kGpsPointer))
        if (auto d = read_ifd(block, *at)) gps = std::move(*d);

    PhotoInfo info;
    info.exposure_time = first_rational(block, ex, 0x829A);
    info.f_number = first_rational(block, ex, 0x829D);
    info.focal_length = first_rational(block, ex, 0x920A);
    info.subject_distance = first_rational(block, ex, 0x9206);
    if (const auto f = first_integer(block, ex, 0xA405)) info.focal_length_35mm = *f;
    info.iso = first_integer(block, ex, 0x8827);
    // Some phones record make and model only in the Exif directory.
    info.make = text(block, *ifd0, 0x010F);
    if (!info.make) info.make = text(block, ex, 0x010F);
    info.model = text(block, *ifd0, 0x0110);
    if (!info.model) info.model = text(block, ex, 0x0110);
    info.lens = text(block, ex, 0xA434);
    info.artist = text(block, *ifd0, 0x013B);
    info.copyright = text(block, *ifd0, 0x8298);
    // The time the picture was taken comes first; the first directory's date, which can be the
    // time of a later change, is only the fallback.
    info.date_time = text(block, ex, 0x9003);
    if (!info.date_time) info.date_time = text(block, *ifd0, 0x0132);
    info.offset_time = text(block, ex, 0x9011);

    const auto lat = gps_coordinate(block, gps, 2, 1, 'S');
    const auto lon = gps_coordinate(block, gps, 4, 3, 'W');
    // A position needs both coordinates; an altitude without them is dropped.
    if (lat && lon) {
        GpsPosition p{*lat, *lon, std::nullopt};
        const IfdEntry* alt = find(gps, 6);
        if (alt && (alt->type == RATIONAL || alt->type == SRATIONAL))
            if (const auto v = read_exif_rationals(block, *alt); v && !v->empty())
                p.altitude = signed_altitude(gps, block, (*v)[0]);
        info.gps = p;
    }
    // A well-formed block with none of the wanted fields is reported like an unreadable one, so a
    // caller that gets a PhotoInfo has at least one field.
    if (info.empty()) return std::nullopt;
    return info;
}

std::optional<std::uint8_t> orientation(std::span<const std::uint8_t> bytes) {
    const auto opened = open_block(bytes);
    if (!opened) return std::nullopt;
    const auto ifd0 = read_ifd(*opened, opened->u32(4));
    if (!ifd0) return std::nullopt;
    const IfdEntry* e = find(*ifd0, 0x0112);
    if (!e || e->type != SHORT || e->count < 1) return std::nullopt;
    // Read as 16 bits because a SHORT occupies the first two bytes of the four-byte field; in a
    // big-endian block a 32-bit read would turn 6 into 0x00060000.
    const std::uint16_t v = opened->u16(e->position);
    if (v < 1 || v > 8) return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

}  // namespace orvan::exif

namespace orvan {

// parse relies on this list being complete: a field left out here would be lost whenever it is the
// only one in the block.
bool PhotoInfo::empty() const noexcept {
    return !exposure_time && !f_number && !focal_length && !focal_length_35mm &&
           !subject_distance && !gps && !make && !model && !lens && !artist && !copyright &&
           !date_time && !offset_time && !iso;
}

// Absent texts become empty strings, and absent numbers leave the query's own defaults in place.
LensQuery LensQuery::from_info(const PhotoInfo& info) {
    LensQuery q;
    q.make = info.make.value_or("");
    q.model = info.model.value_or("");
    q.lens = info.lens.value_or("");
    if (info.focal_length) q.focal_length = static_cast<float>(*info.focal_length);
    if (info.f_number) q.f_number = static_cast<float>(*info.f_number);
    if (info.subject_distance) q.subject_distance = static_cast<float>(*info.subject_distance);
    // The crop factor is the ratio of the two focal lengths: 75 mm equivalent over 50 mm real
    // gives 1.5. parse keeps only focal lengths above 0, so its results never divide by zero here.
    if (info.focal_length && info.focal_length_35mm)
        q.crop_factor = static_cast<float>(*info.focal_length_35mm / *info.focal_length);
    return q;
}

std::optional<LensQuery> LensQuery::read(const std::filesystem::path& path) {
    const auto info = PhotoInfo::read(path);
    if (!info) return std::nullopt;
    LensQuery q = from_info(*info);
    // A make alone does not identify a camera or a lens, so at least one of model and lens must be
    // present.
    if (q.model.empty() && q.lens.empty()) return std::nullopt;
    return q;
}

}  // namespace orvan
