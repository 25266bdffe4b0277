/*
 * Turns the session into TOML text and back, and bounds the export choices. `from_toml` hands the
 * root table to `deserialize_table`, which fills a default `Session` field by field and leaves the
 * nested export table to `read_export`. `load_file` adds the renaming of old favourites on top.
 * Neither reading nor writing clamps a value; `clamped` returns a bounded copy when asked. A new
 * key needs an entry in the field table, a case in the reader and a line in the writer.
 */
#include "persist/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "glue/names.h"
#include "persist/edit_toml.h"
#include "persist/record_toml.h"
#include "support/utf8.h"

namespace orvan {

namespace {

using record_toml::read_choice;
using record_toml::string_list;
using record_toml::strings;
using toml_form::FieldSpec;
using toml_form::Reader;
using toml_form::Result;
using toml_form::Value;

// The position of an entry is the `case` number in `deserialize_table`: `split_at` is at index 7
// and is read by `case 7`. A key put in the middle shifts each later case, and the last entry,
// `export`, is the one `default` takes.
constexpr FieldSpec SESSION_FIELDS[] = {{"photo"},
                                        {"framing"},
                                        {"border"},
                                        {"look"},
                                        {"page"},
                                        {"strip_layout"},
                                        {"split"},
                                        {"split_at"},
                                        {"show_clipping"},
                                        {"favourites"},
                                        {"camera_folded"},
                                        {"inspector_folded"},
                                        {"simple"},
                                        {"open_sections"},
                                        {"no_update_checks"},
                                        {"last_update_check"},
                                        {"keep_location"},
                                        {"export"}};
// Tied by position to the cases of `read_export` in the same way, with `times` falling to
// `default`.
constexpr FieldSpec EXPORT_FIELDS[] = {{"kind"}, {"quality"}, {"size"}, {"long_edge"}, {"times"}};

Result<ExportSettings> read_export(const Reader& r, const Value& v) {
    // Starts from the defaults, so a table holding only `quality = 80` gives a full size JPEG at
    // 80 with the long edge at 2048 and the factor at 2.
    ExportSettings e;
    auto ok = r.record(v, {"ExportSettings", EXPORT_FIELDS, true},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           switch (f) {
                               case 0:
                                   return read_choice(r, x, FILE_KIND_NAMES, e.kind);
                               case 1:
                                   // Only the width is checked here. A quality of 10 is kept as 10
                                   // until `clamped` raises it to 50, while 300 does not fit in 8
                                   // bits and is an error.
                                   return r.assign(e.quality, r.u8(x));
                               case 2:
                                   return read_choice(r, x, SIZE_KIND_NAMES, e.size);
                               case 3:
                                   return r.assign(e.long_edge, r.u32(x));
                               default:
                                   return r.assign(e.times, r.f32(x));
                           }
                       });
    return record_toml::done(std::move(ok), std::move(e));
}

}  // namespace

Result<Session> Session::deserialize_table(const Reader& r, const Value& table) {
    Session s;
    auto ok = r.record(table, {"Session", SESSION_FIELDS, true},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           switch (f) {
                               case 0: {
                                   // Unwrapped by hand because the text has to become a path
                                   // before it is stored. An empty text still counts as a photo
                                   // with an empty path; only a missing key leaves `photo` unset.
                                   auto text = r.string(x);
                                   if (!text) return std::unexpected(std::move(text.error()));
                                   s.photo = std::filesystem::path(std::move(*text));
                                   return {};
                               }
                               case 1:
                                   return r.assign(s.framing, edit_toml::read_framing(r, x));
                               case 2:
                                   return r.assign(s.border, edit_toml::read_border(r, x));
                               case 3:
                                   return r.assign(s.look, r.string(x));
                               case 4:
                                   return r.assign(s.page, r.string(x));
                               case 5:
                                   return r.assign(s.strip_layout, r.string(x));
                               case 6:
                                   return r.assign(s.split, r.boolean(x));
                               case 7:
                                   return r.assign(s.split_at, r.f32(x));
                               case 8:
                                   return r.assign(s.show_clipping, r.boolean(x));
                               case 9:
                                   return r.assign(s.favourites, strings(r, x));
                               case 10:
                                   return r.assign(s.camera_folded, r.boolean(x));
                               case 11:
                                   return r.assign(s.inspector_folded, r.boolean(x));
                               case 12:
                                   return r.assign(s.simple, r.boolean(x));
                               case 13:
                                   // An empty array makes the optional present but empty, which
                                   // `to_toml` writes out again; a missing key leaves it unset and
                                   // unwritten.
                                   return r.assign(s.open_sections, strings(r, x));
                               case 14:
                                   return r.assign(s.no_update_checks, r.boolean(x));
                               case 15:
                                   return r.assign(s.last_update_check, r.u64(x));
                               case 16:
                                   return r.assign(s.keep_location, r.boolean(x));
                               default:
                                   return r.assign(s.export_settings, read_export(r, x));
                           }
                       });
    return record_toml::done(std::move(ok), std::move(s));
}

