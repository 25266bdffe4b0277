#pragma once
// The TOML names of the measured print stocks and of the film kinds: the
// values of a stock's `print`, `light` and `kind` keys.

#include <expected>
#include <string>
#include <string_view>

#include "toml/toml_form.h"
#include "film/measured_print.h"
#include "film/stock.h"

namespace orvan::measured_names {

// The stock's name as a TOML string value.
toml_form::Value serialize(MeasuredPrint print);

// The stock whose name equals `name` exactly; any other text fails with
// "unknown variant `{}`, expected one of `caravan_400`, ...".
std::expected<MeasuredPrint, std::string> variant_from_str(std::string_view name);

// A print named by a value of a parsed table: a string, or a table whose one
// entry is the name with an empty table or array as its value. The error
// carries no key; the enclosing table adds it.
toml_form::Result<MeasuredPrint> from_value(const toml_form::Value& value);

// "slide" or "negative"; any other text fails with
// "unknown variant `{}`, expected `slide` or `negative`".
std::expected<FilmKind, std::string> film_kind_from_str(std::string_view name);
std::string_view film_kind_name(FilmKind kind);

}  // namespace orvan::measured_names
