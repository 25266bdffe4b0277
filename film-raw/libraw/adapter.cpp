/*
 * Opens a RAW file held in memory through LibRaw, unpacks it, settles which part of the sensor is
 * the picture and hands out its rows, levels and metadata. raw_open_buffer makes the Reader;
 * unpack_picture fills LibRaw's buffers, fixes the crop and sets `ready`, which the info, level
 * and row calls require. Metadata, flip, sensor size and the preview need only an open handle.
 * Rows leave either as floats (copy_rows) or as untouched 16-bit samples (sensor_rows), which
 * normalise_rows can turn into floats later, given the Levels from make_levels. Failures travel as
 * integer codes, which raw_error_text puts into words.
 */
#include "adapter.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "reader.h"
#include "tiff_walk.h"

namespace orvan::adapter {
namespace {

// LibRaw's cblack holds four blacks per colour, then the rows and columns of a black grid, then
// the grid itself from index 6. make_levels copies the grid in one piece, so a different array
// size must stop the build.
static_assert(kBlackGridSize + 6 == LIBRAW_CBLACK_SIZE);

// LibRaw reports damaged data on the standard error stream by default; the
// program writes no log, and the unpacked data is used as LibRaw leaves it.
void ignore_data_error(void*, const char*, const int) {}

// Copies the NUL-terminated (or full) `src` of `src_size` bytes into `dst`,
// cut to one byte less than `dst_size` and NUL-terminated.
void copy_text(char* dst, std::size_t dst_size, const char* src, std::size_t src_size) {
    // The search stops at `src_size`, so a source without a NUL is never read past its end.
    // `dst_size` must be at least 1, since 0 - 1 would wrap to a huge limit.
    const std::size_t len = std::min(
        dst_size - 1, static_cast<std::size_t>(std::find(src, src + src_size, '\0') - src));
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

// Takes both sizes from the array types, so a caller cannot pass a wrong length.
template <std::size_t N, std::size_t M>
void copy_text(char (&dst)[N], const char (&src)[M]) {
    copy_text(dst, N, src, M);
}

}  // namespace

// Rows and columns count from the crop, while LibRaw's filter pattern counts from the visible
// area, so the distance between the two is added first. With a top margin of 20 and a crop top of
// 29, row 0 is pattern row 9; without this an odd crop offset would swap the colours.
int Reader::colour_at(std::int64_t row, std::int64_t column) {
    const auto r = static_cast<int>(crop_top - imgdata.sizes.top_margin + row);
    const auto c = static_cast<int>(crop_left - imgdata.sizes.left_margin + column);
    const unsigned filters = imgdata.idata.filters;
    // The pattern packs 8 rows of 2 columns, two bits each. For 0x94949494, row 1 and column 1
    // give a shift of ((2 | 1) * 2) = 6 bits, and the low two bits left are colour 2. Smaller
    // filter values are codes for other patterns, which fcol looks up.
    if (filters >= 1000) return static_cast<int>(filters >> ((((r * 2) & 14) | (c & 1)) * 2) & 3);
    return fcol(r, c);
}

// Tells which LibRaw buffer holds the picture: 0 is a colour mosaic, 1 has three or four samples
// per pixel, 2 is a single channel and -1 means no usable buffer. The count is set in every case,
// to 0 with -1.
std::int32_t Reader::layout(std::uint32_t* samples_per_pixel) const {
    const auto& raw = imgdata.rawdata;
    if (raw.raw_image && imgdata.idata.filters != 0) return *samples_per_pixel = 1, 0;
    if (raw.raw_image && imgdata.idata.colors == 1) return *samples_per_pixel = 1, 2;
    if (raw.color3_image) return *samples_per_pixel = 3, 1;
    if (raw.color4_image) return *samples_per_pixel = 4, 1;
    *samples_per_pixel = 0;
    return -1;
}

int Reader::correct_phase_one() {
    // The same black subtraction and corrections LibRaw applies when it
    // prepares such data itself, written back into the unpacked buffer.
    phase_one_allocate_tempbuffer();
    // The temporary buffer now stands in as raw_image, while raw_alloc still holds the unpacked
    // data that the black subtraction reads.
    if (!imgdata.rawdata.raw_image) return LIBRAW_UNSUFFICIENT_MEMORY;
    int rc = phase_one_subtract_black(static_cast<ushort*>(imgdata.rawdata.raw_alloc),
                                      imgdata.rawdata.raw_image);
#if LIBRAW_VERSION >= LIBRAW_MAKE_VERSION(0, 21, 0)
    const bool correct = imgdata.params.use_p1_correction != 0;
#else
    const bool correct = true;                 // older releases have no switch: the default, on
#endif
    if (rc == 0 && correct) rc = phase_one_correct();
    // The result must be copied back before the temporary buffer is freed, because raw_image then
    // points at raw_alloc again. The copy covers the whole sensor, margins included, and is
    // skipped if a step failed.
    if (rc == 0)
        std::memcpy(imgdata.rawdata.raw_alloc, imgdata.rawdata.raw_image,
                    static_cast<std::size_t>(imgdata.sizes.raw_pitch) * imgdata.sizes.raw_height);
    phase_one_free_tempbuffer();
    return rc;
}

// Does its work once: after a success further calls return 0 at once. `ready` is set only at the
// very end, so a failure at any step leaves the row calls refusing.
int Reader::unpack_picture() {
    if (ready) return 0;
    // Sensors laid out at 45 degrees need LibRaw's own rotation.
    if (imgdata.idata.filters != 0 && libraw_internal_data.internal_output_params.fuji_width != 0)
        return kNotSupported;
    const auto& sizes = imgdata.sizes;
    // Checked before unpack() allocates for these sizes. The product is taken in 64 bits because
    // two 16-bit sides can exceed an int.
    if (std::uint64_t{sizes.raw_width} * sizes.raw_height > kMaxSensorPixels) return kTooLarge;
    if (const int rc = unpack(); rc != 0) return rc;
    if (is_phaseone_compressed() && imgdata.rawdata.raw_alloc)
        if (const int rc = correct_phase_one(); rc != 0) return rc;

    // The visible area, cut at the raw edge.
    crop_top = sizes.top_margin;
    crop_left = sizes.left_margin;
    crop_width = sizes.width;
    crop_height = sizes.height;
    // A left margin of 100 and a width of 4000 on a raw width of 4050 leave 3950 columns. A margin
    // beyond the edge gives a negative width, which the last check of this method refuses.
    if (crop_left + crop_width > sizes.raw_width) crop_width = sizes.raw_width - crop_left;
    if (crop_top + crop_height > sizes.raw_height) crop_height = sizes.raw_height - crop_top;

        // The camera's inset crop, when it is sane: inside the visible area and
        // at least half of it each way.
#if LIBRAW_VERSION >= LIBRAW_MAKE_VERSION(0, 21, 0)
    const auto& inset = sizes.raw_inset_crops[0];
#else
    const auto& inset = sizes.raw_inset_crop;  // the one inset crop of older releases
#endif
    const std::int32_t cleft = inset.cleft, ctop = inset.ctop;
    const std::int32_t cwidth = inset.cwidth, cheight = inset.cheight;
    // An offset of 65535 means the camera gave no crop. The crop uses raw sensor coordinates, like
    // the margins. In a visible width of 6000, a crop 3000 wide is taken and one of 2999 is
    // ignored, leaving the visible area in use.
    if (cleft != 65535 && ctop != 65535 && cwidth > 0 && cheight > 0 && cleft >= crop_left &&
        ctop >= crop_top && cleft + cwidth <= crop_left + crop_width &&
        ctop + cheight <= crop_top + crop_height && 2 * cwidth >= crop_width &&
        2 * cheight >= crop_height) {
        crop_top = ctop;
        crop_left = cleft;
        crop_width = cwidth;
        crop_height = cheight;
    }

    std::uint32_t samples = 0;
    if (crop_width > 0 && crop_height > 0 && layout(&samples) != -1) {
        ready = true;
        return 0;
    }
    return kNotSupported;
}

void Reader::fill_info(RawInfo& info) {
    // Fields not set below stay zero, such as the colour map of a picture that is not a mosaic.
    std::memset(&info, 0, sizeof info);
    info.width = static_cast<std::uint32_t>(crop_width);
    info.height = static_cast<std::uint32_t>(crop_height);
    info.layout = layout(&info.samples_per_pixel);
    info.colors = static_cast<std::uint32_t>(imgdata.idata.colors);
    if (info.layout == 0) std::memcpy(info.cfa, make_levels().colours, sizeof info.cfa);
    const auto& color = imgdata.color;
    // When the data already carries the as-shot white balance, multipliers of 1 keep it from being
    // applied a second time.
    const bool applied = (color.as_shot_wb_applied & 1) != 0;
    for (int k = 0; k < 4; ++k) {
        info.camera_multipliers[k] = applied ? 1.0f : color.cam_mul[k];
        info.daylight_multipliers[k] = color.pre_mul[k];
    }
    std::memcpy(info.camera_to_srgb, color.rgb_cam, sizeof info.camera_to_srgb);
    info.flip = imgdata.sizes.flip;
}

// Gathers in one plain struct what normalise_rows needs, so that samples can be normalised without
// the Reader.
Levels Reader::make_levels() {
    Levels l{};
    l.width = static_cast<std::uint32_t>(crop_width);
    l.layout = layout(&l.samples_per_pixel);
    const auto& color = imgdata.color;
    const auto& sizes = imgdata.sizes;
    for (int q = 0; q < 4; ++q) {
        // A channel's own linear limit counts only when it is positive and below the general
        // maximum: with a maximum of 16383, a limit of 15000 gives white 15000, while 0 gives
        // 16383.
        const long lin = color.linear_max[q];
        l.white[q] = lin > 0 && lin < long{color.maximum} ? static_cast<float>(lin)
                                                          : static_cast<float>(color.maximum);
        // The black common to all channels is added to each channel's own: 512 and 3 give 515.
        l.black[q] = color.cblack[q] + color.black;
    }
    if (color.cblack[4] != 0 && color.cblack[5] != 0) {
        l.grid_rows = color.cblack[4];
        l.grid_columns = color.cblack[5];
        std::memcpy(l.grid, color.cblack + 6, sizeof l.grid);
    }
    // The black grid starts at the visible area's corner, so the crop's offset from it is kept to
    // find the right grid cell for each pixel.
    l.grid_row = static_cast<std::uint32_t>(crop_top - sizes.top_margin);
    l.grid_column = static_cast<std::uint32_t>(crop_left - sizes.left_margin);
    // 48 is a multiple of the pattern periods 2, 6, 8 and 16, so the map can be repeated over the
    // whole picture.
    if (l.layout == 0)
        for (int r = 0; r < 48; ++r)
            for (int c = 0; c < 48; ++c)
                l.colours[48 * r + c] = static_cast<std::uint8_t>(colour_at(r, c));
    return l;
}

// The samples per pixel of the picture's source.
std::uint32_t Reader::samples_per_pixel() const {
    std::uint32_t k = 0;
    layout(&k);
    return k;
}

// A row range of the picture, checked in 64 bits (a negative row must not
// wrap into range) against the crop and the caller's buffer length.
bool Reader::rows_fit(std::int32_t first_row, std::int32_t row_count, std::uint64_t out_len) const {
    // `out_len` counts samples, not bytes, and must match exactly. For a crop 14 rows high, rows
    // 10 to 14 (first 10, count 5) are refused as 15 > 14; zero rows with a length of 0 pass.
    return first_row >= 0 && row_count >= 0 &&
           std::int64_t{first_row} + row_count <= std::int64_t{crop_height} &&
           out_len == std::uint64_t(row_count) * std::uint64_t(crop_width) * samples_per_pixel();
}

const std::uint8_t* Reader::row_start(std::int32_t row) const {
    std::uint32_t k = 0;
    const std::int32_t kind = layout(&k);
    const auto* base = reinterpret_cast<const std::uint8_t*>(
        kind != 1 ? static_cast<const void*>(imgdata.rawdata.raw_image)
        : k == 3  ? static_cast<const void*>(imgdata.rawdata.color3_image)
                  : static_cast<const void*>(imgdata.rawdata.color4_image));
    // raw_pitch is in bytes and spans the full raw row, margins included. Each sample takes 2
    // bytes, so a crop left of 8 with 3 samples per pixel skips 48 bytes.
    return base + static_cast<std::size_t>(crop_top + row) * imgdata.sizes.raw_pitch +
           static_cast<std::size_t>(crop_left) * 2 * k;
}

int Reader::copy_rows(std::int32_t first_row, std::int32_t row_count, float* out,
                      std::uint64_t out_len) {
    if (!ready) return kNotUnpacked;
    if (!rows_fit(first_row, row_count, out_len)) return kBadBuffer;
    // The levels as LibRaw holds them at this call.
    const Levels levels = make_levels();
    // The source pointer already stands at `first_row`; the row number is passed as well because
    // the colour map and black grid depend on it.
    normalise_rows(levels, first_row, row_count, row_start(first_row), imgdata.sizes.raw_pitch,
                   out);
    return 0;
}

int Reader::sensor_rows(std::int32_t first_row, std::int32_t row_count, std::uint16_t* out,
                        std::uint64_t out_len) {
    if (!ready) return kNotUnpacked;
    if (!rows_fit(first_row, row_count, out_len)) return kBadBuffer;
    const std::size_t row_samples = static_cast<std::size_t>(crop_width) * samples_per_pixel();
    // Copied row by row because the source rows carry margins and padding; the output is packed
    // with no gaps.
    for (std::int32_t r = 0; r < row_count; ++r)
        std::memcpy(out + static_cast<std::size_t>(r) * row_samples, row_start(first_row + r),
                    row_samples * 2);
    return 0;
}

// Maps each sample to (sample - black) / (white - black), held to 0..1. With black 1000 and white
// 5000, 3000 becomes 0.5, 900 becomes 0 and 6000 becomes 1. `pitch` is in bytes, `source` is the
// start of `first_row`, and `out` is packed. It uses nothing but its arguments, so separate row
// ranges can be done independently.
void normalise_rows(const Levels& l, std::int32_t first_row, std::int32_t row_count,
                    const std::uint8_t* source, std::size_t pitch, float* out) {
    const std::uint32_t k = l.samples_per_pixel;
    const std::size_t width = l.width;
    const std::size_t pixel_bytes = 2u * k;
    const bool black_grid = l.grid_rows != 0 && l.grid_columns != 0;
    // Colour filters repeat every 2, 6 or 16 columns and 8, 6 or 16 rows, so
    // a 48 × 48 map holds every photosite's colour.
    constexpr std::size_t kPeriod = 48;
    for (std::int32_t r = first_row; r < first_row + row_count; ++r) {
        const std::uint8_t* src = source + static_cast<std::size_t>(r - first_row) * pitch;
        float* dst = out + static_cast<std::size_t>(r - first_row) * width * k;
        const std::uint8_t* colours = l.colours + kPeriod * (static_cast<std::size_t>(r) % kPeriod);
        const unsigned vr = l.grid_row + static_cast<unsigned>(r);
        if (l.layout == 0 && !black_grid) {
            // The common mosaic: one black and range per colour.
            float black[4], range[4];
            for (unsigned q = 0; q < 4; ++q) {
                black[q] = static_cast<float>(l.black[q]);
                // A white at or below black would divide by zero or turn the scale over; a range
                // of 1 avoids both.
                range[q] = l.white[q] > black[q] ? l.white[q] - black[q] : 1.0f;
            }
            // `ci` follows c % 48 without a division for each pixel.
            for (std::size_t c = 0, ci = 0; c < width; ++c, ci = ci + 1 == kPeriod ? 0 : ci + 1) {
                std::uint16_t s;
                std::memcpy(&s, src + 2 * c, 2);
                const unsigned q = colours[ci] & 3u;
                dst[c] = std::clamp((static_cast<float>(s) - black[q]) / range[q], 0.0f, 1.0f);
            }
            continue;
        }
        for (std::size_t c = 0; c < width; ++c) {
            const unsigned vc = l.grid_column + static_cast<unsigned>(c);
            const unsigned mosaic_colour = l.layout == 0 ? colours[c % kPeriod] : 0u;
            unsigned grid_black = 0;
            if (black_grid) {
                // The grid repeats over the visible area: in a 2 × 2 grid, row 3 and column 4 give
                // 2 * 1 + 0 = 2. A grid larger than the stored part adds no black for cells beyond
                // it.
                const unsigned i = l.grid_columns * (vr % l.grid_rows) + vc % l.grid_columns;
                if (i < kBlackGridSize) grid_black = l.grid[i];
            }
            for (std::uint32_t j = 0; j < k; ++j) {
                std::uint16_t s;
                std::memcpy(&s, src + c * pixel_bytes + 2 * j, 2);
                // The levels are chosen by filter colour in a mosaic, by position within the pixel
                // in a multi-sample picture, and are always the first for a single channel.
                const unsigned q = (l.layout == 0 ? mosaic_colour : l.layout == 1 ? j : 0u) & 3u;
                const unsigned black = l.black[q] + grid_black;
                const float b = static_cast<float>(black);
                const float range = l.white[q] > b ? l.white[q] - b : 1.0f;
                const float v = (static_cast<float>(s) - b) / range;
                dst[c * k + j] = std::clamp(v, 0.0f, 1.0f);
            }
        }
    }
}

// Needs only an opened file, not an unpacked one. Clearing the struct first makes anything the
// file lacks read as empty text or zero.
void Reader::fill_meta(RawMeta& meta) const {
    std::memset(&meta, 0, sizeof meta);
    copy_text(meta.make, imgdata.idata.make);
    copy_text(meta.model, imgdata.idata.model);
    // The standard lens name is preferred; the one from the maker's notes fills in when it is
    // empty.
    if (imgdata.lens.Lens[0] != '\0')
        copy_text(meta.lens, imgdata.lens.Lens);
    else
        copy_text(meta.lens, imgdata.lens.makernotes.Lens);
    copy_text(meta.artist, imgdata.other.artist);
    meta.iso = imgdata.other.iso_speed;
    meta.exposure_time = imgdata.other.shutter;
    meta.f_number = imgdata.other.aperture;
    meta.focal_length = imgdata.other.focal_len;
    meta.focal_length_35mm =
        imgdata.lens.FocalLengthIn35mmFormat != 0
            ? static_cast<float>(imgdata.lens.FocalLengthIn35mmFormat)
            : static_cast<float>(imgdata.lens.makernotes.FocalLengthIn35mmFormat);
    // LibRaw makes the stamp from the camera's clock reading as local time, so converting back to
    // local time restores that reading. A stamp of zero or less leaves the date empty.
    const std::time_t stamp = imgdata.other.timestamp;
    std::tm local{};
    // strftime leaves the array's contents undefined when the text does not fit, so it is emptied
    // then.
    if (stamp > 0 && localtime_r(&stamp, &local) != nullptr)
        if (std::strftime(meta.date_time, sizeof meta.date_time, "%Y:%m:%d %H:%M:%S", &local) == 0)
            meta.date_time[0] = '\0';
    const auto& gps = imgdata.other.parsed_gps;
    // A position without valid hemisphere letters would be ambiguous in sign, so has_gps then
    // stays 0 and no coordinate is copied.
    if (gps.gpsparsed != 0 && (gps.latref == 'N' || gps.latref == 'S') &&
        (gps.longref == 'E' || gps.longref == 'W')) {
        meta.has_gps = 1;
        std::memcpy(meta.latitude, gps.latitude, sizeof meta.latitude);
        std::memcpy(meta.longitude, gps.longitude, sizeof meta.longitude);
        meta.altitude = gps.altitude;
        meta.latitude_ref = gps.latref;
        meta.longitude_ref = gps.longref;
        meta.altitude_ref = static_cast<std::uint8_t>(gps.altref);
    }
}

// Answers from what opening the file found, before any thumbnail data is unpacked; how LibRaw
// records the kind depends on its release.
bool Reader::thumbnail_is_jpeg() const {
#if LIBRAW_VERSION >= LIBRAW_MAKE_VERSION(0, 21, 0)
    return libraw_internal_data.unpacker_data.thumb_format == LIBRAW_INTERNAL_THUMBNAIL_JPEG;
#else
    return write_thumb == &Reader::jpeg_thumb;
#endif
}

int Reader::preview(const std::uint8_t** data, std::uint64_t* len) {
    *data = nullptr;
    *len = 0;
    // Only JPEG thumbnails are kept; LibRaw's readers of the other kinds
    // trust the file's sizes and can write past their buffer.
    if (!thumbnail_is_jpeg()) return kNotSupported;
    if (const int rc = unpack_thumb(); rc != 0) return rc;
    const auto& thumb = imgdata.thumbnail;
    // Checked again on what was really unpacked. The pointer handed out is into LibRaw's own
    // thumbnail buffer, so it must not be freed by the caller or used after raw_close.
    if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG || thumb.thumb == nullptr) return kNotSupported;
    *data = reinterpret_cast<const std::uint8_t*>(thumb.thumb);
    *len = thumb.tlength;
    return 0;
}

// LibRaw keeps reading from `data` after this returns, so the bytes must outlive the handle. On
// any failure `*out` stays null and there is nothing to close.
int raw_open_buffer(const void* data, std::uint64_t size, Handle* out) {
    *out = nullptr;
    // Declared outside the try block so that the handlers can delete a reader whose opening threw;
    // before it is made, deleting null does nothing.
    Reader* reader = nullptr;
    try {
        // The file's structure is walked first, and one that the walk refuses never reaches
        // LibRaw.
        if (!tiff_walk::safe_for_libraw({static_cast<const std::uint8_t*>(data), size}))
            return kMalformed;
        reader = new Reader();
        reader->set_dataerror_handler(ignore_data_error, nullptr);
        // LibRaw only reads the buffer.
        const int rc = reader->open_buffer(const_cast<void*>(data), static_cast<std::size_t>(size));
        if (rc != 0) {
            delete reader;
            return rc;
        }
    } catch (const std::bad_alloc&) {
        delete reader;
        return LIBRAW_UNSUFFICIENT_MEMORY;
    } catch (...) {
        delete reader;
        return LIBRAW_UNSPECIFIED_ERROR;
    }
    *out = reader;
    return 0;
}

void raw_close(Handle handle) { delete handle; }

int raw_unpack(Handle handle) {
    // Exceptions end here as codes, with lack of memory kept apart from other failures.
    try {
        return handle->unpack_picture();
    } catch (const std::bad_alloc&) {
        return LIBRAW_UNSUFFICIENT_MEMORY;
    } catch (...) {
        return LIBRAW_UNSPECIFIED_ERROR;
    }
}

int raw_info(Handle handle, RawInfo* out) {
    if (!handle->ready) return kNotUnpacked;
    handle->fill_info(*out);
    return 0;
}

int raw_copy_rows(Handle handle, std::int32_t first_row, std::int32_t row_count, float* out,
                  std::uint64_t out_len) {
    return handle->copy_rows(first_row, row_count, out, out_len);
}

// Gives the levels that belong to the samples from raw_sensor_rows; the two together are enough
// for normalise_rows.
int raw_levels(Handle handle, Levels* out) {
    if (!handle->ready) return kNotUnpacked;
    *out = handle->make_levels();
    return 0;
}

int raw_sensor_rows(Handle handle, std::int32_t first_row, std::int32_t row_count,
                    std::uint16_t* out, std::uint64_t out_len) {
    return handle->sensor_rows(first_row, row_count, out, out_len);
}

int raw_metadata(Handle handle, RawMeta* out) {
    handle->fill_meta(*out);
    return 0;
}

int raw_preview_jpeg(Handle handle, const std::uint8_t** out_data, std::uint64_t* out_len) {
    *out_data = nullptr;
    *out_len = 0;
    try {
        return handle->preview(out_data, out_len);
    } catch (...) {
        return LIBRAW_UNSPECIFIED_ERROR;
    }
}

std::int32_t raw_flip(Handle handle) { return handle->imgdata.sizes.flip; }

// The full sensor size with its margins, known once the file is open; the picture's own size after
// cropping comes from raw_info.
void raw_sensor_size(Handle handle, std::uint32_t* width, std::uint32_t* height) {
    *width = handle->imgdata.sizes.raw_width;
    *height = handle->imgdata.sizes.raw_height;
}

const char* raw_error_text(int code) {
    switch (code) {
        case kNotSupported:
            return "this kind of RAW file isn't supported";
        case kNotUnpacked:
            return "RAW data not unpacked";
        case kBadBuffer:
            return "RAW buffer size does not match dimensions";
        case kTooLarge:
            return "the RAW picture is too large";
        case LIBRAW_FILE_UNSUPPORTED:
            return "not a RAW file Orvan can read";
        // The reader's own refusal and LibRaw's data and read errors mean the same to a user, so
        // they share one text. Codes not listed get LibRaw's wording.
        case kMalformed:
        case LIBRAW_DATA_ERROR:
        case LIBRAW_IO_ERROR:
            return "the file looks incomplete or damaged";
        default:
            return libraw_strerror(code);
    }
}

}  // namespace orvan::adapter
