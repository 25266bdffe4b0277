#pragma once
// The image decoders behind the photo loaders: JPEG (libjpeg-turbo), PNG
// (libpng), TIFF (libtiff) and WebP (libwebp), each decoding from memory.
//
// Common rules: a decoder gives RGBA floats, grey copied into R, G and B,
// alpha 1 where the file has none. Integer samples are scaled to 0..1 (8-bit
// by 1/255, 16-bit by 1/65535) and, when `linear` is asked, brought through
// the inverse sRGB curve (R, G, B only); floating-point samples are kept as
// they are. Pictures above LinearImage::kMaxPixels are refused before they
// are allocated, and so are pictures whose buffers would not fit the memory
// budget. The picture is allocated unset and written as its rows decode;
// decoding stops at the first sign that the data ended or is corrupt, so
// nothing of a picture the file does not hold is ever touched. Errors are
// the decoders' own texts. Allocation failure surfaces as std::bad_alloc.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linear_image.h"

namespace orvan::codecs {

enum class Format { Jpeg, Png, Tiff, Webp };

struct Decoded {
    LinearImage image;
    bool floating = false;                    // the samples were 32-bit floats
    std::optional<std::uint8_t> orientation;  // EXIF value 1..8 recorded in the file
};

// The format named by the leading bytes.
std::optional<Format> sniff(std::span<const std::uint8_t> bytes) noexcept;
// The format an ordinary photo extension (lower-cased) names.
std::optional<Format> format_of_extension(std::string_view extension) noexcept;

std::expected<Decoded, std::string> decode(std::span<const std::uint8_t> bytes, Format format,
                                           bool linear);

// The file's raw EXIF block (JPEG APP1 payload, PNG eXIf chunk, WebP EXIF
// chunk); TIFF files give none (their directory is the block).
std::optional<std::vector<std::uint8_t>> exif_block(std::span<const std::uint8_t> bytes,
                                                    Format format);

// Scales down to exactly width × height by area averaging: every source
// pixel falls into one output pixel, which is the mean of its sources.
LinearImage box_fit(const LinearImage& image, std::uint32_t width, std::uint32_t height);

// The size checks every decoder makes before allocating: "image has no
// pixels"; "image too large: {} × {} pixels" above LinearImage::kMaxPixels;
// "image too large for the available memory: {} × {} pixels" when the float
// picture and `working` more bytes (the other buffers its road needs at the
// same time) do not fit the memory budget.
std::optional<std::string> refuse_size(std::uint64_t width, std::uint64_t height,
                                       std::uint64_t working = 0);

// The bytes of the turned copy that opening makes of a width × height
// picture recorded with this EXIF orientation (none for 1 or unknown).
std::uint64_t turn_bytes(std::uint64_t width, std::uint64_t height,
                         std::optional<std::uint8_t> orientation);

// Inverse sRGB of every 8-bit and 16-bit code (code / 255, code / 65535).
const float* linear8_table();
const float* linear16_table();

// Row conversion into RGBA floats; `channels` is 1 (grey), 2 (grey, alpha),
// 3 (RGB) or 4 (RGBA).
void put_row_u8(float* out, const std::uint8_t* in, std::size_t width, int channels, bool linear);
void put_row_u16(float* out, const std::uint16_t* in, std::size_t width, int channels, bool linear);
void put_row_f32(float* out, const float* in, std::size_t width, int channels);

std::expected<Decoded, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, bool linear);
std::expected<Decoded, std::string> decode_png(std::span<const std::uint8_t> bytes, bool linear);
std::expected<Decoded, std::string> decode_tiff(std::span<const std::uint8_t> bytes, bool linear);
std::expected<Decoded, std::string> decode_webp(std::span<const std::uint8_t> bytes, bool linear);

std::optional<std::vector<std::uint8_t>> jpeg_exif(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> png_exif(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> webp_exif(std::span<const std::uint8_t> bytes);

}  // namespace orvan::codecs
