// The edit history's cost per frame: the per-frame update offers the edit
// state to the history once a frame, which copies the state and compares it
// with the kept one (cheap fields first, the settings and mask lists last).
// Measured with nothing changed (the usual frame), with the last settings
// slot changed (the whole record compared, then a step kept), and the step
// titles of the eight rows the history list shows. Beside them, a memcpy of
// two settings records, the yardstick of the same run.

#include <benchmark/benchmark.h>

#include <cstring>

#include "history/history.h"
#include "history/step_titles.h"

namespace orvan {
namespace {

EditState state_with_masks() {
    EditState s;
    std::vector<Mask> masks(4);
    for (std::size_t i = 0; i < masks.size(); ++i) masks[i].name = "mask " + std::to_string(i);
    s.masks = std::make_shared<const std::vector<Mask>>(std::move(masks));
    s.spots = std::make_shared<const std::vector<Spot>>(std::vector<Spot>(40));
    s.look_name = "golden_hour_portrait.toml";
    return s;
}

void RecordUnchanged(benchmark::State& st) {
    History h;
    const EditState s = state_with_masks();
    h.record(s, true);
    for (auto _ : st) {
        EditState offered = s;  // what App::edit_state gives each frame
        benchmark::DoNotOptimize(h.record(offered, true));
    }
}
BENCHMARK(RecordUnchanged);

void RecordLastSlotChanged(benchmark::State& st) {
    History h;
    EditState s = state_with_masks();
    h.record(s, true);
    float v = 0;
    for (auto _ : st) {
        auto floats = s.settings.as_floats();
        floats.back() = (v += 1);
        s.settings = EditParams::from_floats(floats);
        benchmark::DoNotOptimize(h.record(s, true));
    }
}
BENCHMARK(RecordLastSlotChanged);

void EightStepTitles(benchmark::State& st) {
    std::vector<EditState> states(9, state_with_masks());
    for (std::size_t i = 1; i < states.size(); ++i)
        states[i].settings.exposure_ev = static_cast<float>(i) * 0.1f;
    const history::SlotWords words{
        [](std::uint32_t) { return std::optional<std::string>("x"); },
        [](std::uint32_t, float) { return std::optional<std::string>(); }};
    for (auto _ : st)
        for (std::size_t i = 1; i < states.size(); ++i)
            benchmark::DoNotOptimize(history::describe_change(states[i - 1], states[i], words));
}
BENCHMARK(EightStepTitles);

void MemcpyTwoSettingsRecords(benchmark::State& st) {
    EditParams a, b[2];
    for (auto _ : st) {
        std::memcpy(static_cast<void*>(&b[0]), &a, sizeof a);
        std::memcpy(static_cast<void*>(&b[1]), &a, sizeof a);
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpyTwoSettingsRecords);

}  // namespace
}  // namespace orvan
