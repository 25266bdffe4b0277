#pragma once
// A photo's saved edit: "edits/<key>.toml" in the settings folder, <key>
// the `path_key` of the photo's path. It holds the look (as look-file text)
// and its name, the framing, the border, the masks and the spots, so that
// opening the photo again, paging through a roll or exporting the bag finds
// them. Unknown keys are skipped beside the look, in the framing and in the
// border, and fail the whole file inside a mask or spot (see edit_toml.h).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/geometry/border.h"
#include "edit/geometry/framing.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "persist/settings_folder.h"
#include "toml/toml_form.h"

namespace orvan {

struct PhotoEdit {
    std::string look;       // look-file TOML text; empty when none
    std::string look_name;  // the name of the look
    Framing framing;
    Border border;
    std::vector<Mask> masks;
    std::vector<Spot> spots;

    bool operator==(const PhotoEdit&) const = default;

    // The edit stored for `photo`, or none when there is no file or it does
    // not read.
    static std::optional<PhotoEdit> load(
        const std::filesystem::path& photo,
        const std::filesystem::path& folder = settings::settings_dir());
    // Writes the edit file of `photo`, creating "edits" first; a file there
    // that does not read is kept aside (settings_folder.h).
    settings::Saved save(const std::filesystem::path& photo,
                         const std::filesystem::path& folder = settings::settings_dir()) const;

    // The file's text: look, look_name, the framing and border tables, then
    // the masks and spots as arrays of tables, each only when not empty.
    std::expected<std::string, std::string> to_toml() const;
    static toml_form::Result<PhotoEdit> from_toml(std::string_view text);
    // The record from the root table of a parsed file.
    static toml_form::Result<PhotoEdit> deserialize_table(const toml_form::Reader& r,
                                                          const toml_form::Value& table);
};

namespace photo_edit {

// settings / "edits" / <path_key of photo>.toml, where an edit is written.
std::filesystem::path edit_path(const std::filesystem::path& photo,
                                const std::filesystem::path& folder = settings::settings_dir());
// The edit file to read: `edit_path`, or the file an older spelling of the
// photo's path left (settings_folder.h).
std::filesystem::path edit_to_read(const std::filesystem::path& photo,
                                   const std::filesystem::path& folder = settings::settings_dir());
// Deletes the photo's edit file under every spelling; failures are ignored.
void remove_edit(const std::filesystem::path& photo,
                 const std::filesystem::path& folder = settings::settings_dir());

}  // namespace photo_edit
}  // namespace orvan
