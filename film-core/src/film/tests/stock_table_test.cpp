// A stock carried as a table inside another document (a recipe's `film`).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "film/measured_names.h"
#include "film/stock_file.h"
#include "tests/tomllib_oracle.h"

namespace orvan::stock {
namespace {

using toml_form::Value;

// Must hold the same six numbers as CURVE_TEXT below.
const ChannelCurve CURVE{0.1f, 3.0f, 0.6f, 0.0f, 0.5f, 0.5f};
// Written as an inline table without line breaks, so it can stand as a value after `red =` and
// also inside an array.
const std::string CURVE_TEXT =
    "{ dmin = 0.1, dmax = 3.0, gamma = 0.6, midpoint = 0.0, shadow_softness = 0.5, "
    "highlight_softness = 0.5 }";

// Reads the `film` value of a document text.
toml_form::Result<FilmStock> read_film(const std::string& doc_text) {
    // The checks here are EXPECT and not ASSERT, because GoogleTest's fatal assertions can only be
    // used in functions that return void. The early return below therefore has to stop a failed
    // parse by hand.
    auto doc = toml_form::parse(doc_text);
    EXPECT_TRUE(doc) << doc.error().text();
    if (!doc) return std::unexpected(doc.error());
    auto film = doc->root.take("film");
    EXPECT_TRUE(film.has_value());
    // Reads the form only and does not apply the rules of validate(). A stock with both `paper`
    // and `print` comes back as a value from here.
    return deserialize_table(*film);
}

// `extra` lands inside the `[film]` table after the curves. It must not repeat `name`, `red`,
// `green` or `blue`, or the document fails to parse with a duplicate key.
std::string film_with(const std::string& extra) {
    return "[film]\nname = \"T\"\nred = " + CURVE_TEXT + "\ngreen = " + CURVE_TEXT +
           "\nblue = " + CURVE_TEXT + "\n" + extra + "\n";
}

// A valid negative with the nested optional parts filled in: paper, development, grain curve and
// curve fix. Values such as 0.15f have no exact binary form, so the round trip shows whether the
// step from float to double and back loses anything.
FilmStock negative_with_paper() {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Round trip";
    s.kind = FilmKind::negative;
    s.paper = Paper{CURVE, CURVE, CURVE};
    // Makes the blue paper curve differ from the other two, so a mix-up with red or green would be
    // seen.
    s.paper->blue.gamma = 0.15f;
    s.light = MeasuredPrint::horizon_250;
    s.scatter = {1, 2, 3.5f};
    s.push_gamma = 0.15f;
    s.development = Development{{{{1.1f, 1.2f, 1.3f}, {1.4f, 1.5f, 1.6f}}},
                                {{{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}}}};
    s.grain_curve = GrainCurve{};
    (*s.grain_curve)[1][2] = 0.1f;
    s.print_cast = {-1, 0.5f};
    CurveFix f;
    f.from = -1;
    f.to = 1;
    f.range = {1, 1, 1};
    f.red[5] = 0.1f;
    s.curve_fix = f;
    return s;
}

// Goes back once directly from the value and once through written text, so a failure in the second
// half alone points to the text writer or the parser.
TEST(StockTable, SerializedTableReadsBackEqual) {
    for (const FilmStock& s : {negative_with_paper(), FilmStock::built_in_slide()}) {
        ASSERT_TRUE(validate(s));
        const Value table = serialize(s);
        auto back = deserialize_table(table);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, s);

        // Through the text of a recipe's table too, checked by tomllib.
        Value doc = Value::table();
        doc.put("film", table);
        const std::string text = toml_form::write_table(doc);
        // Compares with Python's tomllib as well, since a mistake shared by our own writer and
        // parser would cancel out in a round trip.
        EXPECT_EQ(testing_oracle::tomllib_canonical(text), testing_oracle::own_canonical(text))
            << text;
        auto again = read_film(text);
        ASSERT_TRUE(again) << again.error().text();
        EXPECT_EQ(*again, s);
    }
}

TEST(StockTable, NumbersAreWidenedAndKeysSorted) {
    FilmStock s = FilmStock::built_in_slide();
    // serialize() does not check the stock, so a NaN gets through. The negative sign is set on
    // purpose, because the table must hold a NaN without a sign.
    s.iso = -std::numeric_limits<float>::quiet_NaN();
    const Value table = serialize(s);
    const Value* gamma = table.find("push_gamma");
    ASSERT_NE(gamma, nullptr);
    // The float is widened to its exact double value, not to the double nearest 0.15. The value is
    // also not marked as single precision, so it is later written with all the digits of a double.
    EXPECT_EQ(gamma->as_double(), static_cast<double>(0.15f));
    EXPECT_FALSE(gamma->single_precision());
    const Value* iso = table.find("iso");
    ASSERT_NE(iso, nullptr);
    EXPECT_TRUE(std::isnan(iso->as_double()));
    EXPECT_FALSE(std::signbit(iso->as_double()));
    // Fields left at these defaults, or unset like `print`, do not appear in the table at all.
    EXPECT_EQ(table.find("scatter"), nullptr);
    EXPECT_EQ(table.find("base"), nullptr);
    EXPECT_EQ(table.find("print_cast"), nullptr);
    EXPECT_EQ(table.find("print"), nullptr);

    std::vector<std::string> keys;
    for (const auto& m : table.members()) keys.push_back(m.key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // `base` would sort ahead of `blue`, but it was left out above.
    EXPECT_EQ(keys.front(), "blue");

    Value doc = Value::table();
    doc.put("film", table);
    const std::string text = toml_form::write_table(doc);
    // to_toml() writes the same field as 0.15. Here the digits show the widened double. The search
    // for `iso = nan` below would not find `-nan`, so it covers the dropped sign in the text too.
    EXPECT_NE(text.find("push_gamma = 0.15000000596046448\n"), std::string::npos) << text;
    EXPECT_NE(text.find("iso = nan\n"), std::string::npos) << text;
}

struct TableCase {
    const char* name;
    std::string doc;
    std::string error;  // the plain error text; empty: reads
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class StockTableErrors : public ::testing::TestWithParam<TableCase> {};

// Compares the whole error text. It has no line, column or source excerpt, and names the place as
// a dotted path in an `in` line. An error at the stock itself, such as a missing `name`, has no
// such line.
TEST_P(StockTableErrors, GiveThePlainFormWithThePath) {
    auto s = read_film(GetParam().doc);
    if (GetParam().error.empty()) {
        EXPECT_TRUE(s) << s.error().text();
        return;
    }
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), GetParam().error);
}

// Builds `film` as an array of its first n values by position. Up to 25 values come from the list,
// the 26th is a curve fix, and any further one is a plain 1 that makes the array too long.
std::string array_of(std::size_t n) {
    // name, kind, iso, paper, print, ... in key order, through `blue`.
    const std::string values[25] = {
        "\"A\"",
        "\"negative\"",
        "400",
        "[" + CURVE_TEXT + ", " + CURVE_TEXT + ", " + CURVE_TEXT + "]",
        "\"reef_100\"",
        "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]",
        "\"reef_100\"",
        "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]",
        "0",
        "[5, 5, 5]",
        "0.15",
        "{ contrast = [[1, 1, 1], [1, 1, 1]], speed = [[0, 0, 0], [0, 0, 0]] }",
        "0.4",
        "0.02",
        "[[1, 1, 1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 1, 1, 1, 1], [1, 1, 1, 1, 1, 1, 1, 1]]",
        "0",
        "0",
        "0.25",
        "1",
        "[1, 0.3, 0.08]",
        "0",
        "[0, 0]",
        CURVE_TEXT,
        CURVE_TEXT,
        CURVE_TEXT,
    };
    std::string s = "film = [";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        if (i < 25) {
            s += values[i];
        } else if (i == 25) {
            // One zero plus the 31 added by the loop make the 32 entries that each channel of a
            // curve fix holds.
            std::string zeros = "[0";
            for (int k = 1; k < 32; ++k) zeros += ", 0";
            zeros += "]";
            s += "[-1, 1, [0, 0, 0], [1, 1, 1], [0, 0, 0], " + zeros + ", " + zeros + ", " + zeros +
                 "]";
        } else {
            s += "1";
        }
    }
    return s + "]\n";
}

