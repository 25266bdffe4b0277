#pragma once
// Opening photo files: JPEG, PNG, TIFF and WebP through the image decoders,
// camera RAW files through RAW decoding and demosaicing. Files are told
// apart by extension, in any letter case.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "linear_image.h"
#include "photo/load_error.h"

namespace orvan {

// The whole photo at full size, upright, in linear light.
std::expected<LinearImage, LoadError> load_photo(const std::filesystem::path& path);

// A small image fitting size × size: a RAW file's embedded preview when it
// has a usable one, else the full photo box-downscaled.
std::expected<LinearImage, LoadError> load_thumbnail(const std::filesystem::path& path,
                                                     std::uint32_t size);

// True unless the file has an ordinary photo extension (jpeg, webp, tiff,
// jpg, png, tif); also true for no extension or an unknown one.
bool is_raw_file(const std::filesystem::path& path);

namespace photo {

enum class Road { Ordinary, Raw, Unsupported };

// The file's extension as the loaders compare it: the text after the last
// dot of the file name, ASCII letters lower-cased; empty when there is none,
// when the name begins with its only dot, or when it is not valid UTF-8.
std::string extension_of(const std::filesystem::path& path);

// Which road an extension (already lower-cased) takes.
Road road_of(std::string_view extension) noexcept;

}  // namespace photo
}  // namespace orvan
