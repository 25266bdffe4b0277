/*
 * Checks how film stocks are read from TOML text, refused with a located error, written back as
 * text and loaded from disk. Most inputs are built by putting a few lines ahead of three known
 * curve tables, so a failure points at those lines. A table of cases runs through one
 * parameterised test that compares the last line of the error and, where given, its position. The
 * writing tests then take stocks built in code through text and back, and compare the text's
 * values with those of a second TOML parser. The loading test works on real files in a temporary
 * directory and removes it at the end.
 */
#include "film/stock_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "film/measured_names.h"
#include "tests/tomllib_oracle.h"

namespace orvan::stock {
namespace {

// These tables have to come last in a document, because in TOML a key written after a `[blue]`
// header belongs to `blue` and not to the root. The string ends in a newline, so a test can append
// another line to it.
const std::string CURVES =
    "[red]\ndmin = 0.1\ndmax = 3.0\ngamma = 0.6\nmidpoint = 0.0\nshadow_softness = 0.5\n"
    "highlight_softness = 0.5\n"
    "[green]\ndmin = 0.1\ndmax = 3.0\ngamma = 0.6\nmidpoint = 0.0\nshadow_softness = 0.5\n"
    "highlight_softness = 0.5\n"
    "[blue]\ndmin = 0.1\ndmax = 3.0\ngamma = 0.6\nmidpoint = 0.0\nshadow_softness = 0.5\n"
    "highlight_softness = 0.5\n";

// Holds the same six numbers as each table in CURVES, in the order dmin, dmax, gamma, midpoint,
// shadow_softness, highlight_softness. Change both together, or the equality checks on curves that
// were read fail.
const ChannelCurve SOUND_CURVE{0.1f, 3.0f, 0.6f, 0.0f, 0.5f, 0.5f};

// A stock file with `top` at the root, before the three layer tables.
std::string file_with(const std::string& top) { return "name = \"Test\"\n" + top + "\n" + CURVES; }

// The last line of an error text: its message.
std::string message_of(const std::string& text) {
    std::string t = text;
    // Drops the closing newline first. Otherwise the last newline found below would be the closing
    // one, and the message would come out empty.
    if (!t.empty() && t.back() == '\n') t.pop_back();
    const auto nl = t.rfind('\n');
    // A text of one line has no newline left at this point and is returned whole.
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// A complete stock except for the `[blue]` table. Its first line is 13 characters long, which the
// caret test below relies on.
const std::string NO_BLUE =
    "name = \"Test\"\n[red]\ndmin = 0.1\ndmax = 3.0\ngamma = 0.6\nmidpoint = 0.0\n"
    "shadow_softness = 0.5\nhighlight_softness = 0.5\n[green]\ndmin = 0.1\ndmax = 3.0\n"
    "gamma = 0.6\nmidpoint = 0.0\nshadow_softness = 0.5\nhighlight_softness = 0.5\n";

// Only the name and the three curves are given, so the other fields have to come out as they are
// in built_in_slide(). Comparing whole stocks covers them together, and the single checks after it
// pin a few defaults to fixed numbers, so a change in built_in_slide() itself shows up too.
TEST(StockFile, SmallestFileIsTheBuiltInSlide) {
    auto s = from_toml(file_with(""));
    // The error is streamed only when the assertion fails, so error() is not called on a result
    // that holds a value.
    ASSERT_TRUE(s) << s.error();
    FilmStock expected = FilmStock::built_in_slide();
    expected.name = "Test";
    expected.red = expected.green = expected.blue = SOUND_CURVE;
    EXPECT_EQ(*s, expected);
    EXPECT_EQ(s->kind, FilmKind::slide);
    EXPECT_EQ(s->iso, 100);
    EXPECT_EQ(s->scatter, (Vec3{5, 5, 5}));
    EXPECT_FALSE(s->paper || s->print || s->light || s->development || s->grain_curve ||
                 s->curve_fix);
}

TEST(StockFile, PositionedErrorShowsLineColumnAndCarets) {
    const std::string text = file_with("iso = \"400\"");
    auto s = from_toml(text);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(),
              "TOML parse error at line 2, column 7\n"
              "  |\n"
              "2 | iso = \"400\"\n"
              "  |       ^^^^^\n"
              "invalid type: string \"400\", expected f32\n");
}

TEST(StockFile, MissingNameIsPlacedAtTheRoot) {
    auto s = from_toml("");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().rfind("TOML parse error at line 1, column 1\n", 0), 0u) << s.error();
    EXPECT_EQ(message_of(s.error()), "missing field `name`");
}

// A missing table has no place of its own in the text either. The error marks the first line, with
// 13 carets for the 13 characters of `name = "Test"`.
TEST(StockFile, MissingLayerMarksTheWholeFirstLine) {
    auto s = FilmStock::from_toml(NO_BLUE);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(),
              "TOML parse error at line 1, column 1\n"
              "  |\n"
              "1 | name = \"Test\"\n"
              "  | ^^^^^^^^^^^^^\n"
              "missing field `blue`\n");
    // The reader of a parsed document alone gives the same located error.
    auto doc = toml_form::parse(NO_BLUE);
    ASSERT_TRUE(doc);
    // The parsed document is moved into the reader, so `doc` must not be used after this. The
    // error has to carry its own position and source line, since its text is compared with the
    // full text from above.
    auto read = FilmStock::deserialize_spanned(std::move(*doc));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), s.error());
}

