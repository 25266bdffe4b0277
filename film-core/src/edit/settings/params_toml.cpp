/*
 * Turns the edit settings into TOML text and back, with the list from EditParams::fields() driving
 * both directions. Writing first makes a copy without non-finite values, then walks the list and
 * picks a writer by the kind of each field, mostly reaching the data through its byte offset.
 * Reading starts from default settings and overwrites the fields whose keys are present, so a
 * missing key keeps its default. Curves and Point Color lists go through from_points and from_list
 * on the way in, which restores their order and size limits. The RecordTable specialisations
 * describe the two small records to the shared field code, and the helpers in params handle one
 * key each.
 */
#include "edit/settings/params_toml.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstring>

#include "toml/fields.h"

namespace orvan {

namespace toml_form {

// The keys of a mixer band, in the order of the struct's members. As an explicit specialisation it
// has to be declared before the code below first uses the table for ColorBand.
template <>
struct RecordTable<ColorBand> {
    static constexpr std::string_view name = "ColorBand";
    static constexpr std::array fields = {
        field<&ColorBand::hue>("hue"),
        field<&ColorBand::saturation>("saturation"),
        field<&ColorBand::luminance>("luminance"),
        field<&ColorBand::hue_by_lightness>("hue_by_lightness"),
    };
};

// The position of an entry here is the index PointColor::field_index returns: "hue" is 0 and
// "luminance_range" is 10. Every entry is marked required, which fits the writer, since it puts
// out whole records.
template <>
struct RecordTable<PointColor> {
    static constexpr std::string_view name = "PointColor";
    static constexpr auto REQUIRED = Presence::required;
    static constexpr std::array fields = {
        field<&PointColor::hue>("hue", REQUIRED),
        field<&PointColor::saturation>("saturation", REQUIRED),
        field<&PointColor::luminance>("luminance", REQUIRED),
        field<&PointColor::range>("range", REQUIRED),
        field<&PointColor::hue_shift>("hue_shift", REQUIRED),
        field<&PointColor::saturation_shift>("saturation_shift", REQUIRED),
        field<&PointColor::luminance_shift>("luminance_shift", REQUIRED),
        field<&PointColor::variance>("variance", REQUIRED),
        field<&PointColor::hue_range>("hue_range", REQUIRED),
        field<&PointColor::saturation_range>("saturation_range", REQUIRED),
        field<&PointColor::luminance_range>("luminance_range", REQUIRED),
    };
};

}  // namespace toml_form

namespace {

using toml_form::FieldSpec;
using toml_form::Kind;
using toml_form::Reader;
using toml_form::Result;
using toml_form::Value;
using toml_form::Writer;

// Built on the first call and shared afterwards. Entry i has the key of EditParams::fields()[i],
// and visit_map depends on that match: the index it receives for a key in this table is used
// directly in fields().
const std::array<FieldSpec, EditParams::FIELD_COUNT>& edit_fields() {
    static const auto fields = [] {
        std::array<FieldSpec, EditParams::FIELD_COUNT> f{};
        for (std::size_t i = 0; i < EditParams::FIELD_COUNT; ++i)
            f[i] = {EditParams::fields()[i].key, false};
        return f;
    }();
    return fields;
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Works element by element, so one NaN in a row costs only that element: {0, NaN, 0.5, 0.75, 1}
// with the default tone curve as fallback becomes {0, 0.25, 0.5, 0.75, 1}.
template <std::size_t N>
void finite_or(std::array<float, N>& v, const std::array<float, N>& fallback) {
    for (std::size_t i = 0; i < N; ++i) v[i] = finite_or(v[i], fallback[i]);
}

// Every non-finite value replaced by its default, so that what is written
// always reads back: a NaN in one setting must not cost the whole look.
EditParams finite_copy(const EditParams& p) {
    const EditParams& d = EditParams::defaults();
    EditParams out = p;
    // This loop covers only the plain floats. The other kinds hold several floats behind one
    // offset and are handled one by one below, so a new row, band or curve in the record has to be
    // added there too.
    for (const FieldInfo& f : EditParams::fields()) {
        if (f.kind == FieldKind::value)
            out.set_value_at(f.offset, finite_or(p.value_at(f.offset), d.value_at(f.offset)));
    }
    finite_or(out.tone_curve, d.tone_curve);
    for (ColorBand* b : {&out.red, &out.orange, &out.yellow, &out.green, &out.aqua, &out.blue,
                         &out.purple, &out.magenta})
        toml_form::make_finite(*b, ColorBand{});
    for (PointCurve* c : {&out.curve_master, &out.curve_red, &out.curve_green, &out.curve_blue}) {
        // Points with a non-finite coordinate are dropped, as reading would.
        PointCurve kept;
        std::size_t n = 0;
        // used() is at most 16, so n cannot run past the points of kept. Survivors close up: of
        // three points with a NaN in the second, the first and third land in slots 0 and 1 and the
        // count becomes 2. The slots after them stay zero because kept starts out empty.
        for (std::size_t i = 0; i < c->used(); ++i)
            if (std::isfinite(c->points[i].x) && std::isfinite(c->points[i].y))
                kept.points[n++] = c->points[i];
        kept.count = static_cast<float>(n);
        *c = kept;
    }
    std::array<PointColor, PointColors::SLOTS> slots = out.point_colors.slots;
    // Has to come before from_list. A NaN shift counts as in use, so a slot whose only non-zero
    // shift is NaN would otherwise be kept; once the NaN has become 0, from_list drops the slot
    // and moves later ones forward.
    for (PointColor& c : slots) toml_form::make_finite(c, PointColor{});
    out.point_colors = PointColors::from_list(slots);
    return out;
}

std::string write_record(const EditParams& p, toml_form::Style style) {
    Writer w(style);
    p.serialize(w);
    return w.finish();
}

}  // namespace

// ---- record members ----

void ColorBand::serialize(Writer& w) const {
    toml_form::TextSink sink(w);
    toml_form::write_fields(sink, *this);
}

Result<ColorBand> ColorBand::deserialize_value(const Reader& r, const Value& v) {
    return toml_form::read_record<ColorBand>(r, v);
}

void PointColor::serialize(Writer& w) const {
    toml_form::TextSink sink(w);
    toml_form::write_fields(sink, *this);
}

// Expects the caller to have opened the table with begin_array_table, as write_point_colors_field
// does. The end_table here closes that table, so the caller must not close it again.
void PointColor::serialize_table(Writer& w) const {
    serialize(w);
    w.end_table();
}

Result<PointColor> PointColor::deserialize_value(const Reader& r, const Value& v) {
    return toml_form::read_record<PointColor>(r, v);
}

// A linear search with an exact match. The error text lists the accepted keys, taken from the same
// table that is searched, so the two cannot drift apart.
Result<std::size_t> PointColor::field_index(std::string_view key) {
    const auto fields = params::point_color_fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].key == key) return i;
    return std::unexpected(toml_form::Error{
        fmt::format("unknown field `{}`, expected {}", key, toml_form::list_form(fields)),
        {},
        {},
        {}});
}

