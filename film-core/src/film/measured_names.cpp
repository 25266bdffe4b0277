/*
 * Translates print stocks and film kinds to and from their TOML spellings. Plain text is matched
 * exactly and a failure lists the accepted names, while a parsed TOML value goes through the
 * reader's enumeration, which yields an index. That index is cast straight to a stock, so the name
 * array must keep the order of the enumerators.
 */
#include "film/measured_names.h"

#include <fmt/format.h>

#include "film/stock_file.h"

namespace orvan::measured_names {

toml_form::Value serialize(MeasuredPrint print) {
    const std::size_t i = index_of(print);
    // A value past the last stock is written as the first name instead of reading beyond the
    // array.
    return toml_form::Value::string(
        std::string(i < MEASURED_PRINT_COUNT ? MEASURED_PRINT_NAMES[i] : MEASURED_PRINT_NAMES[0]));
}

std::expected<MeasuredPrint, std::string> variant_from_str(std::string_view name) {
    if (auto p = measured_print_named(name)) return *p;
    return std::unexpected(fmt::format("unknown variant `{}`, expected {}", name,
                                       toml_form::list_form(MEASURED_PRINT_NAMES)));
}

toml_form::Result<MeasuredPrint> from_value(const toml_form::Value& value) {
    const toml_form::Reader reader(toml_form::Mode::value);
    auto i = reader.enumeration(value, MEASURED_PRINT_NAMES);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<MeasuredPrint>(*i);
}

std::expected<FilmKind, std::string> film_kind_from_str(std::string_view name) {
    if (name == "slide") return FilmKind::slide;
    if (name == "negative") return FilmKind::negative;
    return std::unexpected(fmt::format("unknown variant `{}`, expected {}", name,
                                       toml_form::list_form(stock::FILM_KIND_NAMES)));
}

std::string_view film_kind_name(FilmKind kind) {
    return kind == FilmKind::negative ? "negative" : "slide";
}

}  // namespace orvan::measured_names
