// The TIFF writer: the image tags join the EXIF writer's IFD0 list, the
// directories are serialised by the EXIF writer, and the strip follows them.

#include <algorithm>
#include <bit>

#include "interchange/exif_writer.h"
#include "interchange/export.h"
#include "support/atomic_file.h"

namespace orvan::photo_export {
namespace {

constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kOrientation = 274;

ExifValue long_value(std::uint32_t v) { return {ExifValue::Long{v}}; }
ExifValue short_value(std::uint16_t v) { return {ExifValue::Short{v}}; }
ExifValue shorts(std::uint16_t v) { return {ExifValue::Shorts{{v, v, v}}}; }

}  // namespace

namespace {

// The directories of a TIFF whose one strip of `bytes` sample bytes follows
// them. Classic TIFF reaches every part of the file through 32-bit offsets,
// so the whole file, strip included, must stay within 4,294,967,295 bytes.
std::expected<std::vector<std::uint8_t>, std::string> tiff_head(const PhotoInfo* info,
                                                                std::uint32_t width,
                                                                std::uint32_t height, bool f32,
                                                                std::uint64_t bytes) {
    const auto too_big = [] { return std::unexpected(std::string("too big for a TIFF")); };
    constexpr std::uint64_t kLargestFile = 0xFFFF'FFFFull;
    if (bytes > kLargestFile) return too_big();
    ExifTags tags = info ? exif_tags_for_export(*info) : ExifTags{};
    // The image tags carry their own orientation.
    std::erase_if(tags.ifd0, [](const ExifTag& t) { return t.tag == kOrientation; });
    // Float samples are linear light, not sRGB.
    if (f32) std::erase_if(tags.exif, [](const ExifTag& t) { return t.tag == kColorSpace; });
    const auto count = static_cast<std::uint32_t>(bytes);
    tags.ifd0.insert(tags.ifd0.end(), {
                                          {256, long_value(width)},
                                          {257, long_value(height)},
                                          {258, shorts(f32 ? 32 : 16)},
                                          {259, short_value(1)},
                                          {262, short_value(2)},
                                          {kStripOffsets, long_value(0)},
                                          {kOrientation, short_value(1)},
                                          {277, short_value(3)},
                                          {278, long_value(height)},
                                          {279, long_value(count)},
                                          {284, short_value(1)},
                                          {339, shorts(f32 ? 3 : 1)},
                                      });
    // With capture information the EXIF writer's list already names the
    // program.
    if (!info) tags.ifd0.push_back({305, {ExifValue::Ascii{"Orvan"}}});

    // StripOffsets is a LONG inside its entry, so its value never changes
    // the length of the directories.
    const std::uint64_t n = write_exif_tiff(tags).size();
    const std::uint64_t offset = n + (n & 1);
    if (offset + bytes > kLargestFile) return too_big();
    for (ExifTag& t : tags.ifd0)
        if (t.tag == kStripOffsets) t.value = long_value(static_cast<std::uint32_t>(offset));
    std::vector<std::uint8_t> head = write_exif_tiff(std::move(tags));
    if (head.size() & 1) head.push_back(0);
    return head;
}

}  // namespace

std::expected<void, std::string> write_tiff(const Sink& sink, const PhotoInfo* info,
                                            std::uint32_t width, std::uint32_t height, Samples kind,
                                            std::span<const std::uint8_t> samples) {
    const bool f32 = kind == Samples::f32;
    const std::uint64_t bytes = std::uint64_t{width} * height * 3 * (f32 ? 4 : 2);
    if (samples.size() != bytes)
        return std::unexpected(std::string("the pixels don't match the size"));
    auto head = tiff_head(info, width, height, f32, bytes);
    if (!head) return std::unexpected(std::move(head.error()));
    if (auto ok = sink(*head); !ok) return ok;
    return sink(samples);
}

std::expected<void, std::string> write_float_tiff_rows(std::uint32_t width, std::uint32_t height,
                                                       const FloatRows& row,
                                                       const std::filesystem::path& path,
                                                       const PhotoInfo* info) {
    static_assert(std::endian::native == std::endian::little, "TIFF samples are written as stored");
    // Refused before any file exists.
    auto head = tiff_head(info, width, height, true, std::uint64_t{width} * height * 3 * 4);
    if (!head) return std::unexpected(std::move(head.error()));
    auto file = files::AtomicFile::create(path);
    if (!file) return std::unexpected(std::move(file.error()));
    if (auto ok = file->write(*head); !ok) return ok;
    std::vector<float> rgb(std::size_t{width} * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        row(y, rgb);
        if (auto ok = file->write(std::as_bytes(std::span(rgb))); !ok) return ok;
    }
    return file->commit();
}

std::expected<void, std::string> write_float_tiff(const LinearImage& image,
                                                  const std::filesystem::path& path,
                                                  const PhotoInfo* info) {
    const std::size_t floats = std::size_t{image.width} * 4;
    return write_float_tiff_rows(
        image.width, image.height,
        [&](std::uint32_t y, std::span<float> out) {
            const float* p = image.pixels.data() + y * floats;
            for (std::size_t x = 0; x < image.width; ++x) std::copy_n(p + x * 4, 3, &out[x * 3]);
        },
        path, info);
}

}  // namespace orvan::photo_export
