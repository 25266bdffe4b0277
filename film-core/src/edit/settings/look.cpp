/*
 * Reads and writes looks as TOML text and turns their stock and LUT names into file paths.
 * from_toml takes out the format, the texts and the camera table first, then reads what remains as
 * edit settings, and upgrades a format 1 look once settings and camera are both known. load and
 * save wrap the same conversion around file access. Failures come back as message strings in
 * std::expected.
 */
#include "edit/settings/look.h"

#include <fmt/format.h>

#include <cmath>

#include "controls_toml.h"
#include "edit/settings/params_toml.h"
#include "edit/settings/upgrade.h"
#include "support/atomic_file.h"
#include "support/text_file.h"
#include "toml/toml_form.h"

namespace orvan {
namespace {

using toml_form::Kind;
using toml_form::Value;

// Keys that format 1 did not have: a text without `format` holding one of
// them is format 2.
constexpr std::string_view FORMAT_2_KEYS[] = {"vibrance", "curve_master", "vignette_roundness",
                                              "lightroom_mixer"};

// A float usable as a setting: finite, and still finite as a 32-bit float.
// Arrays and tables are usable when everything in them is; other kinds are
// left to the settings reader to judge.
bool usable(const Value& v) {
    switch (v.kind()) {
        case Kind::floating: {
            // Below this magnitude a double rounds to a finite float.
            constexpr double limit = 0x1.ffffffp127;
            const double d = v.as_double();
            // The limit lies halfway between the largest float and 2^128, where rounding to even
            // goes up to infinity, so a value equal to it must fail too.
            return std::isfinite(d) && std::fabs(d) < limit;
        }
        case Kind::array:
            for (const Value& e : v.elements())
                if (!usable(e)) return false;
            return true;
        case Kind::table:
            for (const auto& m : v.members())
                if (!usable(m.value)) return false;
            return true;
        default:
            return true;
    }
}

std::string toml_text(const Value& v) {
    return toml_form::value_text(v, toml_form::Style::compact);
}

// A name as a file inside `folder`, with `extension` added when it has none.
LookFile file_in(const std::filesystem::path& folder, std::string_view name,
                 std::string_view extension) {
    auto joined = files::join_plain(folder, name);
    if (!joined) return {LookFile::Kind::refused, {}};
    std::filesystem::path p = std::move(*joined);
    // Joined with += so that no path separator slips in: "warm" becomes "warm.toml". A name such
    // as "warm.v2" already has an extension and stays as it is.
    if (p.filename().extension().empty()) p += fmt::format(".{}", extension);
    return {LookFile::Kind::file, std::move(p)};
}

// Folds only A to Z, so the result does not depend on the locale, and bytes outside ASCII must
// match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::expected<Look, std::string> Look::from_toml(std::string_view text) {
    if (text.size() > kMaxLookBytes)
        return std::unexpected(std::string("the text is larger than 1 MiB"));
    auto doc = toml_form::parse(text);
    if (!doc) return std::unexpected(doc.error().text());
    Value& table = doc->root;

    int format = 1;
    if (auto f = table.take("format")) {
        // A whole number above 2 gets the message about a newer version, while 0, -3 or a quoted
        // "2" falls through to the message that names the allowed values.
        const bool integer = f->kind() == Kind::integer && !f->negative();
        if (integer && f->magnitude() > 2)
            return std::unexpected(std::string("this look was made with a newer version of Orvan"));
        if (integer && (f->magnitude() == 1 || f->magnitude() == 2))
            format = static_cast<int>(f->magnitude());
        else
            return std::unexpected(fmt::format("`format` must be 1 or 2, not {}", toml_text(*f)));
    } else {
        // One of these keys at the top level is enough. Without this step such a text would count
        // as format 1 and its settings would be upgraded by mistake.
        for (std::string_view key : FORMAT_2_KEYS)
            if (table.find(key)) {
                format = 2;
                break;
            }
    }

    Look look;
    const std::pair<std::string_view, std::optional<std::string>*> texts[] = {
        {"stock", &look.stock},
        {"lut", &look.lut},
        {"description", &look.description},
        {"group", &look.group},
    };
    for (const auto& [key, slot] : texts) {
        auto v = table.take(key);
        if (!v) continue;
        if (v->kind() != Kind::string)
            return std::unexpected(
                fmt::format("`{}` must be a name in quotes, not {}", key, toml_text(*v)));
        *slot = v->text();
    }

    // Read before the settings are upgraded, because the format 1 upgrade takes the camera
    // controls as an input.
    if (auto v = table.take("camera")) {
        auto camera = CameraControls::deserialize_table(*v);
        if (!camera) return std::unexpected(fmt::format("[camera]: {}", camera.error().text()));
        look.camera = *camera;
    }

    // Checked while the numbers are still doubles: 1e39 is finite here but would be infinite as a
    // 32-bit setting. The message names the top-level key, even when the bad number sits deeper in
    // an array or table.
    for (const auto& m : table.members())
        if (!usable(m.value))
            return std::unexpected(fmt::format("`{}` isn't a number that can be used", m.key));

    auto params = EditParams::deserialize_value(table);
    if (!params) return std::unexpected(params.error().text());
    look.params = *params;
    if (format == 1) look.params = upgrade::from_format_1(look.params, look.camera);
    return look;
}

// Writes format 2 whatever the look was read from, so saving an upgraded look stores the upgraded
// settings and the upgrade is not applied again on the next load.
std::expected<std::string, std::string> Look::to_toml() const {
    std::string out = "format = 2\n";
    const std::pair<std::string_view, const std::optional<std::string>*> texts[] = {
        {"description", &description},
        {"group", &group},
        {"stock", &stock},
        {"lut", &lut},
    };
    for (const auto& [key, value] : texts)
        if (*value) out += fmt::format("{} = {}\n", key, toml_form::string_text(**value));
    out += params::edit_params_to_toml(params);
    if (camera) {
        // Has to come last: in TOML, keys after a table header belong to that table, so settings
        // written below it would be read as camera keys.
        out += "\n[camera]\n";
        out += controls::camera_controls_to_toml(*camera);
    }
    return out;
}

std::expected<Look, std::string> Look::load(const std::filesystem::path& path) {
    auto text = files::read_text(path, kMaxLookBytes);
    if (!text) return std::unexpected(std::move(text.error()));
    return from_toml(*text);
}

// The whole text is built before the file is touched, so a failed conversion writes nothing.
std::expected<void, std::string> Look::save(const std::filesystem::path& path) const {
    auto text = to_toml();
    if (!text) return std::unexpected(std::move(text.error()));
    return files::write_atomic(path, *text);
}

LookFile Look::stock_path(const std::filesystem::path& stocks_folder) const {
    if (!stock) return {};
    // Tested before any path is built, so the name "builtin" never leads to a file, though
    // "builtin.toml" does.
    if (equals_ignoring_ascii_case(*stock, "builtin")) return {LookFile::Kind::built_in, {}};
    return file_in(stocks_folder, *stock, "toml");
}

LookFile Look::lut_path(const std::filesystem::path& luts_folder) const {
    if (!lut) return {};
    return file_in(luts_folder, *lut, "cube");
}

}  // namespace orvan
