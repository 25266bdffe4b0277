// PNG through libpng, from memory. libpng reports errors by longjmp to the
// decode call; everything changed after setjmp lives on the heap behind a
// pointer set before it.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "photo/codecs.h"
#include "photo/exif.h"

namespace orvan::codecs {
namespace {

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::string message;
    Decoded out;
    big::Vector<std::uint8_t> buffer;
    std::vector<png_bytep> rows;
    std::vector<std::uint16_t> row;  // 16-bit storage keeps 16-bit samples aligned
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void on_error(png_structp png, png_const_charp message) {
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    r->message = message ? message : "PNG error";
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep data, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->bytes.size() - r->at < length) png_error(png, "premature end of PNG file");
    std::memcpy(data, r->bytes.data() + r->at, length);
    r->at += length;
}

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::optional<std::vector<std::uint8_t>> png_exif(std::span<const std::uint8_t> bytes) {
    // A walk over the chunks: the eXIf chunk may follow the image data.
    std::size_t at = 8;
    while (bytes.size() >= at && bytes.size() - at >= 12) {
        const std::uint64_t length = be32(bytes.data() + at);
        const std::uint8_t* type = bytes.data() + at + 4;
        if (length > bytes.size() - at - 12) return std::nullopt;
        if (std::memcmp(type, "eXIf", 4) == 0) {
            const std::uint8_t* data = bytes.data() + at + 8;
            return std::vector<std::uint8_t>(data, data + length);
        }
        if (std::memcmp(type, "IEND", 4) == 0) return std::nullopt;
        at += 12 + length;
    }
    return std::nullopt;
}

std::expected<Decoded, std::string> decode_png(std::span<const std::uint8_t> bytes, bool linear) {
    const auto r = std::make_unique<Reader>();
    r->bytes = bytes;
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r.get(), on_error, on_warning);
    if (!r->png) return std::unexpected(std::string("could not start the PNG decoder"));
    r->info = png_create_info_struct(r->png);
    if (!r->info) return std::unexpected(std::string("could not start the PNG decoder"));
    if (setjmp(png_jmpbuf(r->png))) return std::unexpected(std::move(r->message));
    png_set_read_fn(r->png, r.get(), on_read);
    // The picture's limits checked here are ours; libpng's own user limits
    // stay wide. libpng allocates a chunk's data by the length the chunk
    // claims (only warning when it exceeds the chunk limit), so a few bytes
    // claiming a 2 GB text cost 2 GB: every ancillary chunk is skipped
    // unread (none is used; the EXIF block is found by png_exif), and what
    // libpng still allocates for a chunk is bounded by the file's size.
    png_set_user_limits(r->png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_keep_unknown_chunks(r->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(r->png, std::max<std::size_t>(bytes.size(), 1));
    png_read_info(r->png, r->info);
    const png_uint_32 w = png_get_image_width(r->png, r->info);
    const png_uint_32 h = png_get_image_height(r->png, r->info);
    if (auto refused = refuse_size(w, h)) return std::unexpected(std::move(*refused));
    if (const auto block = png_exif(bytes)) r->out.orientation = exif::orientation(*block);

    png_set_expand(r->png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    const bool sixteen = png_get_bit_depth(r->png, r->info) == 16;
    if (sixteen) png_set_swap(r->png);  // to the machine's little-endian order
    const int passes = png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    const int channels = png_get_channels(r->png, r->info);
    const std::size_t row_bytes = png_get_rowbytes(r->png, r->info);
    if (channels < 1 || channels > 4 || row_bytes != std::size_t{w} * channels * (sixteen ? 2 : 1))
        return std::unexpected(std::string("unsupported PNG layout"));
    // An interlaced picture is held whole in the file's samples as well.
    const std::uint64_t held = passes > 1 ? std::uint64_t{row_bytes} * h : 0;
    if (auto refused = refuse_size(w, h, held + turn_bytes(w, h, r->out.orientation)))
        return std::unexpected(std::move(*refused));

    // Rows are converted as they decode: nothing is touched beyond the data.
    r->out.image = LinearImage::uninitialised(w, h);
    const auto put = [&](std::size_t y, const std::uint8_t* row) {
        float* dst = r->out.image.pixels.data() + y * std::size_t{w} * 4;
        if (sixteen)
            put_row_u16(dst, reinterpret_cast<const std::uint16_t*>(row), w, channels, linear);
        else
            put_row_u8(dst, row, w, channels, linear);
    };
    if (passes > 1) {
        // Interlaced pictures need the whole image before any row is final.
        r->buffer = big::uninitialised<std::uint8_t>(row_bytes * h);
        r->rows.resize(h);
        for (std::size_t y = 0; y < h; ++y) r->rows[y] = r->buffer.data() + y * row_bytes;
        png_read_image(r->png, r->rows.data());
        for (std::size_t y = 0; y < h; ++y) put(y, r->rows[y]);
    } else {
        r->row.resize((row_bytes + 1) / 2);
        for (std::size_t y = 0; y < h; ++y) {
            png_read_row(r->png, reinterpret_cast<png_bytep>(r->row.data()), nullptr);
            put(y, reinterpret_cast<const std::uint8_t*>(r->row.data()));
        }
    }
    return std::move(r->out);
}

}  // namespace orvan::codecs
