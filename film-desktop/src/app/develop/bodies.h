#pragma once
// The section bodies the inspector's stack and its pages call. Each draws
// its headings, rows and choices top to bottom every frame over the open
// photo's state in the application object, keeps a changed flag for the
// frame, and sets `App::needs_render` once at its end when the flag is set.
// On the desktop (the row memory's rows flag set) the section headers carry
// the names and RESET, so a body draws its own sub-headings and reset
// buttons only in the phone layout (`widgets::clickable_row` draws nothing
// on the desktop).
//
// Each body lives in a file of its own (named beside each declaration);
// a body not written yet is an empty function there.

namespace orvan {
class App;
}

namespace orvan::film_picker {
void section(App& app);  // app/film_picker/picker.cpp
}
namespace orvan::masking {
void masks_panel(App& app);  // app/masking/panel.cpp
}
namespace orvan::spotting {
void spot_removal_panel(App& app);  // app/spotting/panel.cpp
}

namespace orvan::develop {

void light_section(App& app);         // light.cpp
void colour_section(App& app);        // colour.cpp
void filters_section(App& app);       // filters.cpp: filter, graduated ND, diffusion
void leak_section(App& app);          // filters.cpp: the light leak
void grain_section(App& app);         // grain.cpp
void halation_section(App& app);      // grain.cpp
void print_section(App& app);         // print.cpp
void split_toning_section(App& app);  // print.cpp
void vignette_section(App& app);      // print.cpp
void border_section(App& app);        // print.cpp
bool presence_section(App& app);      // presence.cpp: clarity, sharpening, noise; true on its reset
bool lens_section(App& app);          // presence.cpp: the lens corrections; true on its reset
void crop_section(App& app);          // crop.cpp
void look_tools_section(App& app);    // look_tools.cpp

}  // namespace orvan::develop