// With 5 values the error says length 22, not 5: `red` has index 22 counted from 0, and the 17
// values between have defaults, so it is the first one really missing. With 27 values the first 26
// must be readable, or another error would come before the one about length. A wrong `grain` is
// reported ahead of the unknown `halo` written above it, as its key sorts first. A fourth
// `scatter` value is an error here, unlike in a stock file.
const TableCase table_cases[] = {
    {"iso_integer", film_with("iso = 400"), ""},
    {"scatter_too_long", film_with("scatter = [1, 2, 3, 4]"),
     "invalid length 4, expected fewer elements in array\nin `scatter`\n"},
    {"row_too_long", film_with("interlayer = [[1, 0, 0, 0], [0, 1, 0], [0, 0, 1]]"),
     "invalid length 4, expected fewer elements in array\nin `interlayer`\n"},
    {"grain_before_unknown_halo", film_with("halo = 1\ngrain = \"x\""),
     "invalid type: string \"x\", expected f32\nin `grain`\n"},
    {"unknown_key", film_with("zoom = 1"),
     "unknown field `zoom`, expected one of `name`, `kind`, `iso`, `paper`, `print`, "
     "`sensitivity`, `light`, `interlayer`, `interlayer_spread`, `scatter`, `push_gamma`, "
     "`development`, `push_dmax_loss`, `grain`, `grain_curve`, `grain_cloud`, `grain_color`, "
     "`push_grain`, `halation`, `halation_tint`, `base`, `print_cast`, `red`, `green`, `blue`, "
     "`curve_fix`\n"},
    {"no_name_no_red", "[film]\ngreen = " + CURVE_TEXT + "\nblue = " + CURVE_TEXT + "\n",
     "missing field `name`\n"},
    {"no_blue", "[film]\nname = \"x\"\nred = " + CURVE_TEXT + "\ngreen = " + CURVE_TEXT + "\n",
     "missing field `blue`\n"},
    {"kind_integer", film_with("kind = 1"),
     "invalid type: unit variant, expected string only\nin `kind`\n"},
    {"light_float", film_with("light = 1.5"),
     "invalid type: unit variant, expected string only\nin `light`\n"},
    {"print_two_keys", film_with("print = { reef_100 = {}, zenith_100 = {} }"),
     "wanted exactly 1 element, more than 1 element\nin `print`\n"},
    {"print_one_key", film_with("print = { reef_100 = [] }"), ""},
    {"paper_red_value", film_with("paper = { red = { dmin = 0.1, gamma = true } }"),
     "invalid type: boolean `true`, expected f32\nin `paper.red.gamma`\n"},
    {"paper_red_datetime", film_with("paper = { red = 1979-05-27 }"),
     "invalid type: string \"1979-05-27\", expected struct ChannelCurve\nin `paper.red`\n"},
    {"name_datetime",
     "[film]\nname = 1979-05-27\nred = " + CURVE_TEXT + "\ngreen = " + CURVE_TEXT +
         "\nblue = " + CURVE_TEXT + "\n",
     ""},
    {"film_string", "film = \"Portra\"\n",
     "invalid type: string \"Portra\", expected struct FilmStock\n"},
    {"array_of_5", array_of(5), "invalid length 22, expected struct FilmStock with 26 elements\n"},
    {"array_of_27", array_of(27), "invalid length 27, expected fewer elements in array\n"},
    {"array_of_25", array_of(25), ""},
    {"curve_short_array", film_with("curve_fix = [0, 1, [0, 0, 0]]"),
     "invalid length 3, expected struct CurveFix with 8 elements\nin `curve_fix`\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StockTableErrors, ::testing::ValuesIn(table_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StockTable, DetailsOfTheValueForm) {
    auto iso = read_film(film_with("iso = 400"));
    ASSERT_TRUE(iso);
    EXPECT_EQ(iso->iso, 400.0f);

    auto dated = read_film("[film]\nname = 1979-05-27\nred = " + CURVE_TEXT +
                           "\ngreen = " + CURVE_TEXT + "\nblue = " + CURVE_TEXT + "\n");
    // The value form passes a date on as its text, so it is accepted where a string is wanted.
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->name, "1979-05-27");

    // 25 positional values: no curve fix, but both paper and print, which
    // the checks then refuse.
    auto positional = read_film(array_of(25));
    ASSERT_TRUE(positional);
    EXPECT_FALSE(positional->curve_fix);
    // Both being set proves that positions 3 and 4, counted from 0, reached their own fields.
    EXPECT_TRUE(positional->paper && positional->print);
    EXPECT_EQ(positional->iso, 400.0f);
    EXPECT_FALSE(validate(*positional));
}

