#pragma once
// The RAW reader: the program's side of the RAW adapter. A `RawFile` holds a
// RAW file's bytes and the adapter handle made from them (the adapter reads
// the bytes in place, so both live and die together), decodes the picture
// into `RawData` with rows copied in parallel, and gives the metadata and
// the embedded preview in the program's types.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adapter.h"
#include "photo/raw.h"

namespace orvan {

class RawFile {
  public:
    // Opens the file held in `bytes`; fails with the adapter's text.
    static std::expected<RawFile, std::string> open(big::Vector<std::uint8_t> bytes);
    // The same over bytes the caller keeps alive and unchanged for the
    // life of the RawFile (a mapped file).
    static std::expected<RawFile, std::string> open_borrowed(std::span<const std::uint8_t> bytes);

    RawFile(RawFile&& other) noexcept;
    RawFile& operator=(RawFile&& other) noexcept;
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    ~RawFile();

    // Unpacks and copies the picture. Fails with the adapter's text, or
    // with the reader's own for a layout it cannot use, a picture above
    // raw::kMaxPixels, a sensor whose picture would not fit the memory
    // budget (checked before unpacking) or memory that runs out.
    std::expected<RawData, std::string> decode();

    // The two steps of decode: the picture unpacked and described (its
    // samples left empty), then its samples copied into `out`, which holds
    // width × height × samples per pixel floats (rows in parallel).
    std::expected<RawData, std::string> unpack();
    std::expected<void, std::string> copy_samples(const RawData& picture, std::span<float> out);

    // For normalising elsewhere (adapter::normalise_rows): the picture's
    // levels, and its samples as the sensor's 16-bit values into `out`
    // (width × height × samples per pixel, rows in parallel).
    std::expected<adapter::Levels, std::string> levels();
    std::expected<void, std::string> copy_sensor_samples(const RawData& picture,
                                                         std::span<std::uint16_t> out);

    RawMetadata metadata() const;

    // The embedded JPEG preview; absent when there is none or it is not a JPEG.
    std::optional<std::vector<std::uint8_t>> preview_jpeg();

    // EXIF orientation value 1..8.
    std::uint8_t orientation() const;

    // The embedded JPEG preview with the picture's orientation code.
    std::optional<RawPreview> preview();

  private:
    RawFile(big::Vector<std::uint8_t> bytes, adapter::Reader* handle)
        : bytes_(std::move(bytes)), handle_(handle) {}

    big::Vector<std::uint8_t> bytes_;  // must outlive handle_
    adapter::Reader* handle_ = nullptr;
};

namespace raw_file {

// Nothing for code 0, else the adapter's text for the code.
std::expected<void, std::string> check_code(int code);

// The text of a fixed field: bytes up to the first NUL, UTF-8 with invalid
// sequences replaced by U+FFFD, trimmed of Unicode white space; empty gives
// none.
std::optional<std::string> c_text(std::span<const char> field);

// EXIF orientation value of LibRaw's flip code (1 for unknown codes).
std::uint8_t exif_orientation(std::int32_t flip);

// Degrees from degrees, minutes and seconds, negative for the `negative`
// reference letter.
double gps_degrees(const float (&dms)[3], char ref, char negative);

}  // namespace raw_file
}  // namespace orvan
