#pragma once
// RAW decoding: a camera RAW file's sensor data, white-balanced and ready
// for demosaicing, with its colour filter pattern, camera-to-sRGB matrix
// and orientation; its embedded preview; its capture metadata.
//
// film-core does not link the RAW reader (film-raw, over LibRaw). The reader
// installs a `raw::Backend` when it is linked into a program; without it
// every RAW call reports that RAW support is missing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "linear_image.h"
#include "photo/load_error.h"
#include "support/big_buffer.h"
#include "support/whole_file.h"

namespace orvan {

// The samples of a RAW picture: written whole by the row copy, so left
// unset until then.
using RawSamples = big::Vector<float>;

// The repeating cell of a colour filter array. Codes are LibRaw's colour
// numbers: 0 red, 1 green, 2 blue, 3 a second green or a fourth colour.
struct CfaPattern {
    std::size_t width = 0;            // period in columns
    std::size_t height = 0;           // period in rows
    std::vector<std::uint8_t> codes;  // width × height, row-major

    // The smallest repeating cell of a 48 × 48 map of photosite codes
    // (row-major, map[48 r + c]), periods tried 2, 6, 8, 16, 48.
    static CfaPattern detect(std::span<const std::uint8_t, 48 * 48> map);

    std::uint8_t code_at(std::size_t x, std::size_t y) const noexcept {
        return codes[(y % height) * width + (x % width)];
    }
    // 0 red, 1 green, 2 blue: code 3 counts as green.
    int colour_at(std::size_t x, std::size_t y) const noexcept {
        const int c = code_at(x, y);
        return c == 0 || c == 2 ? c : 1;
    }
    // A 2 × 2 cell of one red, two greens on a diagonal and one blue.
    bool is_bayer() const noexcept;
    // A 6 × 6 cell of 8 red, 20 green and 8 blue whose greens repeat every
    // 3 rows and columns.
    bool is_xtrans() const noexcept;

    bool operator==(const CfaPattern&) const = default;
};

// How the samples of a RAW picture are laid out.
struct SensorLayout {
    struct Cfa {  // one sample per photosite, its colour from the pattern
        CfaPattern pattern;
        bool operator==(const Cfa&) const = default;
    };
    struct Channels {  // `count` samples per pixel: red, green, blue, …
        std::uint32_t count = 0;
        bool operator==(const Channels&) const = default;
    };
    struct Mono {  // one grey sample per pixel
        bool operator==(const Mono&) const = default;
    };
    std::variant<Cfa, Channels, Mono> kind;

    std::size_t samples_per_pixel() const noexcept;
    bool operator==(const SensorLayout&) const = default;
};

// What the RAW reader gives: samples black- and white-normalised to 0..1.
struct RawData {
    RawSamples samples;  // width × height × samples per pixel
    SensorLayout layout;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<float, 4> camera_multipliers{};  // as shot; 1, 1, 1, 1 when already applied
    std::array<float, 4> daylight_multipliers{};
    std::uint32_t colors = 0;
    std::array<std::array<float, 4>, 3> camera_to_srgb{};  // row i: output i from colours 0..3
    std::uint8_t orientation = 1;                          // EXIF value 1..8
};

struct RawGps {
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
    double altitude = 0;   // metres, negative below sea level
    bool operator==(const RawGps&) const = default;
};

// Capture metadata of a RAW file; numbers are 0 when unknown.
struct RawMetadata {
    std::optional<RawGps> gps;
    std::optional<std::string> make, model, lens, artist;
    std::optional<std::string> date_time;  // "YYYY:MM:DD HH:MM:SS"
    float iso = 0;
    float exposure_time = 0;  // seconds
    float f_number = 0;
    float focal_length = 0;       // millimetres
    float focal_length_35mm = 0;  // millimetres
    bool operator==(const RawMetadata&) const = default;
};

// The input of the demosaic: white-balanced samples (0..1) and the matrix.
struct RawImage {
    RawSamples samples;
    SensorLayout layout;
    std::uint32_t width = 0;   // at least 1
    std::uint32_t height = 0;  // at least 1
    // Column by column: m0..m8 = m00, m10, m20, m01, m11, m21, m02, m12, m22;
    // output channel i = Σ_j m_ij × camera channel j.
    std::array<float, 9> camera_to_srgb{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Orientation orientation = 0;
};

// A RAW file's embedded JPEG preview.
struct RawPreview {
    std::vector<std::uint8_t> jpeg;
    Orientation orientation = 0;
    bool operator==(const RawPreview&) const = default;
};

namespace raw {

// Pictures above this many pixels are refused before anything is allocated.
inline constexpr std::uint64_t kMaxPixels = LinearImage::kMaxPixels;

// What opening a RAW picture holds at its peak, per photosite of the
// sensor: LibRaw's data and the samples, then the demosaic's result and
// working planes beside the samples. A sensor whose picture would not fit
// the memory budget is refused before it is unpacked.
inline constexpr std::uint64_t kOpenBytesPerPixel = 64;

// "the RAW picture is too large for the available memory: {} × {} pixels"
// when a sensor of this size does not fit the budget.
std::optional<std::string> refuse_sensor(std::uint64_t width, std::uint64_t height);

// The RAW reader, as installed by film-raw. Each function reads the file it
// is given, opened (and checked against the whole-file limit) here.
struct Backend {
    // `Io` when the file cannot be read, else `Raw` with the reader's text.
    std::expected<RawData, LoadError> (*decode)(const files::OpenedFile& file);
    std::optional<RawPreview> (*preview)(const files::OpenedFile& file);
    std::optional<RawMetadata> (*metadata)(const files::OpenedFile& file);
};

// Installs the reader (kept for the life of the program); null removes it.
void install(const Backend* backend) noexcept;
const Backend* backend() noexcept;

// The orientation code of an EXIF orientation value: value − 1 for 2..8,
// else 0.
constexpr Orientation orientation_code(std::uint8_t exif) noexcept {
    return exif >= 2 && exif <= 8 ? static_cast<Orientation>(exif - 1) : 0;
}

// Reads and decodes a RAW file: `Io` when it cannot be read, `Raw` with the
// RAW decoder's text otherwise.
std::expected<RawImage, LoadError> decode(const std::filesystem::path& path);

// The embedded JPEG preview; absent when the file cannot be read or opened
// or has none.
std::optional<RawPreview> preview(const std::filesystem::path& path);

// The capture metadata; absent when the file cannot be read or opened.
std::optional<RawMetadata> metadata(const std::filesystem::path& path);

// Steps of `decode` after the reader: checks the size and layout, prepares
// the colour matrix, applies the white-balance gains (CFA rows in parallel).
// Fails with the RAW decoder's text.
std::expected<RawImage, std::string> prepare(RawData data);

}  // namespace raw
}  // namespace orvan