// Works on the cleaned copy throughout; reading from *this in one of the cases would let a NaN
// through. The walk follows fields() and does not itself sort plain keys ahead of tables.
void EditParams::serialize(Writer& w) const {
    const EditParams p = finite_copy(*this);
    for (const FieldInfo& f : fields()) {
        switch (f.kind) {
            case FieldKind::value: {
                // A NaN in metered_ev is already its default 0 at this point, so that key is left
                // out as well. Nothing is lost, since reading starts from the same 0.
                const float v = p.value_at(f.offset);
                // metered_ev is left out at 0 (and -0).
                if (f.key == "metered_ev" && v == 0) break;
                params::write_float_field(w, f.key, v);
                break;
            }
            case FieldKind::tone_row:
                // Names the member instead of using f.offset, so this kind fits just one field. A
                // second tone_row entry would write the same five numbers again, and visit_map
                // would read both into tone_curve.
                params::write_float_array_field(w, f.key, p.tone_curve);
                break;
            case FieldKind::point_curve: {
                PointCurve c;
                // The offset leads to a whole PointCurve inside the record, and copying its bytes
                // is allowed because the type is trivially copyable. The kind in the field list
                // must match the member at that offset, or 144 bytes of other settings would be
                // read as a curve.
                std::memcpy(&c, reinterpret_cast<const unsigned char*>(&p) + f.offset, sizeof c);
                params::write_point_curve_field(w, f.key, c);
                break;
            }
            case FieldKind::band: {
                ColorBand b;
                std::memcpy(&b, reinterpret_cast<const unsigned char*>(&p) + f.offset, sizeof b);
                params::write_band_field(w, f.key, b);
                break;
            }
            case FieldKind::point_colors:
                // With no slot in use the key is not written at all, and reading then leaves the
                // default empty slots.
                if (p.point_colors.toml_kind())
                    params::write_point_colors_field(w, f.key, p.point_colors);
                break;
        }
    }
}

Result<std::size_t> EditParams::field_from_str(std::string_view key) {
    if (auto i = field_index(key)) return *i;
    return std::unexpected(toml_form::Error{
        fmt::format("unknown field `{}`, expected {}", key,
                    toml_form::list_form(std::span<const FieldSpec>(edit_fields()))),
        {},
        {},
        {}});
}

Result<EditParams> EditParams::deserialize_value(const Value& table) { return visit_map(table); }

