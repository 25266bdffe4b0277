#pragma once
// The stored form of the records of a photo's edit: framing, crop, border,
// masks with their shapes, strokes and settings, and dust spots. The photo
// edit file holds all of them; the session holds a framing and a border.
//
// Two kinds of record: tolerant ones (`Framing`, `CropRect`, `Border`) skip
// keys they do not know, whatever the value; strict ones (`Mask`, `Local`,
// each kind of `Shape`, `Stroke`, `Spot`) fail on them, so one unknown key
// inside a mask or spot fails the whole file. Values are not range-checked
// (a `quarter_turns` of 7 reads as 7). A point is an array of two numbers;
// inside a shape a point of more than two numbers fails, a spot's point
// ignores what follows its second number.
//
// The writers put a record's plain keys first and its sub-records after
// them as tables: framing (quarter_turns, mirrored, straighten, then the
// crop table), border (style, size, iso, frame: all four always), a mask
// (name unless empty, invert only when true, on only when false, then the
// shape and settings tables), a shape (kind first), a stroke (erase only
// when true) and a spot (every key).

#include <string_view>

#include "edit/geometry/border.h"
#include "edit/geometry/framing.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "toml/toml_form.h"

namespace orvan::edit_toml {

toml_form::Result<Framing> read_framing(const toml_form::Reader& r, const toml_form::Value& v);
toml_form::Result<CropRect> read_crop(const toml_form::Reader& r, const toml_form::Value& v);
toml_form::Result<Border> read_border(const toml_form::Reader& r, const toml_form::Value& v);
toml_form::Result<Mask> read_mask(const toml_form::Reader& r, const toml_form::Value& v);
toml_form::Result<Local> read_local(const toml_form::Reader& r, const toml_form::Value& v);
// A shape tagged by its `kind` ("linear", "radial" or "brush"), which may
// stand anywhere in the table; or the array of the kind's name and values.
toml_form::Result<Shape> read_shape(const toml_form::Reader& r, const toml_form::Value& v);
toml_form::Result<Stroke> read_stroke(const toml_form::Reader& r, const toml_form::Value& v);
toml_form::Result<Spot> read_spot(const toml_form::Reader& r, const toml_form::Value& v);

// Each writes the record's keys into the writer's current table.
void write_framing(toml_form::Writer& w, const Framing& framing);
void write_border(toml_form::Writer& w, const Border& border);
// The `framing` and `border` tables, as the session and the photo edit
// both hold them.
void write_framing_and_border(toml_form::Writer& w, const Framing& framing, const Border& border);
void write_mask(toml_form::Writer& w, const Mask& mask);
void write_spot(toml_form::Writer& w, const Spot& spot);

}  // namespace orvan::edit_toml