struct ReadCase {
    // Also becomes part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::string text;
    std::string message;  // the error's last line; empty: reads and passes
    int line = 0;         // when not 0: the error's line and column
    int column = 0;
};

// GoogleTest finds this by argument lookup and prints the short name for a parameter. Without it
// the report would show the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class StockFileErrors : public ::testing::TestWithParam<ReadCase> {};

// A case with an empty message must read without error. In the others the last line of the error
// must match exactly, and the position is compared only when the case gives a line.
TEST_P(StockFileErrors, ReportTheFirstProblem) {
    const ReadCase& c = GetParam();
    auto s = from_toml(c.text);
    if (c.message.empty()) {
        EXPECT_TRUE(s) << s.error();
        return;
    }
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(message_of(s.error()), c.message) << s.error();
    if (c.line != 0) {
        // With a column the expected start ends in a newline, so column 7 cannot match column 70.
        // Without one it stops after the word `column`, so the line is checked and the column is
        // left open.
        const std::string place =
            c.column != 0
                ? fmt::format("TOML parse error at line {}, column {}\n", c.line, c.column)
                : fmt::format("TOML parse error at line {}, column", c.line);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // "starts with" test.
        EXPECT_EQ(s.error().rfind(place, 0), 0u) << s.error();
    }
}

// The names stand in field order, which is also the order of the positional array form in the
// table tests. The strings used by read_cases must be defined above it, because objects at
// namespace scope in one source file are initialised in order of definition.
const std::string ALL_KEYS =
    "one of `name`, `kind`, `iso`, `paper`, `print`, `sensitivity`, `light`, `interlayer`, "
    "`interlayer_spread`, `scatter`, `push_gamma`, `development`, `push_dmax_loss`, `grain`, "
    "`grain_curve`, `grain_cloud`, `grain_color`, `push_grain`, `halation`, `halation_tint`, "
    "`base`, `print_cast`, `red`, `green`, `blue`, `curve_fix`";

// Must list the print names in the order and spelling that the error gives, so a new or renamed
// print changes this text too.
const std::string ALL_PRINTS =
    "one of `caravan_400`, `shade_160`, `reef_100`, `afternoon_200`, `daytrip_400`, `wadi_400`, "
    "`haze_400`, `acacia_160`, `bazaar_400`, `zenith_100`, `open_sky_100`, `courtyard_800`, "
    "`lamplight_500`, `summit_50`, `shoreline_100`, `expedition_64`, `full_sun_50`, "
    "`horizon_250`, `evening_200`";

