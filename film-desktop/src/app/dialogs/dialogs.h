#pragma once
// The bodies of the export, copy-settings and remove-frames dialogs: their
// texts, choices and button rows. The flows around them (when Enter
// counts, what confirming starts) are the App's export_dialog, copy_dialog
// and remove_frames_flow (remove.cpp); the modal frame is modal.h's.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/dialogs/modal.h"

namespace orvan::dialogs {

// ---- Export ----

// "Export this photo", "Export several photos", "Export the bag ({})".
std::string export_title(ExportScope scope, std::size_t bag_frames);
// The bag frames of every listed roll.
std::size_t bag_count(const App& app);
// The title, the format and size sections, the GPS box and the buttons
// ("Choose where…" on the desktop, "Export" in phone mode).
ButtonRow export_dialog_body(App& app, ExportScope scope);

// ---- Copy settings ----

// A part as the dialog names it: its section's name ("Frame" for the
// framing). The roll page's frame page names that part "Crop & turn".
std::string_view copy_part_label(std::size_t id);
std::string_view frame_page_part_label(std::size_t id);
// What a run starts with: the parts that belong to a look ticked, those
// that belong to one photo (light, masks, spots, lens corrections, crop)
// not.
develop::SectionFlags default_copy_ticks();
// The ids of the ticked parts, in order.
std::vector<std::size_t> ticked_section_ids(const develop::SectionFlags& ticks);
// The title, the grid of parts, All / None, the note and the buttons.
ButtonRow copy_settings_body(develop::SectionFlags& ticks);

// ---- Removing ----

// "1 {}" or "{} {}s".
std::string count_text(std::size_t n, std::string_view word);
// The remove-frames dialog is wider than the others.
inline constexpr float REMOVE_WIDTH = 360;
// The title, the text about the roll's folder and the buttons.
ButtonRow remove_frames_body(std::size_t left_out, std::string_view roll_name);
inline constexpr std::string_view REMOVE_RECENT_HOVER =
    "Orvan forgets it and its edit. The photo file stays where it is.";
inline constexpr std::string_view REMOVE_ROLL_HOVER =
    "Off the list of rolls. The folder and its photos stay.";
// The "Remove from Orvan" entry of a context menu: a click puts `path`
// into `slot` (the row's owner carries it out after the menu).
void remove_entry(const std::filesystem::path& path, std::string_view hover,
                  std::optional<std::filesystem::path>& slot);

}  // namespace orvan::dialogs
