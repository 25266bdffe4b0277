// The desktop program's frame costs, headless, with a 2048-pixel photo open
// under a negative printed on its paper with halation, grain, sharpening,
// noise reduction and dehaze: one develop-page frame with nothing to render
// (the per-frame update's own cost, far below a 60 Hz frame's 16.7 ms), and
// the road from a slider change to the new preview on screen on the CPU
// road: the change, the frame that queues the render, the render thread's
// pipeline run (from the first stage the slider touches: grain and print
// exposure the per-pixel stage, exposure the maps, dehaze the whole
// picture) and the frame that takes the picture in and uploads it. Beside
// them, a memcpy of the preview's float buffer as the yardstick of the same
// run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "edit/pipeline/tests/render_testing.h"
#include "platform/headless.h"
#include "platform/services.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t W = 2048, H = 1365;

LinearImage scene() {
    LinearImage im = LinearImage::zeros(W, H);
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            float* p = &im.pixels[(std::size_t{y} * W + x) * 4];
            p[0] = 0.02f + 0.8f * x / W;
            p[1] = 0.03f + 0.5f * y / H;
            p[2] = 0.05f + 0.3f * ((x ^ y) & 63) / 63.0f;
            p[3] = 1;
        }
    return im;
}

EditParams look() { return render_testing::busy_preview(); }

struct Bench {
    Bench() {
        const fs::path root =
            fs::temp_directory_path() / ("orvan-app-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        app = std::make_unique<App>(std::nullopt, platform::headless_services(),
                                    render::cpu_engine("bench"));
        app->settings = look();
        app->stock = std::make_shared<const FilmStock>(render_testing::rich_negative());
        PhotoLoaded::Loaded loaded;
        loaded.preview = scene();
        loaded.size = {6000, 4000};
        app->take_opened_photo(root / "bench.jpg", std::move(loaded));
        wait_for_preview();
    }
    void frame() {
        platform::Frame f;
        gui.frame([&] { app->update(f); });
    }
    void wait_for_preview() {
        const auto before = app->photo_texture;
        for (;;) {
            frame();
            if (app->photo_texture && app->photo_texture != before && !app->needs_render) return;
            std::this_thread::yield();
        }
    }
    platform::HeadlessGui gui{1480, 920, true};
    std::unique_ptr<App> app;
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_DevelopFrame(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) b.frame();
}
BENCHMARK(BM_DevelopFrame)->Unit(benchmark::kMillisecond);

// The sliders moved: grain, print exposure, exposure, dehaze.
struct Slider {
    float EditParams::*field;
    float step;
};
constexpr Slider kSliders[] = {{&EditParams::grain_amount, 0.01f},
                               {&EditParams::print_exposure, 0.02f},
                               {&EditParams::exposure_ev, 0.02f},
                               {&EditParams::dehaze, 0.01f}};

// Slider (index into kSliders); each iteration moves it a step back or
// forth, as a drag does.
void BM_SliderToPreview(benchmark::State& state) {
    Bench& b = bench();
    const Slider slider = kSliders[state.range(0)];
    const EditParams base = look();
    b.app->settings = base;
    b.app->needs_render = true;
    b.wait_for_preview();
    bool moved = false;
    for (auto _ : state) {
        moved = !moved;
        b.app->settings = base;
        if (moved) b.app->settings.*slider.field += slider.step;
        b.app->needs_render = true;
        b.wait_for_preview();
    }
}
BENCHMARK(BM_SliderToPreview)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyPreview(benchmark::State& state) {
    const LinearImage a = scene();
    std::vector<float> b(a.pixels.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.pixels.data(), b.size() * sizeof(float));
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(BM_MemcpyPreview)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan
