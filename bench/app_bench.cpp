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
// run. And a frame with the pointer moving over the photo on a software
// rasteriser (Mesa's llvmpipe through a headless GL context, at the
// window's size): drawn every frame, as the window once did, and drawn only
// when what the frame drew changed, as it does now; the `drawn` counter is
// the share of frames rasterised.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "app/app.h"
#include "edit/gpu/context.h"
#include "edit/pipeline/tests/render_testing.h"
#include "imgui_impl_opengl3.h"
#include "platform/draw_key.h"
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

// A software-rasterised target of the window's size for Dear ImGui's
// OpenGL 3 renderer, on the benchmark's GUI context.
struct Rasteriser {
    Rasteriser() {
        auto opened = gpu::Context::open();
        if (!opened) return;
        context = std::move(*opened);
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1480, 920);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        ready = ImGui_ImplOpenGL3_Init("#version 150");
    }
    void draw() {
        glViewport(0, 0, 1480, 920);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glFinish();  // the swap waits for the picture too
    }
    std::unique_ptr<gpu::Context> context;
    GLuint fbo = 0, colour = 0;
    bool ready = false;
};

// Arg 0: every frame rasterised; 1: only frames whose drawing changed.
void BM_PointerOverPhoto(benchmark::State& state) {
    Bench& b = bench();
    static Rasteriser r;
    if (!r.ready) {
        state.SkipWithError("no GL context");
        return;
    }
    const bool only_changed = state.range(0) == 1;
    std::uint64_t shown = 0;
    std::int64_t frames = 0, drawn = 0;
    for (auto _ : state) {
        // Across the middle of the photo, a few points a frame, as a hand moves.
        const float t = static_cast<float>(frames % 200);
        b.gui.io().MousePos = ImVec2(450 + 2.5f * t, 300 + 1.5f * t);
        ImGui_ImplOpenGL3_NewFrame();
        b.frame();
        ++frames;
        const std::uint64_t key = platform::draw_key(*ImGui::GetDrawData(), 0);
        if (!only_changed || key != shown) {
            r.draw();
            shown = key;
            ++drawn;
        }
    }
    state.counters["drawn"] =
        static_cast<double>(drawn) / static_cast<double>(std::max<std::int64_t>(frames, 1));
}
BENCHMARK(BM_PointerOverPhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
