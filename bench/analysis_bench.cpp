// The photo analysis of a render: measure_photo (tone ranges, air light and
// the map's copy) and the photo map's members (tones, tone map with its rule
// curves, clarity map, haze map), for a 24-megapixel photo and a 2048-pixel
// preview, each beside a memcpy of the same pixels and its one-thread run;
// and one prediction of an ensemble.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "edit/analysis/measures.h"
#include "edit/analysis/rules.h"
#include "edit/settings/params.h"
#include "lens/correction.h"

namespace orvan {
namespace {

// A photo with gradients, edges and texture (so the members have work).
const LinearImage& photo(std::uint32_t w, std::uint32_t h) {
    static std::vector<std::pair<std::uint64_t, LinearImage>> made;
    for (auto& [key, img] : made)
        if (key == (std::uint64_t{w} << 32 | h)) return img;
    LinearImage img = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = img.pixels.data() + 4 * (std::size_t{y} * w + x);
            const float u = float(x) / float(w), v = float(y) / float(h);
            float l = 0.01f + 0.6f * u * u + (v < 0.3f ? 0.3f : 0.0f);
            l *= 1.0f + 0.2f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f);
            p[0] = l;
            p[1] = l * 0.9f;
            p[2] = l * (0.7f + 0.3f * v);
            p[3] = 1;
        }
    made.emplace_back(std::uint64_t{w} << 32 | h, std::move(img));
    return made.back().second;
}

EditParams all_tools() {
    EditParams p;
    p.highlights = -0.6f;
    p.shadows = 0.4f;
    p.clarity = 0.3f;
    p.dehaze = 0.3f;
    return p;
}

void run_in(benchmark::State& state, int threads, auto&& body) {
    tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
    arena.execute([&] {
        for (auto _ : state) body();
    });
}

void BM_MeasurePhoto(benchmark::State& state) {
    const LinearImage& img = photo(std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
    const EditParams p = all_tools();
    run_in(state, int(state.range(2)),
           [&] { benchmark::DoNotOptimize(pipeline::measure_photo(img, p, LensCorrection{})); });
}

void BM_PhotoMapMembers(benchmark::State& state) {
    const LinearImage& img = photo(std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
    const auto map = pipeline::make_photo_map(img, all_tools(), LensCorrection{});
    run_in(state, int(state.range(2)), [&] {
        const PhotoMap fresh(map->light(), map->width(), map->height(), map->metered());
        benchmark::DoNotOptimize(&fresh.tone_map());
        benchmark::DoNotOptimize(&fresh.clarity_map());
        benchmark::DoNotOptimize(&fresh.haze_map());
    });
}

// The yardstick: one copy of the photo's pixels.
void BM_CopyPixels(benchmark::State& state) {
    const LinearImage& img = photo(std::uint32_t(state.range(0)), std::uint32_t(state.range(1)));
    std::vector<float> out(img.pixels.size());
    for (auto _ : state) {
        std::memcpy(out.data(), img.pixels.data(), out.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int threads : {0, 1}) {
        b->Args({6000, 4000, threads});
        b->Args({2048, 1365, threads});
    }
    b->ArgNames({"w", "h", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_MeasurePhoto)->Apply(sizes);
BENCHMARK(BM_PhotoMapMembers)->Apply(sizes);
BENCHMARK(BM_CopyPixels)
    ->Args({6000, 4000})
    ->Args({2048, 1365})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_EnsemblePredict(benchmark::State& state) {
    const PhotoRules& m = photo_rules::model();
    const Ensemble& e = state.range(0) == 0 ? m.compress.first : m.clarity.first;
    std::vector<float> x(e.inputs);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(float(i));
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.predict(x));
        x[0] += 1e-6f;
    }
}
BENCHMARK(BM_EnsemblePredict)->Arg(0)->Arg(1)->ArgName("clarity");

}  // namespace
}  // namespace orvan
