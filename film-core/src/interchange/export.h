#pragma once
// How a rendered photo leaves the program: the size it is exported at, the
// TIFF writer, and the export to JPEG (8-bit, EXIF and the look's recipe
// code in XMP), PNG (16-bit, EXIF in eXIf) or TIFF (16-bit, EXIF
// directories), chosen by the file name's extension.
//
// Common rules: every file goes to a temporary file created exclusively
// beside the target (".{name}.{random}.part") and is renamed over the target
// only when complete and flushed to disk; a failed export leaves the target
// as it was, removes its own temporary file and never any other file. Each
// picture is encoded once, straight into that file. Errors are texts for
// "Export failed: {}".

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "edit/geometry/border.h"
#include "linear_image.h"
#include "photo/exif.h"

namespace orvan::photo_export {

// ---- Output size ----

struct Full {};
struct LongEdge {
    std::uint32_t pixels = 0;  // of the finished photo, border included; at least 16
};
struct Times {
    float factor = 1;  // never below 1; capped at 65000 a side and 2e8 pixels
};
using OutputSize = std::variant<Full, LongEdge, Times>;

// The size the rendered picture is resized to before its border is added.
std::array<std::uint32_t, 2> output_size(const OutputSize& size, const Border& border,
                                         std::uint32_t width, std::uint32_t height);

// The rendered picture resized to the export size (`output_size` alone
// decides whether it is resampled), then the border drawn around it.
// Consumes the picture: without resizing or border it is the picture itself.
LinearImage fit_export_size(LinearImage image, const Border& border, const OutputSize& size);

// ---- TIFF ----

// Where the TIFF writer's bytes go; an error ends the write with its text.
using Sink = std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)>;

enum class Samples : std::uint8_t { u16, f32 };

// An uncompressed little-endian RGB TIFF in one strip: `samples` are rows
// top to bottom, R, G, B interleaved, little-endian (16-bit sRGB codes or
// 32-bit floats). With capture information its EXIF tags join IFD0 and the
// Exif and GPS directories follow it. Fails with "the pixels don't match
// the size", or "too big for a TIFF" when the whole file would pass the
// 4,294,967,295 bytes its 32-bit offsets reach, before writing anything, or
// with the sink's error.
std::expected<void, std::string> write_tiff(const Sink& sink, const PhotoInfo* info,
                                            std::uint32_t width, std::uint32_t height, Samples kind,
                                            std::span<const std::uint8_t> samples);

// Fills `out` (width × 3 floats) with row y's linear R, G, B.
using FloatRows = std::function<void(std::uint32_t y, std::span<float> out)>;

// A 32-bit float RGB TIFF of rows produced one at a time, top to bottom, so
// a picture is never held twice; written atomically. A picture that does
// not fit a TIFF is refused before any file is created.
std::expected<void, std::string> write_float_tiff_rows(std::uint32_t width, std::uint32_t height,
                                                       const FloatRows& row,
                                                       const std::filesystem::path& path,
                                                       const PhotoInfo* info = nullptr);

// The picture's linear R, G, B as a 32-bit float TIFF (merge results), alpha
// dropped, written atomically.
std::expected<void, std::string> write_float_tiff(const LinearImage& image,
                                                  const std::filesystem::path& path,
                                                  const PhotoInfo* info = nullptr);

// ---- Photo export ----

// libjpeg-turbo writes at most this many pixels a side.
inline constexpr std::uint32_t kMaxJpegSide = 65500;

// Writes the picture by the extension of `path` (jpg, jpeg, png, tif, tiff
// in any letter case). `recipe` is written into JPEGs only; `quality`
// (JPEG only) is used clamped to 1..100. Alpha is never exported.
std::expected<void, std::string> write_photo(const LinearImage& image,
                                             const std::filesystem::path& path,
                                             std::optional<std::string_view> recipe,
                                             const PhotoInfo* info, std::uint8_t quality);

// No recipe, no capture information, quality 95.
std::expected<void, std::string> write_photo_default(const LinearImage& image,
                                                     const std::filesystem::path& path);

}  // namespace orvan::photo_export
