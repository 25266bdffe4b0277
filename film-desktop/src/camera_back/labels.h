#pragma once
// The camera-back controls' full names, the colour filters' swatch colours
// and meter compensation, and the texts built from them. The short codes on
// the dials ("Y8", "GND1", …) are the settings model's own
// (`controls::short_label`).

#include <imgui.h>

#include <string>
#include <string_view>

#include "controls.h"

namespace orvan::camera_back {

// "No filter", "Yellow", … "Fluorescent (magenta)" by stored value; a value
// outside the enumeration has the name of none.
std::string_view filter_name(LensFilter f);
std::string_view process_name(Process p);      // "Normal" …
std::string_view effect_name(EffectFilter e);  // "No effect filter" …
std::string_view toner_name(Toner t);          // "No toner" …

// How much more exposure the meter asks for behind the filter, in stops:
// the filter's transmission weighed as luminance (0 for no filter).
float meter_stops(LensFilter f);
// "No filter", else "{name} · meter +{:.1} stops".
std::string filter_text(LensFilter f);

// The swatch colour of a filter (opaque; none has none: 0).
ImU32 swatch_colour(LensFilter f);

}  // namespace orvan::camera_back
