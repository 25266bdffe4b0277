/*
 * Reads and writes the records of a photo's edit as TOML: framing, border, masks with their shapes
 * and strokes, and spots. The readers give the Reader a list of fields and a callback that
 * receives a field's index in that list, so list order and case numbers must stay in step. Records
 * made only of floats use one key table for both directions. A read ends in the record or an
 * error; the writers put out the same keys and leave out a few mask and stroke values in their
 * plain state.
 */
#include "persist/edit_toml.h"

#include <fmt/format.h>

#include <array>

#include "persist/record_toml.h"

namespace orvan::edit_toml {

namespace {

using record_toml::done;
using record_toml::read_choice;
using toml_form::FieldSpec;
using toml_form::Kind;
using toml_form::Reader;
using toml_form::RecordSpec;
using toml_form::Result;
using toml_form::Value;
using toml_form::Writer;

// An entry's position is the `f` that read_framing switches on: 0 is quarter_turns, 3 is crop.
// Moving a name without its case would read one key's value into another member. The same holds
// for the lists below.
constexpr FieldSpec FRAMING_FIELDS[] = {{"quarter_turns"}, {"mirrored"}, {"straighten"}, {"crop"}};
constexpr FieldSpec BORDER_FIELDS[] = {{"style"}, {"size"}, {"iso"}, {"frame"}};
constexpr FieldSpec MASK_FIELDS[] = {{"name"}, {"shape", true}, {"invert"}, {"on"}, {"settings"}};
constexpr FieldSpec LINEAR_FIELDS[] = {{"from", true}, {"to", true}};
constexpr FieldSpec RADIAL_FIELDS[] = {
    {"centre", true}, {"radii", true}, {"angle"}, {"feather", true}};
constexpr FieldSpec BRUSH_FIELDS[] = {{"strokes", true}};
constexpr FieldSpec STROKE_FIELDS[] = {
    {"points", true}, {"size", true}, {"feather", true}, {"flow", true}, {"erase"}};
constexpr FieldSpec SPOT_FIELDS[] = {{"kind"},         {"at", true},      {"from", true},
                                     {"radius", true}, {"feather", true}, {"opacity"}};

// Records of floats only: one table of keys and members reads and writes them.
template <class R>
struct FloatKey {
    // The name in the text, paired with the member it fills, so that reading and writing cannot
    // disagree about a key.
    std::string_view key;
    float R::*member;
};

// The order here is the index order for reading and the order in which the keys are written.
constexpr FloatKey<CropRect> CROP_KEYS[] = {{"left", &CropRect::left},
                                            {"top", &CropRect::top},
                                            {"right", &CropRect::right},
                                            {"bottom", &CropRect::bottom}};
constexpr FloatKey<Local> LOCAL_KEYS[] = {{"exposure", &Local::exposure},
                                          {"temperature", &Local::temperature},
                                          {"tint", &Local::tint},
                                          {"contrast", &Local::contrast},
                                          {"highlights", &Local::highlights},
                                          {"shadows", &Local::shadows},
                                          {"whites", &Local::whites},
                                          {"blacks", &Local::blacks},
                                          {"saturation", &Local::saturation}};

// Builds the field list from the key table at compile time, so index `f` of the list and `keys[f]`
// name the same key by construction. Only the key is set; the other members of FieldSpec keep
// their defaults.
template <class R, std::size_t N>
constexpr std::array<FieldSpec, N> specs_of(const FloatKey<R> (&keys)[N]) {
    std::array<FieldSpec, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = FieldSpec{keys[i].key};
    return out;
}

constexpr auto CROP_FIELDS = specs_of(CROP_KEYS);
constexpr auto LOCAL_FIELDS = specs_of(LOCAL_KEYS);

// Reads any all-float record. `spec` has to carry the list made from the same `keys`, since the
// index found in the one is used in the other: for a crop, index 2 is "right" and assigns
// CropRect::right.
template <class R, std::size_t N>
Result<R> read_floats(const Reader& r, const Value& v, const RecordSpec& spec,
                      const FloatKey<R> (&keys)[N]) {
    // Members whose keys do not appear are never assigned and keep what the record starts with.
    R out;
    auto ok = r.record(v, spec, [&](std::size_t f, const Value& x) {
        return r.assign(out.*keys[f].member, r.f32(x));
    });
    return done(std::move(ok), std::move(out));
}

// Puts out each key of the table, including values that were never changed, in table order.
template <class R, std::size_t N>
void write_floats(Writer& w, const R& record, const FloatKey<R> (&keys)[N]) {
    for (const auto& [key, member] : keys) w.field(key, Value::float32(record.*member));
}

// The position ties four things together: the alternatives of Shape::form, these names,
// SHAPE_SPECS and the cases of read_shape_kind. "radial" is 1, so it is read with SHAPE_SPECS[1]
// in case 1 and written when form.index() is 1. A new kind needs its place in all of them.
constexpr std::string_view SHAPE_KINDS[] = {"linear", "radial", "brush"};
// Used both to read and to write a spot's kind, so changing a text also stops edits saved with the
// old one from matching.
constexpr std::string_view SPOT_KINDS[] = {"heal", "clone"};

// Records inside a shape are read strictly to their length: values after
// the last field fail.
constexpr RecordSpec SHAPE_SPECS[] = {
    {"variant Shape::Linear", LINEAR_FIELDS},
    {"variant Shape::Radial", RADIAL_FIELDS},
    {"variant Shape::Brush", BRUSH_FIELDS},
};

// The names come from border::style_name, the function write_border uses, so what is written is
// also what is recognised. They are collected once, on the first call.
const std::array<std::string_view, 5>& style_names() {
    static const std::array<std::string_view, 5> names = {
        border::style_name(BorderStyle::None), border::style_name(BorderStyle::White),
        border::style_name(BorderStyle::Black), border::style_name(BorderStyle::Instant),
        border::style_name(BorderStyle::FilmEdge)};
    return names;
}

// Turns a pair of numbers into a point, x first, and passes an error on unchanged, so the callers
// need no check of their own.
Result<Point> as_point(Result<std::array<float, 2>> xy) {
    if (!xy) return std::unexpected(std::move(xy.error()));
    return Point{(*xy)[0], (*xy)[1]};
}

// A spot's point: what follows the second number is not read.
Result<Point> loose_point(const Reader& r, const Value& v) { return as_point(r.floats<2>(v)); }

// A point inside a shape: exactly two numbers.
Result<Point> shape_point(const Reader& r, const Value& v) {
    // Only a surplus is caught here: [0.1, 0.2, 0.3] fails with its length of 3. Too few numbers,
    // or a value that is no array, are left to the read of two floats below.
    if (v.is_array() && v.elements().size() > 2)
        return std::unexpected(r.invalid_length(v, v.elements().size(), "2 elements in sequence"));
    return as_point(r.floats<2>(v));
}

// The positional form inside a shape may not run past the record's fields.
Result<void> no_values_past(const Reader& r, const Value& v, std::size_t fields) {
    // Only arrays have a length to check; a table passes through to the record read. The message
    // follows the count: a brush, with its one field, says "1 element in sequence", a stroke "5
    // elements in sequence".
    if (v.is_array() && v.elements().size() > fields)
        return std::unexpected(r.invalid_length(
            v, v.elements().size(),
            fmt::format("{} element{} in sequence", fields, fields == 1 ? "" : "s")));
    return {};
}

// read_stroke does not check the length itself, so the strict rule for records inside a shape is
// added in front of it: an array of six values fails here, as a stroke has five fields.
Result<Stroke> read_stroke_in_shape(const Reader& r, const Value& v) {
    if (auto ok = no_values_past(r, v, std::size(STROKE_FIELDS)); !ok)
        return std::unexpected(std::move(ok.error()));
    return read_stroke(r, v);
}

// One kind's keys (a table without `kind`, or the array of its values).
Result<Shape> read_shape_kind(const Reader& r, std::size_t kind, const Value& body) {
    // `body` no longer holds the kind, so the limit is the kind's own fields: two for a linear
    // shape, four for a radial one, one for a brush. `kind` must be an index from shape_kind.
    if (auto ok = no_values_past(r, body, SHAPE_SPECS[kind].fields.size()); !ok)
        return std::unexpected(std::move(ok.error()));
    Shape shape;
    switch (kind) {
        case 0: {
            Shape::Linear linear;
            auto ok = r.record(body, SHAPE_SPECS[0], [&](std::size_t f, const Value& x) {
                // LINEAR_FIELDS has two entries, so an index other than 0 is `to`.
                return r.assign(f == 0 ? linear.from : linear.to, shape_point(r, x));
            });
            if (!ok) return std::unexpected(std::move(ok.error()));
            shape.form = linear;
            return shape;
        }
        case 1: {
            Shape::Radial radial;
            auto ok =
                r.record(body, SHAPE_SPECS[1], [&](std::size_t f, const Value& x) -> Result<void> {
                    switch (f) {
                        case 0:
                            return r.assign(radial.centre, shape_point(r, x));
                        case 1: {
                            // The radii are not stored as a Point, but going through one applies
                            // the same rule of exactly two numbers. What is copied after a failed
                            // read does not matter, because the error is returned in `got`.
                            Point radii;
                            auto got = r.assign(radii, shape_point(r, x));
                            radial.radii = {radii.x, radii.y};
                            return got;
                        }
                        case 2:
                            return r.assign(radial.angle, r.f32(x));
                        default:
                            return r.assign(radial.feather, r.f32(x));
                    }
                });
            if (!ok) return std::unexpected(std::move(ok.error()));
            shape.form = radial;
            return shape;
        }
        default: {
            Shape::Brush brush;
            // The index goes unnamed because `strokes` is the only field a brush has.
            auto ok = r.record(body, SHAPE_SPECS[2], [&](std::size_t, const Value& x) {
                return r.assign(brush.strokes, r.list(x, [&](const Value& e) {
                    return read_stroke_in_shape(r, e);
                }));
            });
            if (!ok) return std::unexpected(std::move(ok.error()));
            shape.form = std::move(brush);
            return shape;
        }
    }
}

// Finds the index of a shape's name. The type is checked first, so that a tag that is no string
// gets a type error rather than one about an unknown name. The comparison is exact: "radial" gives
// 1, "Radial" fails with the list of known names.
Result<std::size_t> shape_kind(const Reader& r, const Value& tag) {
    if (tag.kind() != Kind::string)
        return std::unexpected(r.invalid_type(tag, "variant identifier"));
    for (std::size_t i = 0; i < std::size(SHAPE_KINDS); ++i)
        if (SHAPE_KINDS[i] == tag.text()) return i;
    return std::unexpected(r.fail(tag, fmt::format("unknown variant `{}`, expected {}", tag.text(),
                                                   toml_form::list_form(SHAPE_KINDS))));
}

Value point_value(Point p) {
    const float xy[] = {p.x, p.y};
    return Value::floats(xy);
}

}  // namespace

Result<CropRect> read_crop(const Reader& r, const Value& v) {
    return read_floats(r, v, {"CropRect", CROP_FIELDS, true}, CROP_KEYS);
}

Result<Framing> read_framing(const Reader& r, const Value& v) {
    Framing framing;
    auto ok = r.record(v, {"Framing", FRAMING_FIELDS, true},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           switch (f) {
                               case 0:
                                   return r.assign(framing.quarter_turns, r.u8(x));
                               case 1:
                                   return r.assign(framing.mirrored, r.boolean(x));
                               case 2:
                                   return r.assign(framing.straighten, r.f32(x));
                               default:
                                   return r.assign(framing.crop, read_crop(r, x));
                           }
                       });
    return done(std::move(ok), std::move(framing));
}

