// Speed of the geometry and local stages per megapixel, each beside its
// yardstick measured in the same run: a memcpy of the same picture (what a
// stage that only copied would cost) and the same stage on one thread.
// Lens correction (TCA on: three samples a pixel), dehaze, texture, and the
// local maps of 256 spots with a brush and a radial mask. Lens matching over
// Debian's lensfun database, a 56 KB lens name beside a real one, and a
// database of n mounts and n lenses (a large user file), timed at growing n:
// a search should grow with n, not n².
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "edit/detail/presence.h"
#include "edit/geometry/lens.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "edit/settings/params.h"
#include "lens/database.h"
#include "lens/matching.h"

namespace orvan {
namespace {

constexpr std::uint32_t kWidth = 1250, kHeight = 800;  // one megapixel

LinearImage picture() {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(0.05f, 0.9f);
    LinearImage image = LinearImage::zeros(kWidth, kHeight);
    for (float& v : image.pixels) v = u(gen);
    return image;
}

std::vector<Rgb> triples(const LinearImage& image) {
    std::vector<Rgb> out(image.pixel_count());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {image.pixels[i * 4], image.pixels[i * 4 + 1], image.pixels[i * 4 + 2]};
    return out;
}

// 256 heal spots on a 16 × 16 grid, each with its source just to the right.
std::vector<Spot> grid_of_spots() {
    std::vector<Spot> spots;
    for (int i = 0; i < 256; ++i) {
        Spot s;
        s.at = {0.05f + 0.9f * static_cast<float>(i % 16) / 15,
                0.05f + 0.9f * static_cast<float>(i / 16) / 15};
        s.from = {s.at.x + 0.02f, s.at.y};
        s.radius = 0.01f;
        s.feather = 0.4f;
        spots.push_back(s);
    }
    return spots;
}

void per_megapixel(benchmark::State& state) {
    state.counters["megapixels/s"] = benchmark::Counter(
        static_cast<double>(kWidth) * kHeight * 1e-6 * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// Argument: 0 all threads, 1 one thread.
std::unique_ptr<tbb::global_control> threads(const benchmark::State& state) {
    if (state.range(0) == 0) return nullptr;
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
}

void CopyMegapixel(benchmark::State& state) {
    const LinearImage source = picture();
    LinearImage target = source;
    for (auto _ : state) {
        std::memcpy(target.pixels.data(), source.pixels.data(),
                    source.pixels.size() * sizeof(float));
        benchmark::DoNotOptimize(target.pixels.data());
    }
    per_megapixel(state);
}
BENCHMARK(CopyMegapixel)->Unit(benchmark::kMillisecond);

void LensCorrectMegapixel(benchmark::State& state) {
    const auto one = threads(state);
    EditParams p;
    p.lens_profile = 1;
    p.lens_ca = 1;
    LensCorrection c;
    c.fit = LensFit{"bench",
                    std::array{0.98f, 0.04f, -0.03f, 0.01f, 0.0f},
                    std::array{-0.3f, 0.1f, 0.0f},
                    std::array{1.0002f, 0.0f, 0.0f, 0.9998f, 0.0f, 0.0f},
                    1.8f,
                    1.0f};
    const LinearImage source = picture();
    LinearImage image = source;
    for (auto _ : state) {
        state.PauseTiming();
        image = source;
        state.ResumeTiming();
        lens::correct(image, p, c);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    per_megapixel(state);
}
BENCHMARK(LensCorrectMegapixel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void DehazeMegapixel(benchmark::State& state) {
    const auto one = threads(state);
    presence::DehazePlan plan;
    plan.strength = 0.6f;
    plan.radius = 78;  // 128 at a 2048 long side, scaled to 1250
    const std::vector<Rgb> source = triples(picture());
    std::vector<Rgb> px = source;
    for (auto _ : state) {
        state.PauseTiming();
        px = source;
        state.ResumeTiming();
        presence::apply_dehaze(px, kWidth, kHeight, plan, {0.8f, 0.8f, 0.82f});
        benchmark::DoNotOptimize(px.data());
    }
    per_megapixel(state);
}
BENCHMARK(DehazeMegapixel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void TextureMegapixel(benchmark::State& state) {
    const auto one = threads(state);
    presence::TexturePlan plan;
    plan.radius = 2;
    plan.amount = 0.5f;
    const std::vector<Rgb> source = triples(picture());
    std::vector<Rgb> px = source;
    for (auto _ : state) {
        state.PauseTiming();
        px = source;
        state.ResumeTiming();
        presence::texture(px, kWidth, kHeight, plan);
        benchmark::DoNotOptimize(px.data());
    }
    per_megapixel(state);
}
BENCHMARK(TextureMegapixel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The local maps of a 4000 × 3000 photo with 256 spots, a radial mask and
// a brush of 200 stamps; then the spots applied to a one-megapixel picture.
void LocalMaps256Spots(benchmark::State& state) {
    const auto one = threads(state);
    const std::vector<Spot> spots = grid_of_spots();
    Mask radial;
    radial.shape.form = Shape::Radial{{0.5f, 0.5f}, {0.3f, 0.2f}, 10, 0.5f};
    radial.settings.exposure = 0.5f;
    radial.settings.contrast = 0.3f;
    Mask brush;
    Stroke stroke{{}, 0.03f, 0.5f, 0.8f, false};
    for (int i = 0; i < 200; ++i)
        stroke.points.push_back(
            {0.1f + 0.004f * static_cast<float>(i), 0.3f + 0.001f * static_cast<float>(i)});
    brush.shape.form = Shape::Brush{{stroke}};
    brush.settings.exposure = -0.3f;
    const std::vector<Mask> masks{radial, brush};
    for (auto _ : state) {
        auto maps = LocalMaps::new_maps(masks, spots, Framing{}, CropRect{}, 4000, 3000);
        benchmark::DoNotOptimize(maps);
    }
}
BENCHMARK(LocalMaps256Spots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Spots256Megapixel(benchmark::State& state) {
    const auto one = threads(state);
    const std::vector<Spot> spots = grid_of_spots();
    const auto placed = spots::place(spots, Framing{}, CropRect{}, kWidth, kHeight);
    const LinearImage source = picture();
    LinearImage image = source;
    for (auto _ : state) {
        state.PauseTiming();
        image = source;
        state.ResumeTiming();
        spots::apply(image, placed);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    per_megapixel(state);
}
BENCHMARK(Spots256Megapixel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Argument: 0 a real lens name, 1 the same followed by 56 KB of words.
void LensMatchRealDatabase(benchmark::State& state) {
    const auto loaded = LensDatabase::load("/usr/share/lensfun/version_1");
    if (!loaded) {
        state.SkipWithError("no lensfun database");
        return;
    }
    const LensDatabase& db = loaded->database;
    std::string name = "EF-S18-55mm f/3.5-5.6";
    if (state.range(0) == 1)
        while (name.size() < 56 * 1024) name += " word 7";
    for (auto _ : state) {
        const auto camera = matching::find_camera(db.cameras, "Canon", "Canon EOS 30D");
        auto m = matching::best_lens(db.lenses, db.mounts, name, camera ? &*camera : nullptr,
                                     camera ? std::optional(camera->crop_factor) : std::nullopt);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(LensMatchRealDatabase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Argument n: n mounts, each compatible with the next, and n lenses, one on
// each mount; the camera's mount is the first. Every lens is checked
// against the camera's mount, so the time should grow linearly with n.
void LensMatchManyMounts(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<MountEntry> mounts;
    std::vector<LensEntry> lenses;
    for (std::size_t i = 0; i < n; ++i) {
        mounts.push_back({"Mount " + std::to_string(i), {"Mount " + std::to_string(i + 1)}});
        LensEntry lens;
        lens.model = {"Lens " + std::to_string(i) + " 50mm f/1.8"};
        lens.mount = {"Mount " + std::to_string(i)};
        CalibrationSet set;
        set.distortion = {{50, 1, 0, 0.01f, 0, 0}};
        lens.calibrations = {set};
        lenses.push_back(std::move(lens));
    }
    const CameraEntry camera{{"Maker"}, {"Camera"}, "Mount 0", 1.0f};
    for (auto _ : state) {
        auto m = matching::best_lens(lenses, mounts, "Lens 1 50mm f/1.8", &camera, 1.0f);
        benchmark::DoNotOptimize(m);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(LensMatchManyMounts)
    ->RangeMultiplier(4)
    ->Range(256, 16384)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan
