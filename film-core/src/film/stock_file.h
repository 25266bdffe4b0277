#pragma once
// Stock files: one `FilmStock` as the top-level table of a TOML document,
// read with defaults for the keys left out, checked, and written back. The
// same records also travel as a table inside other documents (the `film`
// table of a recipe code), read there by the value reader.
//
// Every stock is checked by `validate` before use, wherever it came from.
// The checks run in a fixed order and report only the first problem.

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "toml/toml_form.h"
#include "film/stock.h"

namespace orvan::stock {

// The keys of a stock table in record order (also the order of the
// "expected" list of an unknown-key message and of the positional form).
inline constexpr std::array<std::string_view, 26> STOCK_KEYS = {
    "name",           "kind",          "iso",
    "paper",          "print",         "sensitivity",
    "light",          "interlayer",    "interlayer_spread",
    "scatter",        "push_gamma",    "development",
    "push_dmax_loss", "grain",         "grain_curve",
    "grain_cloud",    "grain_color",   "push_grain",
    "halation",       "halation_tint", "base",
    "print_cast",     "red",           "green",
    "blue",           "curve_fix",
};
inline constexpr std::array<std::string_view, 6> CURVE_KEYS = {
    "dmin", "dmax", "gamma", "midpoint", "shadow_softness", "highlight_softness",
};
inline constexpr std::array<std::string_view, 3> PAPER_KEYS = {"red", "green", "blue"};
inline constexpr std::array<std::string_view, 2> DEVELOPMENT_KEYS = {"contrast", "speed"};
inline constexpr std::array<std::string_view, 8> CURVE_FIX_KEYS = {
    "from", "to", "midpoint", "range", "clear", "red", "green", "blue",
};
inline constexpr std::array<std::string_view, 2> FILM_KIND_NAMES = {"slide", "negative"};

// ---- Reading and writing ------------------------------------------------

// Reads the whole file as UTF-8 and hands it to `from_toml`. An unreadable
// file gives "{} (os error {})", bytes that are not UTF-8 "stream did not
// contain valid UTF-8".
std::expected<FilmStock, std::string> load_stock(const std::filesystem::path& path);

// Parses a stock file's text, reads its top-level table as a stock and
// checks it. Reading errors are located (line, column and the line itself);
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

std::expected<void, std::string> validate(const FilmStock& stock);
// A layer curve under `name` ("red", "paper.blue"...).
std::expected<void, std::string> check_curve(const ChannelCurve& curve, std::string_view name);
std::expected<void, std::string> check_paper(const Paper& paper);
std::expected<void, std::string> check_curve_fix(const CurveFix& fix);
// Rows red, green, blue in order; each row checked completely before the next.
std::expected<void, std::string> check_matrix_rows(std::string_view name, const Mat3& matrix);
bool grain_curve_out_of_range(const GrainCurve& grain_curve);

// The writer's omission tests.
bool print_cast_is_zero(const std::array<float, 2>& print_cast);
bool scatter_is_default(const Vec3& scatter);

// The shortest decimal that reads back as the same float, in plain notation.
std::string shortest_float(float v);

}  // namespace orvan::stock
