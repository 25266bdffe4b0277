// Speed of the searches that solve settings by rendering: Auto, the
// white-balance picker and the three look matches on a 24-megapixel photo
// (the reference of a same-photo match at the 2048 pixels the desktop keeps),
// each beside its yardsticks from the same run: one render of the 240-pixel
// copy Auto measures (`x_render` is a search's time over it), and for Auto
// and the two fits of settings the same search on one thread. Two looks:
// film off with Highlights, Shadows and Clarity (every render reads the
// photo map, which the searches make once), and a negative printed on its
// paper.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <chrono>

#include "controls.h"
#include "edit/analysis/auto.h"
#include "edit/analysis/look_match.h"
#include "edit/analysis/measures.h"
#include "edit/pipeline/render.h"
#include "edit/pipeline/tests/render_testing.h"
#include "edit/settings/params.h"
#include "lens/correction.h"
#include "linear_image.h"
#include "parallel.h"

namespace orvan {
namespace {

using Clock = std::chrono::steady_clock;

const LinearImage& photo() {
    // Gradients, texture and a clipped patch.
    static const LinearImage p = render_testing::scene(6000, 4000);
    return p;
}

struct LookCase {
    EditParams settings;
    std::optional<FilmStock> stock;
};

LookCase look(std::int64_t which) {
    LookCase c;
    if (which == 0) {
        c.settings.highlights = -0.3f;
        c.settings.shadows = 0.2f;
        c.settings.clarity = 0.2f;
    } else {
        c.settings.film_amount = 1;
        c.settings.halation_amount = 0.5f;
        c.stock = render_testing::negative();
    }
    return c;
}

// The reference of the matches: the photo under other settings.
const LinearImage& reference() {
    static const LinearImage r = [] {
        LinearImage small = photo().downscale(2048);
        EditParams p;
        p.exposure_ev = 0.4f;
        p.contrast = 1.2f;
        p.temperature = 0.2f;
        p.saturation = 0.8f;
        p.fade = 0.1f;
        (void)pipeline::apply(small, p, nullptr, nullptr, LensCorrection{}, nullptr);
        return small;
    }();
    return r;
}

// Runs `body` once per iteration, on all threads or on `threads`, and sets
// x_render from the 240-pixel render of the same look timed in the same run.
template <class Body>
void timed(benchmark::State& state, const LookCase& c, Body&& body) {
    const LinearImage small = photo().downscale(automatic::ANALYSIS_SIZE);
    const FilmStock* stock = c.stock ? &*c.stock : nullptr;
    tbb::task_arena arena(state.range(1) > 0 ? int(state.range(1)) : tbb::task_arena::automatic);
    double render = 0, searched = 0;
    arena.execute([&] {
        for (auto _ : state) {
            const auto t0 = Clock::now();
            LinearImage copy = small;
            (void)pipeline::apply(copy, c.settings, nullptr, stock, LensCorrection{}, nullptr);
            const auto t1 = Clock::now();
            body(stock);
            const auto t2 = Clock::now();
            render += std::chrono::duration<double>(t1 - t0).count();
            searched += std::chrono::duration<double>(t2 - t1).count();
            state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
        }
    });
    state.counters["render_ms"] = 1000 * render / double(state.iterations());
    state.counters["x_render"] = searched / render;
}

void BM_AutoSettings(benchmark::State& state) {
    const LookCase c = look(state.range(0));
    timed(state, c, [&](const FilmStock* stock) {
        benchmark::DoNotOptimize(automatic::auto_settings(photo(), c.settings, nullptr, stock));
    });
}

void BM_WhiteBalancePick(benchmark::State& state) {
    const LookCase c = look(state.range(0));
    timed(state, c, [&](const FilmStock* stock) {
        benchmark::DoNotOptimize(
            automatic::white_balance_from_pick({0.22f, 0.2f, 0.16f}, c.settings, nullptr, stock));
    });
}

void BM_MatchEdited(benchmark::State& state) {
    const LookCase c = look(state.range(0));
    (void)reference();
    timed(state, c, [&](const FilmStock* stock) {
        benchmark::DoNotOptimize(
            look_match::match_edited(photo(), reference(), c.settings, CameraControls{}, stock));
    });
}

void BM_MatchLut(benchmark::State& state) {
    const LookCase c = look(state.range(0));
    (void)reference();
    timed(state, c, [&](const FilmStock* stock) {
        benchmark::DoNotOptimize(look_match::match_lut(photo(), reference(), c.settings,
                                                       CameraControls{}, stock, "bench"));
    });
}

void BM_MatchReference(benchmark::State& state) {
    const LookCase c = look(state.range(0));
    const auto stats = look_match::reference_stats(reference().downscale(96));
    timed(state, c, [&](const FilmStock* stock) {
        benchmark::DoNotOptimize(
            look_match::match_reference(photo(), *stats, c.settings, CameraControls{}, stock));
    });
}

void looks(benchmark::internal::Benchmark* b) {
    b->ArgNames({"film", "threads"})->Unit(benchmark::kMillisecond)->UseManualTime();
    for (int film : {0, 1}) b->Args({film, 0});
}
void looks_and_one_thread(benchmark::internal::Benchmark* b) {
    looks(b);
    for (int film : {0, 1}) b->Args({film, 1});
}

// One trial render of each size the searches use (96, 128 and 240 pixels)
// on 1, 2, 4 and all threads, the photo map kept as the searches keep it.
void BM_TrialRender(benchmark::State& state) {
    const LookCase c = look(state.range(0));
    const LinearImage small = photo().downscale(std::uint32_t(state.range(1)));
    tbb::task_arena arena(state.range(2) > 0 ? int(state.range(2)) : tbb::task_arena::automatic);
    pipeline::MapReuse reuse;
    arena.execute([&] {
        for (auto _ : state) {
            LinearImage copy = small;
            (void)pipeline::apply(copy, c.settings, nullptr, c.stock ? &*c.stock : nullptr,
                                  LensCorrection{}, nullptr, &reuse);
        }
    });
}

BENCHMARK(BM_TrialRender)
    ->ArgsProduct({{0, 1}, {96, 128, 240}, {1, 2, 4, 0}})
    ->ArgNames({"film", "size", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_AutoSettings)->Apply(looks_and_one_thread)->Iterations(3);
BENCHMARK(BM_WhiteBalancePick)->Apply(looks)->Iterations(10);
// The matches' fits evaluate their trial renders side by side; the run on
// one thread is their yardstick.
BENCHMARK(BM_MatchEdited)->Apply(looks_and_one_thread)->Iterations(1);
BENCHMARK(BM_MatchLut)->Apply(looks)->Iterations(2);
BENCHMARK(BM_MatchReference)->Apply(looks_and_one_thread)->Iterations(1);

}  // namespace
}  // namespace orvan