const ReadCase read_cases[] = {
    {"empty_file", "", "missing field `name`"},
    {"no_blue", NO_BLUE, "missing field `blue`"},
    {"no_name_no_red", "iso = 100\n", "missing field `name`"},
    {"blank_name", "name = \"  \"\n" + CURVES, "stock name must not be empty"},
    {"iso_zero", file_with("iso = 0"), "iso must be above 0"},
    {"iso_negative", file_with("iso = -5.5"), "iso must be above 0"},
    {"iso_inf", file_with("iso = inf"), "iso must be above 0"},
    {"iso_nan", file_with("iso = nan"), "iso must be above 0"},
    {"iso_beyond_f32", file_with("iso = 1e39"), "iso must be above 0"},
    {"iso_integer", file_with("iso = 400"), ""},
    {"iso_string", file_with("iso = \"400\""), "invalid type: string \"400\", expected f32", 2, 7},
    {"iso_datetime", file_with("iso = 1979-05-27"), "invalid type: map, expected f32", 2, 7},
    {"iso_u64", file_with("iso = 18446744073709551615"), ""},
    {"iso_beyond_u64", file_with("iso = 99999999999999999999"),
     "invalid type: integer `99999999999999999999` as i128, expected f32", 2, 7},
    {"iso_beyond_i128", file_with("iso = 999999999999999999999999999999999999999999"),
     "integer number overflowed", 2},
    {"grain_overflow", file_with("grain = 1e400"), "floating-point number overflowed", 2},
    {"scatter_short", file_with("scatter = [5, 5]"),
     "invalid length 2, expected an array of length 3", 2, 11},
    {"scatter_long_reads", file_with("scatter = [5, 5, 5, 9]"), ""},
    {"scatter_bool", file_with("scatter = [5, true, 5]"),
     "invalid type: boolean `true`, expected f32", 2, 15},
    {"iso_before_scatter", file_with("scatter = [5, 5]\niso = \"x\""),
     "invalid type: string \"x\", expected f32", 3},
    {"grain_before_iso", file_with("iso = \"x\"\ngrain = \"y\""),
     "invalid type: string \"y\", expected f32", 3},
    {"red_short_array", "name = \"T\"\nred = [0.1, 3.0]\n" + CURVES.substr(CURVES.find("[green]")),
     "invalid length 2, expected struct ChannelCurve with 6 elements", 2, 7},
    {"green_without_dmax",
     "name = \"T\"\nred = [0.1, 3.0, 0.6, 0.0, 0.5, 0.5]\nblue = [0.1, 3.0, 0.6, 0.0, 0.5, 0.5]\n"
     "[green]\ndmin = 0.1\ngamma = 0.6\nmidpoint = 0.0\nshadow_softness = 0.5\n"
     "highlight_softness = 0.5\n",
     "missing field `dmax`"},
    {"unknown_root_key", file_with("zoom = 1"), "unknown field `zoom`, expected " + ALL_KEYS, 2, 1},
    {"unknown_development_key",
     file_with("kind = \"negative\"\ndevelopment = { contrast = [[1, 1, 1], [1, 1, 1]], speed = "
               "[[0, 0, 0], [0, 0, 0]], push = 1 }"),
     "unknown field `push`, expected `contrast` or `speed`"},
    {"development_short_rows",
     file_with("kind = \"negative\"\ndevelopment = { contrast = [[1, 1], [1, 1, 1]], speed = "
               "[[0, 0, 0], [0, 0, 0]] }"),
     "invalid length 2, expected an array of length 3"},
    {"kind_case", file_with("kind = \"Negative\""),
     "unknown variant `Negative`, expected `slide` or `negative`"},
    {"kind_integer", file_with("kind = 1"), "wanted string or table", 2, 8},
    {"kind_table", file_with("kind = { negative = {} }"), ""},
    {"kind_empty_table", file_with("kind = {}"), "wanted exactly 1 element, found 0 elements"},
    {"print_name", file_with("print = \"lamplight_500\""), ""},
    {"print_case", file_with("print = \"Lamplight_500\""),
     "unknown variant `Lamplight_500`, expected " + ALL_PRINTS},
    {"light_integer", file_with("light = 3"), "wanted string or table"},
    {"development_on_slide",
     file_with("development = { contrast = [[1, 1, 1], [1, 1, 1]], speed = [[0, 0, 0], [0, 0, "
               "0]] }"),
     "development is only for negatives"},
    {"grain_curve_row_short",
     file_with("grain_curve = [[1, 1], [1, 1, 1, 1, 1, 1, 1, 1], [1, 1, "
               "1, 1, 1, 1, 1, 1]]"),
     "invalid length 2, expected an array of length 8"},
    {"grain_curve_over",
     file_with("grain_curve = [[1, 1, 1, 1, 1, 1, 1, 10.01], [1, 1, 1, 1, 1, "
               "1, 1, 1], [1, 1, 1, 1, 1, 1, 1, 1]]"),
     "grain_curve values must be between 0 and 10"},
    {"paper_curve_path",
     file_with("kind = \"negative\"\npaper = { red = [0.1, 3.0, 0.6, 0.0, 0.5, \"x\"] }"),
     "invalid type: string \"x\", expected f32", 3, 43},
    {"paper_blue_gamma",
     file_with("kind = \"negative\"\npaper = [[0.1, 3.0, 0.6, 0.0, 0.5, 0.5], [0.1, 3.0, 0.6, 0.0, "
               "0.5, 0.5], [0.1, 3.0, 0.0, 0.0, 0.5, 0.5]]"),
     "paper.blue: gamma must be above 0"},
    {"interlayer_sum", file_with("interlayer = [[1, 0, 0.002], [0, 1, 0], [0, 0, 1]]"),
     "interlayer red row sums to 1.002, must be 1 (keeps greys neutral)"},
    {"duplicate_key", file_with("iso = 100\niso = 200"), "duplicate key", 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, StockFileErrors, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Integers are accepted for float fields. The fourth `scatter` value is dropped without an error
// here, while the table reader refuses a fourth value.
TEST(StockFile, ValuesReadAsGiven) {
    auto s = from_toml(file_with("iso = 400\nscatter = [1, 2, 3, 4]\nprint = \"lamplight_500\""));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->iso, 400.0f);
    EXPECT_EQ(s->scatter, (Vec3{1, 2, 3}));
    EXPECT_EQ(s->print, MeasuredPrint::lamplight_500);

    // A layer curve as the array of its six values in key order.
    auto a = from_toml("name = \"T\"\nred = [0.1, 3.0, 0.6, 0.0, 0.5, 0.5]\n" +
                       CURVES.substr(CURVES.find("[green]")));
    // The array replaces the `[red]` table, so CURVES is cut from `[green]` on to keep `red` from
    // being defined twice. The array line has to stand above the first header to stay at the root.
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->red, SOUND_CURVE);
}

