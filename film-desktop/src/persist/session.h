#pragma once
// The session: "session.toml" in the settings folder keeps what the
// application restores at the next start (the open photo with its framing,
// border and look, the inspector's page and layout, starred looks, folded
// panels and open sections, the update check, the export choices). Every key
// may be missing and takes its default; unknown keys are skipped; a wrong
// type, an integer outside its width or an unknown spelling of a choice
// fails the whole file. Values are kept as stored: the application bounds
// them when it applies the session.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/geometry/border.h"
#include "edit/geometry/framing.h"
#include "persist/settings_folder.h"
#include "toml/toml_form.h"

namespace orvan {

enum class FileKind : std::uint8_t { jpeg, png, tiff };
enum class SizeKind : std::uint8_t { full, smaller, bigger };

inline constexpr std::array<std::string_view, 3> FILE_KIND_NAMES = {"jpeg", "png", "tiff"};
inline constexpr std::array<std::string_view, 3> SIZE_KIND_NAMES = {"full", "smaller", "bigger"};

struct ExportSettings {
    FileKind kind = FileKind::jpeg;
    std::uint8_t quality = 95;       // JPEG quality; bounded to 50..100 where applied
    SizeKind size = SizeKind::full;  // full size, smaller to a long edge, bigger by a factor
    std::uint32_t long_edge = 2048;  // for "smaller"; bounded to 320..20000 where applied
    float times = 2.0f;              // for "bigger"; bounded to 1..4 where applied

    bool operator==(const ExportSettings&) const = default;

    // The settings within the bounds they are applied with: the long edge
    // 320..20000, the factor 1..4 (2 when not a number), the quality 50..100.
    ExportSettings clamped() const;
};

struct Session {
    std::optional<std::filesystem::path> photo;  // the open photo
    Framing framing;
    Border border;
    std::string look;          // look-file TOML text; empty when it could not be written
    std::string page;          // the inspector page by name ("CAMERA" … "LOOKS")
    std::string strip_layout;  // "grid" or "bands"
    bool split = false;
    float split_at = 0.5f;  // an absent key keeps the middle, as the application starts
    bool show_clipping = false;
    std::vector<std::string> favourites;  // look ids: "preset:{}", "stock:{}", "stock:builtin"
    bool camera_folded = false;
    bool inspector_folded = false;
    bool simple = false;
    // Titles of the open inspector sections; absent is not the same as empty.
    std::optional<std::vector<std::string>> open_sections;
    bool no_update_checks = false;
    std::uint64_t last_update_check = 0;  // seconds since 1970-01-01 UTC
    bool keep_location = false;
    ExportSettings export_settings;  // the `export` table

    bool operator==(const Session&) const = default;

    // The stored session with old preset names in `favourites` renamed, or
    // none when "session.toml" is missing or does not read.
    static std::optional<Session> load(
        const std::filesystem::path& folder = settings::settings_dir());
    // The same for a session file anywhere.
    static std::optional<Session> load_file(const std::filesystem::path& file);
    // Writes "session.toml"; a photo path that is not valid UTF-8 fails the
    // text and leaves the old file as it was.
    settings::Saved save(const std::filesystem::path& folder = settings::settings_dir()) const;

    // Plain keys in the order of the fields (`photo` only when there is one,
    // `open_sections` only when present), then the tables framing,
    // framing.crop, border and export.
    std::expected<std::string, std::string> to_toml() const;
    static toml_form::Result<Session> from_toml(std::string_view text);
    static toml_form::Result<Session> deserialize_table(const toml_form::Reader& r,
                                                        const toml_form::Value& table);
};

namespace session {

// A favourite with the file name after its first ":" renamed through the
// legacy preset names; one without ":" unchanged.
std::string renamed_favourite(std::string_view favourite);

}  // namespace session
}  // namespace orvan
