#pragma once
// The look library: the develop page's left panel. Every preset with a
// small rendering of the open photo in that look, the search box and the
// category chips that narrow the list, the groups, the stars, and a click
// that applies the look; the history and snapshots in its lower part.
// Everything runs on the GUI thread, the thumbnails included (three a
// frame, rendered on the CPU from a copy at most 128 pixels long).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/library/entries.h"
#include "app/theme.h"
#include "platform/frame.h"

namespace orvan {
class App;
}

namespace orvan::library {

inline constexpr std::size_t THUMBS_PER_FRAME = 3;
inline constexpr std::uint32_t THUMB_SOURCE_SIDE = 128;

// The entries rebuilt from `App::presets` when that list differs from the
// one they were built from (the thumbnails go with them).
void refresh_entries(App& app);
// While a photo is open: the small copy made again when the photo, its
// framing or its size changed (every thumbnail then goes), and up to three
// entries without a thumbnail rendered. True while some are still missing.
bool make_thumbnails(App& app);

// The colours of a look row's name and film line. The current row lies on
// the accent: its name in the strong text colour and its film line in the
// text colour, which stay readable there; other rows in the text and the
// weak text colour.
struct LookRowText {
    ImU32 name, film;
};
LookRowText look_row_text(const theme::Palette& p, bool current);

struct LookListClick {
    std::optional<std::string> star;           // the id of a star clicked
    std::optional<std::filesystem::path> row;  // the look of a row clicked
};

// The chips row: "All", then one chip per name; a click on the chosen chip
// goes back to "All".
void look_filter_chips(std::span<const std::string> names, std::optional<std::string>& category);
// The groups' rows, or "No look has those words." without any match.
void look_list(const App& app, std::span<const std::size_t> matching,
               std::span<const LookGroup> groups, LookListClick& click);

// The column is split in two, the looks above and the snapshots and the
// history below, at a share of its height the user can drag. Above keeps
// room for its search, chips and three rows of looks, below at least a
// strip: the lower part's height for a column `whole` high.
inline constexpr float DEFAULT_LOWER_SHARE = 0.4f;
inline constexpr float MIN_UPPER_H = 300;
inline constexpr float MIN_LOWER_H = 20;
float lower_part(float whole, float share);

// The whole panel, 260 wide (the per-frame update places it).
void library_panel(App& app, platform::Frame& frame);

}  // namespace orvan::library
