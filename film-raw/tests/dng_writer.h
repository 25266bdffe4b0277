#pragma once
// Writes small uncompressed DNG files for the tests: a colour-filter mosaic
// (any repeat pattern, Bayer and X-Trans included) or linear samples (one
// or three per pixel), with the levels, colour tags, orientation, crop and
// capture metadata a test asks for.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/big_buffer.h"

namespace orvan::testing {

struct DngGps {
    std::array<double, 3> latitude;  // degrees, minutes, seconds
    char latitude_ref;               // 'N' or 'S'
    std::array<double, 3> longitude;
    char longitude_ref;  // 'E' or 'W'
    double altitude;
    std::uint8_t altitude_ref;  // 1: below sea level
};

struct DngContent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Colour-filter mosaic when cfa is not empty (cfa_width × cfa_height
    // codes, 0 red, 1 green, 2 blue); else linear samples.
    std::uint16_t cfa_width = 0;
    std::uint16_t cfa_height = 0;
    std::vector<std::uint8_t> cfa;
    // The pattern's tag (CFAPattern; Kodak's is 64777), and whether its
    // dimensions (CFARepeatPatternDim: cfa_height, cfa_width) are written.
    std::uint16_t cfa_tag = 33422;
    bool cfa_dimensions = true;
    std::uint16_t samples_per_pixel = 1;  // linear only: 1 or 3
    std::vector<std::uint16_t> data;      // width × height × samples, row-major
    std::uint16_t black = 0;
    std::uint16_t white = 65535;
    // XYZ to camera, row-major 3 × 3 (ColorMatrix1, D65).
    std::optional<std::array<double, 9>> color_matrix;
    std::optional<std::array<double, 3>> as_shot_neutral;
    std::uint16_t orientation = 1;
    std::optional<std::array<std::uint32_t, 4>> active_area;  // top, left, bottom, right
    std::optional<std::array<std::uint32_t, 2>> crop_origin;  // x, y within the active area
    std::optional<std::array<std::uint32_t, 2>> crop_size;    // width, height
    std::string make = "Orvan";
    std::string model = "Test Sensor";
    std::string artist;
    std::string lens;
    std::string date_time;                                      // "YYYY:MM:DD HH:MM:SS"
    std::optional<std::array<std::uint32_t, 2>> exposure_time;  // numerator, denominator
    std::optional<std::array<std::uint32_t, 2>> f_number;
    std::optional<std::array<std::uint32_t, 2>> focal_length;
    std::optional<std::uint16_t> focal_length_35mm;
    std::optional<std::uint16_t> iso;
    std::optional<DngGps> gps;
    // When not empty: IFD0 is this JPEG preview and the raw picture sits in
    // a sub-directory.
    std::vector<std::uint8_t> preview_jpeg;
    // When not empty (and no JPEG is given): an uncompressed 16 × 16 RGB
    // preview, 768 bytes (more claims more than the picture holds).
    std::vector<std::uint8_t> preview_bitmap;
    // Whether the preview's directory says how it is compressed.
    bool preview_compression = true;
    // Moves the picture's recorded start this many bytes forward, so that
    // reading it runs past the end of the file.
    std::uint32_t strip_shift = 0;
};

big::Vector<std::uint8_t> dng_bytes(const DngContent& content);

// A w × h RGGB mosaic: samples i % 700 of a white level of 1000 (black 0),
// as-shot neutral 0.5, 1, 0.8, and a colour matrix that mixes the sRGB
// primaries (rows 0.8, 0.15, 0.05 / 0.1, 0.8, 0.1 / 0.05, 0.25, 0.7).
DngContent bayer_dng(std::uint32_t w, std::uint32_t h);

// A path for a scratch file named `name`, in a folder of this test process
// alone (tests run as parallel processes).
std::filesystem::path scratch_path(const std::string& name);

// Writes the file; false when it cannot be written.
bool write_dng(const std::filesystem::path& path, const DngContent& content);

// Standard matrices: XYZ (D65) to linear sRGB and back.
extern const std::array<double, 9> kXyzToSrgb;
extern const std::array<double, 9> kSrgbToXyz;

// Row-major 3 × 3 product a × b.
std::array<double, 9> multiply(const std::array<double, 9>& a, const std::array<double, 9>& b);
// The inverse of a 3 × 3 matrix, row-major.
std::array<double, 9> inverse(const std::array<double, 9>& m);

}  // namespace orvan::testing
