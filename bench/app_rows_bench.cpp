// What the inspector's widgets cost a frame: every named setting of the
// look as a full setting row (the 106 of the label table and the mixer's 32
// slots), and the four grading and two split-toning wheels, each in one
// headless frame, beside an empty frame of the same panel (the yardstick).

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstring>
#include <functional>

#include "colour_wheel/colour_wheel.h"
#include "edit/settings/params.h"
#include "platform/frame.h"
#include "platform/headless.h"
#include "rows/labels.h"
#include "rows/row_memory.h"
#include "rows/setting_row.h"

namespace {

using namespace orvan;

// One frame of a 360-point panel 4000 points high, so no row is clipped.
void panel_frame(platform::HeadlessGui& gui, EditParams& settings,
                 const std::function<void()>& body) {
    gui.frame([&] {
        const platform::Frame frame;
        row_memory::begin_frame(&settings, frame, false);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(360, 4000));
        ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    });
}

float& at_slot(EditParams& s, std::size_t slot) {
    return reinterpret_cast<float*>(&s)[slot];  // the record is a run of floats
}

void EmptyFrame(benchmark::State& state) {
    platform::HeadlessGui gui(1480, 4100);
    EditParams settings;
    for (auto _ : state) panel_frame(gui, settings, [] {});
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

void EveryNamedSettingAsARow(benchmark::State& state) {
    platform::HeadlessGui gui(1480, 4100);
    EditParams settings;
    constexpr sliders::SliderSpec SPEC = sliders::SliderSpec::centred(-1, 0, 1);
    std::size_t rows = 0;
    const auto body = [&] {
        rows = 0;
        for (std::uint32_t slot = 0; slot < EditParams::FLOAT_COUNT; ++slot)
            if (const auto label = rows::setting_label_at(slot)) {
                rows::setting_row(at_slot(settings, slot), 0, SPEC, label->name);
                ++rows;
            }
    };
    for (auto _ : state) panel_frame(gui, settings, body);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(EveryNamedSettingAsARow)->Unit(benchmark::kMicrosecond);

void ColourWheels(benchmark::State& state) {
    platform::HeadlessGui gui(1480, 4100);
    EditParams settings;
    for (auto _ : state)
        panel_frame(gui, settings, [&] {
            bool changed = false;
            colour_wheel::grading_wheels(settings, 344, changed);
            colour_wheel::global_wheel(settings, 344, changed);
            colour_wheel::split_toning_wheels(settings, 344, changed);
        });
}
BENCHMARK(ColourWheels)->Unit(benchmark::kMicrosecond);

}  // namespace
