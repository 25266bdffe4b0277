#pragma once
// Stock files: one `FilmStock` as the top-level table of a TOML document,
// read with defaults for the keys left out, checked, and written back. The
// same records also travel as a table inside other documents (the `film`
// table of a recipe code), read there by the value reader.
//
// Every stock is checked by `validate` before use, wherever it came from.
// The checks run in a fixed order and report only the first problem.

#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "film/stock.h"
#include "toml/toml_form.h"

namespace orvan::stock {

// The keys of a stock table in record order (also the order of the
// "expected" list of an unknown-key message and of the positional form),
// each with whether it must be given.
std::span<const toml_form::FieldSpec> stock_fields();

inline constexpr std::array<std::string_view, 2> FILM_KIND_NAMES = {"slide", "negative"};

// ---- Reading and writing ------------------------------------------------

// The most bytes of a stock file or text read: real ones are a few KB, and
// the TOML tree takes many times the text's size.
inline constexpr std::size_t kMaxStockBytes = std::size_t{1} << 20;

// Reads the whole file as UTF-8 and hands it to `from_toml`. An unreadable
// file gives "{} (os error {})", bytes that are not UTF-8 "stream did not
// contain valid UTF-8", a file larger than kMaxStockBytes "the file is
// larger than 1 MiB" before it is read.
std::expected<FilmStock, std::string> load_stock(const std::filesystem::path& path);

// Parses a stock file's text, reads its top-level table as a stock and
// checks it; a text longer than kMaxStockBytes is refused unread ("the text
// is larger than 1 MiB"). Reading errors are located (line, column and the line itself);
// a failed check is its message alone.
std::expected<FilmStock, std::string> from_toml(std::string_view text);

// A stock given as a value inside another document (the `film` table of a
// recipe code): a table, or the positional array of its 26 values. Errors
// carry a key path from the stock's own table; ranges are not checked here
// (the caller runs `validate`).
toml_form::Result<FilmStock> deserialize_table(const toml_form::Value& value);

// The stock as a value table for another document: every number the exact
// 64-bit widening of its 32-bit value, the same keys left out as in a stock
// file.
toml_form::Value serialize(const FilmStock& stock);

// The stock as stock-file text: compact form, plain keys in record order,
// the sub-tables after them. Optional records are written only when present;
// `interlayer_spread`, `grain_cloud` and `base` only when not 0, `scatter`
// unless 5, 5, 5 and `print_cast` unless 0, 0.
std::string to_toml(const FilmStock& stock);

// ---- Checks ---------------------------------------------------------------

// The checks in their fixed order; the first problem found.
std::expected<void, std::string> validate(const FilmStock& stock);
// A layer curve under `name` ("red", "paper.blue"...).
std::expected<void, std::string> check_curve(const ChannelCurve& curve, std::string_view name);
std::expected<void, std::string> check_paper(const Paper& paper);
std::expected<void, std::string> check_curve_fix(const CurveFix& fix);
// Rows red, green, blue in order; each row checked completely before the next.
std::expected<void, std::string> check_matrix_rows(std::string_view name, const Mat3& matrix);
bool grain_curve_out_of_range(const GrainCurve& grain_curve);
// a <= v <= b; NaN fails.
bool within(float v, float a, float b);
template <std::size_t N>
bool all_within(const std::array<float, N>& v, float a, float b) {
    for (float x : v)
        if (!within(x, a, b)) return false;
    return true;
}

// Whether print_cast is 0, 0 (then any kind may have it); whether scatter is
// at its default 5, 5, 5 (then the writer leaves it out).
bool print_cast_is_zero(const std::array<float, 2>& print_cast);
bool scatter_is_default(const Vec3& scatter);

// The shortest decimal that reads back as the same float, in plain notation.
std::string shortest_float(float v);

}  // namespace orvan::stock
