// Speed of panorama stitching: four 12-megapixel views of one scene (a
// sweep 0.3 rad apart, rendered here once from a procedural picture and
// saved as JPEGs), stitched on all cores with the photos decoded from the
// files when the stitcher asks (twice each), beside the decoding of the
// four alone; the analysis of one photo (its reduction to 1600 pixels,
// feature points and thumbnail) and the matching of the four.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interchange/export.h"
#include "merge/panorama/matching.h"
#include "merge/panorama/stitch.h"
#include "merge/tests/scene.h"
#include "photo/photo.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 4000, kHeight = 3000;  // 12 megapixels
constexpr double kFocal = 3500;

struct Views {
    fs::path dir;
    std::vector<fs::path> files;
    std::vector<LinearImage> decoded;
};

const Views& views() {
    static const Views v = [] {
        Views out;
        out.dir =
            fs::temp_directory_path() / ("orvan-panorama-bench-" + std::to_string(::getpid()));
        fs::create_directories(out.dir);
        // Seen at a lower scale than the views: texture at every size.
        const double source_f = 1500;
        const LinearImage source = merge_test::procedural_scene(4400, 2000, 11);
        for (int k = 0; k < 4; ++k) {
            const LinearImage view = merge_test::render_view(
                source, source_f, merge_test::camera_rotation((k - 1.5) * 0.3, 0), kWidth, kHeight,
                kFocal);
            const fs::path file = out.dir / ("view" + std::to_string(k) + ".jpg");
            if (!photo_export::write_photo(view, file, std::nullopt, nullptr, 92)) std::abort();
            out.files.push_back(file);
        }
        for (const auto& f : out.files) out.decoded.push_back(*load_photo(f));
        return out;
    }();
    static const struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{v.dir};
    return v;
}

void BM_DecodeFour(benchmark::State& state) {
    const Views& v = views();
    for (auto _ : state)
        for (const auto& f : v.files) benchmark::DoNotOptimize(load_photo(f));
}
BENCHMARK(BM_DecodeFour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StitchFour(benchmark::State& state) {
    const Views& v = views();
    const merge::MergeCallbacks callbacks{
        [&](std::size_t i) -> std::expected<LinearImage, std::string> {
            auto image = load_photo(v.files[i]);
            if (!image) return std::unexpected(image.error().text());
            return std::move(*image);
        },
        [](std::string) {}, [] { return false; }};
    for (auto _ : state) {
        auto r = panorama::stitch(4, callbacks, {}, {});
        if (!r) state.SkipWithError(r.error().text().c_str());
        state.counters["megapixels"] = static_cast<double>(r->image.pixel_count()) / 1e6;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_StitchFour)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalyseOne(benchmark::State& state) {
    const Views& v = views();
    for (auto _ : state) {
        state.PauseTiming();
        LinearImage photo = v.decoded[0];
        state.ResumeTiming();
        benchmark::DoNotOptimize(panorama::analyse(std::move(photo)));
    }
}
BENCHMARK(BM_AnalyseOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MatchFour(benchmark::State& state) {
    const Views& v = views();
    std::vector<panorama::PhotoFeatures> photos;
    for (const auto& d : v.decoded) photos.push_back(panorama::analyse(d));
    for (auto _ : state) benchmark::DoNotOptimize(panorama::match_all_pairs(photos));
}
BENCHMARK(BM_MatchFour)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvan
