#pragma once
// What a render of a photo under a look needs, read the one way the render
// and export commands share: the look (format 1 upgraded) with its camera
// back folded in, its stock from a stocks folder, its LUT from a LUT folder
// and the photo's lens correction from a lensfun folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "edit/settings/look.h"
#include "film/stock.h"
#include "interchange/lut.h"
#include "lens/correction.h"

namespace orvan::probe {

struct RenderInputs {
    Look look;
    EditParams params;  // the effective settings
    std::optional<FilmStock> stock;
    std::optional<Lut3d> lut;
    LensCorrection lens;
};

struct RenderFolders {
    std::filesystem::path stocks;
    std::optional<std::filesystem::path> luts;
    std::optional<std::filesystem::path> lensfun;
};

// PHOTO LOOK OUT followed by option pairs; otherwise the usage goes to
// standard error.
bool photo_look_out(std::span<const std::string_view> args, const char* usage);

// Takes --stocks, --luts or --lensfun into `folders`; false for any other
// key.
bool folder_option(std::string_view key, std::string_view value, RenderFolders& folders);

// The program's built-in stocks.
std::filesystem::path builtin_stocks();

std::expected<RenderInputs, std::string> render_inputs(const std::filesystem::path& look,
                                                       const std::filesystem::path& photo,
                                                       const RenderFolders& folders);

}  // namespace orvan::probe