Result<Session> Session::from_toml(std::string_view text) {
    return record_toml::read_text(text, deserialize_table);
}

std::expected<std::string, std::string> Session::to_toml() const {
    toml_form::Writer w(toml_form::Style::compact);
    if (photo) {
        // TOML text has to be UTF-8, and putting replacement characters in the path would name a
        // different file. The check therefore ends the call before anything is written to `w`.
        if (!utf8::valid(photo->native()))
            return std::unexpected(std::string("path contains invalid UTF-8 characters"));
        w.field("photo", Value::string(photo->native()));
    }
    edit_toml::write_framing_and_border(w, framing, border);
    w.field("look", Value::string(look));
    w.field("page", Value::string(page));
    w.field("strip_layout", Value::string(strip_layout));
    w.field("split", Value::boolean(split));
    w.field("split_at", Value::float32(split_at));
    w.field("show_clipping", Value::boolean(show_clipping));
    w.field("favourites", string_list(favourites));
    w.field("camera_folded", Value::boolean(camera_folded));
    w.field("inspector_folded", Value::boolean(inspector_folded));
    w.field("simple", Value::boolean(simple));
    if (open_sections) w.field("open_sections", string_list(*open_sections));
    w.field("no_update_checks", Value::boolean(no_update_checks));
    w.field("last_update_check", Value::unsigned_integer(last_update_check));
    w.field("keep_location", Value::boolean(keep_location));
    w.begin_table("export");
    const ExportSettings& e = export_settings;
    // The enumeration value is used directly as the index into the names, so `tiff`, value 2,
    // takes the third name. A value added to the enumeration without a name would index past the
    // end of the array.
    w.field("kind", record_toml::choice_value(FILE_KIND_NAMES, e.kind));
    w.field("quality", Value::integer(e.quality));
    w.field("size", record_toml::choice_value(SIZE_KIND_NAMES, e.size));
    w.field("long_edge", Value::integer(e.long_edge));
    w.field("times", Value::float32(e.times));
    w.end_table();
    return w.finish();
}

namespace session {

// Only the first colon splits, so in `preset:a:b` the part looked up is `a:b`. The prefix is put
// back as it was, and the lookup is made whatever the prefix is.
std::string renamed_favourite(std::string_view favourite) {
    const std::size_t colon = favourite.find(':');
    if (colon == std::string_view::npos) return std::string(favourite);
    return fmt::format("{}:{}", favourite.substr(0, colon),
                       names::legacy_preset_name(favourite.substr(colon + 1)));
}

}  // namespace session

std::optional<Session> Session::load(const std::filesystem::path& folder) {
    return load_file(folder / "session.toml");
}

std::optional<Session> Session::load_file(const std::filesystem::path& file) {
    // A missing file and one that does not read both come back as none, so the caller cannot tell
    // them apart.
    auto s = settings::load_record<Session>(file);
    if (!s) return std::nullopt;
    // Done in memory only: the file keeps the old names until the next `save`, and `from_toml`
    // called directly returns them unrenamed.
    for (std::string& f : s->favourites) f = session::renamed_favourite(f);
    return s;
}

settings::Saved Session::save(const std::filesystem::path& folder) const {
    return settings::save_record(folder / "session.toml", *this);
}

ExportSettings ExportSettings::clamped() const {
    ExportSettings e = *this;
    e.long_edge = std::clamp<std::uint32_t>(e.long_edge, 320, 20000);
    // The finite test has to come first, because `std::clamp` cannot bring a NaN into range. Thus
    // 0.5 becomes 1 and 9 becomes 4, but NaN and both infinities become 2, so infinity does not
    // end up at the upper bound.
    e.times = std::isfinite(e.times) ? std::clamp(e.times, 1.0f, 4.0f) : 2.0f;
    // The explicit type is needed since the bounds are `int` literals and the field is 8 bits
    // wide, which would leave the template argument ambiguous.
    e.quality = std::clamp<std::uint8_t>(e.quality, 50, 100);
    return e;
}

}  // namespace orvan
