#pragma once
// A look with the files it names loaded: its stock from the "stocks"
// folders (the name passed through the legacy names; "builtin" is the
// built-in stock) and its LUT from the "luts" folders. Files that do not
// load leave their part absent, with the error kept.

#include <optional>
#include <string>
#include <vector>

#include "edit/settings/look.h"
#include "history/history.h"

namespace orvan::looks {

struct LoadedLook {
    Look look;
    std::optional<NamedStock> stock;  // the stock handle is null for the built-in stock
    std::optional<NamedLut> lut;
    std::vector<std::string> errors;

    static LoadedLook resolve(Look look);
};

// The stock files of the user's and built-in "stocks" folders.
std::vector<std::filesystem::path> list_stock_files();
// The preset files of the user's and built-in "presets" folders.
std::vector<std::filesystem::path> list_preset_files();

}  // namespace orvan::looks