TEST(MeasuredNames, NamesBothWays) {
    for (std::size_t i = 0; i < MEASURED_PRINT_COUNT; ++i) {
        // The cast relies on the enumerators running from 0 to MEASURED_PRINT_COUNT - 1 without
        // gaps.
        const auto p = static_cast<MeasuredPrint>(i);
        const Value v = measured_names::serialize(p);
        ASSERT_EQ(v.kind(), toml_form::Kind::string);
        // The comparison holds only if the result has a value and that value equals p, so a failed
        // lookup fails the check too.
        EXPECT_EQ(measured_names::variant_from_str(v.text()), p);
        EXPECT_EQ(measured_names::from_value(v), p);
    }
    EXPECT_EQ(measured_names::serialize(MeasuredPrint::lamplight_500).text(), "lamplight_500");
    // This error is a plain string without a closing newline, unlike the errors of from_value(),
    // which are read through text(). Names are matched with case.
    EXPECT_EQ(measured_names::variant_from_str("Lamplight_500").error(),
              "unknown variant `Lamplight_500`, expected one of `caravan_400`, `shade_160`, "
              "`reef_100`, `afternoon_200`, `daytrip_400`, `wadi_400`, `haze_400`, `acacia_160`, "
              "`bazaar_400`, `zenith_100`, `open_sky_100`, `courtyard_800`, `lamplight_500`, "
              "`summit_50`, `shoreline_100`, `expedition_64`, `full_sun_50`, `horizon_250`, "
              "`evening_200`");
    EXPECT_EQ(measured_names::film_kind_from_str("slide"), FilmKind::slide);
    EXPECT_EQ(measured_names::film_kind_from_str("negative"), FilmKind::negative);
    EXPECT_EQ(measured_names::film_kind_from_str("Slide").error(),
              "unknown variant `Slide`, expected `slide` or `negative`");
}