Result<EditParams> EditParams::visit_map(const Value& table) {
    const Reader r(toml_form::Mode::value);
    // Holds the defaults before any key is read. The callback writes into it directly, partly
    // through bytes, so after a failure it may be half filled; it is returned only when the whole
    // walk succeeded.
    EditParams p;
    auto* bytes = reinterpret_cast<unsigned char*>(&p);
    auto ok = r.record(table, {"EditParams", edit_fields()},
                       [&](std::size_t i, const Value& v) -> Result<void> {
                           const FieldInfo& f = fields()[i];
                           switch (f.kind) {
                               case FieldKind::value: {
                                   auto x = r.f32(v);
                                   if (!x) return std::unexpected(std::move(x.error()));
                                   p.set_value_at(f.offset, *x);
                                   return {};
                               }
                               case FieldKind::tone_row:
                                   return r.assign(p.tone_curve, r.floats<5>(v));
                               case FieldKind::point_curve: {
                                   auto c = params::deserialize_point_curve(r, v);
                                   if (!c) return std::unexpected(std::move(c.error()));
                                   std::memcpy(bytes + f.offset, &*c, sizeof *c);
                                   return {};
                               }
                               case FieldKind::band: {
                                   auto b = ColorBand::deserialize_value(r, v);
                                   if (!b) return std::unexpected(std::move(b.error()));
                                   std::memcpy(bytes + f.offset, &*b, sizeof *b);
                                   return {};
                               }
                               case FieldKind::point_colors: {
                                   auto list = params::toml_value_to_point_colors(r, v);
                                   if (!list) return std::unexpected(std::move(list.error()));
                                   // Entries whose shifts are all 0 are dropped, and so are those
                                   // in use beyond the eighth, without an error. A list of ten
                                   // with nine in use keeps the first eight of those nine.
                                   p.point_colors = PointColors::from_list(*list);
                                   return {};
                               }
                           }
                           // Reached only for a kind without a case above. Such a key would count
                           // as read while its value is dropped, so a new FieldKind needs a case
                           // here and in serialize.
                           return {};
                       });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return p;
}

namespace params {

std::string edit_params_to_toml(const EditParams& p) {
    return write_record(p, toml_form::Style::look);
}

std::string edit_params_to_toml_compact(const EditParams& p) {
    return write_record(p, toml_form::Style::compact);
}

void write_float_field(Writer& w, std::string_view key, float v) {
    w.field(key, Value::float32(v));
}

void write_float_array_field(Writer& w, std::string_view key, std::span<const float> values) {
    w.field(key, Value::floats(values));
}

// Writes one array of x, y pairs, for example [[0, 0], [1, 1]] for two points. The count is not
// stored; it follows from the length on reading. A curve without points is passed on as an empty
// array.
void write_point_curve_field(Writer& w, std::string_view key, const PointCurve& c) {
    std::vector<Value> points;
    for (std::size_t i = 0; i < c.used(); ++i) {
        const float xy[] = {c.points[i].x, c.points[i].y};
        points.push_back(Value::floats(xy));
    }
    w.field(key, Value::array(std::move(points)));
}

void write_band_field(Writer& w, std::string_view key, const ColorBand& b) {
    w.begin_table(key);
    b.serialize(w);
    w.end_table();
}

// Opens one table per slot in use, all under the same key, so slot numbers are not kept: with
// slots 0 and 2 in use, the second table reads back into slot 1.
void write_point_colors_field(Writer& w, std::string_view key, const PointColors& pcs) {
    for (const PointColor& c : pcs.slots) {
        if (!c.in_use()) continue;
        w.begin_array_table(key);
        c.serialize_table(w);
    }
}

// The caller must have checked that the value is an array. Each element has to give two floats,
// and the first that does not fails the whole list. Order, range and number of points are not
// checked here.
Result<std::vector<CurvePoint>> read_points_array(const Reader& r, const Value& array) {
    std::vector<CurvePoint> points;
    points.reserve(array.elements().size());
    for (const Value& e : array.elements()) {
        auto xy = r.floats<2>(e);
        if (!xy) return std::unexpected(std::move(xy.error()));
        points.push_back({(*xy)[0], (*xy)[1]});
    }
    return points;
}

Result<std::vector<PointColor>> read_point_color_array(const Reader& r, const Value& array) {
    std::vector<PointColor> list;
    list.reserve(array.elements().size());
    for (const Value& e : array.elements()) {
        auto c = PointColor::deserialize_value(r, e);
        if (!c) return std::unexpected(std::move(c.error()));
        list.push_back(*c);
    }
    return list;
}

Result<std::vector<CurvePoint>> toml_value_to_points(const Reader& r, const Value& v) {
    if (!v.is_array()) return std::unexpected(r.invalid_type(v, "a sequence"));
    return read_points_array(r, v);
}

Result<std::vector<PointColor>> toml_value_to_point_colors(const Reader& r, const Value& v) {
    if (!v.is_array()) return std::unexpected(r.invalid_type(v, "a sequence"));
    return read_point_color_array(r, v);
}

// The points are taken as they stand in the text and put in order by from_points: a y of 1.4 is
// clamped to 1, and a list of 20 well-spaced points is resampled to 16 instead of being refused.
Result<PointCurve> deserialize_point_curve(const Reader& r, const Value& v) {
    auto points = toml_value_to_points(r, v);
    if (!points) return std::unexpected(std::move(points.error()));
    return PointCurve::from_points(*points);
}

// The span refers to the static array inside edit_fields(), so callers may hold on to it while the
// program runs.
std::span<const FieldSpec> edit_params_fields() { return edit_fields(); }
std::span<const FieldSpec> color_band_fields() { return toml_form::field_specs<ColorBand>(); }
std::span<const FieldSpec> point_color_fields() { return toml_form::field_specs<PointColor>(); }

}  // namespace params
}  // namespace orvan
