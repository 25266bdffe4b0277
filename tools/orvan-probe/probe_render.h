#pragma once
// What a render of a photo under a look needs, read the one way the render
// and export commands share: the look (format 1 upgraded) with its camera
// back folded in, its stock from a stocks folder, its LUT from a LUT folder
// and the photo's lens correction from a lensfun folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "edit/look.h"
#include "film/stock.h"
#include "lens/correction.h"
#include "lut.h"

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

// The program's built-in stocks.
std::filesystem::path builtin_stocks();

std::expected<RenderInputs, std::string> render_inputs(const std::filesystem::path& look,
                                                       const std::filesystem::path& photo,
                                                       const RenderFolders& folders);

}  // namespace orvan::probe
