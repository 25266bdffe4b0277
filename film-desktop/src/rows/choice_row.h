#pragma once
// The choice row: one camera-back setting with a few values as a row of the
// inspector, shaped like a setting row: the label on the left, a track with
// one tick per choice, the value's text on the right. Click or drag along
// the track, double-click it for the neutral choice, or step with Left and
// Right while the row holds the row focus. The row registers itself in the
// row memory as the row of its camera-back dial, so the STRIP view and the
// row strip know which dial the focused row is.
//
// The six instances turn the camera controls into an index and back; the
// caller touches the strip subject and asks for a render when one reports a
// change.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "controls.h"
#include "edit/settings/dials.h"

namespace orvan::rows {

inline constexpr float CHOICE_ROW_HEIGHT = 28;

struct ChoiceResponse {
    bool changed = false;  // the index after the call differs from before
    bool hovered = false;
    bool focused = false;
    bool clicked = false;  // the row or its track took a primary click
};

// Where the track's choice i lies for `count` choices over [left, left + width]:
// evenly from end to end, or the middle for fewer than two.
float choice_x(std::uint32_t i, std::uint32_t count, float left, float width);
// The index under a pointer at x (clamped to the track, halves away from 0).
std::uint32_t choice_at(float x, std::uint32_t count, float left, float width);

// One row; `index` is read and may be changed (kept within 0..count − 1).
ChoiceResponse choice_row(CameraDial dial, std::string_view label, std::uint32_t& index,
                          std::uint32_t count, std::uint32_t reset,
                          const std::function<std::string(std::uint32_t)>& value_text);

}  // namespace orvan::rows

// The six instances, with the index mappings and value texts they show.
namespace orvan::choice_rows {

// Positions and stored values.
std::uint32_t rating_index(std::int32_t rating_thirds);  // rating + 6, within 0..15
std::int32_t rating_of(std::uint32_t index);             // clamped to −6..9
// The filter's place on the dial (a code above 9 sits at 0).
std::uint32_t filter_index(LensFilter f);
LensFilter filter_of(std::uint32_t index);

// Value texts. S is the box speed of the stock in use.
std::string rating_text(std::int32_t rating_thirds, float box_speed);
std::string expired_text(std::uint32_t index);

// The rows over the camera controls; true when the control changed.
bool rating(CameraControls& c, float box_speed);
bool process(CameraControls& c);
bool expired(CameraControls& c);
bool effect(CameraControls& c, std::string_view label = "Front slot");
bool filter(CameraControls& c);
bool toner(CameraControls& c);

}  // namespace orvan::choice_rows
