/*
 * Converts a photo's edit to TOML text and back, and decides which file under "edits" holds it.
 * Reading dispatches the root table's keys to the record readers of edit_toml, and writing calls
 * the matching writers. `load` and `save` leave the file work to the settings functions and differ
 * in the path they pass: loading may pick a file left by an older spelling of the photo's path,
 * saving uses the current one.
 */
#include "persist/photo_edit.h"

#include <system_error>

#include "persist/edit_toml.h"
#include "persist/record_toml.h"

namespace orvan {

namespace {

using toml_form::FieldSpec;
using toml_form::Reader;
using toml_form::Result;
using toml_form::Value;

// The position of a name here is the number the switch in `deserialize_table` acts on, so the two
// must change together. "spots" is index 5 and falls to the `default` branch, as would a name
// added after it.
constexpr FieldSpec EDIT_FIELDS[] = {{"look"},   {"look_name"}, {"framing"},
                                     {"border"}, {"masks"},     {"spots"}};

}  // namespace

namespace photo_edit {

std::filesystem::path edit_path(const std::filesystem::path& photo,
                                const std::filesystem::path& folder) {
    // The folder name and suffix must match those in `edit_to_read` and `remove_edit`, or a saved
    // edit would be neither found nor deleted.
    return folder / "edits" / (settings::path_key(photo) + ".toml");
}

std::filesystem::path edit_to_read(const std::filesystem::path& photo,
                                   const std::filesystem::path& folder) {
    return settings::keyed_file_to_read(folder / "edits", photo, ".toml");
}

void remove_edit(const std::filesystem::path& photo, const std::filesystem::path& folder) {
    // Deleting just the current file would let `edit_to_read` turn to one under an older spelling,
    // and the removed edit would come back.
    for (const auto& file : settings::keyed_files(folder / "edits", photo, ".toml")) {
        // The error is dropped for each file, so one that cannot be deleted doesn't keep the loop
        // from the others.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

}  // namespace photo_edit

Result<PhotoEdit> PhotoEdit::deserialize_table(const Reader& r, const Value& table) {
    PhotoEdit e;
    // The callback stores each value straight into `e`, which starts with the defaults of a new
    // `PhotoEdit`.
    auto ok = r.record(table, {"PhotoEdit", EDIT_FIELDS, true},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           switch (f) {
                               case 0:
                                   return r.assign(e.look, r.string(x));
                               case 1:
                                   return r.assign(e.look_name, r.string(x));
                               case 2:
                                   return r.assign(e.framing, edit_toml::read_framing(r, x));
                               case 3:
                                   return r.assign(e.border, edit_toml::read_border(r, x));
                               case 4:
                                   return r.assign(e.masks, r.list(x, [&](const Value& m) {
                                       return edit_toml::read_mask(r, m);
                                   }));
                               default:
                                   return r.assign(e.spots, r.list(x, [&](const Value& s) {
                                       return edit_toml::read_spot(r, s);
                                   }));
                           }
                       });
    return record_toml::done(std::move(ok), std::move(e));
}

Result<PhotoEdit> PhotoEdit::from_toml(std::string_view text) {
    return record_toml::read_text(text, deserialize_table);
}

std::expected<std::string, std::string> PhotoEdit::to_toml() const {
    toml_form::Writer w(toml_form::Style::compact);
    // The two strings must come before the tables: in TOML a key that follows a table header
    // belongs to that table.
    w.field("look", Value::string(look));
    w.field("look_name", Value::string(look_name));
    edit_toml::write_framing_and_border(w, framing, border);
    for (const Mask& m : masks) {
        // Each mask opens its own element of the array and closes it before the next begins. An
        // empty list writes no key at all.
        w.begin_array_table("masks");
        edit_toml::write_mask(w, m);
        w.end_table();
    }
    for (const Spot& s : spots) {
        w.begin_array_table("spots");
        edit_toml::write_spot(w, s);
        w.end_table();
    }
    return w.finish();
}

std::optional<PhotoEdit> PhotoEdit::load(const std::filesystem::path& photo,
                                         const std::filesystem::path& folder) {
    return settings::load_record<PhotoEdit>(photo_edit::edit_to_read(photo, folder));
}

settings::Saved PhotoEdit::save(const std::filesystem::path& photo,
                                const std::filesystem::path& folder) const {
    // An edit loaded from an older spelling's file is therefore written under the current key.
    return settings::save_record(photo_edit::edit_path(photo, folder), *this);
}

}  // namespace orvan
