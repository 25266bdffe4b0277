#pragma once
// What the Look tools section does with look B and the look-match panel's
// answers, for the section and its tests.

#include <filesystem>

#include "interchange/lut.h"
#include "matcher/panel.h"

namespace orvan {
class App;
}

namespace orvan::develop {

// Look B goes and the mix is back at 0.
void drop_look_b(App& app);

// Applies what the look-match panel returned: matched settings (look B
// dropped, the reference no longer shown), a LUT to save and use (through
// the LUT save dialog), or the reference dialog.
void apply_match(App& app, matcher::MatchAction action);

// Writes the fitted LUT to `path` and uses it as the own LUT, with the
// settings it was fitted on; on failure only the status line changes.
bool save_matched_lut(App& app, const std::filesystem::path& path, Lut3d lut,
                      const EditParams& fitted_on);

// The look-match inputs of the open photo: its working picture (framed), the
// effective settings (look B mixed in), the camera controls, the stock in use.
matcher::MatchInputs match_inputs(const App& app);

}  // namespace orvan::develop
