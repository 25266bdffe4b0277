// Per-pixel tone stages and the format-1 upgrade.
#include <benchmark/benchmark.h>

#include "edit/settings/params.h"
#include "edit/settings/upgrade.h"
#include "edit/stages/effects.h"
#include "edit/stages/tone_curve.h"
#include "edit/stages/tone_ranges.h"
#include "edit/stages/white_balance.h"

namespace orvan {
namespace {

// Each result is the input of the next call, so the calls form a chain and the time is that of one
// curve after another.
void BM_ToneCurve(benchmark::State& state) {
    const ToneRow y{0.02f, 0.22f, 0.52f, 0.8f, 0.97f};
    Rgb c{0.1f, 0.3f, 0.7f};
    for (auto _ : state) {
        c = pipeline::tone_curve(c, y);
        benchmark::DoNotOptimize(c);
        // The nudge keeps the red input moving even where repeated curves would settle on a fixed
        // value.
        c[0] += 1e-7f;
    }
}
BENCHMARK(BM_ToneCurve);

void BM_LightroomExposure(benchmark::State& state) {
    float x = 0.3f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curves::lightroom_exposure(x, 1.3f));
        // The input climbs from 0.3 to 0.9 in steps of 0.0001 and then restarts at 0.05, so the
        // time averages over the range instead of one value.
        x = x < 0.9f ? x + 1e-4f : 0.05f;
    }
}
BENCHMARK(BM_LightroomExposure);

void BM_WhiteBalance(benchmark::State& state) {
    const Rgb c{0.2f, 0.3f, 0.25f};
    for (auto _ : state)
        benchmark::DoNotOptimize(white_balance::lightroom_white_balance(c, 0.4f, -0.2f));
}
BENCHMARK(BM_WhiteBalance);

void BM_LightroomVignette(benchmark::State& state) {
    EditParams p;
    p.vignette_amount = -0.5f;
    const Frame f = Frame::of(2048, 1365);
    const Rgb c{0.2f, 0.3f, 0.25f};
    float x = 0;
    for (auto _ : state) {
        // The position walks along one row, a column per call, so the distance from the centre
        // keeps changing while colour and settings stay fixed.
        benchmark::DoNotOptimize(effects::vignette(c, x, 100.5f, f, p));
        x = x < 2048 ? x + 1 : 0;
    }
}
BENCHMARK(BM_LightroomVignette);

void BM_UpgradeFormat1(benchmark::State& state) {
    EditParams old;
    old.exposure_ev = 0.7f;
    old.temperature = 0.3f;
    old.contrast = 1.3f;
    old.shadows = 0.2f;
    old.vignette_amount = -0.4f;
    for (auto _ : state) benchmark::DoNotOptimize(upgrade::from_format_1(old, std::nullopt));
}
BENCHMARK(BM_UpgradeFormat1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan
