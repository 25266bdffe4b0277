// Speed of the film's blur kernels, in wall time since the work runs on the
// pool: the spread blur and the box blur on one megapixel, the detail
// stage's box mean of texels on one megapixel on all threads and on one,
// the halo's spread over the cells of a preview, the transpose.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "edit/detail/filters.h"
#include "film/halation.h"
#include "film/spread.h"
#include "parallel.h"

namespace orvan {
namespace {

// Input is made before the timing loop, mostly by noise(), and each result goes through
// DoNotOptimize so that the compiler must keep the work. The blurs and the box mean write over
// their argument, so their loops restore it from a saved copy while the clock is paused. The halo
// spread and the transpose return their result and reuse the same input. per_megapixel then turns
// the iteration count into a rate.
constexpr std::size_t kWidth = 1250, kHeight = 800;  // one megapixel

// The fixed seed gives every benchmark and every run the same values, which keeps timings
// comparable. Values lie from 0 up to 2, so about half of them are above 1.
std::vector<float> noise(std::size_t n) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> u(0.0f, 2.0f);
    std::vector<float> v(n);
    for (float& x : v) x = u(gen);
    return v;
}

// Call it after the timing loop, when state.iterations() holds the final count. kIsRate divides
// the total by the measured time: 50 iterations over 1,000,000 pixels make 50 megapixels, and in
// 0.5 s that reads 100 megapixels/s.
void per_megapixel(benchmark::State& state, std::size_t pixels) {
    state.counters["megapixels/s"] = benchmark::Counter(
        static_cast<double>(pixels) * 1e-6 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// Argument: σ in pixels, the same in all three channels.
void SpreadBlurMegapixel(benchmark::State& state) {
    const float side = static_cast<float>(kWidth);
    // Converts σ from pixels to µm for a picture whose 1250 pixels span 36000 µm: one pixel is
    // 28.8 µm, so the argument 5 gives 144 µm.
    const float um = static_cast<float>(state.range(0)) * 36000.0f / side;
    const auto kernel = spread::scatter_kernel(um, um, um, side);
    const std::vector<float> flat = noise(kWidth * kHeight * 3);
    std::vector<spread::Rgb> picture(kWidth * kHeight);
    for (auto _ : state) {
        state.PauseTiming();
        // The blur leaves its result in picture, so without this copy every later iteration would
        // blur an already blurred picture. The byte count comes from flat, which is right only
        // while Rgb is exactly three packed floats.
        std::memcpy(picture.data(), flat.data(), flat.size() * sizeof(float));
        state.ResumeTiming();
        spread::blur_layers(picture, kWidth, *kernel);
        benchmark::DoNotOptimize(picture.data());
    }
    per_megapixel(state, kWidth * kHeight);
}
BENCHMARK(SpreadBlurMegapixel)
    ->Arg(1)
    ->Arg(5)
    ->Arg(47)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void LayerSpreadMegapixel(benchmark::State& state) {
    const float side = static_cast<float>(kWidth);
    const auto kernels = spread::layer_kernels(200.0f, 20.0f, side);
    const std::vector<float> flat = noise(kWidth * kHeight * 3);
    std::vector<spread::Rgb> picture(kWidth * kHeight);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(picture.data(), flat.data(), flat.size() * sizeof(float));
        state.ResumeTiming();
        spread::around_map(picture, kWidth, *kernels);
        benchmark::DoNotOptimize(picture.data());
    }
    per_megapixel(state, kWidth * kHeight);
}
BENCHMARK(LayerSpreadMegapixel)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: σ in pixels; the cost should not depend on it.
void BoxBlurMegapixel(benchmark::State& state) {
    const std::vector<float> source = noise(kWidth * kHeight);
    std::vector<float> map(source.size());
    for (auto _ : state) {
        state.PauseTiming();
        // Both vectors have the same size, so the assignment refills the existing storage and
        // box_blur meets the same memory in every iteration.
        map = source;
        state.ResumeTiming();
        halation::box_blur(map, kWidth, kHeight, static_cast<float>(state.range(0)));
        benchmark::DoNotOptimize(map.data());
    }
    per_megapixel(state, kWidth * kHeight);
}
BENCHMARK(BoxBlurMegapixel)->Arg(2)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: the radius in cells, and 1 for one thread (0: all of them).
void DetailBoxMeanMegapixel(benchmark::State& state) {
    // The thread limit holds for as long as this object lives. The optional leaves it out when the
    // second argument is 0, and its destruction on return gives the following benchmarks all
    // threads back.
    std::optional<tbb::global_control> one;
    if (state.range(1) == 1) one.emplace(tbb::global_control::max_allowed_parallelism, 1);
    const std::vector<float> flat = noise(kWidth * kHeight * 4);
    std::vector<Texel> source(kWidth * kHeight);
    // Four floats fill one Texel, so this copy relies on Texel being four packed floats.
    std::memcpy(source.data(), flat.data(), flat.size() * sizeof(float));
    std::vector<Texel> grid(source.size());
    for (auto _ : state) {
        state.PauseTiming();
        grid = source;
        state.ResumeTiming();
        detail::box_mean(grid, kWidth, kHeight, static_cast<std::size_t>(state.range(0)));
        benchmark::DoNotOptimize(grid.data());
    }
    per_megapixel(state, kWidth * kHeight);
}
// The product makes four runs: radius 4 and 40, each on all threads and on one.
BENCHMARK(DetailBoxMeanMegapixel)
    ->ArgsProduct({{4, 40}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: halo radius in µm on a 2048 × 1365 preview.
void HaloSpreadPreview(benchmark::State& state) {
    const std::size_t w = 2048, h = 1365;
    const halation::Halo halo = halation::Halo::make(static_cast<float>(state.range(0)), 2048.0f);
    // Division rounding up, so that a partial cell at the edge still counts. With a factor of 3,
    // 2048 columns give 683 cells, the last one covering only 2 columns.
    const std::size_t cols = (w + halo.factor - 1) / halo.factor;
    const std::size_t rows = (h + halo.factor - 1) / halo.factor;
    const std::vector<float> flat = noise(cols * rows * 3);
    std::vector<halation::Rgb> cells(cols * rows);
    std::memcpy(cells.data(), flat.data(), flat.size() * sizeof(float));
    for (auto _ : state) {
        auto out = halo.spread(cells, cols, rows);
        benchmark::DoNotOptimize(out.data());
    }
    // A plain count and no rate: the grid's size follows from halo.factor, so this shows how many
    // cells the time was spent on.
    state.counters["cells"] = static_cast<double>(cols * rows);
}
BENCHMARK(HaloSpreadPreview)->Arg(60)->Arg(240)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the construction of the halo alone, which HaloSpreadPreview does before its loop and so
// leaves out of its figure.
void HaloMake(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(halation::Halo::make(240.0f, 2048.0f));
}
BENCHMARK(HaloMake)->Unit(benchmark::kMicrosecond);

void TransposeMegapixel(benchmark::State& state) {
    const std::vector<float> grid = noise(kWidth * kHeight);
    for (auto _ : state) {
        // The result is created and destroyed inside the loop, so the cost of its memory is part
        // of the figure.
        auto out = parallel::transpose(grid, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    per_megapixel(state, kWidth * kHeight);
}
BENCHMARK(TransposeMegapixel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvan
