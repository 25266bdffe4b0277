// Photo export and output size. The encoders write straight into the
// temporary file: libjpeg through a destination manager, libpng through a
// write callback, the TIFF writer through its sink. libjpeg and libpng
// report fatal errors by longjmp to the encode call; everything changed
// after setjmp lives on the heap behind a pointer set before it.

#include "interchange/export.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <fmt/format.h>
#include <tbb/task_group.h>

#include "interchange/exif_writer.h"
#include "interchange/recipe.h"
#include "support/atomic_file.h"
#include "support/numeric.h"

namespace orvan::photo_export {
namespace {

using Result = std::expected<void, std::string>;

// The most an APP segment holds: 65535 less the two length bytes.
constexpr std::size_t kMaxSegment = 65533;

// libjpeg fills this many bytes before dest_empty passes them on, so it sets the size of each
// write to the file except the last.
constexpr std::size_t kJpegBuffer = 8192;

// Rows made 8-bit at a time for the encoder: two strips' buffers stay in
// the cache, where the whole picture's bytes would be fresh memory, and the
// next strip is made on the pool while the encoder takes this one.
constexpr std::uint32_t kJpegStrip = 64;

// Halves go away from zero, so 2.5 gives 3, and results outside the integer's range are clamped
// instead of being an undefined cast. A result of 0 is possible; output_size raises it to 1.
std::uint32_t rounded(float v) {
    return numeric::saturate<std::uint32_t>(numeric::round_half_away(v));
}

std::uint32_t long_side(const std::array<std::uint32_t, 2>& s) { return std::max(s[0], s[1]); }

// ---- JPEG ----

struct JpegWriter {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    jpeg_destination_mgr dest{};
    // Valid only while write_jpeg is running, because that is the frame its setjmp marks.
    std::jmp_buf jump;
    // libjpeg's format_message expects a buffer of exactly this length.
    char message[JMSG_LENGTH_MAX] = {};
    std::string write_error;  // the file's error, when that is what stopped libjpeg
    files::AtomicFile* file = nullptr;
    std::array<JOCTET, kJpegBuffer> buffer{};
    // Used in turn: strip k lies in strips[k % 2], so the encoder reads one while the pool fills
    // the other.
    std::array<std::vector<std::uint8_t>, 2> strips;  // RGBX rows
    tbb::task_group making;                           // the next strip's rows
    bool created = false;
    ~JpegWriter() {
        // A task may still be writing into strips, so it has to end before the members go; a
        // task_group must also be waited for before it is destroyed.
        making.wait();
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

JpegWriter& writer_of(j_compress_ptr cinfo) {
    // client_data is set in write_jpeg before libjpeg can call back, so the cast finds the writer.
    return *static_cast<JpegWriter*>(cinfo->client_data);
}

// libjpeg requires that this handler does not return. The text is formatted into the writer first,
// since cinfo's error state is not looked at after the jump.
void jpeg_fail(j_common_ptr cinfo) {
    auto& w = *static_cast<JpegWriter*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, w.message);
    std::longjmp(w.jump, 1);
}

// Replaces the default that prints to stderr; warnings and trace messages neither show nor stop
// the encoding.
void jpeg_quiet(j_common_ptr, int) {}

// libjpeg calls this once when compression starts, and dest_empty calls it again to rewind the
// buffer after a write.
void dest_init(j_compress_ptr cinfo) {
    JpegWriter& w = writer_of(cinfo);
    w.dest.next_output_byte = w.buffer.data();
    w.dest.free_in_buffer = w.buffer.size();
}

// The write's result is gone before the jump, which runs no destructors.
void put_or_jump(JpegWriter& w, std::size_t n) {
    bool failed = false;
    if (auto ok = w.file->write(std::span<const std::uint8_t>(w.buffer.data(), n)); !ok) {
        // Kept apart from message, so that write_jpeg can tell a file error from one of libjpeg's
        // own.
        w.write_error = std::move(ok.error());
        failed = true;
    }
    if (failed) std::longjmp(w.jump, 1);
}

boolean dest_empty(j_compress_ptr cinfo) {
    JpegWriter& w = writer_of(cinfo);
    // The whole buffer is written whatever free_in_buffer says: libjpeg calls this when the buffer
    // is full and does not promise up-to-date pointers at that moment.
    put_or_jump(w, w.buffer.size());
    dest_init(cinfo);
    // FALSE would ask libjpeg to suspend, which the scanline loop in write_jpeg does not handle.
    return TRUE;
}

void dest_term(j_compress_ptr cinfo) {
    JpegWriter& w = writer_of(cinfo);
    // Only the used part is left to write: with 8000 bytes free, 8192 − 8000 = 192.
    put_or_jump(w, w.buffer.size() - w.dest.free_in_buffer);
}

Result check_segment(std::size_t size) {
    if (size > kMaxSegment)
        return std::unexpected(
            fmt::format("App segment exceeds maximum allowed data length of 65533: {}", size));
    return {};
}

Result write_jpeg(files::AtomicFile& file, const LinearImage& image,
                  std::optional<std::string_view> recipe, const PhotoInfo* info,
                  std::uint8_t quality) {
    // Both segments are checked before anything is encoded. The EXIF
    // writer caps its texts so that its block always fits one segment.
    const std::vector<std::uint8_t> exif =
        info ? exif_app1_payload(*info) : std::vector<std::uint8_t>{};
    const std::vector<std::uint8_t> xmp =
        recipe ? recipe::xmp_app1(*recipe) : std::vector<std::uint8_t>{};
    if (auto ok = check_segment(exif.size()); !ok) return ok;
    if (auto ok = check_segment(xmp.size()); !ok) return ok;

    const auto w = std::make_unique<JpegWriter>();
    w->file = &file;
    // libjpeg-turbo reads RGBX pixels as they are: the fourth byte (alpha)
    // is skipped, so no RGB copy is needed.
    const std::size_t stride = std::size_t{image.width} * 4;
    // Both buffers get their full size here and are not resized later, so a task and the encoder
    // can hold pointers into them. A picture of fewer than 64 rows needs just its own height.
    for (auto& strip : w->strips) strip.resize(stride * std::min(kJpegStrip, image.height));
    // Returns 0 on the first pass and 1 after a jump from jpeg_fail or put_or_jump. The pool's
    // tasks make no libjpeg calls, so a jump does not start from another thread's stack.
    if (setjmp(w->jump)) {
        // The strip in the making reads the picture: it ends before this does.
        w->making.wait();
        // A failed write jumps without filling message, so write_error is looked at first.
        if (!w->write_error.empty()) return std::unexpected(std::move(w->write_error));
        return std::unexpected(std::string(w->message));
    }
    // The error handler and client_data are set before jpeg_create_compress because creation can
    // already fail through jpeg_fail. Creation clears the rest of the struct but keeps these two.
    w->cinfo.err = jpeg_std_error(&w->err);
    w->err.error_exit = jpeg_fail;
    w->err.emit_message = jpeg_quiet;
    w->cinfo.client_data = w.get();
    jpeg_create_compress(&w->cinfo);
    w->created = true;
    w->dest.init_destination = dest_init;
    w->dest.empty_output_buffer = dest_empty;
    w->dest.term_destination = dest_term;
    w->cinfo.dest = &w->dest;

    w->cinfo.image_width = image.width;
    w->cinfo.image_height = image.height;
    w->cinfo.input_components = 4;
    w->cinfo.in_color_space = JCS_EXT_RGBX;
    // Reads in_color_space, so the input fields come before it. Quality, sampling and density come
    // after it, since it resets them to defaults.
    jpeg_set_defaults(&w->cinfo);
    jpeg_set_quality(&w->cinfo, quality, TRUE);
    // Chroma at full resolution from quality 90 on, halved both ways below.
    const int sampling = quality >= 90 ? 1 : 2;
    // Component 0 is luma, and its factor is read against the 1 that both chroma components keep.
    // Quality 89 gives 2 and so half-size chroma, 90 gives 1.
    w->cinfo.comp_info[0].h_samp_factor = sampling;
    w->cinfo.comp_info[0].v_samp_factor = sampling;
    w->cinfo.JFIF_major_version = 1;
    w->cinfo.JFIF_minor_version = 2;
    w->cinfo.density_unit = 1;  // dots an inch
    w->cinfo.X_density = kPrintPixelsPerInch;
    w->cinfo.Y_density = kPrintPixelsPerInch;
    // Writes the start of the file. The APP1 markers must come after this call and before the
    // first scanline.
    jpeg_start_compress(&w->cinfo, TRUE);
    if (!exif.empty())
        jpeg_write_marker(&w->cinfo, JPEG_APP0 + 1, exif.data(),
                          static_cast<unsigned>(exif.size()));
    if (!xmp.empty())
        jpeg_write_marker(&w->cinfo, JPEG_APP0 + 1, xmp.data(), static_cast<unsigned>(xmp.size()));
    // Strip k's rows into its buffer, k from 0.
    const auto make = [&image, stride](std::vector<std::uint8_t>& into, std::uint32_t first) {
        // The last strip may be shorter: 100 rows give 64 and then 36. The span is cut to match,
        // as the buffer keeps its full length.
        const std::uint32_t rows = std::min(kJpegStrip, image.height - first);
        image.srgba8_rows(first, rows, std::span(into).first(stride * rows));
    };
    // The first strip is made on this thread, because there is nothing to encode until it exists.
    make(w->strips[0], 0);
    // libjpeg advances next_scanline itself, by the rows written in the pass. With 150 rows, pass
    // 0 encodes 0–63 while 64–127 are made, pass 1 encodes those while 128–149 are made, and pass
    // 2 encodes the rest and starts no task.
    for (std::size_t k = 0; w->cinfo.next_scanline < w->cinfo.image_height; ++k) {
        const std::uint32_t first = w->cinfo.next_scanline;
        const std::uint32_t rows = std::min(kJpegStrip, image.height - first);
        if (first + rows < image.height)
            w->making.run(
                [make, into = &w->strips[(k + 1) % 2], next = first + rows] { make(*into, next); });
        const std::vector<std::uint8_t>& strip = w->strips[k % 2];
        for (std::uint32_t y = 0; y < rows; ++y) {
            // libjpeg's row type is not const, but the compressor only reads the rows.
            JSAMPROW row = const_cast<JSAMPROW>(strip.data() + y * stride);
            // May jump out while a task is still running, which is why the error branch above
            // waits too.
            jpeg_write_scanlines(&w->cinfo, &row, 1);
        }
        // The next pass reads the strip this task fills and gives the current one to a new task.
        // Without the wait, the encoder could read unfinished rows and a task could overwrite rows
        // being encoded.
        w->making.wait();
    }
    // Flushes the remaining data through dest_term, so a full disk can still send control to the
    // setjmp branch here.
    jpeg_finish_compress(&w->cinfo);
    return {};
}

// ---- PNG ----

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    files::AtomicFile* file = nullptr;
    std::string message;
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> exif;
    // info is null if its creation failed, and libpng is then told that there is none. This runs
    // before the members are destroyed, so the writer that libpng points to is still whole.
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void png_fail(png_structp png, png_const_charp message) {
    auto* w = static_cast<PngWriter*>(png_get_error_ptr(png));
    // The first message recorded is kept, and a null one gets a fixed text.
    if (w->message.empty()) w->message = message ? message : "PNG error";
    png_longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

// Gets the writer through the I/O pointer, whereas png_fail uses the error pointer; write_png sets
// both to the same object. The jump comes after the block so that the write's result is destroyed
// first.
void png_put(png_structp png, png_bytep data, png_size_t length) {
    auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
    bool failed = false;
    if (auto ok = w->file->write(std::span<const std::uint8_t>(data, length)); !ok) {
        w->message = std::move(ok.error());
        failed = true;
    }
    if (failed) png_longjmp(png, 1);
}

// With a null flush function libpng would use its default, which treats the I/O pointer as a FILE.
void png_flush_nothing(png_structp) {}

Result write_png(files::AtomicFile& file, const LinearImage& image, const PhotoInfo* info) {
    const auto w = std::make_unique<PngWriter>();
    w->file = &file;
    // The whole picture is converted before any setjmp, so an exception here unwinds in the
    // ordinary way. Unlike the JPEG path, this holds all 16-bit samples in memory at once.
    w->samples = image.to_srgb16();
    // PNG takes the bare TIFF block, without the six bytes that lead the JPEG payload.
    if (info) w->exif = exif_tiff_block(*info);
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, w.get(), png_fail, png_quiet);
    if (!w->png) return std::unexpected(std::string("could not start the PNG encoder"));
    w->info = png_create_info_struct(w->png);
    if (!w->info) return std::unexpected(std::string("could not start the PNG encoder"));
    // The two creation calls above report failure by returning null; the libpng calls from here on
    // fail by jumping back to this line.
    if (setjmp(png_jmpbuf(w->png))) return std::unexpected(std::move(w->message));
    png_set_write_fn(w->png, w.get(), png_put, png_flush_nothing);
    // Level 1 is zlib's fastest. The filter setting below lets libpng pick a filter for each row.
    png_set_compression_level(w->png, 1);
    png_set_filter(w->png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(w->png, w->info, image.width, image.height, 16, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The pixels are sRGB, and print at the export density (pHYs counts a metre).
    png_set_sRGB(w->png, w->info, PNG_sRGB_INTENT_PERCEPTUAL);
    // 300 / 0.0254 = 11811.02, stored as 11811.
    const auto per_metre = static_cast<png_uint_32>(std::lround(kPrintPixelsPerInch / 0.0254));
    png_set_pHYs(w->png, w->info, per_metre, per_metre, PNG_RESOLUTION_METER);
    if (!w->exif.empty())
        png_set_eXIf_1(w->png, w->info, static_cast<png_uint_32>(w->exif.size()), w->exif.data());
    png_write_info(w->png, w->info);
    // Applies to the rows written after it. The samples are in the machine's own order, which must
    // be little-endian for this swap to be right.
    png_set_swap(w->png);  // 16-bit samples are big-endian in the file
    // Counted in 16-bit samples, not bytes: three for each pixel. The pointer arithmetic below is
    // on samples as well.
    const std::size_t stride = std::size_t{image.width} * 3;
    for (std::size_t y = 0; y < image.height; ++y)
        png_write_row(w->png, reinterpret_cast<png_const_bytep>(w->samples.data() + y * stride));
    png_write_end(w->png, nullptr);
    return {};
}

// ---- TIFF ----

Result write_tiff16(files::AtomicFile& file, const LinearImage& image, const PhotoInfo* info) {
    static_assert(std::endian::native == std::endian::little, "TIFF samples are written as stored");
    const std::vector<std::uint16_t> samples = image.to_srgb16();
    const auto bytes = std::as_bytes(std::span(samples));
    // The lambda passes each write's result back to write_tiff, so no jump is needed on this path.
    // The samples go over as a view, and the vector above must outlive the call.
    return write_tiff([&](std::span<const std::uint8_t> b) { return file.write(b); }, info,
                      image.width, image.height, Samples::u16,
                      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

enum class Format : std::uint8_t { Jpeg, Png, Tiff };

// Also fills extension, lower-cased and without its dot, even if the format is unknown:
// write_photo puts it in its error message. "A.JPG" gives "jpg", and a path without an extension
// gives an empty text.
std::optional<Format> format_of(const std::filesystem::path& path, std::string& extension) {
    extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // Only A to Z are changed, so the result does not depend on the locale.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (extension == "jpg" || extension == "jpeg") return Format::Jpeg;
    if (extension == "png") return Format::Png;
    if (extension == "tif" || extension == "tiff") return Format::Tiff;
    return std::nullopt;
}

}  // namespace

// Gives the picture's size without its border. Full keeps the size, Times enlarges it, and
// LongEdge picks the size whose framed long side comes nearest to the target.
std::array<std::uint32_t, 2> output_size(const OutputSize& size, const Border& border,
                                         std::uint32_t width, std::uint32_t height) {
    if (std::holds_alternative<Full>(size)) return {width, height};
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float longer = std::max(w, h);
    if (const auto* times = std::get_if<Times>(&size)) {
        // The factor is held to 200 million pixels and to 65000 pixels on the long side. For 6000
        // × 4000 the caps are about 2.887 and 10.83, so a factor of 4 becomes 2.887 and gives
        // 17321 × 11547.
        float s = times->factor;
        // NaN operands of the minimum are passed over.
        for (const float cap : {std::sqrt(2e8f / (w * h)), 65000.0f / longer})
            if (std::isnan(s) || cap < s) s = std::isnan(cap) ? s : cap;
        // This branch does not shrink: a factor or cap below 1 ends as 1, so a picture already
        // past a cap keeps its size. If everything was NaN, the factor is 1 too.
        s = std::isnan(s) ? 1.0f : std::max(s, 1.0f);
        return {std::max(rounded(w * s), 1u), std::max(rounded(h * s), 1u)};
    }
    const std::uint32_t target = std::max(std::get<LongEdge>(size).pixels, 16u);
    const std::uint32_t framed = long_side(Border::framed_size(border, width, height));
    // A picture that already fits with its frame is not enlarged to reach the target.
    if (framed <= target) return {width, height};
    const auto t = static_cast<float>(target);
    // Assumes that the frame grows in proportion to the picture. If 6000 is framed to 6600 and the
    // target is 2000, the estimate is 2000 / 6600 · 6000 = 1818. Rounding can put the framed size
    // off by a little, so the loop tries 1815 to 1821.
    const std::int64_t estimate = rounded(t / static_cast<float>(framed) * longer);
    std::array<std::uint32_t, 2> best{};
    std::int64_t best_distance = INT64_MAX;
    for (std::int64_t k = -3; k <= 3; ++k) {
        const std::int64_t c = std::max<std::int64_t>(estimate + k, 1);
        const float s = static_cast<float>(c) / longer;
        // Both sides use the same factor, which keeps the proportions: 1818 of 6000 turns 4000
        // into 1212. The lower bound of 1 keeps a very narrow picture from losing a side.
        const std::array<std::uint32_t, 2> candidate = {std::max(rounded(s * w), 1u),
                                                        std::max(rounded(s * h), 1u)};
        const std::int64_t distance = std::abs(
            std::int64_t{long_side(Border::framed_size(border, candidate[0], candidate[1]))} -
            std::int64_t{target});
        // Ties keep the smaller candidate.
        if (distance < best_distance) best = candidate, best_distance = distance;
    }
    return best;
}

LinearImage fit_export_size(LinearImage image, const Border& border, const OutputSize& size) {
    // The size is chosen and applied before the border is drawn. For LongEdge the frame is already
    // allowed for; with Full and Times it comes on top of the size asked for.
    const auto [w, h] = output_size(size, border, image.width, image.height);
    // Resampling is skipped when the size stays the same, so those pixels pass through unaltered.
    if (w != image.width || h != image.height) image = image.resized(w, h);
    if (border.style == BorderStyle::None) return image;
    return Border::apply(border, image);
}

std::expected<void, std::string> write_photo(const LinearImage& image,
                                             const std::filesystem::path& path,
                                             std::optional<std::string_view> recipe,
                                             const PhotoInfo* info, std::uint8_t quality) {
    // Checks on name, format and JPEG size come before the temporary file is created, so a refused
    // request leaves nothing on disk.
    if (path.filename().empty() || path.filename() == "." || path.filename() == "..")
        return std::unexpected(std::string("no file name to export to"));
    std::string extension;
    const auto format = format_of(path, extension);
    if (!format) return std::unexpected(fmt::format("unsupported export format: {}", extension));
    if (*format == Format::Jpeg) {
        if (image.width == 0 || image.height == 0)
            return std::unexpected(
                fmt::format("Image dimensions must be non zero: {}x{}", image.width, image.height));
        if (image.width > kMaxJpegSide || image.height > kMaxJpegSide)
            return std::unexpected(
                fmt::format("Format error encoding Jpeg:\nInvalid image size ({} x {}) to encode "
                            "as JPEG: width "
                            "and height must be >= 1 and <= {}",
                            image.width, image.height, kMaxJpegSide));
    }

    auto file = files::AtomicFile::create(path, "part");
    if (!file) return std::unexpected(std::move(file.error()));
    Result ok;
    switch (*format) {
        case Format::Jpeg:
            // A quality of 0 becomes 1 and 200 becomes 100. The recipe is passed to the JPEG
            // writer alone; PNG and TIFF exports do not carry it.
            ok = write_jpeg(*file, image, recipe, info,
                            static_cast<std::uint8_t>(std::clamp<int>(quality, 1, 100)));
            break;
        case Format::Png:
            ok = write_png(*file, image, info);
            break;
        case Format::Tiff:
            ok = write_tiff16(*file, image, info);
            break;
    }
    // A failure drops the file, which removes its temporary file.
    if (!ok) return ok;
    // Reached only after a complete encode. The commit can fail as well, and its error then
    // becomes the result.
    return file->commit();
}

std::expected<void, std::string> write_photo_default(const LinearImage& image,
                                                     const std::filesystem::path& path) {
    // No recipe and no photo details are written; for a JPEG, 95 is high enough to keep chroma at
    // full resolution.
    return write_photo(image, path, std::nullopt, nullptr, 95);
}

}  // namespace orvan::photo_export