Result<Border> read_border(const Reader& r, const Value& v) {
    Border border;
    auto ok = r.record(v, {"Border", BORDER_FIELDS, true},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           switch (f) {
                               case 0:
                                   // read_choice stores into border.style itself and returns only
                                   // whether that worked, so no assign is wrapped around it as for
                                   // the other fields.
                                   return read_choice(r, x, style_names(), border.style);
                               case 1:
                                   return r.assign(border.size, r.f32(x));
                               case 2:
                                   return r.assign(border.iso, r.u32(x));
                               default:
                                   return r.assign(border.frame, r.u32(x));
                           }
                       });
    return done(std::move(ok), std::move(border));
}

Result<Local> read_local(const Reader& r, const Value& v) {
    return read_floats(r, v, {"Local", LOCAL_FIELDS}, LOCAL_KEYS);
}

// Accepts a shape in two forms, an array whose first value is the kind or a table with a `kind`
// key. Both are reduced to a kind index and a body without the kind, which read_shape_kind then
// reads the same way.
Result<Shape> read_shape(const Reader& r, const Value& v) {
    if (v.is_array()) {
        const auto& es = v.elements();
        if (es.empty()) return std::unexpected(r.fail(v, "missing field `kind`"));
        auto kind = shape_kind(r, es[0]);
        if (!kind) return std::unexpected(std::move(kind.error()));
        // The values after the kind become the body: ["linear", [0, 0], [1, 1]] gives kind 0 and a
        // body of two points, just the number a linear shape allows.
        Value rest = Value::array(std::vector<Value>(es.begin() + 1, es.end()));
        // The new array gets the place of the original one in the text, so an error about the body
        // can still be located.
        rest.set_span(v.span());
        return read_shape_kind(r, *kind, rest);
    }
    // The whole-text reader shows a date-time as a table of one key of its
    // own, so it is a shape without `kind`.
    if (v.kind() == Kind::datetime) return std::unexpected(r.fail(v, "missing field `kind`"));
    if (!v.is_table()) return std::unexpected(r.invalid_type(v, "internally tagged enum Shape"));
    // A copy, because `v` is const and take removes the key. With `kind` gone, the body is matched
    // against the fields of its own kind alone.
    Value body = v;
    const auto tag = body.take("kind");
    if (!tag) return std::unexpected(r.fail(v, "missing field `kind`"));
    auto kind = shape_kind(r, *tag);
    if (!kind) return std::unexpected(std::move(kind.error()));
    return read_shape_kind(r, *kind, body);
}

