// JPEG through libjpeg-turbo, from memory. libjpeg reports fatal errors by
// calling error_exit, which by default ends the process; ours jumps back to
// the decode call instead. Everything the decode changes after setjmp lives
// on the heap behind a pointer set before it, so nothing the jump returns to
// has an indeterminate value.

#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "parallel.h"
#include "photo/codecs.h"
#include "photo/exif.h"
#include "support/memory_budget.h"

namespace orvan::codecs {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool decoding;  // the picture is being read: see on_emit
};

void on_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are not the user's business, except that the data ran out (at
// the end of the file or at a marker) or is corrupt: the decoder would fill
// the rest with grey, which would pass for the photo, and would write every
// row of a picture the file does not hold. The decode stops right there.
// (Once every row is read, an end of file where the final marker belongs
// costs nothing: jpeg_finish_decompress is past the watch.)
void on_emit(j_common_ptr cinfo, int level) {
    if (level >= 0 || !reinterpret_cast<ErrorManager*>(cinfo->err)->decoding) return;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE: {
            auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
            std::snprintf(err->message, sizeof err->message, "premature end of JPEG file");
            std::longjmp(err->jump, 1);
        }
        default:
            return;
    }
}

// Whole-object cleanup that the jump cannot skip: it lives in the caller.
struct Decompress {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    bool created = false;
    ~Decompress() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

void start(Decompress& d, std::span<const std::uint8_t> bytes) {
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = on_error;
    d.err.pub.emit_message = on_emit;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    // libjpeg's own buffers (a progressive file keeps every coefficient)
    // stay inside the budget too.
    d.cinfo.mem->max_memory_to_use = static_cast<long>(
        std::min<std::uint64_t>(memory::budget(), static_cast<std::uint64_t>(LONG_MAX)));
    jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&d.cinfo, JPEG_APP0 + 1, 0xFFFF);
}

// The payload of the first APP1 marker that holds EXIF.
jpeg_saved_marker_ptr exif_marker(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return m;
    return nullptr;
}

std::string trimmed(const char* message) {
    std::string s(message);
    while (!s.empty() && (s.back() == '.' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

std::expected<Decoded, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, bool linear) {
    struct State {
        Decompress d;
        Decoded out;
        std::vector<std::uint8_t> row;
    };
    const auto state = std::make_unique<State>();
    Decompress& d = state->d;
    Decoded& out = state->out;
    std::vector<std::uint8_t>& row = state->row;
    if (setjmp(d.err.jump)) return std::unexpected(trimmed(d.err.message));
    start(d, bytes);
    d.err.decoding = true;
    jpeg_read_header(&d.cinfo, TRUE);
    if (const auto m = exif_marker(d.cinfo))
        out.orientation = exif::orientation(std::span(m->data, m->data_length));
    // A file of several scans keeps two bytes of coefficients a sample.
    const std::uint64_t pixels = std::uint64_t{d.cinfo.image_width} * d.cinfo.image_height;
    const std::uint64_t coefficients =
        jpeg_has_multiple_scans(&d.cinfo) ? pixels * 2 * std::uint64_t(d.cinfo.num_components) : 0;
    if (auto refused = refuse_size(
            d.cinfo.image_width, d.cinfo.image_height,
            coefficients + turn_bytes(d.cinfo.image_width, d.cinfo.image_height, out.orientation)))
        return std::unexpected(std::move(*refused));

    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        d.cinfo.out_color_space = JCS_CMYK;
    else if (d.cinfo.num_components == 1)
        d.cinfo.out_color_space = JCS_GRAYSCALE;
    else
        d.cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.cinfo);
    const std::size_t w = d.cinfo.output_width, comps = d.cinfo.output_components;
    out.image = LinearImage::uninitialised(d.cinfo.output_width, d.cinfo.output_height);
    // Bands of rows: libjpeg decodes a band on this thread, the pool
    // converts it to floats.
    constexpr std::size_t kBand = 32;
    row.resize(kBand * w * comps);
    std::array<JSAMPROW, kBand> rows;
    for (std::size_t r = 0; r < kBand; ++r) rows[r] = row.data() + r * w * comps;
    // Adobe writes CMYK JPEGs with inverted inks.
    const bool inverted = d.cinfo.saw_Adobe_marker;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const std::size_t y0 = d.cinfo.output_scanline;
        std::size_t got = 0;
        while (got < kBand && d.cinfo.output_scanline < d.cinfo.output_height)
            got += jpeg_read_scanlines(&d.cinfo, rows.data() + got,
                                       static_cast<JDIMENSION>(kBand - got));
        float* base = out.image.pixels.data();
        parallel::rows(got, [&, y0](std::size_t r) {
            float* dst = base + (y0 + r) * w * 4;
            const std::uint8_t* src = rows[r];
            if (!cmyk) return put_row_u8(dst, src, w, static_cast<int>(comps), linear);
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint8_t* p = src + x * 4;
                const unsigned k = inverted ? p[3] : 255u - p[3];
                std::uint8_t rgb[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned ink = inverted ? p[c] : 255u - p[c];
                    rgb[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
                }
                put_row_u8(dst + x * 4, rgb, 1, 3, linear);
            }
        });
    }
    d.err.decoding = false;
    jpeg_finish_decompress(&d.cinfo);
    return std::move(out);
}

std::optional<std::vector<std::uint8_t>> jpeg_exif(std::span<const std::uint8_t> bytes) {
    const auto state = std::make_unique<Decompress>();
    Decompress& d = *state;
    if (setjmp(d.err.jump)) return std::nullopt;
    start(d, bytes);
    jpeg_read_header(&d.cinfo, TRUE);
    const auto m = exif_marker(d.cinfo);
    if (!m) return std::nullopt;
    return std::vector<std::uint8_t>(m->data, m->data + m->data_length);
}

}  // namespace orvan::codecs
