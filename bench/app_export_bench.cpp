// The program's full-size export of a 24-megapixel photo through a film
// look (decode, render on the CPU, write the JPEG with its capture
// information and recipe code), beside its yardsticks from the same run:
// the probe's `export` of the same photo and look, and the same steps the
// probe takes done in this process. The program should add no more than a
// few percent to the probe.
//
// Each row runs three exports of seconds each; the machine is shared, so
// compare the rows of one run, never runs with each other
// (--benchmark_repetitions=N repeats them).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/export/single.h"
#include "edit/pipeline/render.h"
#include "edit/settings/look.h"
#include "film/stock_file.h"
#include "interchange/export.h"
#include "interchange/recipe.h"
#include "photo/exif.h"
#include "photo/photo.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;

constexpr const char* LOOK = "format = 2\nstock = \"caravan_400\"\nfilm_amount = 1.0\n";

struct Fixture {
    fs::path dir, photo, look_file;
    Look look;
    std::shared_ptr<const FilmStock> stock;
    EditParams params;
    std::string recipe;

    Fixture() {
        dir = fs::temp_directory_path() / ("orvan-export-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        photo = dir / "DSCF0001.jpg";
        LinearImage im = LinearImage::zeros(6000, 4000);
        for (std::uint32_t y = 0; y < im.height; ++y)
            for (std::uint32_t x = 0; x < im.width; ++x) {
                float* p = &im.pixels[(std::size_t{y} * im.width + x) * 4];
                const float u = static_cast<float>(x) / im.width;
                const float v = static_cast<float>(y) / im.height;
                p[0] = 0.02f + 0.7f * u * u;
                p[1] = 0.03f + 0.5f * v;
                p[2] = 0.05f + 0.3f * (1 - u) * v;
                p[3] = 1;
            }
        (void)photo_export::write_photo_default(im, photo);
        look_file = dir / "look.toml";
        std::FILE* f = std::fopen(look_file.c_str(), "w");
        std::fputs(LOOK, f);
        std::fclose(f);
        look = Look::from_toml(LOOK).value();
        stock = std::make_shared<const FilmStock>(
            stock::load_stock(fs::path(ORVAN_SOURCE_DIR) / "data/stocks/caravan_400.toml").value());
        params = look.camera ? look.camera->apply(look.params) : look.params;
        recipe = recipe::encode({look, *stock}).value();
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The program: the export thread's work, on the CPU road.
void BM_ProgramExport(benchmark::State& state) {
    Fixture& f = fixture();
    exporting::ExportJob job;
    job.source = f.photo;
    job.target = f.dir / "program.jpg";
    job.recipe = f.recipe;
    job.settings.params = f.params;
    job.settings.stock = f.stock;
    job.masks = std::make_shared<const std::vector<Mask>>();
    job.spots = std::make_shared<const std::vector<Spot>>();
    for (auto _ : state) {
        const std::string text = exporting::export_photo(job);
        if (!text.starts_with("Exported")) state.SkipWithError(text.c_str());
    }
}
BENCHMARK(BM_ProgramExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Yardstick: the probe's own steps, in this process.
void BM_ProbeSteps(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto picture = load_photo(f.photo);
        if (!picture) {
            state.SkipWithError("decode");
            break;
        }
        (void)pipeline::apply_without_locals(*picture, f.params, nullptr, f.stock.get(),
                                             LensCorrection{});
        const auto info = PhotoInfo::read(f.photo);
        const auto written = photo_export::write_photo(*picture, f.dir / "steps.jpg", f.recipe,
                                                       info ? &*info : nullptr, 95);
        if (!written) state.SkipWithError(written.error().c_str());
    }
}
BENCHMARK(BM_ProbeSteps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Yardstick: the probe itself, as a person runs it (its start included).
void BM_ProbeExport(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string command = std::string("'") + ORVAN_BINARY_DIR +
                                "/tools/orvan-probe/orvan-probe' export '" + f.photo.string() +
                                "' '" + f.look_file.string() + "' '" +
                                (f.dir / "probe.jpg").string() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("the probe failed");
}
BENCHMARK(BM_ProbeExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace orvan