// Sets nearly every field, mostly to values that differ from their neighbours, so a field that is
// lost or swapped on the way through text breaks the equality. The result must also pass
// validate(), which limits the choice of numbers.
FilmStock full_negative() {
    FilmStock s;
    // The quotes inside the name make the writer escape them, or the text would not parse again.
    s.name = "Everything \"quoted\" 400";
    s.kind = FilmKind::negative;
    s.iso = 400;
    s.paper = Paper{SOUND_CURVE, SOUND_CURVE, {0.05f, 2.5f, 2.1f, -0.25f, 0.3f, 0.4f}};
    // Each row adds up to 1, as do the rows of `interlayer` below. For `interlayer` the check
    // insists on it.
    s.sensitivity = {{{0.9f, 0.05f, 0.05f}, {0.1f, 0.8f, 0.1f}, {0, 0.1f, 0.9f}}};
    // `print` stays unset because `paper` is given, and the checks refuse a stock that has both.
    s.light = MeasuredPrint::full_sun_50;
    s.interlayer = {{{1.1f, -0.05f, -0.05f}, {0, 1, 0}, {-0.1f, 0, 1.1f}}};
    s.interlayer_spread = 12.5f;
    s.scatter = {4, 5, 6};
    s.push_gamma = 0.2f;
    s.development = Development{{{{1.1f, 1.2f, 1.3f}, {1.4f, 1.5f, 1.6f}}},
                                {{{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}}}};
    s.push_dmax_loss = 0.3f;
    s.grain = 0.03f;
    s.grain_curve = GrainCurve{};
    // The 24 cells run from 0 to about 2.3 in steps of 0.1, inside the allowed 0 to 10. No two are
    // equal, so swapped rows or columns are noticed.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 8; ++c) (*s.grain_curve)[r][c] = 0.1f * float(r * 8 + c);
    s.grain_cloud = 3;
    s.grain_color = 0.5f;
    s.push_grain = 0.3f;
    s.halation = 2;
    s.halation_tint = {1, 0.5f, 0.1f};
    s.base = 120;
    s.print_cast = {0.1f, -0.2f};
    s.red = SOUND_CURVE;
    s.green = {0.12f, 3.1f, 0.65f, 0.1f, 0.4f, 0.45f};
    s.blue = {0.15f, 2.9f, 0.7f, -0.1f, 0.35f, 0.5f};
    CurveFix f;
    f.from = -3;
    f.to = 2.5f;
    f.midpoint = {0.1f, 0.2f, 0.3f};
    f.range = {2, 2.5f, 3};
    f.clear = {0.01f, 0.02f, 0.03f};
    // Red runs from -0.1 to about 0.21 and so crosses zero, green falls from minus zero to about
    // -0.155, and blue is constant. This takes both signs through the writer.
    for (std::size_t i = 0; i < 32; ++i) {
        f.red[i] = 0.01f * float(i) - 0.1f;
        f.green[i] = -0.005f * float(i);
        f.blue[i] = 0.4f;
    }
    s.curve_fix = f;
    return s;
}

TEST(StockFile, WritesAndReadsBackEqual) {
    const FilmStock s = full_negative();
    // Checked first, so that a failed read below points to the writer or the reader and not to a
    // stock that breaks the rules.
    ASSERT_TRUE(validate(s)) << validate(s).error();
    const std::string text = to_toml(s);
    auto back = from_toml(text);
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    EXPECT_EQ(*back, s);

    FilmStock slide = FilmStock::built_in_slide();
    // Covers a chosen print on a slide, which the full negative cannot cover because it has a
    // paper.
    slide.print = MeasuredPrint::caravan_400;
    auto slide_back = from_toml(to_toml(slide));
    ASSERT_TRUE(slide_back) << slide_back.error();
    EXPECT_EQ(*slide_back, slide);
}

