#pragma once
// Looks with the files they name loaded, and the lists of preset and stock
// files. A look names its stock and LUT by file name only: the stock is
// read from the "stocks" folders ("builtin" in any letter case is the
// built-in stock, read from no file), the LUT from the "luts" folders (an
// .xmp as a Lightroom profile, anything else as .cube), the user's copy
// before the built-in one, old names through the legacy-name table. A name
// must be a plain file name: one with a folder part, "..", or a root is
// refused, so a look from a recipe code or pasted text reads nothing
// outside its folder. A file that does not load never stops the look: its
// part stays absent and the problem is kept in `errors`.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "controls.h"
#include "edit/settings/look.h"
#include "edit/settings/params.h"
#include "history/history.h"

namespace orvan {
class App;
}

namespace orvan::looks {

struct LoadedLook {
    // "stock {}: {}" then "LUT {}: {}" (file name, problem): at most two.
    std::vector<std::string> errors;
    // The stock's name (after the legacy names, as the look writes it, no
    // extension added) and its record; "builtin" with no record for the
    // built-in stock.
    std::optional<NamedStock> stock;
    // The LUT's file name (with its extension) and the table.
    std::optional<NamedLut> lut;
    EditParams params;
    std::optional<CameraControls> camera;

    // Never fails: problems go to `errors`. Reads the files every time.
    static LoadedLook resolve(Look look);
    // A look file read whole and resolved; the read or parse error's text.
    static std::expected<LoadedLook, std::string> parse(const std::filesystem::path& path);
};

// A look text as the edit files, the session and the snapshots keep it: an
// empty text is the default look (not a look of the first format to be
// upgraded); anything else is read with `Look::from_toml`.
std::expected<Look, std::string> look_from_text(std::string_view text);

// One entry of the stock sheet or the preset sheet.
struct SheetEntry {
    std::variant<StockRef, std::shared_ptr<const LoadedLook>> kind;
    std::filesystem::path path;

    bool is_stock() const { return kind.index() == 0; }
};
// A stock file as a sheet entry; none when it does not load.
std::optional<SheetEntry> load_stock_entry(const std::filesystem::path& path);
// A preset file as a sheet entry; none when it does not read.
std::optional<SheetEntry> load_preset_entry(const std::filesystem::path& path);

// The entries of the stock sheet: every stock file that loads, in order
// (the others are left out without a word).
std::vector<SheetEntry> load_stock_entries(std::span<const std::filesystem::path> files);
// The entries of the preset sheet, and how many files gave none.
struct PresetEntries {
    std::vector<SheetEntry> entries;
    std::size_t unread = 0;
};
PresetEntries load_preset_entries(std::span<const std::filesystem::path> files);
// "{} preset file(s) could not be read; the strip leaves them out"; none
// when every file was read.
std::optional<std::string> unread_presets_status(std::size_t unread);

// The stock files of the user's and built-in "stocks" folders.
std::vector<std::filesystem::path> list_stock_files();
// The preset files of the user's and built-in "presets" folders.
std::vector<std::filesystem::path> list_preset_files();

// The application's lists: the simple-layout switch (switching it on lists
// the presets again), the presets read again (dropping everything read from
// them: the library's entries and thumbnails, the sheet's entries and the
// look section's copy of its preset, so a file written over is read again),
// the stocks read again.
void list_preset_files(App& app, bool simple);
void reload_presets(App& app);
void list_stock_files(App& app);

// The status after a look was loaded under `label`: "Loaded {}", or
// "Loaded {}, but could not load its {}" with the problems joined by "; ".
std::string loaded_status(const std::vector<std::string>& problems, std::string_view label);

}  // namespace orvan::looks
