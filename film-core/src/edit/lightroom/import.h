#pragma once
// Importing a Lightroom or Camera Raw preset as a look: its settings
// converted into edit settings, its look profile split off as an XMP text
// the caller saves as the look's LUT, and a list of what the program cannot
// reproduce ("not carried"), which also goes into the look's description.
//
// Common rules. The steps read the preset's settings map (edit/lightroom/lightroom.h)
// with `finite_number`, `text`, `flag` and list values; a key that does not
// read as its kind is absent and its setting keeps its default. Nothing here
// fails but a text without any `crs:` setting. Steps run in this order: the
// look block (its settings folded into the map at the look's amount), tone
// and presence, colour, effects, detail and lens.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/lightroom/lightroom.h"
#include "edit/settings/look.h"

namespace orvan {

// A look profile split off a preset: its name and the XMP text to save.
struct LookProfile {
    std::string name;
    std::string xmp;

    bool operator==(const LookProfile&) const = default;
};

struct PresetImport {
    std::string name;
    std::vector<std::string> not_carried;  // in the order of the steps, each once
    Look look;                             // no stock, LUT or camera controls
    std::optional<LookProfile> profile;
};

namespace lightroom {

// ---- conversions of the preset's settings (after the look block) ----
// Basic panel tone of the 2012 process, point curves, parametric curve,
// presence; may add "Curve: Refine Saturation".
void convert_tone(const LightroomSettings& settings, EditParams& edit, std::vector<std::string>& not_carried);
// Black and white with its grey mix, white balance, HSL mixer, Point Color,
// colour grading (and split toning), calibration; may add "B&W style
// amount", "Point Color" and "Point Color: {} more colours".
void convert_colour(const LightroomSettings& settings, EditParams& edit,
                    std::vector<std::string>& not_carried);
// Post-crop vignette, grain, sharpening, noise reduction, lens switches.
void convert_effects(const LightroomSettings& settings, EditParams& edit);

// The white balance counts as custom (so the absolute Temperature and Tint
// are read) when WhiteBalance has no text or its text is "Custom".
bool custom_white_balance(const LightroomSettings& settings);
// An absolute Temperature Lightroom accepts: 2000 to 50000 K. Outside it
// the value is not carried.
bool usable_kelvin(float kelvin);

// ---- the look block ----
struct TakenLook {
    std::optional<LookProfile> profile;
    std::vector<std::string> messages;  // the import decides whether they are listed
    std::optional<float> amount;        // present when the look was taken over
};

// Splits the look: its tables and usable curve into a profile XMP (read
// back to be sure it loads), its settings merged into `settings`. A table
// that cannot be had, or a profile that does not read back, gives one
// message "Profile: {name} ({reason})" and leaves the settings as they were.
TakenLook take_look(LightroomSettings& settings, const LookBlock& block, const TableFinder& finder);
// The look-profile XMP text of a block with the tables found for it.
std::string write_look_profile(const LookBlock& block, std::optional<std::string_view> look_table,
                               std::optional<std::string_view> rgb_table, bool curve_usable);
// Folds the look's settings into the preset's at the look's amount. The
// preset's absolute white balance is kept: when the preset gives
// Temperature (or Tint) under a custom white balance and no incremental
// value of its own, the look's IncrementalTemperature (IncrementalTint) is
// not written over it, and "Profile: {}'s white balance" is added when the
// look's shift is thereby left out.
void merge_look(LightroomSettings& settings, const LookBlock& block, std::vector<std::string>& messages);

// ---- the import ----
// Error "not a Lightroom or Camera Raw preset" for a text without settings.
std::expected<PresetImport, std::string> import_preset(std::string_view text, std::string_view fallback_name,
                                                       const TableFinder& finder);

// "Adobe Standard…", "Adobe Color…" or exactly "Embedded".
bool is_standard_profile(std::string_view name);

}  // namespace lightroom
}  // namespace orvan
