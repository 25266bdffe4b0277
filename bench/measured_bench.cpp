// Speed of the per-pixel lookups of the measured data: a print-table read
// and a light-table exposure over one megapixel, and the one-time builds
// they rest on (a table parse, the light-table spectra).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "film/measured.h"
#include "film/spectrum.h"

namespace orvan {
namespace {

// The two lookup benchmarks send a million prepared random colours through one table per
// iteration, in a plain loop on the calling thread, and report megapixels per second. The two
// build benchmarks report the time of one build. Tables and inputs are fetched before the loops,
// so their preparation is not timed.
constexpr std::size_t kPixels = 1000000;

// The braces evaluate the three draws from left to right, so the fixed seed gives the same colours
// in every run.
std::vector<Vec3> colours(float lo, float hi) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(lo, hi);
    std::vector<Vec3> v(kPixels);
    for (Vec3& c : v) c = {u(gen), u(gen), u(gen)};
    return v;
}

// Assumes that each iteration handled exactly kPixels colours, and needs the final iteration
// count, so it comes after the loop.
void per_megapixel(benchmark::State& state) {
    state.counters["megapixels/s"] = benchmark::Counter(
        static_cast<double>(kPixels) * 1e-6 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void PrintTableLightMegapixel(benchmark::State& state) {
    const measured::PrintTable& t = measured::print_table(MeasuredPrint::caravan_400, 0);
    const std::vector<Vec3> at = colours(-0.8f, 1.6f);
    for (auto _ : state)
        for (const Vec3& a : at) benchmark::DoNotOptimize(t.light(a));
    per_megapixel(state);
}
BENCHMARK(PrintTableLightMegapixel)->Unit(benchmark::kMillisecond);

void LightTableExposureMegapixel(benchmark::State& state) {
    const spectrum::LightTable& t = spectrum::LightTable::for_stock(MeasuredPrint::caravan_400);
    // The range reaches slightly below zero: about 5% of the values in each channel (0.1 of 2.1)
    // are negative.
    const std::vector<Vec3> rgb = colours(-0.1f, 2.0f);
    for (auto _ : state)
        for (const Vec3& c : rgb) benchmark::DoNotOptimize(t.exposure(c));
    per_megapixel(state);
}
BENCHMARK(LightTableExposureMegapixel)->Unit(benchmark::kMillisecond);

void PrintTableParse(benchmark::State& state) {
    const auto bytes = measured::stored_table(0);
    for (auto _ : state) benchmark::DoNotOptimize(measured::PrintTable::parse(bytes));
}
BENCHMARK(PrintTableParse)->Unit(benchmark::kMillisecond);

void LightTableSpectra(benchmark::State& state) {
    // Declared outside the loop, so the same storage is refilled each time and only the filling is
    // timed.
    spectrum::LightSpectra spectra;
    for (auto _ : state) {
        spectrum::fill_light_table(spectra);
        benchmark::DoNotOptimize(spectra);
    }
}
BENCHMARK(LightTableSpectra)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan
