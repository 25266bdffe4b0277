#pragma once
// The camera-back controls of the camera page, drawn like the back of a
// film camera: the rating dial marked in film speeds, circular dials for the
// expiry and the toner, notched switches for the effect filter and the
// process, and a row of colour swatches for the filter. Each reads one field
// of the camera controls every frame, writes a newly chosen value at once,
// and tells whether the value changed. Drawing never writes: a stored value
// outside a control's range is shown at its end and kept until the user
// moves the control. The caller touches the strip subject and asks for a
// render.
//
// The circular dials turn by dragging (right or up turns up), 18 points a
// step (12 for the rating); what a drag leaves over counts toward the next.

#include <imgui.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "controls.h"

namespace orvan::camera_back {

inline constexpr float DIAL_SIZE = 120;
inline constexpr float RATING_DIAL_SIZE = 170;
inline constexpr float DIAL_STEP = 18;
inline constexpr float RATING_STEP = 12;
inline constexpr float NOTCH = 46;
inline constexpr float SWATCH = 30;
// The rating dial's width with the speeds written round it.
inline constexpr float RATING_DIAL_REACH = 196;

// The cell of a notched switch of `cells` in a line `available` wide:
// NOTCH, or narrower so that the switch fits (at least a point).
float notch_width(float available, std::uint32_t cells);
// The filter swatches in a row: all ten when they fit, else two rows of
// five.
std::uint32_t swatches_per_row(float available);
// The rating dial drawn smaller where its speeds would not fit: 1, or less.
float rating_dial_scale(float available);

// A drag joined to the remainder: steps of `per_step` points (towards zero)
// and what is left.
struct Turn {
    int steps = 0;
    float remainder = 0;
};
Turn turn(float remainder, ImVec2 drag, float per_step);

// The direction of entry i of m + 1 on a circular dial, in degrees (y
// down): −225 at i = 0, clockwise over 270 degrees to +45 at i = m.
float dial_angle(std::uint32_t i, std::uint32_t m);
// The direction of a rating (−6..9 thirds) on the rating dial.
float rating_angle(std::int32_t rating_thirds);
// The cell of a notched switch or the swatch row under a pointer x.
std::uint32_t cell_at(float x, float left, float cell, std::uint32_t cells);

// The shared circular dial: one tick and label per entry, `index` marked;
// `label` under it between "−" and "+". The chosen index.
std::uint32_t dial(std::string_view id, std::uint32_t index, std::span<const std::string> labels,
                   std::string_view label, std::string_view hover);

bool rating_dial(std::int32_t& rating_thirds, float box_speed);
bool expired_dial(std::uint8_t& expired);
bool toner_dial(Toner& toner);
bool effect_dial(EffectFilter& effect);
bool process_dial(Process& process);
bool filter_dial(LensFilter& filter);

}  // namespace orvan::camera_back
