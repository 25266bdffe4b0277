#pragma once
// A photo's capture information and the bounds-checked EXIF reader.
//
// Reading never fails loudly: anything missing, malformed or unreadable
// leaves fields empty, and a photo with no usable field has no PhotoInfo.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvan {

struct GpsPosition {
    double latitude = 0;             // degrees, north positive
    double longitude = 0;            // degrees, east positive
    std::optional<double> altitude;  // metres, negative below sea level

    bool operator==(const GpsPosition&) const = default;
};

// Every field optional; texts as stored.
struct PhotoInfo {
    std::optional<double> exposure_time;  // seconds
    std::optional<double> f_number;
    std::optional<double> focal_length;       // millimetres
    std::optional<double> focal_length_35mm;  // millimetres, 35 mm equivalent
    std::optional<double> subject_distance;   // metres
    std::optional<GpsPosition> gps;
    std::optional<std::string> make, model, lens, artist, copyright;
    std::optional<std::string> date_time;    // "YYYY:MM:DD HH:MM:SS"
    std::optional<std::string> offset_time;  // e.g. "+02:00"
    std::optional<std::uint32_t> iso;

    // True when every field is absent.
    bool empty() const noexcept;

    // The file's capture information: the EXIF block of an ordinary photo
    // (a TIFF file's own directory when its decoder gives no block), the RAW
    // reader's metadata for RAW files.
    static std::optional<PhotoInfo> read(const std::filesystem::path& path);

    bool operator==(const PhotoInfo&) const = default;
};

// What lens-profile matching needs of a photo.
struct LensQuery {
    std::string make, model, lens;  // empty when not recorded
    std::optional<float> focal_length;
    std::optional<float> f_number;
    std::optional<float> subject_distance;
    std::optional<float> crop_factor;  // focal_length_35mm / focal_length

    static LensQuery from_info(const PhotoInfo& info);
    // None when the photo has no info, or neither model nor lens.
    static std::optional<LensQuery> read(const std::filesystem::path& path);

    bool operator==(const LensQuery&) const = default;
};

namespace exif {

// The TIFF structure of an EXIF block and its byte order.
struct ExifBlock {
    std::span<const std::uint8_t> bytes;
    bool big_endian = false;

    std::size_t size() const noexcept { return bytes.size(); }
    // Readers of numbers at a position; the caller has checked the bounds.
    std::uint16_t u16(std::uint64_t at) const noexcept;
    std::uint32_t u32(std::uint64_t at) const noexcept;
    // True when [at, at + length) lies inside the block (no wrap-around).
    bool holds(std::uint64_t at, std::uint64_t length) const noexcept {
        return at <= bytes.size() && length <= bytes.size() - at;
    }
};

// One usable directory entry; its value lies at `position`, count × type
// size bytes, inside the block.
struct IfdEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t position = 0;
};

// TIFF field types used by the reader and the writer.
enum Type : std::uint16_t {
    BYTE = 1,
    ASCII = 2,
    SHORT = 3,
    LONG = 4,
    RATIONAL = 5,
    SBYTE = 6,
    UNDEFINED = 7,
    SSHORT = 8,
    SLONG = 9,
    SRATIONAL = 10,
    FLOAT = 11,
    DOUBLE = 12,
};

// Byte size of one value of a TIFF type; 0 for unknown types.
std::uint32_t type_size(std::uint16_t type) noexcept;

// The capture information in an EXIF block (with or without the "Exif\0\0"
// header) or a whole TIFF file.
std::optional<PhotoInfo> parse(std::span<const std::uint8_t> bytes);

// One directory at `offset`: fails when its entry table does not fit; skips
// entries of unknown type or whose value runs past the block.
std::optional<std::vector<IfdEntry>> read_ifd(const ExifBlock& block, std::uint64_t offset);

// An ASCII entry's text cut at its first zero byte, invalid UTF-8 replaced,
// trimmed of white space; none when empty.
std::optional<std::string> read_text(const ExifBlock& block, const IfdEntry& entry);

// All values of a RATIONAL or SRATIONAL entry; fails on a zero denominator.
std::optional<std::vector<double>> read_exif_rationals(const ExifBlock& block,
                                                       const IfdEntry& entry);

// The EXIF orientation value (1..8) recorded in IFD0, when there is one.
std::optional<std::uint8_t> orientation(std::span<const std::uint8_t> bytes);

// A signed coordinate in degrees from a GPS value tag and its reference tag.
std::optional<double> gps_coordinate(const ExifBlock& block, std::span<const IfdEntry> entries,
                                     std::uint16_t value_tag, std::uint16_t reference_tag,
                                     char negative_letter);

// The altitude negated when GPSAltitudeRef says below sea level.
double signed_altitude(std::span<const IfdEntry> entries, const ExifBlock& block, double altitude);

}  // namespace exif
}  // namespace orvan
