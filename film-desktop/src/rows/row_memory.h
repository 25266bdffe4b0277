#pragma once
// The row memory: which setting row of the inspector holds the row focus,
// the order the rows were drawn in the last frame (so Up and Down move the
// focus through them), what each settings slot's row shows, and the row
// strip offered for the focused setting. One record per GUI context, kept in
// its per-id memory under "orvan_rows"; never saved.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/frame.h"
#include "platform/textures.h"
#include "sliders/spec.h"

namespace orvan {
struct EditParams;
}

namespace orvan::row_memory {

// What a registered row edits.
struct SettingTarget {
    sliders::SliderSpec spec;
    std::uint32_t slot = 0;  // settings slot index 0..459 (byte offset / 4)
    bool operator==(const SettingTarget&) const = default;
};
struct DialTarget {
    std::uint8_t dial = 0;  // 0 rating, 1 filter, 2 process, 3 expired, 4 effect, 5 toner
    bool operator==(const DialTarget&) const = default;
};
using RowTarget = std::variant<std::monostate, SettingTarget, DialTarget>;

// One small preview of a setting at one slider position.
struct RowStripCell {
    std::string label;   // the position's value text
    float position = 0;  // a position of the row's SliderSpec
    platform::TextureHandle texture;
};
struct RowStripOffer {
    std::vector<RowStripCell> cells;
    std::uint32_t slot = 0;
};

struct RowMemory {
    std::vector<std::uint64_t> previous_rows;
    std::vector<std::uint64_t> current_rows;
    std::optional<RowStripOffer> strip_offer;
    RowTarget focused_target;
    std::map<std::uint32_t, RowTarget> slot_targets;
    const EditParams* settings_address = nullptr;
    std::uint64_t focused_row = 0;  // 0: none
    // The row that keeps the space of the strip of previews: the focused one,
    // once no pointer button is held, so a press that moves the focus does
    // not move the rows under the pointer before its release.
    std::uint64_t strip_row = 0;
    // Rows whose strip went to a row the pointer took the focus to: each
    // keeps the strip's space, empty, while the pointer may rest on a row
    // below it, so the rows under the pointer stay put after the release.
    // `kept_spaces` is read this frame; a row still keeping its space puts
    // itself in `next_kept_spaces`.
    std::vector<std::uint64_t> kept_spaces;
    std::vector<std::uint64_t> next_kept_spaces;
    bool focus_by_pointer = false;  // the last focus change came with a pointer button
    bool desktop_rows = false;
};

// The record of the current GUI context (created on first use).
RowMemory& memory();

// Row ids.
std::uint64_t setting_row_id(const void* value);
std::uint64_t choice_row_id(std::string_view label);

// Starts the desktop develop frame: publishes the settings address, moves
// this frame's rows to the previous list, drops the focus on Escape (unless
// a text field has the keyboard) and moves it by Up (which wins) or Down
// through the previous frame's order, without wrapping; while no pointer
// button is held the strip's space follows the focus.
void begin_frame(const EditParams* settings, bool up, bool down, bool escape, bool typing);
// The same with Up, Down and Escape taken from the frame's key presses.
void begin_frame(const EditParams* settings, const platform::Frame& frame, bool typing);
// Records a row for this frame; true when it holds the row focus.
bool register_row(std::uint64_t row, const RowTarget& target);
void take_focus(std::uint64_t row);
RowTarget focus();
std::optional<std::vector<RowStripCell>> pending_for(std::uint32_t slot);
void set_pending(std::optional<RowStripOffer> offer);
RowTarget slot_target(std::uint32_t slot);
const EditParams* settings_address();
// Whether the strip's space lies with the focused row. While it does not
// (a click moved the focus), the page asks for another frame: the rows move
// once the button is up, which may be no input event away.
bool strip_settled();
// Whether the row keeps, empty, the space of a strip that the pointer moved
// to another row (the space starts at `space_top`): while a button is held
// or the pointer lies on the panel below that top. Once not, it is gone.
bool keeps_space(std::uint64_t row, float space_top);
bool desktop_rows();
// The settings slot of a value inside the published settings record, or
// none when it lies outside it.
std::optional<std::uint32_t> slot_of(const void* value);

}  // namespace orvan::row_memory
