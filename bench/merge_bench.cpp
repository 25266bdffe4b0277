// Speed of the HDR merge: three 24-megapixel frames of a bracket (−2, 0, +2
// stops, shifted a few pixels as a handheld bracket is) merged on all cores
// with lining up and moving-thing removal, beside decoding the same three
// frames from their JPEG files, and the merge's stages on their own. The
// JPEGs are written here once, into a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "interchange/export.h"
#include "merge/align.h"
#include "merge/hdr.h"
#include "merge/tests/bracket.h"
#include "photo/photo.h"

namespace orvan {
namespace {

constexpr std::uint32_t kWidth = 6000, kHeight = 4000;  // 24 megapixels

struct Bracket {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("orvan-merge-bench-" + std::to_string(::getpid()));
    std::vector<std::filesystem::path> files;
    std::vector<LinearImage> frames;

    Bracket() {
        std::filesystem::create_directories(dir);
        const float stops[] = {-2, 0, 2};
        const align::Offset shifts[] = {{4, -3}, {0, 0}, {-6, 2}};
        for (int i = 0; i < 3; ++i) {
            const LinearImage f = testing_bracket::frame(kWidth, kHeight, stops[i], 0,
                                                         40 + shifts[i].dx, 40 + shifts[i].dy);
            files.push_back(dir / ("frame" + std::to_string(i) + ".jpg"));
            if (!photo_export::write_photo_default(f, files.back())) std::abort();
        }
        for (const auto& f : files) frames.push_back(*load_photo(f));
    }
    ~Bracket() { std::filesystem::remove_all(dir); }
};

const Bracket& bracket() {
    static const Bracket b;
    return b;
}

void BM_DecodeThreeFrames(benchmark::State& state) {
    const Bracket& b = bracket();
    for (auto _ : state)
        for (const auto& f : b.files) benchmark::DoNotOptimize(load_photo(f));
}
BENCHMARK(BM_DecodeThreeFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): line up; range(1): ghost strength.
void BM_MergeThreeFrames(benchmark::State& state) {
    const Bracket& b = bracket();
    const hdr::HdrOptions options{.line_up = state.range(0) != 0,
                                  .ghosts = static_cast<std::uint8_t>(state.range(1))};
    for (auto _ : state) {
        auto merged = hdr::merge(b.frames, options, merge::never_stop());
        if (!merged) state.SkipWithError(merged.error().text().c_str());
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_MergeThreeFrames)
    ->Args({1, 2})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_AlignOneFrame(benchmark::State& state) {
    const Bracket& b = bracket();
    const std::vector<float> ref = merge::luma_map(b.frames[1]),
                             other = merge::luma_map(b.frames[0]);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            align::offset({ref, kWidth, kHeight}, {other, kWidth, kHeight}, 7));
}
BENCHMARK(BM_AlignOneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LumaMap(benchmark::State& state) {
    const Bracket& b = bracket();
    for (auto _ : state) benchmark::DoNotOptimize(merge::luma_map(b.frames[0]));
}
BENCHMARK(BM_LumaMap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick of the memory traffic: one copy of a frame's pixels.
void BM_CopyOneFrame(benchmark::State& state) {
    const Bracket& b = bracket();
    for (auto _ : state) {
        LinearImage copy = b.frames[0];
        benchmark::DoNotOptimize(copy.pixels.data());
    }
}
BENCHMARK(BM_CopyOneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvan
