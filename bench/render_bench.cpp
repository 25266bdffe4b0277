// Speed of the CPU render beside its yardstick measured in the same run: one
// memcpy of the same picture. A 2048 × 1365 preview and a 24-megapixel photo
// render with a negative printed on its paper, halation, grain, detail and
// dehaze on, on all threads and on one; the per-pixel stage alone runs on
// the same film; a render session renders the preview again after one
// slider moved (each iteration moves it back or forth), for sliders that
// touch the pixels, the maps and the picture; the 24-megapixel photo is
// rendered and written as a full-size JPEG. Each reports its milliseconds
// and the counter `x_memcpy`, its time over the memcpy's.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "edit/pipeline/pixel.h"
#include "edit/pipeline/render.h"
#include "edit/pipeline/session.h"
#include "edit/pipeline/tests/render_testing.h"
#include "edit/settings/params.h"
#include "film/stock.h"
#include "interchange/export.h"
#include "lens/correction.h"
#include "linear_image.h"
#include "parallel.h"

namespace orvan {
namespace {

using Clock = std::chrono::steady_clock;

LinearImage scene(std::uint32_t w, std::uint32_t h) {
    LinearImage img = LinearImage::uninitialised(w, h);
    parallel::rows(h, [&](std::size_t y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = img.pixels.data() + 4 * (y * w + x);
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            p[0] = 0.02f + 0.9f * u * u;
            p[1] = 0.05f + 0.5f * v;
            p[2] = 0.03f + 0.4f * (1 - u) * v;
            if ((x / 9 + y / 13) % 4 == 0) p[1] *= 1.6f;
            p[3] = 1;
        }
    });
    return img;
}

EditParams busy() { return render_testing::busy_preview(); }

double memcpy_seconds(const LinearImage& src, LinearImage& dst) {
    const auto t0 = Clock::now();
    std::memcpy(dst.pixels.data(), src.pixels.data(), src.pixels.size() * sizeof(float));
    benchmark::DoNotOptimize(dst.pixels.data());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Times `body` on a fresh copy of the picture in every iteration, and one
// memcpy of the picture beside it.
template <class Body>
void timed(benchmark::State& state, std::uint32_t w, std::uint32_t h, Body&& body) {
    const LinearImage src = scene(w, h);
    LinearImage work = src;
    double copies = 0, runs = 0;
    for (auto _ : state) {
        copies += memcpy_seconds(src, work);
        const auto t0 = Clock::now();
        body(work);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        runs += s;
        state.SetIterationTime(s);
    }
    state.counters["ms"] = runs * 1e3 / static_cast<double>(state.iterations());
    state.counters["memcpy_ms"] = copies * 1e3 / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = runs / copies;
}

// Width, height, and 1 for one thread (0: all of them).
void BM_Render(benchmark::State& state) {
    const auto w = static_cast<std::uint32_t>(state.range(0)),
               h = static_cast<std::uint32_t>(state.range(1));
    std::optional<tbb::global_control> one;
    if (state.range(2) == 1) one.emplace(tbb::global_control::max_allowed_parallelism, 1);
    const FilmStock stock = render_testing::rich_negative();
    const EditParams p = busy();
    timed(state, w, h, [&](LinearImage& img) {
        benchmark::DoNotOptimize(pipeline::apply_preview(img, p, nullptr, &stock));
    });
}
BENCHMARK(BM_Render)
    ->Args({2048, 1365, 0})
    ->Args({2048, 1365, 1})
    ->Args({6000, 4000, 0})
    ->Args({6000, 4000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The small copies the searches render by trial (look matching's 128 pixels,
// Auto's 240), through the same look; small pictures render on the calling
// thread whatever the pool has, so the one-thread run is the yardstick.
BENCHMARK(BM_Render)
    ->Args({128, 85, 0})
    ->Args({128, 85, 1})
    ->Args({240, 160, 0})
    ->Args({240, 160, 1})
    ->Args({512, 341, 0})
    ->Args({512, 341, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole full-size export of the 24-megapixel photo through the same
// look: the render on all threads and the JPEG (quality 95) written to a
// file, all threads and one.
void BM_RenderAndWriteJpeg(benchmark::State& state) {
    std::optional<tbb::global_control> one;
    if (state.range(0) == 1) one.emplace(tbb::global_control::max_allowed_parallelism, 1);
    const FilmStock stock = render_testing::rich_negative();
    const EditParams p = busy();
    const auto path = std::filesystem::temp_directory_path() /
                      ("orvan-render-bench-" + std::to_string(::getpid()) + ".jpg");
    timed(state, 6000, 4000, [&](LinearImage& img) {
        benchmark::DoNotOptimize(pipeline::apply_preview(img, p, nullptr, &stock));
        const auto written = photo_export::write_photo(img, path, std::nullopt, nullptr, 95);
        if (!written) state.SkipWithError(written.error().c_str());
    });
    std::filesystem::remove(path);
}
BENCHMARK(BM_RenderAndWriteJpeg)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The sliders a session re-renders after: grain and print exposure (the
// per-pixel stage on), exposure (the layers on: the maps are made before
// it), dehaze, clarity and texture (everything).
struct Slider {
    float EditParams::*field;
    float step;
};
constexpr Slider kSliders[] = {
    {&EditParams::grain_amount, 0.1f}, {&EditParams::print_exposure, 0.2f},
    {&EditParams::exposure_ev, 0.3f},  {&EditParams::dehaze, 0.1f},
    {&EditParams::clarity, 0.1f},      {&EditParams::texture, 0.1f}};

// Slider (index into kSliders), and the threads (0: all of them). Four
// threads beside one give the scaling per core used where a busy machine
// cannot lend all of its cores.
void BM_SessionAfterOneSlider(benchmark::State& state) {
    std::optional<tbb::global_control> threads;
    if (state.range(1) > 0)
        threads.emplace(tbb::global_control::max_allowed_parallelism,
                        static_cast<std::size_t>(state.range(1)));
    const Slider slider = kSliders[state.range(0)];
    const FilmStock stock = render_testing::rich_negative();
    const EditParams base = busy();
    pipeline::Session session;
    session.set_photo(std::make_shared<const LinearImage>(scene(2048, 1365)));
    LinearImage out;
    benchmark::DoNotOptimize(session.render(out, base, nullptr, &stock, {}, nullptr));
    bool moved = false;
    timed(state, 2048, 1365, [&](LinearImage&) {
        EditParams p = base;
        moved = !moved;
        if (moved) p.*slider.field += slider.step;
        benchmark::DoNotOptimize(session.render(out, p, nullptr, &stock, {}, nullptr));
    });
    state.counters["started_at"] = static_cast<double>(session.last_start());
}
BENCHMARK(BM_SessionAfterOneSlider)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The per-pixel stage on its own (no halo, glow or layer map), all threads
// and one.
void BM_PerPixel(benchmark::State& state) {
    std::optional<tbb::global_control> one;
    if (state.range(0) == 1) one.emplace(tbb::global_control::max_allowed_parallelism, 1);
    const FilmStock stock = render_testing::rich_negative();
    const EditParams p = busy();
    const Film film = pipeline::film(p, stock);
    const Frame frame = Frame::of(2048, 1365);
    const auto stage = pipeline::StageContext::prepare(p, frame, nullptr);
    timed(state, 2048, 1365, [&](LinearImage& img) {
        parallel::rows(img.height, [&](std::size_t y) {
            float* row = img.pixels.data() + 4 * y * img.width;
            for (std::uint32_t x = 0; x < img.width; ++x) {
                float* px = row + 4 * x;
                const Rgb out = pipeline::process_pixel({px[0], px[1], px[2]}, x + 0.5f, y + 0.5f,
                                                        stage, film, {0, 0, 0, 0}, std::nullopt);
                px[0] = out[0];
                px[1] = out[1];
                px[2] = out[2];
            }
        });
    });
}
BENCHMARK(BM_PerPixel)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan
