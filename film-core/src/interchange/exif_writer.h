#pragma once
// EXIF blocks for exported photos: a little-endian TIFF structure with IFD0,
// an Exif IFD and a GPS IFD. The TIFF exporter adds its own image tags to
// IFD0, so the writer takes any tags.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "photo/exif.h"

namespace orvan {

struct ExifValue {
    struct Ascii {
        std::string text;
    };  // ASCII, zero byte appended
    struct Short {
        std::uint16_t value = 0;
    };  // SHORT, count 1
    struct Shorts {
        std::vector<std::uint16_t> values;
    };
    struct Long {
        std::uint32_t value = 0;
    };  // LONG, count 1
    struct Bytes {
        std::vector<std::uint8_t> bytes;
    };  // BYTE
    struct Undefined {
        std::vector<std::uint8_t> bytes;
    };
    struct Rationals {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    };

    std::variant<Ascii, Short, Shorts, Long, Bytes, Undefined, Rationals> value;

    std::uint16_t type() const noexcept;   // the TIFF type it is written with
    std::uint32_t count() const noexcept;  // the TIFF count
    // Little-endian bytes of the value.
    std::vector<std::uint8_t> encode() const;
};

struct ExifTag {
    std::uint16_t tag = 0;
    ExifValue value;
};

struct ExifTags {
    std::vector<ExifTag> ifd0, exif, gps;  // any order; the writer sorts
};

// Texts longer than this many bytes are cut (on a UTF-8 boundary) when they
// become tags, so that every block fits one JPEG APP1 segment.
inline constexpr std::size_t kMaxExifText = 4096;

// The density every photo is exported at, in pixels an inch: what the
// export dialog's print sizes are reckoned at.
inline constexpr std::uint32_t kPrintPixelsPerInch = 300;
// The Exif tag naming the pixels' colour space (1: sRGB).
inline constexpr std::uint16_t kColorSpace = 0xA001;

// The tags that keep camera, lens, exposure, date and (when present) the
// position of a photo, with the print density and the sRGB colour space of
// the exported pixels.
ExifTags exif_tags_for_export(const PhotoInfo& info);

// A complete little-endian TIFF block.
std::vector<std::uint8_t> write_exif_tiff(ExifTags tags);

// Appends one directory, sorted stably by tag number, and its data to `out`,
// whose length must equal `offset`.
void write_ifd(std::vector<std::uint8_t>& out, std::uint32_t offset, std::vector<ExifTag> tags);

// "Exif\0\0" and the TIFF block: the payload of a JPEG APP1 segment (always
// short enough for one segment).
std::vector<std::uint8_t> exif_app1_payload(const PhotoInfo& info);
// The bare TIFF block, for a PNG eXIf chunk.
std::vector<std::uint8_t> exif_tiff_block(const PhotoInfo& info);

}  // namespace orvan
