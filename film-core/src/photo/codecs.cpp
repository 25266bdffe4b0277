/*
 * Picks the decoder for a picture held in memory and supplies the shared steps around decoding. A
 * format comes from the leading bytes or from an extension, and decode and exif_block switch on
 * it. Rows of integer or float samples pass through one template that spreads 1 to 4 channels into
 * RGBA floats, with lookup tables standing in for the sRGB curve when linear values are asked for.
 * The size checks work on numbers alone, so they can run before a picture is allocated. The tables
 * are built once, on first use, and are only read afterwards.
 */
#include "photo/codecs.h"

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <memory>

#include "color.h"
#include "support/memory_budget.h"

namespace orvan::codecs {
namespace {

// Inverse sRGB of every 8-bit and 16-bit code, exactly as the curve gives
// it for code / 255 and code / 65535.
struct Linear {
    std::array<float, 256> of8{};
    // 65536 floats take 256 KB; the vector keeps them on the heap, while the table being filled is
    // a local variable.
    std::vector<float> of16 = std::vector<float>(65536);
};

// The static local is initialised once, even when several threads arrive together, and lives until
// the program ends, so the pointers handed out by linear8_table and linear16_table stay valid.
const Linear& linear_tables() {
    static const Linear t = [] {
        Linear r;
        for (int i = 0; i < 256; ++i) r.of8[i] = color::srgb_decode(static_cast<float>(i) / 255.0f);
        for (int i = 0; i < 65536; ++i)
            r.of16[i] = color::srgb_decode(static_cast<float>(i) / 65535.0f);
        return r;
    }();
    return t;
}

// Writes four floats per pixel and steps the input by `channels`. Colour and alpha have separate
// converters because the sRGB curve applies to R, G and B but not to alpha. Any count other than
// 1, 2 or 3 is read as four samples per pixel.
template <class T, class Colour, class Alpha>
void put_row(float* out, const T* in, std::size_t width, int channels, Colour colour, Alpha alpha) {
    for (std::size_t x = 0; x < width; ++x, out += 4, in += channels) {
        switch (channels) {
            case 1:
                out[0] = out[1] = out[2] = colour(in[0]), out[3] = 1.0f;
                break;
            case 2:
                out[0] = out[1] = out[2] = colour(in[0]), out[3] = alpha(in[1]);
                break;
            case 3:
                out[0] = colour(in[0]), out[1] = colour(in[1]), out[2] = colour(in[2]),
                out[3] = 1.0f;
                break;
            default:
                out[0] = colour(in[0]), out[1] = colour(in[1]), out[2] = colour(in[2]),
                out[3] = alpha(in[3]);
                break;
        }
    }
}

}  // namespace

const float* linear8_table() { return linear_tables().of8.data(); }
const float* linear16_table() { return linear_tables().of16.data(); }

// A buffer shorter than a signature simply fails to match it, so empty input gives no format.
std::optional<Format> sniff(std::span<const std::uint8_t> b) noexcept {
    const auto starts = [&](std::initializer_list<std::uint8_t> p, std::size_t at = 0) {
        if (b.size() < at + p.size()) return false;
        return std::equal(p.begin(), p.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    };
    if (starts({0xFF, 0xD8, 0xFF})) return Format::Jpeg;
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Format::Png;
    // 0x2A marks classic TIFF and 0x2B BigTIFF, each in little-endian (II) and big-endian (MM)
    // order.
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A}) ||
        starts({'I', 'I', 0x2B, 0x00}) || starts({'M', 'M', 0x00, 0x2B}))
        return Format::Tiff;
    // RIFF is a container shared with other kinds of file, so the form name at byte 8 must match
    // too; bytes 4 to 7 hold a length and are not compared.
    if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return Format::Webp;
    return std::nullopt;
}

// The comparison is exact: "JPG" or ".jpg" gives no format.
std::optional<Format> format_of_extension(std::string_view e) noexcept {
    if (e == "jpg" || e == "jpeg") return Format::Jpeg;
    if (e == "png") return Format::Png;
    if (e == "tif" || e == "tiff") return Format::Tiff;
    if (e == "webp") return Format::Webp;
    return std::nullopt;
}

std::expected<Decoded, std::string> decode(std::span<const std::uint8_t> bytes, Format format,
                                           bool linear) {
    switch (format) {
        case Format::Jpeg:
            return decode_jpeg(bytes, linear);
        case Format::Png:
            return decode_png(bytes, linear);
        case Format::Tiff:
            return decode_tiff(bytes, linear);
        case Format::Webp:
            return decode_webp(bytes, linear);
    }
    // Reached only when `format` holds a value outside the enumerators.
    return std::unexpected("unknown image format");
}

