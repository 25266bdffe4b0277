#pragma once
// Looks: a named set of settings (edit settings, the names of the stock and
// the LUT they use, a description, a library group and, optionally, the
// camera-back controls) and their TOML text, the look file. Looks written by
// older versions (format 1) are upgraded as they are read.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "controls.h"
#include "edit/settings/params.h"

namespace orvan {

// The most bytes of a look file or text read: real ones are a few KB, and
// the TOML tree takes many times the text's size.
inline constexpr std::size_t kMaxLookBytes = std::size_t{1} << 20;

// Where a look's stock or LUT name leads.
struct LookFile {
    enum class Kind : std::uint8_t {
        none,      // the look names nothing
        built_in,  // the built-in stock ("builtin" in any letter case)
        file,      // `path`, inside the folder
        refused,   // a name that is not a plain file name (would leave the folder)
    };
    Kind kind = Kind::none;
    std::filesystem::path path;

    bool operator==(const LookFile&) const = default;
};

struct Look {
    std::optional<std::string> stock;
    std::optional<std::string> lut;
    std::optional<std::string> description;
    std::optional<std::string> group;
    EditParams params;
    std::optional<CameraControls> camera;

    bool operator==(const Look&) const = default;

    // Reads a look from TOML text (format 2, or format 1 upgraded); a text
    // longer than kMaxLookBytes is refused unread ("the text is larger than
    // 1 MiB").
    static std::expected<Look, std::string> from_toml(std::string_view text);
    // The look file's text: the format line, the texts, the settings in the
    // look form and, when present, the [camera] table.
    std::expected<std::string, std::string> to_toml() const;

    static std::expected<Look, std::string> load(const std::filesystem::path& path);
    // Writes to a temporary file beside `path` and renames it over `path`,
    // so a failed save never damages the look already there.
    std::expected<void, std::string> save(const std::filesystem::path& path) const;

    // The stock file inside `stocks_folder` ("toml" added to a name without
    // an extension), the built-in stock, none, or a refusal.
    LookFile stock_path(const std::filesystem::path& stocks_folder) const;
    // The LUT file inside `luts_folder` ("cube" added to a name without an
    // extension), none, or a refusal.
    LookFile lut_path(const std::filesystem::path& luts_folder) const;
};

}  // namespace orvan
