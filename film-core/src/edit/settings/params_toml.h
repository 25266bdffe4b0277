#pragma once
// The edit settings in TOML: a set of keys at the level of the table that
// holds them (a look's table), never a table of their own. The record
// members `EditParams::serialize` / `EditParams::deserialize_value`,
// `ColorBand::...` and `PointColor::...` (declared in edit/settings/params.h) are
// built from the field writers and list readers below, which other settings
// records (the camera controls) use too.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edit/settings/params.h"
#include "toml/toml_form.h"

namespace orvan::params {

// The look form (arrays one element a line), as look files hold it.
std::string edit_params_to_toml(const EditParams& p);
// The compact form (every array on one line).
std::string edit_params_to_toml_compact(const EditParams& p);

// ---- field writers: one key each into the table being written ----

// key = float (a NaN as nan).
void write_float_field(toml_form::Writer& w, std::string_view key, float v);
// key = [floats...]
void write_float_array_field(toml_form::Writer& w, std::string_view key,
                             std::span<const float> values);
// key = [[x, y], ...] with the curve's used points (count truncated, 0..16).
void write_point_curve_field(toml_form::Writer& w, std::string_view key, const PointCurve& c);
// A sub-table named by the key with the band's four keys.
void write_band_field(toml_form::Writer& w, std::string_view key, const ColorBand& b);
// One [[key]] table for each slot in use, in slot order.
void write_point_colors_field(toml_form::Writer& w, std::string_view key, const PointColors& pcs);

// The same field writers under the names of the settings field lines.
inline void toml_doc_field_f32(toml_form::Writer& w, std::string_view key, float v) {
    write_float_field(w, key, v);
}
inline void toml_doc_field_f32x4(toml_form::Writer& w, std::string_view key,
                                 const std::array<float, 4>& v) {
    write_float_array_field(w, key, v);
}
inline void toml_doc_field_f32x5(toml_form::Writer& w, std::string_view key,
                                 const std::array<float, 5>& v) {
    write_float_array_field(w, key, v);
}
inline void toml_doc_field_point_curve(toml_form::Writer& w, std::string_view key,
                                       const PointCurve& c) {
    write_point_curve_field(w, key, c);
}
inline void toml_doc_field_color_band(toml_form::Writer& w, std::string_view key,
                                      const ColorBand& b) {
    write_band_field(w, key, b);
}
inline void toml_doc_field_point_colors(toml_form::Writer& w, std::string_view key,
                                        const PointColors& pcs) {
    write_point_colors_field(w, key, pcs);
}

// ---- list readers ----

// The elements of an array, each an array of exactly two numbers.
toml_form::Result<std::vector<CurvePoint>> read_points_array(const toml_form::Reader& r,
                                                             const toml_form::Value& array);
// The elements of an array, each a point colour table (or its positional form).
toml_form::Result<std::vector<PointColor>> read_point_color_array(const toml_form::Reader& r,
                                                                  const toml_form::Value& array);
inline toml_form::Result<std::vector<CurvePoint>> points_from_toml_array(
    const toml_form::Reader& r, const toml_form::Value& array) {
    return read_points_array(r, array);
}
inline toml_form::Result<std::vector<PointColor>> point_colors_from_toml_array(
    const toml_form::Reader& r, const toml_form::Value& array) {
    return read_point_color_array(r, array);
}
// A list value ("a sequence") of points / of point colours.
toml_form::Result<std::vector<CurvePoint>> toml_value_to_points(const toml_form::Reader& r,
                                                                const toml_form::Value& v);
toml_form::Result<std::vector<PointColor>> toml_value_to_point_colors(const toml_form::Reader& r,
                                                                      const toml_form::Value& v);
// The list of points through the curve builder.
toml_form::Result<PointCurve> deserialize_point_curve(const toml_form::Reader& r,
                                                      const toml_form::Value& v);

// The record specs, for messages naming the keys.
std::span<const toml_form::FieldSpec> edit_params_fields();
std::span<const toml_form::FieldSpec> color_band_fields();
std::span<const toml_form::FieldSpec> point_color_fields();

}  // namespace orvan::params
