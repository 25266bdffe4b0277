// Speed of photo input: opening a 24-megapixel JPEG to a 2048-pixel
// preview (decode, linearise, box downscale), the steps alone, and EXIF
// parsing. The JPEG is encoded here once, into a temporary file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "interchange/exif_writer.h"
#include "linear_image.h"
#include "photo/exif.h"
#include "photo/photo.h"

namespace orvan {
namespace {

// The benchmarks that need a photo share one JPEG, encoded and written when jpeg_file() is first
// called and deleted at program end. BM_OpenJpegToPreview times loading and downscaling together,
// while the next ones time each step apart. The EXIF block from sample_info() is both embedded in
// that file and parsed directly from memory, so both EXIF benchmarks work on the same metadata.
constexpr std::uint32_t kWidth = 6000, kHeight = 4000;  // 24 megapixels

PhotoInfo sample_info() {
    PhotoInfo info;
    info.exposure_time = 1.0 / 250;
    info.f_number = 2.8;
    info.focal_length = 35.0;
    info.iso = 400;
    info.make = "Canon";
    info.model = "EOS R5";
    info.lens = "RF35mm F1.8 MACRO IS STM";
    info.date_time = "2024:06:01 12:34:56";
    info.gps = GpsPosition{48.8584, 2.2945, 35.5};
    return info;
}

// A smooth picture with some texture, quality 90, with an EXIF segment.
std::vector<std::uint8_t> encode_jpeg() {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, so no call below returns a
    // failure to check.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null pointer and a zero size make jpeg_mem_dest allocate the buffer itself and enlarge it
    // as needed. The caller then owns it.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Must follow the choice of in_color_space, from which it derives the file's colour space, and
    // precede jpeg_set_quality, whose tables it would otherwise reset.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    const auto app1 = exif_app1_payload(sample_info());
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline. A
    // marker's length field has 16 bits, which limits the payload to 65533 bytes.
    jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    std::vector<std::uint8_t> row(kWidth * 3);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // Red rises from 0 to 254 across the width (5999 * 255 / 6000 rounds down to 254) and
            // green does so down the height. Blue wraps at 256 to give the texture: x = 36, y = 1
            // makes 265, stored as 9.
            row[x * 3] = static_cast<std::uint8_t>(x * 255 / kWidth);
            row[x * 3 + 1] = static_cast<std::uint8_t>(y * 255 / kHeight);
            row[x * 3 + 2] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // out and size are final only after jpeg_finish_compress has flushed the data.
    // jpeg_destroy_compress does not release this buffer, hence the copy and then the free.
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The fixture file, removed when the program ends.
struct TempJpeg {
    // The process id keeps benchmarks running at the same time from overwriting or deleting each
    // other's file.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("orvan-bench-" + std::to_string(::getpid()) + ".jpg");
    TempJpeg() {
        const auto bytes = encode_jpeg();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anyone opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~TempJpeg() { std::filesystem::remove(path); }
};

// The static is built once, on the first call. Callers fetch the path before their loops, so the
// encoding never counts as measured time.
const std::filesystem::path& jpeg_file() {
    static const TempJpeg file;
    return file.path;
}

void BM_OpenJpegToPreview(benchmark::State& state) {
    const auto& file = jpeg_file();
    for (auto _ : state) {
        auto image = load_photo(file);
        if (!image) {
            state.SkipWithError(image.error().text().c_str());
            break;
        }
        benchmark::DoNotOptimize(image->downscale(2048));
    }
}
BENCHMARK(BM_OpenJpegToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadJpeg(benchmark::State& state) {
    const auto& file = jpeg_file();
    // The decoded picture is destroyed within the iteration, so releasing its memory is timed too.
    for (auto _ : state) benchmark::DoNotOptimize(load_photo(file));
}
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownscaleToPreview(benchmark::State& state) {
    const auto image = load_photo(jpeg_file());
    if (!image) return state.SkipWithError(image.error().text().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(image->downscale(2048));
}
BENCHMARK(BM_DownscaleToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResizeLanczosTo2048(benchmark::State& state) {
    const auto image = load_photo(jpeg_file());
    if (!image) return state.SkipWithError(image.error().text().c_str());
    // 1365 keeps the proportions of the 6000 × 4000 picture: 4000 * 2048 / 6000 = 1365.3.
    for (auto _ : state) benchmark::DoNotOptimize(image->resized(2048, 1365));
}
BENCHMARK(BM_ResizeLanczosTo2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExifParse(benchmark::State& state) {
    const auto block = exif_app1_payload(sample_info());
    for (auto _ : state) benchmark::DoNotOptimize(exif::parse(block));
}
BENCHMARK(BM_ExifParse);

void BM_PhotoInfoReadJpeg(benchmark::State& state) {
    // Takes the path rather than bytes in memory, so file access is part of this figure, unlike in
    // BM_ExifParse.
    const auto& file = jpeg_file();
    for (auto _ : state) benchmark::DoNotOptimize(PhotoInfo::read(file));
}
BENCHMARK(BM_PhotoInfoReadJpeg)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvan
