// The GPU edit context on a 2048 × 1365 photo (the preview size): upload
// with its measurements, read-back of the linear result, the screen picture
// with its histogram, and the lens pass (a render with it against one
// without). The yardstick is a memcpy of the same 44.7 MB in the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "edit/geometry/lens.h"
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
LensCorrection lens() {
    LensFit f;
    f.distortion = std::array{1.0f, 0.0f, 0.03f, 0.0f, 0.0f};
    f.tca = std::array{1.001f, 0.0f, 0.0f, 0.999f, 0.0f, 0.0f};
    f.vignetting = std::array{-0.3f, 0.0f, 0.0f};
    LensCorrection c;
    c.fit = f;
    return c;
}

EditParams with_lens() {
    EditParams p;
    p.lens_profile = 1;
    p.lens_ca = 1;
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
    e.set_lens({});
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
    const EditParams p = with_lens();
    for (auto _ : state)
        if (!e.render_image(p)) state.SkipWithError("render_image failed");
    e.set_lens({});
}
BENCHMARK(BM_RenderImageWithLens)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU stage the lens pass mirrors, on all threads, for scale.
void BM_CpuLensCorrect(benchmark::State& state) {
    const LinearImage source = photo();
    const EditParams p = with_lens();
    const LensCorrection c = lens();
    for (auto _ : state) {
        state.PauseTiming();
        LinearImage image = source;
        state.ResumeTiming();
        lens::correct(image, p, c);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_CpuLensCorrect)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_Show(benchmark::State& state) {
    auto& e = editor();
    (void)e.set_image(photo());
    e.set_lens({});
    for (auto _ : state)
        if (!e.show(EditParams::defaults(), true)) state.SkipWithError("show failed");
}
BENCHMARK(BM_Show)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