// Apart from the name these are the built-in values, yet not all of them are left out: `iso`,
// `sensitivity` and `grain_color = 0.0` are written, while `scatter`, `base`, `print_cast` and the
// unset optional fields are not. The exact text also pins the key order and the short form of
// floats, such as 0.15.
TEST(StockFile, WrittenTextLeavesDefaultsOut) {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Plain";
    EXPECT_EQ(to_toml(s),
              "name = \"Plain\"\n"
              "kind = \"slide\"\n"
              "iso = 100.0\n"
              "sensitivity = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]\n"
              "interlayer = [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]\n"
              "push_gamma = 0.15\n"
              "push_dmax_loss = 0.4\n"
              "grain = 0.02\n"
              "grain_color = 0.0\n"
              "push_grain = 0.25\n"
              "halation = 1.0\n"
              "halation_tint = [1.0, 0.3, 0.08]\n"
              "\n"
              "[red]\n"
              "dmin = 0.1\n"
              "dmax = 3.5\n"
              "gamma = 1.6\n"
              "midpoint = -0.59375\n"
              "shadow_softness = 0.3\n"
              "highlight_softness = 0.3\n"
              "\n"
              "[green]\n"
              "dmin = 0.1\n"
              "dmax = 3.5\n"
              "gamma = 1.6\n"
              "midpoint = -0.59375\n"
              "shadow_softness = 0.3\n"
              "highlight_softness = 0.3\n"
              "\n"
              "[blue]\n"
              "dmin = 0.1\n"
              "dmax = 3.5\n"
              "gamma = 1.6\n"
              "midpoint = -0.59375\n"
              "shadow_softness = 0.3\n"
              "highlight_softness = 0.3\n");
}

TEST(StockFile, WrittenTextParsesWithTomllibToTheSameValues) {
    for (const FilmStock& s : {full_negative(), FilmStock::built_in_slide()}) {
        const std::string text = to_toml(s);
        const std::string ours = testing_oracle::own_canonical(text);
        // An error text from our own parser must not pass as a result. Without this check, two
        // equal error texts would count as agreement.
        EXPECT_EQ(ours.rfind("error", 0), std::string::npos) << ours;
        EXPECT_EQ(testing_oracle::tomllib_canonical(text), ours) << text;
    }
}

TEST(StockFile, LoadReportsFileErrors) {
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvan-stock-load-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto missing = load_stock(dir / "none.toml");
    ASSERT_FALSE(missing);
    // The text carries the system's own message and error number, and 2 is ENOENT on POSIX
    // systems.
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    { std::ofstream(dir / "latin1.toml", std::ios::binary) << "name = \"Caf\xe9\"\n"; }
    // The temporary stream above is destroyed at the end of its statement, so the bytes are
    // written out before the load. Byte 0xE9 starts a three-byte sequence in UTF-8, but a quote
    // follows it, so the file is not valid UTF-8.
    auto latin = load_stock(dir / "latin1.toml");
    ASSERT_FALSE(latin);
    EXPECT_EQ(latin.error(), "stream did not contain valid UTF-8");

    { std::ofstream(dir / "good.toml", std::ios::binary) << file_with("iso = 200"); }
    auto good = load_stock(dir / "good.toml");
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good->iso, 200);

    // A stock from outside is read only up to 1 MiB (padded here with a
    // comment): a larger one is refused before it is read or parsed.
    for (const std::size_t bytes : {kMaxStockBytes, kMaxStockBytes + 1, 16 * kMaxStockBytes}) {
        std::string text = file_with("iso = 200") + "#";
        // file_with() ends in a newline, so the `#` starts a line of its own and the padding is
        // one long comment. Filling up to bytes - 1 and then adding the newline gives exactly
        // `bytes` in total.
        text.resize(bytes - 1, 'x');
        text += "\n";
        { std::ofstream(dir / "big.toml", std::ios::binary) << text; }
        const auto loaded = load_stock(dir / "big.toml");
        const auto parsed = from_toml(text);
        // The limit itself is still allowed, and one byte more is refused. Loading and parsing
        // each apply the limit and are told apart by `file` and `text` in their messages.
        if (bytes <= kMaxStockBytes) {
            ASSERT_TRUE(loaded) << loaded.error();
            EXPECT_EQ(loaded->iso, 200);
            EXPECT_TRUE(parsed);
        } else {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error(), "the file is larger than 1 MiB");
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), "the text is larger than 1 MiB");
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::stock
