// The GPU edit context on a 2048 × 1365 photo (the preview size): upload
// with its measurements, read-back of the linear result, the screen picture
// with its histogram, and the lens pass (a render with it against one
// without). The yardstick is a memcpy of the same 44.7 MB in the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "edit/gpu/editor.h"

namespace {

using namespace orvan;

constexpr std::uint32_t W = 2048, H = 1365;

LinearImage photo() {
    LinearImage image;
    image.width = W, image.height = H;
    image.pixels.resize(std::size_t{W} * H * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    return image;
}

gpu::GpuEditor& editor() {
    static auto e = [] {
        auto made = gpu::GpuEditor::create();
        if (!made) std::abort();
        return std::move(*made);
    }();
    return e;
}

// A barrel distortion with a little chromatic aberration and vignetting.
gpu::LensPlacement lens() {
    gpu::LensPlacement p;
    p.place = {W / 2.0f, H / 2.0f, std::hypot(float{W}, float{H}) / 2.0f, 1.0f};
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
        const float r = static_cast<float>(i) / 1023.0f;
        const float s = 1.0f - 0.05f * r * r;
        p.entries[i] = {s * 1.001f, s, s * 0.999f, 1.0f + 0.3f * r * r};
    }
    return p;
}

void BM_MemcpyOfThePhoto(benchmark::State& state) {
    const LinearImage image = photo();
    std::vector<float> copy(image.pixels.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), image.pixels.data(), image.pixels.size() * 4);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.pixels.size() * 4));
}
BENCHMARK(BM_MemcpyOfThePhoto)->Unit(benchmark::kMillisecond);

void BM_SetImage(benchmark::State& state) {
    const LinearImage image = photo();
    auto& e = editor();
    for (auto _ : state)
        if (!e.set_image(image)) state.SkipWithError("set_image failed");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.pixels.size() * 4));
}
BENCHMARK(BM_SetImage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderImageReadBack(benchmark::State& state) {
    auto& e = editor();
    (void)e.set_image(photo());
    e.set_lens(std::nullopt);
    e.set_masks(nullptr);
    for (auto _ : state)
        if (!e.render_image(EditParams::defaults())) state.SkipWithError("render_image failed");
    state.SetBytesProcessed(state.iterations() * std::int64_t{W} * H * 16);
}
BENCHMARK(BM_RenderImageReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderImageWithLens(benchmark::State& state) {
    auto& e = editor();
    (void)e.set_image(photo());
    e.set_lens(lens());
    e.set_masks(nullptr);
    for (auto _ : state)
        if (!e.render_image(EditParams::defaults())) state.SkipWithError("render_image failed");
    e.set_lens(std::nullopt);
}
BENCHMARK(BM_RenderImageWithLens)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Show(benchmark::State& state) {
    auto& e = editor();
    (void)e.set_image(photo());
    e.set_lens(std::nullopt);
    for (auto _ : state)
        if (!e.show(EditParams::defaults(), true)) state.SkipWithError("show failed");
}
BENCHMARK(BM_Show)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
