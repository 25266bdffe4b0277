// What the bars, menus and keys call of panels and workers that live in
// modules of their own. The photo dialogs are here; the others are filled
// in by the modules that own them and until then do nothing.

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <new>

#include "app/app.h"
#include "app/bars.h"
#include "app/dropped.h"
#include "persist/folders.h"
#include "persist/settings_folder.h"

namespace orvan {

namespace {

// "Images": every photo extension in lower and in upper case; "All files".
std::vector<platform::FileFilter> photo_filters() {
    platform::FileFilter images{"Images", {}};
    for (const auto ext : photo_extensions()) images.extensions.emplace_back(ext);
    for (const auto ext : photo_extensions()) {
        std::string upper(ext);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        images.extensions.push_back(std::move(upper));
    }
    return {std::move(images), platform::FileFilter{"All files", {"*"}}};
}

}  // namespace

void App::open_dialog(OpenPurpose purpose) {
    if (phone) {
        // The phone library: the folder browser for photos, the fixed lists
        // of presets and LUTs for looks.
        const auto p = static_cast<std::uint8_t>(purpose);
        switch (purpose) {
            case OpenPurpose::photo:
            case OpenPurpose::reference:
                phone_library = PhoneLibrary::browser(p, phone->sources, photo_extensions());
                break;
            case OpenPurpose::preset:
            case OpenPurpose::look_b:
                phone_library = PhoneLibrary::fixed(p, looks::list_preset_files());
                break;
            case OpenPurpose::lut:
                phone_library =
                    PhoneLibrary::fixed(p, folders::list_files(folders::entry("luts"), "cube"));
                break;
        }
        return;
    }
    if (!services.dialogs) return;
    std::optional<std::filesystem::path> picked;
    switch (purpose) {
        case OpenPurpose::photo:
        case OpenPurpose::reference:
            picked = services.dialogs->open_file("Open a photo", photo_filters(), std::nullopt);
            break;
        case OpenPurpose::preset:
            picked = services.dialogs->open_file(
                "",
                {{"Preset", {"toml", "xmp", "XMP"}}, {"Lightroom preset (.xmp)", {"xmp", "XMP"}}},
                folders::dialog_start_dir(folders::entry("presets"), "toml"));
            break;
        case OpenPurpose::lut:
            picked = services.dialogs->open_file(
                "", {{"3D LUT (.cube)", {"cube", "CUBE"}}},
                folders::dialog_start_dir(folders::entry("luts"), "cube"));
            break;
        case OpenPurpose::look_b:
            picked = services.dialogs->open_file(
                "", {{"Preset", {"toml"}}},
                folders::dialog_start_dir(folders::entry("presets"), "toml"));
            break;
    }
    if (picked) open_picked(purpose, *picked);
}

void App::open_picked(OpenPurpose purpose, const std::filesystem::path& path) try {
    switch (purpose) {
        case OpenPurpose::photo:
            open_photo(path);
            break;
        case OpenPurpose::preset:
            if (drops::lower_extension(path) == "xmp")
                import_xmp(path);
            else
                load_preset(path);
            break;
        case OpenPurpose::lut:
            load_lut(path);
            break;
        case OpenPurpose::look_b: {
            auto look = Look::load(path);
            if (!look) {
                status = fmt::format("Could not load look B: {}", look.error());
                break;
            }
            look_b = LookB{file_name_text(path), look->params};
            needs_render = true;
            break;
        }
        case OpenPurpose::reference:
            matcher::load_reference(matcher, path);
            break;
    }
} catch (const std::bad_alloc&) {
    // A file from outside too large to read ends only its own opening.
    status = fmt::format("Not enough memory to open {}", file_name_text(path));
}

}  // namespace orvan
