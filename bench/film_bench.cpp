// The film stage and the print, per megapixel, for the three kinds of film
// the pipeline meets: a slide seen directly, a negative on paper curves and a
// negative on a measured print table.

#include <benchmark/benchmark.h>

#include <vector>

#include "film/film.h"
#include "parallel.h"

namespace orvan {
namespace {

constexpr std::size_t MEGAPIXEL = 1 << 20;

// A spread of scene colours from deep shadow to bright highlight.
const std::vector<Vec3>& scene() {
    static const std::vector<Vec3> pixels = [] {
        std::vector<Vec3> v(MEGAPIXEL);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const float t = static_cast<float>(i % 1024) / 1024.0f;
            const float u = static_cast<float>(i / 1024) / 1024.0f;
            v[i] = {0.002f + 2.0f * t * t, 0.002f + 1.5f * t * u, 0.002f + 1.8f * u * u};
        }
        return v;
    }();
    return pixels;
}

FilmStock negative(bool measured) {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Bench negative";
    s.kind = FilmKind::negative;
    s.red = {0.3f, 2.5f, 0.6f, 0.05f, 0.25f, 0.3f};
    s.green = {0.5f, 2.8f, 0.62f, 0.0f, 0.25f, 0.3f};
    s.blue = {0.7f, 3.0f, 0.64f, -0.05f, 0.25f, 0.3f};
    s.interlayer = {{{1.1f, -0.06f, -0.04f}, {-0.05f, 1.08f, -0.03f}, {-0.02f, -0.08f, 1.1f}}};
    if (measured) s.print = MeasuredPrint::caravan_400;
    return s;
}

Film film_of(int which) {
    const FilmStock stock = which == 0 ? FilmStock::built_in_slide() : negative(which == 2);
    PrintControls c;
    c.print_silver = 0.5f;
    c.film_silver = 0.5f;
    c.exposure = 0.3f;
    return Film::prepare(stock, 0.5f).controlled(c);
}

void film_stage(benchmark::State& state) {
    const Film film = film_of(static_cast<int>(state.range(0)));
    const auto& pixels = scene();
    const Vec4 grain = {0.3f, -0.2f, 0.1f, 0};
    for (auto _ : state) {
        float sum = 0;
        for (const Vec3& p : pixels) sum += film::film_stage_among(p, film, grain, {})[1];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}

// The same megapixel spread over the parallel-loop pool, one row per item.
void film_stage_parallel(benchmark::State& state) {
    const Film film = film_of(static_cast<int>(state.range(0)));
    const auto& pixels = scene();
    std::vector<Vec3> out(pixels.size());
    const Vec4 grain = {0.3f, -0.2f, 0.1f, 0};
    for (auto _ : state) {
        parallel::rows(1024, [&](std::size_t y) {
            for (std::size_t x = y * 1024; x < (y + 1) * 1024; ++x)
                out[x] = film::film_stage_among(pixels[x], film, grain, {});
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}

void print_stage(benchmark::State& state) {
    const Film film = film_of(static_cast<int>(state.range(0)));
    std::vector<Vec3> densities(MEGAPIXEL);
    const auto& pixels = scene();
    for (std::size_t i = 0; i < densities.size(); ++i)
        densities[i] = film::developed_layers(pixels[i], film.stock);
    for (auto _ : state) {
        float sum = 0;
        for (const Vec3& d : densities) sum += film.print->print(d)[1];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(densities.size()));
}

// 0 slide, 1 negative on paper, 2 negative on a measured table.
BENCHMARK(film_stage)->ArgName("film")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(film_stage_parallel)
    ->ArgName("film")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(print_stage)->ArgName("film")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvan
