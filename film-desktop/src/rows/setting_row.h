#pragma once
// The setting row: one numeric setting as one row of the inspector, a label,
// a coloured track with a handle and a number field. Drag or click the track
// (Shift: five times finer, relative to the handle), double-click it to
// reset, Alt+scroll over it to step, drag the number or click it to type;
// the row that holds the row focus steps with Left and Right (ten steps with
// Shift) and shows a strip of previews under itself.
//
// A row knows which setting it edits from the address of the float it is
// given: a field of the settings record the row memory was given this frame
// (`row_memory::begin_frame`) has a slot, a label entry (its colour stops and
// full name), the focus and the strip. Any other float (a quotient, a
// working copy of a mask's settings) is a plain row, identified by its label
// in the toolkit's id stack: give such rows unique labels or push an id.
//
// Two forms: the full row above on the desktop, once the row memory has
// been prepared this frame; before that (and always in the phone layout) a
// compact row, the toolkit's own slider with the same double-click, Shift
// and Alt+scroll rules.
//
// A section is a table of rows:
//
//     constexpr std::array<rows::Row, 2> TONE = {{
//         {"Contrast", &EditParams::contrast, SliderSpec::centred(0.25f, 1, 2.5f)},
//         {"Highlights", &EditParams::highlights, SliderSpec::centred(-1, 0, 1),
//          "Lightroom's Highlights (with the film off): …"},
//     }};
//     changed |= rows::setting_rows(app.settings, TONE);
//
// or one call per row when it needs more than the table holds:
//
//     changed |= rows::setting_row(s.exposure_ev, 0, EXPOSURE, "Exposure").changed;

#include <span>
#include <string>
#include <string_view>

#include "edit/settings/params.h"
#include "sliders/spec.h"

namespace orvan::rows {

// What one row did this frame.
struct Response {
    bool changed = false;           // this call wrote a new stored value
    bool hovered = false;           // the pointer is over the row (enabled)
    bool hovered_disabled = false;  // the pointer is over the row of a disabled group
    bool focused = false;           // the row holds the row focus
    bool active = false;            // being dragged or typed into
    // The setting's full name when the row's label is a shorter one ("Hue"
    // for Red Hue); the row shows it as its hover text.
    std::string hover_text;

    // Shows a hover text while the pointer rests on the enabled row (after
    // the row's own); returns the response for chaining.
    const Response& on_hover(std::string_view text) const;
    // Shows a hover text while the pointer rests on the row of a disabled
    // group (why it is disabled).
    const Response& on_disabled_hover(std::string_view text) const;
};

// One row over `value`; `reset` is what a double-click restores (the
// sections pass the setting's default).
Response setting_row(float& value, float reset, const sliders::SliderSpec& spec,
                     std::string_view label);

// One row of a section's table: its label, the setting, its spec and an
// optional hover text; the reset value is the setting's default.
struct Row {
    std::string_view label;
    float EditParams::*field = nullptr;
    sliders::SliderSpec spec;
    std::string_view hover = {};
};

// Draws the rows top to bottom over the settings; true when any changed.
bool setting_rows(EditParams& settings, std::span<const Row> rows);

}  // namespace orvan::rows
