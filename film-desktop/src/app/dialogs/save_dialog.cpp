// Where a file the program writes goes: the native save dialog on the
// desktop (the proposed name filled in, an allowed extension checked), or
// a free name in the purpose's folder in phone mode, where no dialog opens.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "app/app.h"
#include "persist/folders.h"
#include "persist/shared_stock.h"
#include "photo/photo.h"
#include "support/utf8.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

// Turns a save purpose and a proposed name into the path to write to, or none when there is no
// folder or nothing was chosen. kind_of gives the extensions, filters and start folder a purpose
// allows. App::save_dialog needs them only on the desktop, where it passes them to the native
// dialog and checks the answer; in phone mode it joins the name to a folder instead. A path put
// together here goes through unique_path, while a chosen one with an allowed extension is returned
// as it is.
constexpr std::array<std::string_view, 5> EXPORT_EXTENSIONS = {"jpg", "jpeg", "png", "tif", "tiff"};

// The extension a name gets when the chosen one is not allowed, and the
// allowed ones.
struct Kind {
    std::string added;
    std::vector<std::string> allowed;
    std::vector<platform::FileFilter> filters;
    std::optional<fs::path> start;
};

Kind kind_of(SavePurpose purpose, std::string_view proposed) {
    Kind k;
    switch (purpose) {
        case SavePurpose::export_photo: {
            // The proposed name's own extension leads: "sky.png" makes "png" the added extension
            // and "PNG" the first filter, and a name with none counts as "jpg".
            std::string ext = photo::extension_of(fs::path(std::string(proposed)));
            if (ext.empty()) ext = "jpg";
            std::string upper = ext;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
                // Only ASCII letters change, whatever the locale: 'j' is 106, and 106 - 32 is 74,
                // 'J'.
                return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            });
            k.added = ext;
            k.allowed.assign(EXPORT_EXTENSIONS.begin(), EXPORT_EXTENSIONS.end());
            // Copies k.allowed, so the list has to be filled before this line.
            k.filters = {{upper, {ext}}, {"JPEG (8-bit) / PNG, TIFF (16-bit)", k.allowed}};
            break;
        }
        case SavePurpose::preset:
            k.added = "toml";
            k.allowed = {"toml"};
            k.filters = {{"Preset", {"toml"}}};
            k.start = folders::writable_dir(folders::entry("presets"));
            break;
        case SavePurpose::lut:
            k.added = "cube";
            k.allowed = {"cube"};
            k.filters = {{"3D LUT (.cube)", {"cube"}}};
            k.start = folders::writable_dir(folders::entry("luts"));
            break;
    }
    return k;
}

}  // namespace

std::optional<fs::path> App::save_dialog(SavePurpose purpose, std::string_view proposed) {
    if (phone) {
        fs::path folder = purpose == SavePurpose::export_photo ? phone->export_folder
                          : purpose == SavePurpose::preset
                              ? folders::entry("presets").user.value_or(fs::path())
                              : folders::entry("luts").user.value_or(fs::path());
        std::error_code ec;
        // The comma runs create_directories only for a folder that is not empty, then tests its
        // error. An empty folder leaves ec clear, which is why the message below has a text of its
        // own for that case.
        if (folder.empty() || (fs::create_directories(folder, ec), ec)) {
            status = fmt::format("Could not create {}: {}", settings::path_text(folder),
                                 ec ? ec.message() : std::string("no folder for it"));
            return std::nullopt;
        }
        return shared_stock::unique_path(folder / fs::path(std::string(proposed)));
    }
    if (!services.dialogs) return std::nullopt;
    Kind k = kind_of(purpose, proposed);
    // kind_of leaves the start folder unset for exports, so it is filled in here.
    if (purpose == SavePurpose::export_photo) k.start = export_start_folder();
    auto chosen = services.dialogs->save_file("", proposed, k.filters, k.start);
    if (!chosen) return std::nullopt;
    const std::string ext = photo::extension_of(*chosen);
    if (std::find(k.allowed.begin(), k.allowed.end(), ext) != k.allowed.end()) return chosen;
    // The extension goes after the whole chosen name and replaces nothing: "warm.v2" saved as a
    // preset becomes "warm.v2.toml".
    const std::string name =
        fmt::format("{}.{}", utf8::lossy(chosen->filename().native()), k.added);
    return shared_stock::unique_path(chosen->parent_path() / name);
}

}  // namespace orvan
