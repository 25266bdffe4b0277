// Opening a roll of 500 photos (24-megapixel JPEGs, as a camera writes
// them): the thumbnail loader's throughput on its pool, the time until the
// first screen of the contact sheet (30 cells) has its pictures, and the
// roll page's frame time while the rest load, beside one photo's thumbnail
// decode on one thread and an idle roll-page frame of the same run.
//
// The 500 frames are links to 24 distinct photos, written once into a
// temporary folder (the page cache then holds them, as it would a card
// read a moment ago); every decode is a full one.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app/roll_page/roll_jobs.h"
#include "interchange/export.h"
#include "photo/photo.h"
#include "platform/headless.h"
#include "platform/services.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t W = 6000, H = 4000;
constexpr int DISTINCT = 24, FRAMES = 500, FIRST_SCREEN = 30;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Roll500 {
    Roll500() {
        root = fs::temp_directory_path() / ("orvan-roll-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "photos");
        fs::create_directories(root / "roll");
        ::setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
        LinearImage im = LinearImage::zeros(W, H);
        for (int i = 0; i < DISTINCT; ++i) {
            for (std::uint32_t y = 0; y < H; ++y)
                for (std::uint32_t x = 0; x < W; ++x) {
                    float* p = &im.pixels[(std::size_t{y} * W + x) * 4];
                    p[0] = 0.03f + 0.7f * x / W * (1 + i % 3) / 3;
                    p[1] = 0.04f + 0.5f * y / H;
                    p[2] = 0.05f + 0.3f * (((x + 7 * i) ^ y) & 127) / 127.0f;
                    p[3] = 1;
                }
            const fs::path photo = root / "photos" / fmt::format("P{:02}.jpg", i);
            (void)photo_export::write_photo_default(im, photo);
            distinct.push_back(photo);
        }
        for (int i = 0; i < FRAMES; ++i) {
            const fs::path frame = root / "roll" / fmt::format("IMG_{:04}.jpg", i);
            fs::create_symlink(distinct[static_cast<std::size_t>(i % DISTINCT)], frame);
            frames.push_back(frame);
        }
    }
    ~Roll500() { fs::remove_all(root); }
    fs::path root;
    std::vector<fs::path> distinct, frames;
};

Roll500& roll() {
    static Roll500 r;
    return r;
}

void BM_ThumbnailOneThread(benchmark::State& state) {
    const fs::path photo = roll().distinct.front();
    for (auto _ : state) {
        auto t = load_thumbnail(photo, roll_jobs::THUMBNAIL_SIDE);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_ThumbnailOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loader's thread body over the 500 frames, its messages taken as they
// come; counters: photos a second, and when the 30th arrived.
void BM_Loader500(benchmark::State& state) {
    const auto& frames = roll().frames;
    double first_screen = 0;
    for (auto _ : state) {
        auto [sender, receiver] = channel::make<roll_jobs::Thumbnail>();
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        const auto start = Clock::now();
        std::thread loader([&, sender = std::move(sender)] {
            roll_jobs::roll_thumbnail_thread(frames, sender, cancel, nullptr);
        });
        int got = 0;
        roll_jobs::Thumbnail m;
        while (receiver.receive(m) == channel::Got::value)
            if (++got == FIRST_SCREEN) first_screen = ms(Clock::now() - start);
        loader.join();
    }
    state.counters["photos_per_s"] =
        benchmark::Counter(static_cast<double>(frames.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["first_screen_ms"] = first_screen;
    state.counters["pool_threads"] = static_cast<double>(roll_jobs::pool_threads());
}
BENCHMARK(BM_Loader500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

struct RollPage {
    RollPage() {
        app = std::make_unique<App>(std::nullopt, platform::headless_services(),
                                    render::cpu_engine("bench"));
        app->roll_state.page = Page::Roll;
    }
    double frame() {
        const auto start = Clock::now();
        platform::Frame f;
        gui.frame([&] { app->update(f); });
        return ms(Clock::now() - start);
    }
    platform::HeadlessGui gui{1480, 920, true};
    std::unique_ptr<App> app;
};

// Frames of the roll page from opening the roll until every thumbnail is
// in: the mean and the slowest frame, and when the first screen showed.
void BM_RollPageWhileLoading(benchmark::State& state) {
    double mean = 0, slowest = 0, first_screen = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        RollPage page;
        const auto start = Clock::now();
        page.app->open_roll(roll().root / "roll");
        first_screen = 0;
        double sum = 0;
        count = 0;
        slowest = 0;
        while (page.app->roll_state.loader || page.app->roll_state.frame_previews.size() < FRAMES) {
            const double t = page.frame();
            sum += t;
            slowest = std::max(slowest, t);
            ++count;
            if (first_screen == 0 && page.app->roll_state.frame_previews.size() >= FIRST_SCREEN)
                first_screen = ms(Clock::now() - start);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        mean = sum / static_cast<double>(std::max<std::size_t>(count, 1));
    }
    state.counters["frame_mean_ms"] = mean;
    state.counters["frame_max_ms"] = slowest;
    state.counters["frames"] = static_cast<double>(count);
    state.counters["first_screen_ms"] = first_screen;
}
BENCHMARK(BM_RollPageWhileLoading)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same page once everything is in.
void BM_RollPageIdle(benchmark::State& state) {
    static RollPage page;
    static bool opened = false;
    if (!opened) {
        page.app->open_roll(roll().root / "roll");
        while (page.app->roll_state.loader || page.app->roll_state.frame_previews.size() < FRAMES) {
            page.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        opened = true;
    }
    for (auto _ : state) page.frame();
}
BENCHMARK(BM_RollPageIdle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan
