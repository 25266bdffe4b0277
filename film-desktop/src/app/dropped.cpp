// Dropped files, LUTs, presets and Lightroom presets taken into the
// program. Everything here runs on the GUI thread and reads and writes
// files synchronously.

#include "app/dropped.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui.h>

#include <algorithm>
#include <fstream>
#include <new>
#include <system_error>

#include "app/app.h"
#include "edit/lightroom/import.h"
#include "edit/lightroom/lightroom.h"
#include "film/stock_file.h"
#include "glue/names.h"
#include "interchange/lut.h"
#include "interchange/recipe.h"
#include "persist/folders.h"
#include "persist/settings_folder.h"
#include "persist/shared_stock.h"
#include "support/atomic_file.h"
#include "support/text_file.h"

namespace orvan {

namespace drops {

namespace fs = std::filesystem;

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_photo_extension(std::string_view ext) {
    const auto all = photo_extensions();
    return std::find(all.begin(), all.end(), ext) != all.end();
}

}  // namespace

std::string lower_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), lower_ascii);
    return ext;
}

std::string read_head(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

DropDecision decide_drop(const fs::path& path, bool photo_open, bool shift) {
    const std::string ext = lower_extension(path);
    if (is_photo_extension(ext)) {
        if ((ext == "jpg" || ext == "jpeg") && photo_open && !shift) {
            const std::string head = read_head(path, RECIPE_SEARCH_BYTES);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
            if (auto code = recipe::find_in_jpeg({bytes, head.size()}))
                return {DropKind::apply_recipe, std::move(*code), {}};
        }
        return {DropKind::open_photo, {}, {}};
    }
    if (ext == "xmp") return {DropKind::import_xmp, {}, {}};
    if (ext == "cube") return {DropKind::load_lut, {}, {}};
    if (ext == "toml") {
        // A stock file's keys are not a look's, so a stock fails as a look.
        const auto look = Look::load(path);
        if (look) return {DropKind::load_preset, {}, {}};
        if (stock::load_stock(path)) return {DropKind::use_stock, {}, {}};
        // Too large for either (their caps are one).
        if (look.error() == files::larger_than(kMaxLookBytes))
            return {DropKind::cannot_open, {}, look.error()};
        return {DropKind::neither, {}, {}};
    }
    return {DropKind::cannot_open, {}, {}};
}

fs::path fixed_save_path(const fs::path& chosen, std::span<const std::string_view> allowed,
                         std::string_view added) {
    const std::string ext = lower_extension(chosen);
    for (std::string_view a : allowed) {
        std::string lowered(a);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower_ascii);
        if (!ext.empty() && ext == lowered) return chosen;
    }
    return shared_stock::unique_path(chosen.parent_path() /
                                     fmt::format("{}.{}", chosen.filename().string(), added));
}

std::optional<std::string> read_candidate(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(path, ec);
    if (ec || bytes > PROFILE_CANDIDATE_BYTES) return std::nullopt;
    auto text = files::read_text(path);
    // It may have grown since.
    if (!text || text->size() > PROFILE_CANDIDATE_BYTES) return std::nullopt;
    return std::move(*text);
}

std::optional<std::string> find_profile_xmp(const fs::path& preset, std::string_view table) {
    const std::string key = fmt::format("Table_{}", table);
    const auto defines = [&](const std::string& text) {
        return text.find(key) != std::string::npos && lightroom::read_settings(text).raw_text(key);
    };
    for (const fs::path& c : folders::list_files(folders::entry("luts"), "xmp"))
        if (auto text = read_candidate(c); text && defines(*text)) return text;
    const fs::path folder = preset.parent_path();
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    std::vector<fs::path> beside;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (lower_extension(it->path()) == "xmp") beside.push_back(it->path());
    std::sort(beside.begin(), beside.end());
    for (const fs::path& c : beside)
        if (auto text = read_candidate(c); text && defines(*text)) return text;
    return std::nullopt;
}

std::optional<fs::path> same_profile_file(std::string_view profile) {
    for (const fs::path& candidate : folders::list_files(folders::entry("luts"), "xmp")) {
        std::error_code ec;
        if (fs::file_size(candidate, ec) != profile.size() || ec) continue;
        if (read_head(candidate, profile.size() + 1) == profile) return candidate;
    }
    return std::nullopt;
}

}  // namespace drops

bool App::use_stock(const std::optional<std::filesystem::path>& path) {
    if (!path) {
        stock.reset();
        stock_name.reset();
    } else {
        auto loaded = stock::load_stock(*path);
        if (!loaded) {
            status =
                fmt::format("Could not load stock {}: {}", file_name_text(*path), loaded.error());
            return false;
        }
        stock = std::make_shared<const FilmStock>(std::move(*loaded));
        stock_name = settings::path_text(path->stem());
    }
    look_stock.reset();
    if (!(settings.film_amount > 0)) settings.film_amount = 1;
    needs_render = true;
    return true;
}

void App::load_lut(const std::filesystem::path& path) {
    const std::string name = file_name_text(path);
    auto loaded = Lut3d::load(path);
    if (!loaded) {
        status = fmt::format("Could not load LUT {}: {}", name, loaded.error().text());
        return;
    }
    const std::uint32_t side = loaded->size();
    // Render jobs that still hold the old table keep it.
    lut = std::make_shared<const Lut3d>(std::move(*loaded));
    lut_name = name;
    lut_label = fmt::format("{} ({}³)", name, side);
    needs_render = true;
}

void App::load_preset(const std::filesystem::path& path) {
    if (put_back_parked()) hold_latch = true;
    const std::string name = file_name_text(path);
    auto loaded = looks::LoadedLook::parse(path);
    if (!loaded) {
        status = fmt::format("Could not load preset: {}", loaded.error());
        return;
    }
    look_before = edit_state();
    apply_look(*loaded, name);
    status = looks::loaded_status(loaded->errors, fmt::format("preset {}", name));
}

void App::import_xmp(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const std::string file = file_name_text(path);
    const std::string name =
        path.stem().empty() ? std::string("Lightroom preset") : settings::path_text(path.stem());
    const auto text = lightroom::read_xmp_file(path);
    if (!text) {
        status = fmt::format("Couldn't import {}: {}", file, text.error());
        return;
    }
    auto imported = lightroom::import_preset(*text, name, [&path](std::string_view table) {
        return drops::find_profile_xmp(path, table);
    });
    if (!imported) {
        status = fmt::format("Couldn't import {}: {}", file, imported.error());
        return;
    }
    const folders::DataFolders luts = folders::entry("luts");
    if (imported->profile) {
        std::optional<fs::path> profile_file = drops::same_profile_file(imported->profile->xmp);
        if (!profile_file) {
            const fs::path target = shared_stock::unique_path(
                folders::writable_dir(luts) /
                (names::look_file_slug(imported->profile->name) + ".xmp"));
            if (auto written = files::write_atomic(target, imported->profile->xmp); !written) {
                status = fmt::format("Couldn't save the preset's profile: {}", written.error());
                return;
            }
            profile_file = target;
        }
        imported->look.lut = settings::path_text(profile_file->filename());
    }
    const fs::path preset =
        shared_stock::unique_path(folders::writable_dir(folders::entry("presets")) /
                                  (names::look_file_slug(imported->name) + ".toml"));
    if (auto saved = imported->look.save(preset); !saved) {
        status = fmt::format("Couldn't save the imported look: {}", saved.error());
        return;
    }
    looks::reload_presets(*this);
    load_preset(preset);
    status = imported->not_carried.empty()
                 ? fmt::format("Imported {} from Lightroom", imported->name)
                 : fmt::format("Imported {} from Lightroom · not carried: {}", imported->name,
                               fmt::join(imported->not_carried, ", "));
}

void App::open_dropped(const platform::Frame& frame) {
    const bool shift = ImGui::GetIO().KeyShift;
    for (const auto& path : frame.dropped) {
        if (path.empty()) continue;
        const std::string file = file_name_text(path);
        try {
            open_dropped_file(path, file, shift);
        } catch (const std::bad_alloc&) {
            status = fmt::format("Not enough memory to open {}", file);
        }
    }
}

void App::open_dropped_file(const std::filesystem::path& path, const std::string& file,
                            bool shift) {
    {
        drops::DropDecision d = drops::decide_drop(path, photo.has_value(), shift);
        switch (d.kind) {
            case drops::DropKind::apply_recipe:
                apply_recipe(d.code, fmt::format("look of {}", file));
                status += " (Shift-drop opens it as a photo)";
                break;
            case drops::DropKind::open_photo:
                roll_state.page = Page::Develop;
                open_photo(path);
                break;
            case drops::DropKind::import_xmp:
                import_xmp(path);
                break;
            case drops::DropKind::load_lut:
                load_lut(path);
                break;
            case drops::DropKind::load_preset:
                load_preset(path);
                break;
            case drops::DropKind::use_stock:
                use_stock(path);
                status = fmt::format("Using stock {}", file);
                break;
            case drops::DropKind::neither:
                status = fmt::format("{} is neither a preset nor a stock", file);
                break;
            case drops::DropKind::cannot_open:
                status = d.why.empty() ? fmt::format("Can't open {}", file)
                                       : fmt::format("Can't open {}: {}", file, d.why);
                break;
        }
    }
}

}  // namespace orvan