TEST(MeasuredNames, FromValueForms) {
    struct Case {
        const char* doc;
        const char* error;  // plain text; empty: reads as reef_100
    };
    // A variant may be given as a string or as a table with one key. The value behind that key
    // must be empty, as a table or as an array, and a filled one, a number or a date is refused.
    const Case cases[] = {
        {"v = \"reef_100\"", ""},
        {"v = { reef_100 = {} }", ""},
        {"v = { reef_100 = [] }", ""},
        {"v = { reef_100 = { a = 1 } }", "expected empty table\n"},
        {"v = { reef_100 = [1] }", "expected empty array\n"},
        {"v = { reef_100 = 1 }", "expected table, found integer\n"},
        {"v = { reef_100 = 1979-05-27 }", "expected table, found datetime\n"},
        {"v = {}", "wanted exactly 1 element, found 0 elements\n"},
        {"v = { reef_100 = {}, wadi_400 = {} }", "wanted exactly 1 element, more than 1 element\n"},
        {"v = 3", "invalid type: unit variant, expected string only\n"},
        {"v = [\"reef_100\"]", "invalid type: unit variant, expected string only\n"},
    };
    for (const Case& c : cases) {
        auto doc = toml_form::parse(c.doc);
        ASSERT_TRUE(doc) << c.doc;
        // find() gives a pointer, and it can be dereferenced here because each document in the
        // list defines `v`. A new case has to do so as well.
        auto p = measured_names::from_value(*doc->root.find("v"));
        if (std::string(c.error).empty()) {
            EXPECT_EQ(p, MeasuredPrint::reef_100) << c.doc;
        } else {
            ASSERT_FALSE(p) << c.doc;
            // No `in` line follows here, since the value is read on its own. Read as a stock's
            // `print`, the same problem with two keys ends in "in `print`".
            EXPECT_EQ(p.error().text(), c.error) << c.doc;
        }
    }
}

}  // namespace
}  // namespace orvan::stock
