// Throughput of the chained colour and tone stages over a 2048 × 1365
// preview (megapixels per second), on one thread and on all of them, beside
// a memcpy of the same buffer as the yardstick of this machine and moment.
#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <cstring>
#include <vector>

#include "edit/pipeline/stages.h"
#include "edit/settings/params.h"
#include "interchange/lut.h"
#include "parallel.h"

namespace orvan {
namespace {

// Each chain benchmark hands run() a set of edit parameters and a thread count. run() builds a
// synthetic picture, prepares one stage context, then repeatedly maps the unchanged source into a
// second buffer. The memcpy benchmark uses the same generator and the same rate formula, so its
// figure compares directly with the others.
constexpr std::uint32_t kWidth = 2048, kHeight = 1365;

std::vector<Rgb> photo() {
    std::vector<Rgb> px(std::size_t{kWidth} * kHeight);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const float x = static_cast<float>(i % kWidth) / kWidth;
        // The integer division comes first and yields the row: i = 2049 gives x = 1/2048 and y =
        // 1/1365. Both stay in [0, 1).
        const float y = static_cast<float>(i / kWidth) / kHeight;
        // Red runs from 0.02 to just under 0.92, and no channel reaches zero or one.
        px[i] = {0.02f + 0.9f * x * y, 0.05f + 0.6f * (1 - x) * y, 0.1f + 0.5f * x * (1 - y)};
    }
    return px;
}

// Most colour and tone controls of a film-off look at once.
EditParams busy() {
    EditParams p;
    p.exposure_ev = 0.3f;
    p.temperature = 0.2f;
    p.tint = -0.1f;
    p.contrast = 1.3f;
    p.whites = 0.2f;
    p.blacks = -0.1f;
    p.vibrance = 0.3f;
    p.saturation = 1.1f;
    p.red.hue = 10;
    p.blue.saturation = -0.3f;
    p.lightroom_mixer = 1;
    p.white_point = 4;
    p.lights = 0.3f;
    p.shadow_strength = 0.2f;
    p.highlight_strength = 0.2f;
    p.fade = 0.2f;
    p.tone_curve = {0.02f, 0.24f, 0.5f, 0.77f, 0.98f};
    p.curve_master = PointCurve::from_points(std::vector<CurvePoint>{{0, 0.03f}, {0.5f, 0.55f}, {1, 1}});
    p.grade_shadow_sat = 0.3f;
    p.grade_highlight_sat = 0.2f;
    p.calib_red_hue = 0.2f;
    p.vignette_amount = -0.3f;
    p.grain_amount = 0.3f;
    return p;
}

void run(benchmark::State& state, const EditParams& p, int threads, bool with_lut = true) {
    const std::vector<Rgb> source = photo();
    std::vector<Rgb> px = source;
    const Lut3d lut = Lut3d::identity(17);
    // Prepared once outside the timed loop, so the rate covers only per-pixel work. The context
    // receives a pointer to lut, which is declared earlier and therefore outlives it.
    const pipeline::StageContext ctx =
        pipeline::StageContext::prepare(p, Frame::of(kWidth, kHeight), with_lut ? &lut : nullptr);
    // Caps the TBB concurrency of loops started inside execute(); with 1, only one thread works.
    tbb::task_arena arena(threads);
    for (auto _ : state) {
        arena.execute([&] {
            parallel::rows(kHeight, [&](std::size_t y) {
                // Stages get pixel centres: row 0 is 0.5, the last row 1364.5.
                const float cy = static_cast<float>(y) + 0.5f;
                for (std::size_t x = 0; x < kWidth; ++x) {
                    Rgb& c = px[y * kWidth + x];
                    const float cx = static_cast<float>(x) + 0.5f;
                    // Reads source, not px; otherwise every iteration would edit the previous
                    // result again. Each row writes only its own span of px, so rows need no
                    // locking.
                    c = pipeline::colour_and_tone(pipeline::light_stages(source[y * kWidth + x], cx, cy, ctx),
                                                  cx, cy, ctx);
                }
            });
        });
        benchmark::DoNotOptimize(px.data());
    }
    // kIsRate divides the total by elapsed time: 100 iterations of 2.796 Mpx in 2 s report about
    // 140.
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(px.size()) * 1e-6 *
                                                     static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

int all_threads() { return tbb::info::default_concurrency(); }

void BM_ChainBusy_OneThread(benchmark::State& s) { run(s, busy(), 1); }
void BM_ChainBusy_AllThreads(benchmark::State& s) { run(s, busy(), all_threads()); }
// Default parameters and no LUT give the baseline for the busy look.
void BM_ChainNeutral_OneThread(benchmark::State& s) { run(s, EditParams{}, 1, false); }
void BM_ChainNeutral_AllThreads(benchmark::State& s) { run(s, EditParams{}, all_threads(), false); }
// Wall time is needed because CPU time by default counts only the benchmark's main thread, which
// would flatter the multi-threaded runs.
BENCHMARK(BM_ChainBusy_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChainBusy_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChainNeutral_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChainNeutral_AllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: one copy of the same buffer.
void BM_MemcpySameBuffer(benchmark::State& state) {
    const std::vector<Rgb> source = photo();
    // Filling px here touches its memory before timing starts.
    std::vector<Rgb> px(source.size());
    for (auto _ : state) {
        std::memcpy(px.data(), source.data(), source.size() * sizeof(Rgb));
        benchmark::DoNotOptimize(px.data());
    }
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(px.size()) * 1e-6 *
                                                     static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpySameBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvan
