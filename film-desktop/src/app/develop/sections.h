#pragma once
// The twelve sections of the desktop inspector and what is fixed per
// section: its header's hover text, the settings slots it owns (which the
// copy of sections between edits uses too), whether the edit differs from
// the look's own values there (the change dot), what its RESET puts back,
// and the header row that carries the name, the dot and RESET.
//
// "The look's own values" are the look baseline's (state.h): the preset
// file of the look's name as it was read when the look was chosen, or the
// defaults when there is none.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/develop/pages.h"
#include "app/develop/state.h"
#include "controls.h"
#include "edit/settings/params.h"

namespace orvan {
class App;
}

namespace orvan::develop {

inline constexpr std::array<std::string_view, SECTION_COUNT> SECTION_HOVERS = {
    "The film you shot on, how it was rated and developed",
    "Brightness and contrast",
    "White balance, saturation, the colour mixer, colour grading, calibration",
    "Changes to one part of the photo: a gradient, an ellipse, or painted",
    "Heal or clone away dust, scratches and blemishes",
    "Filters in front of the lens",
    "Grain, and the red glow round bright lights",
    "How a negative is printed, toning, vignette, light leaks, the border",
    "Clarity, sharpening, noise reduction",
    "The lens profile's distortion, colour fringes and vignetting",
    "Turn, straighten and crop",
    "The preset in use, the look fader, matching a look, LUTs",
};

inline constexpr std::array<Section, SECTION_COUNT> ALL_SECTIONS = {
    Section::film,           Section::light,
    Section::colour,         Section::masks,
    Section::spot_removal,   Section::lens_filters,
    Section::grain_halation, Section::print_toning,
    Section::detail,         Section::lens_corrections,
    Section::frame,          Section::look_tools,
};

std::string_view section_name(Section s);
std::string_view section_hover(Section s);

// The settings slots (float index into the settings record, below 460) a
// section owns, in their fixed order; a new list each call. Masks, Spot
// removal, Frame and Look tools own none.
std::vector<std::uint32_t> section_controls(Section s);

// The float of the settings record at a slot (below 460), read and written.
float slot_value(const EditParams& settings, std::uint32_t slot);
void set_slot_value(EditParams& settings, std::uint32_t slot, float value);
// The slot of a setting by its offset in the record.
constexpr std::uint32_t slot_at(std::size_t offset) {
    return static_cast<std::uint32_t>(offset / sizeof(float));
}

enum class HeaderAction : std::uint8_t { none, toggle, reset };

// The header row of a section, 32 points high across the panel: the arrow
// and the name, and while `changed` the accent dot and RESET in its last 60
// points. Reset when RESET was clicked, toggle for a click elsewhere.
HeaderAction section_reset(Section s, bool open, bool changed);

// Whether the section differs from the look's own settings and camera
// controls: any of its settings (as floats; NaN never equal) or its other
// parts (the Film dials and stock, masks, spots, the filters, the toner and
// border, the framing).
bool section_differs(Section s, const App& app, const EditParams& own,
                     const CameraControls& own_camera);

// The section's RESET: its settings back to the look's own, and its other
// parts as the section says; needs a render and says so on the status line.
void reset_to_look(Section s, App& app, const EditParams& own, const CameraControls& own_camera);

// The stock part of Film's test: the stock in use is not the look's own by
// name, and the film matters (film amount above 0, or a named look).
bool film_differs_from_look(const App& app);

// The start state of the nine-ways view's axes: temperature, exposure,
// saturation and contrast, each step 1, no last direction.
NineWaysAxes strip_controls();

}  // namespace orvan::develop
