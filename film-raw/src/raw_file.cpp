/*
 * Reads a RAW picture through the adapter and turns its codes and plain structs into the program's
 * errors and types. Opening yields a handle that the moves pass on and the destructor closes, and
 * the later calls work on it. `decode` chains the steps: `unpack` checks the sizes and describes
 * the picture, then the samples are allocated and filled by rows copied in parallel. The copy
 * functions need a picture that `unpack` described, since its width, height and layout fix the
 * size of the buffer. Metadata and the preview are read from the handle without a call to
 * `unpack`.
 */
#include "raw_file.h"

#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "adapter.h"
#include "parallel.h"
#include "support/utf8.h"

namespace orvan {
namespace raw_file {
// A code without a text gives an empty message instead of passing on a null pointer, so a failure
// can come with no words but is still a failure.
std::expected<void, std::string> check_code(int code) {
    if (code == 0) return {};
    const char* text = adapter::raw_error_text(code);
    return std::unexpected(utf8::lossy(text ? text : ""));
}

std::optional<std::string> c_text(std::span<const char> field) {
    // A text that fills its whole array has no NUL, so the scan stops at the field's size as well.
    std::size_t len = 0;
    while (len < field.size() && field[len] != '\0') ++len;
    return utf8::trimmed(std::string_view(field.data(), len));
}

std::uint8_t exif_orientation(std::int32_t flip) {
    // Indexed by flip, whose bits mirror left to right (1), mirror top to bottom (2) and swap the
    // axes (4). A half turn is 1 + 2 = 3 and gives EXIF 3; the quarter turns 5 and 6 give 8 and 6.
    // The range test has to come before the lookup, as negative codes also arrive here.
    static constexpr std::uint8_t kExif[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kExif[flip] : 1;
}

double gps_degrees(const float (&dms)[3], char ref, char negative) {
    // The parts are widened before dividing, so the sum is not rounded to float. For example 48,
    // 30, 36 gives 48 + 0.5 + 0.01 = 48.51, and -48.51 when `ref` is the negative letter. Another
    // letter, or none, leaves it positive.
    const double v = (double{dms[0]} + double{dms[1]} / 60.0) + double{dms[2]} / 3600.0;
    return ref == negative ? -v : v;
}

}  // namespace raw_file

std::expected<RawFile, std::string> RawFile::open(big::Vector<std::uint8_t> bytes) {
    // The handle is made while the parameter still owns the bytes. If that fails there is no
    // handle, and the buffer is freed on return.
    auto file = open_borrowed(bytes);
    if (file) file->bytes_ = std::move(bytes);  // the buffer moves, its bytes stay in place
    return file;
}

std::expected<RawFile, std::string> RawFile::open_borrowed(std::span<const std::uint8_t> bytes) {
    adapter::Handle handle = nullptr;
    const int rc = adapter::raw_open_buffer(bytes.data(), bytes.size(), &handle);
    // No RawFile exists yet on this path, so no destructor will close the handle; the adapter
    // leaves it null when opening fails.
    if (auto ok = raw_file::check_code(rc); !ok) return std::unexpected(std::move(ok.error()));
    return RawFile({}, handle);
}

// The source's handle becomes null, so just one of the two objects closes it; closing null does
// nothing.
RawFile::RawFile(RawFile&& other) noexcept
    : bytes_(std::move(other.bytes_)), handle_(std::exchange(other.handle_, nullptr)) {}

RawFile& RawFile::operator=(RawFile&& other) noexcept {
    if (this != &other) {
        // The old handle is closed before the buffer it may read from is replaced. Without the
        // self test, an object assigned to itself would close the handle it goes on using.
        adapter::raw_close(handle_);
        bytes_ = std::move(other.bytes_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

// The body runs before the members are destroyed, so the handle closes while `bytes_` is still
// alive.
RawFile::~RawFile() { adapter::raw_close(handle_); }

std::expected<RawData, std::string> RawFile::unpack() {
    std::uint32_t sensor_width = 0, sensor_height = 0;
    // Asked for ahead of `raw_unpack`, so a sensor over the budget is refused before that work
    // starts. The product below is taken in 64 bits: 65536 × 65536 would wrap to 0 in 32 bits and
    // pass for a tiny sensor.
    adapter::raw_sensor_size(handle_, &sensor_width, &sensor_height);
    // Sensors beyond any picture are the adapter's to refuse, with its text.
    if (std::uint64_t{sensor_width} * sensor_height <= adapter::kMaxSensorPixels)
        if (auto refused = raw::refuse_sensor(sensor_width, sensor_height))
            return std::unexpected(std::move(*refused));
    if (auto ok = raw_file::check_code(adapter::raw_unpack(handle_)); !ok)
        return std::unexpected(std::move(ok.error()));
    // `raw_info` answers only once `raw_unpack` has succeeded, so these two calls cannot change
    // places.
    adapter::RawInfo info{};
    if (auto ok = raw_file::check_code(adapter::raw_info(handle_, &info)); !ok)
        return std::unexpected(std::move(ok.error()));

    RawData data;
    switch (info.layout) {
        case 0:
            data.layout.kind = SensorLayout::Cfa{CfaPattern::detect(info.cfa)};
            break;
        case 1:
            data.layout.kind = SensorLayout::Channels{info.samples_per_pixel};
            break;
        case 2:
            data.layout.kind = SensorLayout::Mono{};
            break;
        default:
            return std::unexpected("unsupported RAW layout");
    }
    // From here on the width and the samples per pixel are both at least 1.
    if (std::uint64_t{info.width} * info.samples_per_pixel == 0)
        return std::unexpected("unsupported RAW layout");
    // The limit counts pixels, not samples, so the sample buffer can hold several times this many
    // floats.
    if (std::uint64_t{info.width} * info.height > raw::kMaxPixels)
        return std::unexpected(
            fmt::format("the RAW picture is too large: {} × {} pixels", info.width, info.height));
    data.width = info.width;
    data.height = info.height;
    data.colors = info.colors;
    for (int k = 0; k < 4; ++k) {
        data.camera_multipliers[k] = info.camera_multipliers[k];
        data.daylight_multipliers[k] = info.daylight_multipliers[k];
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) data.camera_to_srgb[i][j] = info.camera_to_srgb[i][j];
    data.orientation = raw_file::exif_orientation(info.flip);
    return data;
}

namespace {

// Calls copy(first row, row count, offset in `out`) for chunks of 64 rows
// of the picture in parallel; the first failure to arrive is kept and the
// chunks not yet started are skipped.
template <class T, class Copy>
std::expected<void, std::string> in_chunks(const RawData& picture, std::span<T> out, Copy copy) {
    // Counted in samples. A picture 6000 wide with 3 samples per pixel has rows of 18000, so the
    // chunk starting at row 64 writes from offset 1,152,000.
    const std::uint64_t row_length =
        std::uint64_t{picture.width} * picture.layout.samples_per_pixel();
    // The chunks write by offset alone, so this exact match is what keeps them inside `out`.
    if (out.size() != row_length * picture.height)
        return std::unexpected(adapter::raw_error_text(adapter::kBadBuffer));
    constexpr std::size_t kChunkRows = 64;
    std::mutex slot_lock;
    std::optional<std::string> failure;
    std::atomic<bool> failed{false};
    parallel::chunks(picture.height, kChunkRows, [&](std::size_t begin, std::size_t end) {
        // Relaxed order is enough, because the flag only saves work: a chunk that sees it late
        // copies rows nobody will use.
        if (failed.load(std::memory_order_relaxed)) return;
        const std::uint64_t count = end - begin;
        const int rc = copy(static_cast<std::int32_t>(begin), static_cast<std::int32_t>(count),
                            out.data() + begin * row_length, count * row_length);
        if (rc != 0) {
            std::lock_guard guard(slot_lock);
            // Tested under the lock, so chunks failing together cannot overwrite each other.
            // `.error()` is valid only because `rc` is not 0 here.
            if (!failure) failure = raw_file::check_code(rc).error();
            failed.store(true, std::memory_order_relaxed);
        }
    });
    // Read without the lock, which relies on `parallel::chunks` returning after its last chunk has
    // ended.
    if (failure) return std::unexpected(std::move(*failure));
    return {};
}

}  // namespace

std::expected<void, std::string> RawFile::copy_samples(const RawData& picture,
                                                       std::span<float> out) {
    return in_chunks(picture, out,
                     [&](std::int32_t first, std::int32_t n, float* to, std::uint64_t len) {
                         // Several chunks make this call at once on the same handle, each for its
                         // own rows.
                         return adapter::raw_copy_rows(handle_, first, n, to, len);
                     });
}

std::expected<void, std::string> RawFile::copy_sensor_samples(const RawData& picture,
                                                              std::span<std::uint16_t> out) {
    return in_chunks(picture, out,
                     [&](std::int32_t first, std::int32_t n, std::uint16_t* to, std::uint64_t len) {
                         return adapter::raw_sensor_rows(handle_, first, n, to, len);
                     });
}

std::expected<adapter::Levels, std::string> RawFile::levels() {
    auto levels = std::make_unique<adapter::Levels>();
    if (auto ok = raw_file::check_code(adapter::raw_levels(handle_, levels.get())); !ok)
        return std::unexpected(std::move(ok.error()));
    return *levels;
}

std::expected<RawData, std::string> RawFile::decode() {
    auto data = unpack();
    if (!data) return data;
    try {
        // Every float is written by the row copy, on the pool.
        data->samples = big::uninitialised<float>(std::size_t{data->width} * data->height *
                                                  data->layout.samples_per_pixel());
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an error value, like the other failures of `decode`.
        return std::unexpected("not enough memory for the RAW picture");
    }
    // When the copy fails, `data` is dropped with its partly written samples, so the caller gets
    // no unset floats.
    if (auto copied = copy_samples(*data, data->samples); !copied)
        return std::unexpected(std::move(copied.error()));
    return data;
}

RawMetadata RawFile::metadata() const {
    // Zeroed first, so a field the adapter leaves alone reads as no GPS, an empty text or 0.
    adapter::RawMeta meta{};
    adapter::raw_metadata(handle_, &meta);
    RawMetadata out;
    // The altitude comes without a sign of its own: 12 with a non-zero reference gives -12.
    if (meta.has_gps != 0)
        out.gps = RawGps{raw_file::gps_degrees(meta.latitude, meta.latitude_ref, 'S'),
                         raw_file::gps_degrees(meta.longitude, meta.longitude_ref, 'W'),
                         meta.altitude_ref != 0 ? -double{meta.altitude} : double{meta.altitude}};
    out.make = raw_file::c_text(meta.make);
    out.model = raw_file::c_text(meta.model);
    out.lens = raw_file::c_text(meta.lens);
    out.artist = raw_file::c_text(meta.artist);
    out.date_time = raw_file::c_text(meta.date_time);
    out.iso = meta.iso;
    out.exposure_time = meta.exposure_time;
    out.f_number = meta.f_number;
    out.focal_length = meta.focal_length;
    out.focal_length_35mm = meta.focal_length_35mm;
    return out;
}

std::optional<std::vector<std::uint8_t>> RawFile::preview_jpeg() {
    const std::uint8_t* bytes = nullptr;
    std::uint64_t length = 0;
    // A failure of the adapter also counts as no preview, and its text is dropped.
    if (adapter::raw_preview_jpeg(handle_, &bytes, &length) != 0) return std::nullopt;
    if (bytes == nullptr || length == 0) return std::nullopt;
    // Copied out, so the result does not depend on the adapter's memory or on the life of the
    // handle.
    return std::vector<std::uint8_t>(bytes, bytes + length);
}

std::uint8_t RawFile::orientation() const {
    return raw_file::exif_orientation(adapter::raw_flip(handle_));
}

std::optional<RawPreview> RawFile::preview() {
    // The code comes from the RAW picture's flip; the JPEG's own tags are not looked at.
    const Orientation code = raw::orientation_code(orientation());
    auto jpeg = preview_jpeg();
    if (!jpeg) return std::nullopt;
    return RawPreview{std::move(*jpeg), code};
}

}  // namespace orvan
