// Speed of the interchange paths: sampling a 33³ LUT once per pixel of a
// 2048 × 1365 picture beside a copy of the same pixels, parsing and writing
// the .cube text of that LUT, and exporting a 12-megapixel picture as JPEG,
// PNG and TIFF beside a plain write of its 16-bit samples.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "interchange/export.h"
#include "interchange/lut.h"
#include "support/atomic_file.h"

namespace orvan {
namespace {

constexpr std::size_t kPixels = 2048 * 1365;

std::vector<Rgb> colours() {
    std::vector<Rgb> v(kPixels);
    for (std::size_t i = 0; i < kPixels; ++i)
        v[i] = {float(i % 2048) / 2048, float(i / 2048) / 1365, float((i * 7) % 1000) / 1000};
    return v;
}

const Lut3d& warm_lut() {
    static const Lut3d lut = [] {
        const Lut3d id = Lut3d::identity(33);
        std::vector<Rgb> e;
        for (const Rgb& p : id.entries()) e.push_back({p[0] * 0.9f + 0.1f, p[1], p[2] * p[2]});
        return *Lut3d::from_data(33, std::move(e), "warm");
    }();
    return lut;
}

void BM_LutSample(benchmark::State& state) {
    const auto in = colours();
    std::vector<Rgb> out(kPixels);
    const Lut3d& lut = warm_lut();
    for (auto _ : state) {
        for (std::size_t i = 0; i < kPixels; ++i) out[i] = lut.sample(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_LutSample)->Unit(benchmark::kMillisecond);

// Yardstick: a copy of the same colours.
void BM_ColourCopy(benchmark::State& state) {
    const auto in = colours();
    std::vector<Rgb> out(kPixels);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kPixels * sizeof(Rgb));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_ColourCopy)->Unit(benchmark::kMillisecond);

void BM_CubeWriteAndParse(benchmark::State& state) {
    const Lut3d& lut = warm_lut();
    for (auto _ : state) {
        const std::string text = lut.to_cube();
        benchmark::DoNotOptimize(Lut3d::parse_cube(text));
    }
    state.SetItemsProcessed(state.iterations() * 33 * 33 * 33);
}
BENCHMARK(BM_CubeWriteAndParse)->Unit(benchmark::kMillisecond);

LinearImage picture() {
    LinearImage image = LinearImage::zeros(4240, 2832);
    for (std::size_t i = 0; i < image.pixel_count(); ++i) {
        float* p = image.pixels.data() + i * 4;
        p[0] = float(i % 4240) / 4240, p[1] = float(i / 4240) / 2832, p[2] = 0.3f, p[3] = 1;
    }
    return image;
}

std::filesystem::path target(const char* name) {
    return std::filesystem::temp_directory_path() / ("orvan-bench-" + std::to_string(::getpid()) + name);
}

void BM_Export(benchmark::State& state, const char* name) {
    const LinearImage image = picture();
    const auto path = target(name);
    for (auto _ : state) benchmark::DoNotOptimize(photo_export::write_photo_default(image, path));
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * image.pixel_count());
}
BENCHMARK_CAPTURE(BM_Export, jpeg, ".jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, png, ".png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, tiff, ".tif")->Unit(benchmark::kMillisecond);

// Yardstick: the 16-bit conversion and an atomic write of its bytes.
void BM_WriteSamples(benchmark::State& state) {
    const LinearImage image = picture();
    const auto path = target(".raw");
    for (auto _ : state) {
        const auto samples = image.to_srgb16();
        benchmark::DoNotOptimize(files::write_atomic(path, std::as_bytes(std::span(samples))));
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * image.pixel_count());
}
BENCHMARK(BM_WriteSamples)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan
