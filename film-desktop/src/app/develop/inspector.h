#pragma once
// The desktop inspector: the right-hand panel of the develop page. Two
// forms: the simple mode (four knobs and a list of looks) and the full
// panel (the histogram with its scale and clipping verdict over the section
// stack). The full panel also keeps the look baseline every change dot and
// RESET refers to, hangs a strip of previews under the focused setting row,
// and lets the STRIP view follow the focused row.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edit/analysis/histogram.h"

namespace orvan {
class App;
enum class StripKind : std::uint8_t;
}  // namespace orvan

namespace orvan::develop {

// The panel, every frame of the develop page while the inspector is not
// folded.
void look_section(App& app);

// A contact sheet (the stocks' or the presets') on, or off when it is the
// one shown: the STRIP view goes off, and a new sheet is chosen (not held),
// laid out as a grid from its first page.
void toggle_sheet(App& app, StripKind kind);

// The histogram with the fold button beside it; true when the button was
// clicked.
bool fold_row(App& app);

// The verdict under the histogram: whites are tested first, each against a
// share of 0.0005.
std::string_view clipping_verdict(const Histogram& histogram);

// Remakes the look baseline when it was made for another look name: the
// preset file of that name (the user's copy first), or the defaults when
// the name is empty, not a plain file name, or the file does not read.
void refresh_look_baseline(App& app);

// The size of each of the simple mode's knobs for an available width.
float knob_size(float available);

// The order of the simple mode's looks: favourites first, each part in the
// listing order.
std::vector<std::size_t> simple_look_order(std::span<const std::filesystem::path> presets,
                                           std::span<const std::string> favourites);

// The row strip and the STRIP view's follow of the focused row (after the
// stack has drawn its rows this frame).
void row_strip(App& app);
void strip_follow(App& app);

}  // namespace orvan::develop