Result<Stroke> read_stroke(const Reader& r, const Value& v) {
    Stroke s;
    auto ok =
        r.record(v, {"Stroke", STROKE_FIELDS}, [&](std::size_t f, const Value& x) -> Result<void> {
            switch (f) {
                case 0:
                    // The points follow the strict rule for shapes, exactly two numbers each,
                    // whoever calls this reader.
                    return r.assign(s.points,
                                    r.list(x, [&](const Value& e) { return shape_point(r, e); }));
                case 1:
                    return r.assign(s.size, r.f32(x));
                case 2:
                    return r.assign(s.feather, r.f32(x));
                case 3:
                    return r.assign(s.flow, r.f32(x));
                default:
                    return r.assign(s.erase, r.boolean(x));
            }
        });
    return done(std::move(ok), std::move(s));
}

Result<Mask> read_mask(const Reader& r, const Value& v) {
    Mask m;
    auto ok =
        r.record(v, {"Mask", MASK_FIELDS}, [&](std::size_t f, const Value& x) -> Result<void> {
            switch (f) {
                case 0:
                    return r.assign(m.name, r.string(x));
                case 1:
                    // The nested shape brings its own errors along, so a mask with an unreadable
                    // shape is refused as a whole.
                    return r.assign(m.shape, read_shape(r, x));
                case 2:
                    return r.assign(m.invert, r.boolean(x));
                case 3:
                    return r.assign(m.on, r.boolean(x));
                default:
                    return r.assign(m.settings, read_local(r, x));
            }
        });
    return done(std::move(ok), std::move(m));
}

