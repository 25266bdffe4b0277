#pragma once
// The RAW adapter: a flat interface over LibRaw for the RAW reader.
//
// One handle per opened file. LibRaw only reads and unpacks the file; the
// adapter chooses the picture's rectangle (the crop) and normalises every
// sample to 0..1 itself. Every call returns 0 or an error code: LibRaw's own
// (negative, passed on) or the adapter's kNotSupported, kNotUnpacked,
// kBadBuffer, kTooLarge and kMalformed; raw_error_text turns any code into a
// short text.
//
// LibRaw is never given a file whose structure it is known to mishandle: the
// TIFF directories are walked first (tiff_walk.h), and a thumbnail is only
// unpacked when it is a JPEG.
//
// Calling order: raw_open_buffer; then raw_flip, raw_sensor_size,
// raw_metadata and raw_preview_jpeg in any order; raw_unpack before raw_info,
// raw_levels, raw_copy_rows and raw_sensor_rows; raw_close last. All calls
// on one handle come from one thread, except raw_copy_rows and
// raw_sensor_rows, which several threads may call at once on disjoint rows
// (they only read the unpacked data).

#include <cstddef>
#include <cstdint>

namespace orvan::adapter {

class Reader;
using Handle = Reader*;

inline constexpr int kNotSupported = -1001;
inline constexpr int kNotUnpacked = -1002;
inline constexpr int kBadBuffer = -1003;
inline constexpr int kTooLarge = -1004;
inline constexpr int kMalformed = -1005;  // refused before LibRaw parses it

// Entries of LibRaw's black grid (its cblack array after the first six).
inline constexpr std::size_t kBlackGridSize = 4104 - 6;

// Sensors larger than this are refused before LibRaw allocates for them.
inline constexpr std::uint64_t kMaxSensorPixels = 500'000'000;

// The picture, as raw_info describes it.
struct RawInfo {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t samples_per_pixel;  // 1, 3 or 4
    std::int32_t layout;              // 0 mosaic, 1 samples per pixel, 2 monochrome
    std::uint32_t colors;
    std::uint8_t cfa[48 * 48];  // layout 0: colour of picture photosite (r, c) at 48 r + c
    float camera_multipliers[4];
    float daylight_multipliers[4];
    float camera_to_srgb[3][4];  // row i: output channel i from camera colours 0..3
    std::int32_t flip;
};

// Capture metadata. Texts are NUL-terminated; the GPS fields are all 0
// unless has_gps is 1.
struct RawMeta {
    char make[64];
    char model[64];
    char lens[128];
    char artist[64];
    float iso;
    float exposure_time;  // seconds
    float f_number;
    float focal_length;       // millimetres
    float focal_length_35mm;  // millimetres
    char date_time[20];       // "YYYY:MM:DD HH:MM:SS", local time; empty when unknown
    std::int32_t has_gps;
    float latitude[3];  // degrees, minutes, seconds
    float longitude[3];
    float altitude;  // metres
    char latitude_ref;
    char longitude_ref;
    std::uint8_t altitude_ref;  // non-zero: below sea level
};

// What the normalisation of raw_copy_rows reads of LibRaw, as plain values,
// so that sensor rows can also be normalised away from the reader (the
// program normalises the rows a helper process sends it). Picture row r,
// column c, sample j of a 16-bit source becomes (s − B) / range clamped to
// 0..1, as raw_copy_rows says.
struct Levels {
    std::uint32_t width;              // picture columns
    std::uint32_t samples_per_pixel;  // 1, 3 or 4
    std::int32_t layout;              // as RawInfo: 0 mosaic, 1 samples per pixel, 2 monochrome
    float white[4];                   // white level of each colour
    std::uint32_t black[4];           // cblack[q] + black of each colour
    // The black grid: cblack[4] rows and cblack[5] columns of cblack[6 …],
    // placed at the visible-area position of picture photosite (0, 0).
    std::uint32_t grid_rows, grid_columns;
    std::uint32_t grid_row, grid_column;
    std::uint32_t grid[kBlackGridSize];
    // Layout 0: the colour of picture photosite (r, c) at 48 (r mod 48) + c mod 48.
    std::uint8_t colours[48 * 48];
};

// Opens the file held in `data`, which must stay alive and unchanged until
// raw_close. Stores the handle (null on failure) in *out.
int raw_open_buffer(const void* data, std::uint64_t size, Handle* out);

// Destroys the reader; a null handle is ignored.
void raw_close(Handle handle);

// Unpacks the sensor data and fixes the crop; a second call returns 0.
int raw_unpack(Handle handle);

int raw_info(Handle handle, RawInfo* out);

// Copies picture rows first_row .. first_row + row_count - 1 as floats
// 0..1, samples_per_pixel per pixel. `out_len` must be exactly
// row_count × width × samples_per_pixel; a bad range or length writes nothing.
int raw_copy_rows(Handle handle, std::int32_t first_row, std::int32_t row_count, float* out,
                  std::uint64_t out_len);

// The picture's levels; needs a successful raw_unpack.
int raw_levels(Handle handle, Levels* out);

// Copies picture rows first_row .. first_row + row_count - 1 as the sensor's
// 16-bit samples, samples_per_pixel per pixel; checked as raw_copy_rows.
int raw_sensor_rows(Handle handle, std::int32_t first_row, std::int32_t row_count,
                    std::uint16_t* out, std::uint64_t out_len);

// The normalisation of raw_copy_rows on rows held elsewhere: `row_count`
// picture rows from first_row, each `pitch` bytes after the one before,
// the first sample of the first at `source`, into `out` (row_count ×
// width × samples_per_pixel floats). Any Levels give values in 0..1 and
// read nothing outside the rows and the record.
void normalise_rows(const Levels& levels, std::int32_t first_row, std::int32_t row_count,
                    const std::uint8_t* source, std::size_t pitch, float* out);

// Always 0.
int raw_metadata(Handle handle, RawMeta* out);

// The embedded JPEG preview. The bytes belong to the reader and stay valid
// until raw_close.
int raw_preview_jpeg(Handle handle, const std::uint8_t** out_data, std::uint64_t* out_len);

// LibRaw's flip code of the picture.
std::int32_t raw_flip(Handle handle);

// The whole sensor's size (margins included), known from opening on:
// what unpacking will allocate for.
void raw_sensor_size(Handle handle, std::uint32_t* width, std::uint32_t* height);

// A constant text for any code; never freed.
const char* raw_error_text(int code);

}  // namespace orvan::adapter
