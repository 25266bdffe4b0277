#pragma once
// The Light section's own pieces that other code and the tests reach: the
// five print-curve presets and their button row, and the tone rows' table.

#include <array>
#include <span>
#include <string_view>

#include "curve/curve.h"
#include "rows/setting_row.h"

namespace orvan::develop {

struct PrintCurvePreset {
    std::string_view name;
    curve::ToneRow heights;
};
inline constexpr std::array<PrintCurvePreset, 5> PRINT_CURVE_PRESETS = {{
    {"Straight", {0, 0.25f, 0.5f, 0.75f, 1}},
    {"Gentle S", {0, 0.21f, 0.5f, 0.79f, 1}},
    {"Strong S", {0, 0.15f, 0.5f, 0.86f, 1}},
    {"Matte", {0.08f, 0.28f, 0.5f, 0.74f, 0.95f}},
    {"Soft print", {0.03f, 0.27f, 0.52f, 0.76f, 0.97f}},
}};

// The preset whose five heights equal the curve's exactly, or none: a curve
// moved by any amount is no preset.
const PrintCurvePreset* print_curve_preset_of(const curve::ToneRow& heights);

// The five preset buttons in a wrapping row; a click writes the preset's
// heights and sets `changed`.
void print_curve_presets(curve::ToneRow& heights, bool& changed);

// The tone-curve channel being edited (0 All … 3 Blue), kept in the GUI
// context's memory; 0 until the channel row first changes it.
std::uint32_t tone_curve_channel();

}  // namespace orvan::develop
