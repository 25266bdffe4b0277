#include "app/looks.h"

#include <fmt/format.h>

#include "film/stock_file.h"
#include "glue/names.h"
#include "interchange/lut.h"
#include "persist/folders.h"

namespace orvan::looks {

namespace {

bool plain_name(const std::string& name) {
    const std::filesystem::path p(name);
    return !name.empty() && p.filename() == p && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

std::string with_extension(std::string name, std::string_view ext) {
    if (std::filesystem::path(name).extension().empty()) name += ext;
    return name;
}

}  // namespace

LoadedLook LoadedLook::resolve(Look look) {
    LoadedLook out;
    if (look.stock) {
        const std::string name = names::legacy_preset_name(*look.stock);
        if (names::equal_ignoring_ascii_case(name, "builtin")) {
            out.stock = NamedStock{name, nullptr};
        } else if (!plain_name(name)) {
            out.errors.push_back(fmt::format("the stock name leaves its folder: {}", name));
        } else {
            const std::string file = with_extension(name, ".toml");
            const auto path = folders::existing_copy(folders::entry("stocks"), file);
            auto stock = path ? stock::load_stock(*path) : std::unexpected(path.error());
            if (stock)
                out.stock = NamedStock{file, std::make_shared<const FilmStock>(std::move(*stock))};
            else
                out.errors.push_back(fmt::format("{}: {}", file, stock.error()));
        }
    }
    if (look.lut) {
        const std::string name = names::legacy_preset_name(*look.lut);
        if (!plain_name(name)) {
            out.errors.push_back(fmt::format("the LUT name leaves its folder: {}", name));
        } else {
            const std::string file = with_extension(name, ".cube");
            const auto path = folders::existing_copy(folders::entry("luts"), file);
            if (!path) {
                out.errors.push_back(path.error());
            } else if (auto lut = Lut3d::load(*path)) {
                out.lut = NamedLut{file, std::make_shared<const Lut3d>(std::move(*lut))};
            } else {
                out.errors.push_back(fmt::format("{}: {}", file, lut.error().text()));
            }
        }
    }
    out.look = std::move(look);
    return out;
}

std::vector<std::filesystem::path> list_stock_files() {
    return folders::list_files(folders::entry("stocks"), "toml");
}

std::vector<std::filesystem::path> list_preset_files() {
    return folders::list_files(folders::entry("presets"), "toml");
}

}  // namespace orvan::looks