Result<Spot> read_spot(const Reader& r, const Value& v) {
    Spot s;
    auto ok =
        r.record(v, {"Spot", SPOT_FIELDS}, [&](std::size_t f, const Value& x) -> Result<void> {
            switch (f) {
                case 0:
                    return read_choice(r, x, SPOT_KINDS, s.kind);
                case 1:
                    // Unlike the points of a shape, [0.2, 0.3, 9] is accepted here and read as
                    // (0.2, 0.3).
                    return r.assign(s.at, loose_point(r, x));
                case 2:
                    return r.assign(s.from, loose_point(r, x));
                case 3:
                    return r.assign(s.radius, r.f32(x));
                case 4:
                    return r.assign(s.feather, r.f32(x));
                default:
                    return r.assign(s.opacity, r.f32(x));
            }
        });
    return done(std::move(ok), std::move(s));
}

// ---- writing ----

void write_framing(Writer& w, const Framing& framing) {
    w.field("quarter_turns", Value::integer(framing.quarter_turns));
    w.field("mirrored", Value::boolean(framing.mirrored));
    w.field("straighten", Value::float32(framing.straighten));
    w.begin_table("crop");
    write_floats(w, framing.crop, CROP_KEYS);
    w.end_table();
}

void write_border(Writer& w, const Border& border) {
    w.field("style", Value::string(std::string(border::style_name(border.style))));
    w.field("size", Value::float32(border.size));
    w.field("iso", Value::integer(border.iso));
    w.field("frame", Value::integer(border.frame));
}

