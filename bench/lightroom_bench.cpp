// Speed of reading Lightroom XMP: the settings of a profile-sized text
// (8 MiB, most of it one table's base-85 text) beside a copy of the same
// bytes, and the import of a preset of a few hundred settings.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "edit/lightroom/import.h"

namespace orvan {
namespace {

// A preset of `settings` numbers, curves and lists in both forms.
std::string preset_text(int settings) {
    std::string x = "<x:xmpmeta><rdf:RDF><rdf:Description rdf:about=\"\"\n";
    for (int i = 0; i < settings / 2; ++i) x += " crs:Setting" + std::to_string(i) + "=\"+" + std::to_string(i) + "\"\n";
    x += " crs:Exposure2012=\"+0.50\" crs:Contrast2012=\"-10\" crs:Name=\"Bench\">\n";
    for (int i = 0; i < settings / 2; ++i)
        x += " <crs:Element" + std::to_string(i) + ">" + std::to_string(i) + "</crs:Element" + std::to_string(i) + ">\n";
    x += " <crs:ToneCurvePV2012Red><rdf:Seq><rdf:li>0, 0</rdf:li><rdf:li>128, 150</rdf:li><rdf:li>255, 255</rdf:li>"
         "</rdf:Seq></crs:ToneCurvePV2012Red>\n</rdf:Description></rdf:RDF></x:xmpmeta>\n";
    return x;
}

std::string profile_text() {
    std::string table;
    const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?`'|()[]{}@%$#";
    for (std::size_t i = 0; table.size() < (std::size_t{8} << 20); ++i) table += alphabet[(i * 31) % 85];
    return "<rdf:Description crs:PresetType=\"Look\" crs:Name=\"Big\" crs:LookTable=\"0123456789abcdef0123456789abcdef\""
           " crs:Table_0123456789abcdef0123456789abcdef=\"" + table + "\"/>";
}

void BM_ReadProfileSettings(benchmark::State& state) {
    const std::string text = profile_text();
    for (auto _ : state) benchmark::DoNotOptimize(lightroom::read_settings(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadProfileSettings)->Unit(benchmark::kMillisecond);

// Yardstick: a copy of the same text.
void BM_ProfileTextCopy(benchmark::State& state) {
    const std::string text = profile_text();
    std::string copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ProfileTextCopy)->Unit(benchmark::kMillisecond);

void BM_ImportPreset(benchmark::State& state) {
    const std::string text = preset_text(400);
    for (auto _ : state) benchmark::DoNotOptimize(lightroom::import_preset(text, "Bench", {}));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ImportPreset)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvan
