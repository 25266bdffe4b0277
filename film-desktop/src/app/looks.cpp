/*
 * Turns a look that names its stock and LUT into one that holds them loaded, and keeps the App's
 * lists of preset and stock files. A preset goes from its path through LoadedLook::parse, which
 * reads the text, to resolve, which fetches the named files; a stock file is loaded directly,
 * without a look around it. Both end up as SheetEntry values that remember their path. The
 * functions taking the App replace its lists, and the reloading ones also drop what was built from
 * the old ones.
 */
#include "app/looks.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/app.h"
#include "film/stock_file.h"
#include "glue/names.h"
#include "interchange/lut.h"
#include "persist/folders.h"

namespace orvan::looks {

namespace {

// A name that stays inside its folder: no separator, not "." or "..", no
// root, not empty.
bool plain_name(const std::string& name) {
    // "." and ".." contain no separator, so the tests below would let them through.
    if (name.empty() || name == "." || name == "..") return false;
    // Both separators are refused on every platform, so a look is judged the same way wherever it
    // is opened.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    // A std::string can hold a NUL, but system calls that take a C string stop at it, so the file
    // opened would not be the name checked.
    if (name.find('\0') != std::string::npos) return false;
    const std::filesystem::path p(name);
    // On Windows "C:name" has a root without having any separator; the second test asks for
    // exactly one path component.
    return !p.has_root_path() && p.filename() == p;
}

// "warm" becomes "warm.toml", while "warm.v2" counts as having an extension and stays as it is.
std::string with_extension(std::string name, std::string_view ext) {
    if (std::filesystem::path(name).extension().empty()) name += ext;
    return name;
}

}  // namespace

LoadedLook LoadedLook::resolve(Look look) {
    // Old names are replaced before anything else, so the checks, the lookup and the messages
    // below all see the current name.
    if (look.lut) look.lut = names::legacy_preset_name(*look.lut);
    if (look.stock) look.stock = names::legacy_preset_name(*look.stock);
    LoadedLook out;
    if (look.stock) {
        const std::string& name = *look.stock;
        const std::string file = with_extension(name, ".toml");
        // Compared without an extension: "BuiltIn" matches and is stored as "builtin", but
        // "builtin.toml" is looked up as a file.
        if (names::equal_ignoring_ascii_case(name, "builtin")) {
            out.stock = NamedStock{"builtin", nullptr};
        } else if (!plain_name(name)) {
            out.errors.push_back(fmt::format("stock {}: not a plain file name", name));
        } else {
            const auto path = folders::existing_copy(folders::entry("stocks"), file);
            // A failed lookup is turned into the same kind of result as a failed load, so one
            // branch below reports both.
            auto stock = path ? stock::load_stock(*path) : std::unexpected(path.error());
            if (stock)
                out.stock = NamedStock{name, std::make_shared<const FilmStock>(std::move(*stock))};
            else
                out.errors.push_back(fmt::format("stock {}: {}", file, stock.error()));
        }
    }
    if (look.lut) {
        const std::string& name = *look.lut;
        const std::string file = with_extension(name, ".cube");
        if (!plain_name(name)) {
            out.errors.push_back(fmt::format("LUT {}: not a plain file name", name));
        } else if (const auto path = folders::existing_copy(folders::entry("luts"), file); !path) {
            out.errors.push_back(fmt::format("LUT {}: {}", file, path.error()));
        } else if (auto lut = Lut3d::load(*path)) {
            // Unlike the stock, which keeps the name the look gave, the LUT takes the name of the
            // file actually found.
            out.lut =
                NamedLut{path->filename().string(), std::make_shared<const Lut3d>(std::move(*lut))};
        } else {
            out.errors.push_back(
                fmt::format("LUT {}: {}", path->filename().string(), lut.error().text()));
        }
    }
    // Copied over even when the stock or the LUT failed, so the rest of the look still applies.
    out.params = look.params;
    out.camera = look.camera;
    return out;
}

// Fails only when the look itself cannot be read. A missing stock or LUT still gives a value, with
// the problem in its `errors`.
std::expected<LoadedLook, std::string> LoadedLook::parse(const std::filesystem::path& path) {
    auto look = Look::load(path);
    if (!look) return std::unexpected(std::move(look.error()));
    return resolve(std::move(*look));
}

std::expected<Look, std::string> look_from_text(std::string_view text) {
    if (text.empty()) return Look{};
    return Look::from_toml(text);
}

std::optional<SheetEntry> load_stock_entry(const std::filesystem::path& path) {
    auto stock = stock::load_stock(path);
    if (!stock) return std::nullopt;
    return SheetEntry{StockRef(std::make_shared<const FilmStock>(std::move(*stock))), path};
}

// A preset whose stock or LUT did not load still gets an entry; its problems travel inside the
// look.
std::optional<SheetEntry> load_preset_entry(const std::filesystem::path& path) {
    auto look = LoadedLook::parse(path);
    if (!look) return std::nullopt;
    return SheetEntry{std::make_shared<const LoadedLook>(std::move(*look)), path};
}

// Positions in the result do not match those in `files` once one is skipped; go by each entry's
// `path`.
std::vector<SheetEntry> load_stock_entries(std::span<const std::filesystem::path> files) {
    std::vector<SheetEntry> out;
    for (const auto& f : files)
        if (auto e = load_stock_entry(f)) out.push_back(std::move(*e));
    return out;
}

// The entries and `unread` together add up to the number of files given.
PresetEntries load_preset_entries(std::span<const std::filesystem::path> files) {
    PresetEntries out;
    for (const auto& f : files) {
        if (auto e = load_preset_entry(f))
            out.entries.push_back(std::move(*e));
        else
            ++out.unread;
    }
    return out;
}

std::optional<std::string> unread_presets_status(std::size_t unread) {
    if (unread == 0) return std::nullopt;
    return fmt::format("{} preset file(s) could not be read; the strip leaves them out", unread);
}

std::vector<std::filesystem::path> list_stock_files() {
    return folders::list_files(folders::entry("stocks"), "toml");
}

std::vector<std::filesystem::path> list_preset_files() {
    return folders::list_files(folders::entry("presets"), "toml");
}

// Switching the simple layout off leaves the list as it was. Unlike reload_presets, this drops no
// cached entries.
void list_preset_files(App& app, bool simple) {
    app.simple = simple;
    if (simple) app.presets = list_preset_files();
}

void reload_presets(App& app) {
    app.presets = list_preset_files();
    // A file written over keeps its path: what was read from it goes too.
    app.library_entries.clear();
    app.library_entries_source.clear();
    app.strip.sheet_kind.reset();
    app.look_baseline.reset();
}

// The library's entries and the look baseline are read from presets, so they stay.
void list_stock_files(App& app) {
    app.stocks = list_stock_files();
    app.strip.sheet_kind.reset();
}

// For "warm" with the problems "stock a.toml: x" and "LUT b.cube: y" this gives "Loaded warm, but
// could not load its stock a.toml: x; LUT b.cube: y".
std::string loaded_status(const std::vector<std::string>& problems, std::string_view label) {
    if (problems.empty()) return fmt::format("Loaded {}", label);
    return fmt::format("Loaded {}, but could not load its {}", label, fmt::join(problems, "; "));
}

}  // namespace orvan::looks
