#pragma once
// The track of a setting row: a colour band when the setting has colour
// stops (a temperature's blue to amber, a hue's circle), else a thin groove
// with an accent bar from the zero point to the handle; and the handle.
// Paints only; senses nothing.

#include <imgui.h>

#include <span>

#include "sliders/spec.h"

namespace orvan::sliders {

// A colour at a place along the track (0 left, 1 right). A list that names a
// place twice with two colours makes a hard edge there.
struct ColourStop {
    float at = 0;
    ImU32 colour = 0;
};

// Where a position lies along the track, 0..1: (clamp(p, lo, hi) − lo) /
// (hi − lo); 0 for an empty range.
float track_fraction(const SliderSpec& spec, float position);

// The accent bar of a track without stops: from the zero point to the
// handle, left end first, as fractions of the width.
struct Span {
    float from = 0;
    float to = 0;
};
Span accent_span(const SliderSpec& spec, float position);

// Paints the track into [min, max] for the position, clipped to the
// rectangle grown by 2 points.
void track(ImDrawList* painter, ImVec2 min, ImVec2 max, std::span<const ColourStop> stops,
           const SliderSpec& spec, float position);

}  // namespace orvan::sliders