std::optional<std::vector<std::uint8_t>> exif_block(std::span<const std::uint8_t> bytes,
                                                    Format format) {
    switch (format) {
        case Format::Jpeg:
            return jpeg_exif(bytes);
        case Format::Png:
            return png_exif(bytes);
        case Format::Webp:
            return webp_exif(bytes);
        case Format::Tiff:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> refuse_size(std::uint64_t width, std::uint64_t height,
                                       std::uint64_t working) {
    if (width == 0 || height == 0) return std::string("image has no pixels");
    // Each side is held to 32 bits before multiplying, so the 64-bit product cannot wrap round and
    // slip under the pixel limit.
    if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || width * height > LinearImage::kMaxPixels)
        return fmt::format("image too large: {} × {} pixels", width, height);
    // Below the pixel limit the picture is at most 8 GB: no sum overflows.
    const std::uint64_t picture = width * height * 4 * sizeof(float);
    // The subtraction tests for overflow without causing it. A 6000 × 4000 picture counts as
    // 24,000,000 × 16 = 384,000,000 bytes, to which `working` is added for the budget check.
    if (working > UINT64_MAX - picture || !memory::fits(picture + working))
        return fmt::format("image too large for the available memory: {} × {} pixels", width,
                           height);
    return std::nullopt;
}

std::uint64_t turn_bytes(std::uint64_t width, std::uint64_t height,
                         std::optional<std::uint8_t> orientation) {
    // Orientation 1 is already upright, so like a missing or out-of-range value it needs no second
    // buffer; 2 to 8 need a full RGBA float copy.
    if (!orientation || *orientation < 2 || *orientation > 8) return 0;
    return width * height * 4 * sizeof(float);
}

void put_row_u8(float* out, const std::uint8_t* in, std::size_t width, int channels, bool linear) {
    const auto alpha = [](std::uint8_t v) { return static_cast<float>(v) / 255.0f; };
    if (linear) {
        // An 8-bit sample can index all 256 entries and no more, so the lookup needs no range
        // check.
        const auto& t = linear_tables().of8;
        put_row(
            out, in, width, channels, [&](std::uint8_t v) { return t[v]; }, alpha);
    } else {
        put_row(out, in, width, channels, alpha, alpha);
    }
}

void put_row_u16(float* out, const std::uint16_t* in, std::size_t width, int channels,
                 bool linear) {
    const auto alpha = [](std::uint16_t v) { return static_cast<float>(v) / 65535.0f; };
    if (linear) {
        const float* t = linear_tables().of16.data();
        put_row(
            out, in, width, channels, [&](std::uint16_t v) { return t[v]; }, alpha);
    } else {
        put_row(out, in, width, channels, alpha, alpha);
    }
}

void put_row_f32(float* out, const float* in, std::size_t width, int channels) {
    const auto same = [](float v) { return v; };
    put_row(out, in, width, channels, same, same);
}

// Adds each source pixel to its output cell, counts the pixels per cell, then divides. An empty
// source or target returns the zeroed picture as it is.
LinearImage box_fit(const LinearImage& image, std::uint32_t width, std::uint32_t height) {
    LinearImage out = LinearImage::zeros(width, height);
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return out;
    std::vector<float> counts(std::size_t{width} * height, 0.0f);
    // The column mapping is the same for every row, so it is computed once. Going from 10 columns
    // to 4, x = 2 gives 8 / 10 = 0 and x = 3 gives 12 / 10 = 1; the cells receive 3, 2, 3 and 2
    // columns, which is why counts are kept. The 64-bit product avoids overflow, and x below
    // image.width keeps the result below width.
    std::vector<std::uint32_t> column(image.width);
    for (std::uint32_t x = 0; x < image.width; ++x)
        column[x] = static_cast<std::uint32_t>(std::uint64_t{x} * width / image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::size_t oy = static_cast<std::size_t>(std::uint64_t{y} * height / image.height);
        const float* src = image.pixels.data() + std::size_t{y} * image.width * 4;
        float* dst = out.pixels.data() + oy * width * 4;
        float* n = counts.data() + oy * width;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            float* d = dst + std::size_t{column[x]} * 4;
            for (int c = 0; c < 4; ++c) d[c] += src[std::size_t{x} * 4 + c];
            n[column[x]] += 1.0f;
        }
    }
    // When the target is larger than the source some cells receive nothing; they stay zero instead
    // of becoming 0 / 0.
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] > 0)
            for (int c = 0; c < 4; ++c) out.pixels[i * 4 + c] /= counts[i];
    return out;
}

}  // namespace orvan::codecs