// Writes the two as sibling tables. Each begin_table needs its end_table before the next one
// starts, or the border would end up inside the framing.
void write_framing_and_border(Writer& w, const Framing& framing, const Border& border) {
    w.begin_table("framing");
    write_framing(w, framing);
    w.end_table();
    w.begin_table("border");
    write_border(w, border);
    w.end_table();
}

namespace {

void write_stroke(Writer& w, const Stroke& stroke) {
    std::vector<Value> points;
    points.reserve(stroke.points.size());
    for (Point p : stroke.points) points.push_back(point_value(p));
    w.field("points", Value::array(std::move(points)));
    w.field("size", Value::float32(stroke.size));
    w.field("feather", Value::float32(stroke.feather));
    w.field("flow", Value::float32(stroke.flow));
    // Written only when true. For a painted stroke to read back unchanged, `erase` has to be false
    // in a newly made Stroke.
    if (stroke.erase) w.field("erase", Value::boolean(true));
}

void write_shape(Writer& w, const Shape& shape) {
    // The name is looked up by the alternative the variant holds, which is why SHAPE_KINDS must
    // follow the variant's order.
    w.field("kind", Value::string(std::string(SHAPE_KINDS[shape.form.index()])));
    if (const auto* linear = std::get_if<Shape::Linear>(&shape.form)) {
        w.field("from", point_value(linear->from));
        w.field("to", point_value(linear->to));
    } else if (const auto* radial = std::get_if<Shape::Radial>(&shape.form)) {
        w.field("centre", point_value(radial->centre));
        w.field("radii", Value::floats(radial->radii));
        w.field("angle", Value::float32(radial->angle));
        w.field("feather", Value::float32(radial->feather));
    } else if (const auto* brush = std::get_if<Shape::Brush>(&shape.form)) {
        // The loop below writes nothing for a brush without strokes, and the key would be missing;
        // the empty array keeps it in the text.
        if (brush->strokes.empty()) w.field("strokes", Value::array());
        for (const Stroke& stroke : brush->strokes) {
            // Every stroke becomes one more entry of the same array of tables, in painting order.
            w.begin_array_table("strokes");
            write_stroke(w, stroke);
            w.end_table();
        }
    }
}

}  // namespace

void write_mask(Writer& w, const Mask& mask) {
    // A mask without a name, not inverted and switched on puts out only its shape and settings.
    // The reader leaves absent fields at a new Mask's values, so those must stay an empty name,
    // not inverted and on.
    if (!mask.name.empty()) w.field("name", Value::string(mask.name));
    w.begin_table("shape");
    write_shape(w, mask.shape);
    // The shape has to be closed before `invert` and `on` are written, or they would be taken as
    // keys of the shape.
    w.end_table();
    if (mask.invert) w.field("invert", Value::boolean(true));
    if (!mask.on) w.field("on", Value::boolean(false));
    w.begin_table("settings");
    write_floats(w, mask.settings, LOCAL_KEYS);
    w.end_table();
}

// Unlike a mask, a spot leaves nothing out: all six fields are written, even those that were never
// changed.
void write_spot(Writer& w, const Spot& spot) {
    w.field("kind", record_toml::choice_value(SPOT_KINDS, spot.kind));
    w.field("at", point_value(spot.at));
    w.field("from", point_value(spot.from));
    w.field("radius", Value::float32(spot.radius));
    w.field("feather", Value::float32(spot.feather));
    w.field("opacity", Value::float32(spot.opacity));
}

}  // namespace orvan::edit_toml
