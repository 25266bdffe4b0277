#pragma once
// What a render of a photo under a look needs, read the one way the render
// and export commands share: the look (format 1 upgraded) with its camera
// back folded in, its stock from a stocks folder, its LUT from a LUT folder,
// the photo's lens correction from a lensfun folder and, from a photo-edit
// file as the program stores it, the framing, border, masks and spots (and
// the look, when LOOK is given as "-").

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "edit/local/masks.h"
#include "edit/settings/look.h"
#include "film/stock.h"
#include "interchange/lut.h"
#include "lens/correction.h"
#include "persist/photo_edit.h"

namespace orvan::probe {

struct RenderInputs {
    Look look;
    EditParams params;  // the effective settings
    std::optional<FilmStock> stock;
    std::optional<Lut3d> lut;
    LensCorrection lens;  // the fit, placed in the unframed photo
    PhotoEdit edit;       // framing, border, masks and spots; none without --edit
};

struct RenderFolders {
    std::filesystem::path stocks;
    std::optional<std::filesystem::path> luts;
    std::optional<std::filesystem::path> lensfun;
    std::optional<std::filesystem::path> edit;  // --edit: a photo-edit file
};

// PHOTO LOOK OUT followed by option pairs; otherwise the usage goes to
// standard error.
bool photo_look_out(std::span<const std::string_view> args, const char* usage);

// Takes --stocks, --luts, --lensfun or --edit into `folders`; false for any
// other key.
bool folder_option(std::string_view key, std::string_view value, RenderFolders& folders);

// The program's built-in stocks.
std::filesystem::path builtin_stocks();

// LOOK "-" takes the look of the --edit file (its default look when the
// file holds none).
std::expected<RenderInputs, std::string> render_inputs(const std::filesystem::path& look,
                                                       const std::filesystem::path& photo,
                                                       const RenderFolders& folders);

// A photo made ready for the render of an edit, as the program's export
// makes it: the local maps of the masks and spots for the photo's size, the
// picture framed, and the lens correction placed in the framed picture.
struct FramedPhoto {
    LinearImage picture;
    LensCorrection lens;
    std::optional<LocalMaps> locals;
};
FramedPhoto frame_photo(LinearImage photo, const RenderInputs& in);

}  // namespace orvan::probe
