// The GPU render of a 2048 × 1365 preview beside the CPU pipeline's in the
// same run, on the same picture and looks as render_bench: a negative
// printed on its paper with halation, grain, detail and dehaze, and a
// film-off look with the tone tools that need the photo map. The GPU runs
// are the re-render with nothing changed, the re-render after one slider
// moved (what the render thread does while a slider is dragged), with the
// linear read-back and with the screen picture. Each reports its wall
// milliseconds; Google Benchmark's CPU column is this thread's own work
// (preparation, uploads, recording, the read-back copy): on a real GPU
// that is what the re-render costs. The yardstick is a memcpy of the
// picture in the same run.

#include <benchmark/benchmark.h>

#include <cstring>

#include "edit/gpu/editor.h"
#include "edit/pipeline/render.h"
#include "edit/pipeline/tests/render_testing.h"
#include "edit/settings/params.h"
#include "film/stock.h"
#include "linear_image.h"

namespace orvan {
namespace {

constexpr std::uint32_t W = 2048, H = 1365;

LinearImage scene() { return render_testing::scene(W, H); }

// 0: the film look, 1: the film-off look.
EditParams look(std::int64_t which) {
    EditParams p;
    if (which == 0) {
        p.film_amount = 1, p.halation_amount = 1, p.grain_amount = 0.4f;
        p.sharpen_amount = 0.5f, p.noise_chroma = 0.3f, p.dehaze = 0.3f;
    } else {
        p.exposure_ev = 0.3f, p.highlights = -0.5f, p.shadows = 0.4f, p.clarity = 0.3f;
        p.texture = 0.3f, p.vibrance = 0.3f, p.vignette_amount = -0.3f;
    }
    return p;
}

const FilmStock& stock() {
    static const FilmStock s = render_testing::rich_negative();
    return s;
}

gpu::GpuEditor& editor() {
    static auto e = [] {
        auto made = gpu::GpuEditor::create();
        if (!made || !made->set_image(scene())) std::abort();
        return std::move(*made);
    }();
    return e;
}

void BM_MemcpyOfThePicture(benchmark::State& state) {
    const LinearImage src = scene();
    LinearImage dst = src;
    for (auto _ : state) {
        std::memcpy(dst.pixels.data(), src.pixels.data(), src.pixels.size() * sizeof(float));
        benchmark::DoNotOptimize(dst.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyOfThePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpuRender(benchmark::State& state) {
    const LinearImage src = scene();
    const EditParams p = look(state.range(0));
    LinearImage work = src;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.pixels.data(), src.pixels.data(), src.pixels.size() * sizeof(float));
        state.ResumeTiming();
        benchmark::DoNotOptimize(pipeline::apply_preview(work, p, nullptr, &stock()));
    }
}
BENCHMARK(BM_CpuRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same settings again: every table and texture is already on the GPU.
void BM_GpuRender(benchmark::State& state) {
    auto& e = editor();
    const EditParams p = look(state.range(0));
    if (!e.render_image(p, nullptr, &stock())) state.SkipWithError("render_image failed");
    for (auto _ : state)
        if (!e.render_image(p, nullptr, &stock())) state.SkipWithError("render_image failed");
}
BENCHMARK(BM_GpuRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Exposure dragged back and forth between renders: the look, then 0 for
// the linear read-back (render_image) or 1 for the screen picture (show:
// the display pass, its 8-bit read-back and the histogram).
void BM_GpuAfterASlider(benchmark::State& state) {
    auto& e = editor();
    EditParams p = look(state.range(0));
    const bool shown = state.range(1) == 1;
    const float base = p.exposure_ev;
    auto once = [&] {
        const bool done = shown ? e.show(p, false, nullptr, &stock()).has_value()
                                : e.render_image(p, nullptr, &stock()).has_value();
        if (!done) state.SkipWithError("the GPU render failed");
    };
    once();
    std::size_t n = 0;
    for (auto _ : state) {
        p.exposure_ev = base + ((n++ % 2) ? 0.05f : -0.05f);
        once();
    }
}
BENCHMARK(BM_GpuAfterASlider)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace orvan
