#include "persist/photo_edit.h"

#include "persist/edit_toml.h"

namespace orvan {

namespace {

using toml_form::FieldSpec;
using toml_form::Reader;
using toml_form::Result;
using toml_form::Value;

constexpr FieldSpec EDIT_FIELDS[] = {{"look"},   {"look_name"}, {"framing"},
                                     {"border"}, {"masks"},     {"spots"}};

}  // namespace

namespace photo_edit {

std::filesystem::path edit_path(const std::filesystem::path& photo,
                                const std::filesystem::path& folder) {
    return folder / "edits" / (settings::path_key(photo) + ".toml");
}

}  // namespace photo_edit

Result<PhotoEdit> PhotoEdit::deserialize_table(const Reader& r, const Value& table) {
    PhotoEdit e;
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
    if (!ok) return std::unexpected(std::move(ok.error()));
    return e;
}

Result<PhotoEdit> PhotoEdit::from_toml(std::string_view text) {
    auto doc = toml_form::parse(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return deserialize_table(Reader(toml_form::Mode::whole_text, doc->source), doc->root);
}

std::expected<std::string, std::string> PhotoEdit::to_toml() const {
    toml_form::Writer w(toml_form::Style::compact);
    w.field("look", Value::string(look));
    w.field("look_name", Value::string(look_name));
    w.begin_table("framing");
    edit_toml::write_framing(w, framing);
    w.end_table();
    w.begin_table("border");
    edit_toml::write_border(w, border);
    w.end_table();
    for (const Mask& m : masks) {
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
    return settings::load_record<PhotoEdit>(photo_edit::edit_path(photo, folder));
}

settings::Saved PhotoEdit::save(const std::filesystem::path& photo,
                                const std::filesystem::path& folder) const {
    return settings::save_record(photo_edit::edit_path(photo, folder), *this);
}

}  // namespace orvan
