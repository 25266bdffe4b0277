/*
 * Checks that TOML text and values turn into each other without loss, that errors carry exact
 * messages and positions, and that records are filled from tables by fixed rules. Writer tests
 * compare exact text and feed it back through the parser or through Python's tomllib, which acts
 * as an independent judge. Mapping tests parse first and then run a Reader over the document.
 * Mode::value reports the key path of a bad value, Mode::whole_text its line and column, and the
 * two also accept slightly different input. Large groups are rows run through one parameterised
 * body, and the tests share only constant tables.
 */
#include "toml/toml_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "tests/tomllib_oracle.h"

namespace orvan::toml_form {
namespace {

// What we write reads the same in Python's tomllib as in our reader.
void expect_tomllib_agrees(const std::string& text) {
    // Both sides are reduced to one canonical text, so plain string equality decides. The input is
    // streamed as well, since the canonical texts alone do not show which spelling caused a
    // difference.
    EXPECT_EQ(orvan::testing_oracle::tomllib_canonical(text),
              orvan::testing_oracle::own_canonical(text))
        << text;
}

// ---- float text ----

TEST(FloatText, ShortestPlainDigits) {
    // Expected text has no exponent and keeps a fractional part, so that it reads back as a float
    // and not an integer. The largest float shows the rule: the digits 34028235 are enough to name
    // it, and zeros fill the rest.
    struct Case {
        float v;
        const char* text;
    } cases[] = {
        {1.0f, "1.0"},
        {0.5f, "0.5"},
        {250.0f, "250.0"},
        {0.1f, "0.1"},
        {2.5f, "2.5"},
        {1e-7f, "0.0000001"},
        {-0.0f, "-0.0"},
        {-3.25f, "-3.25"},
        {16777216.0f, "16777216.0"},
        {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000.0"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "nan"},
    };
    // Each row is checked in both directions: the float must give this text, and this text must
    // give the float again.
    for (const Case& c : cases) {
        EXPECT_EQ(float_text(c.v), c.text);
        // The text reads back as the same float.
        auto doc = parse(std::string("x = ") + c.text + "\n");
        // An ASSERT, because the next line dereferences doc.
        ASSERT_TRUE(doc) << c.text;
        auto f = Reader(Mode::value).f32(*doc->root.find("x"));
        ASSERT_TRUE(f);
        // NaN needs its own branch: both signs are written as "nan", so the sign is lost on
        // purpose and the bytes need not match.
        if (std::isnan(c.v)) {
            EXPECT_TRUE(std::isnan(*f));
        } else {
            // Compares bytes because == holds between -0.0 and 0.0, and a lost minus sign would go
            // unnoticed.
            EXPECT_EQ(std::memcmp(&*f, &c.v, 4), 0) << c.text;
        }
    }
}

// write_table prints a 32-bit float with the digits of the double it widens to, unlike
// Writer::field, which prints 0.1f as 0.1. 0.1f widened is 0.10000000149011612, and reading that
// back as f32 must still give exactly 0.1f.
TEST(FloatText, WideDigitsInGenericTables) {
    Value t = Value::table();
    t.put("a", Value::float32(0.1f));
    // The sign of a NaN is dropped here too, as in float_text.
    t.put("b", Value::float32(-std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(write_table(t), "a = 0.10000000149011612\nb = nan\n");
    auto doc = parse(write_table(t));
    ASSERT_TRUE(doc);
    EXPECT_EQ(*Reader(Mode::value).f32(*doc->root.find("a")), 0.1f);
}

// ---- writer ----

TEST(Writer, ArrayStyles) {
    // Quarters and halves are exact in binary, so these rows test only the layout and not the
    // rounding of digits.
    const float five[] = {0, 0.25f, 0.5f, 0.75f, 1};
    const float one[] = {2};
    // Style::look breaks an array of two or more elements over lines, with a comma after the last
    // one. Empty and one-element arrays stay on one line, which is why "pairs", with a single
    // inner array, opens as "[[".
    Writer look(Style::look);
    look.field("tone", Value::floats(five));
    look.field("one", Value::floats(one));
    look.field("none", Value::array());
    look.field("pairs", Value::array({Value::floats(std::span(five, 2))}));
    // Nested arrays are not indented further. The inner elements keep the same four spaces as an
    // outer element, and the inner closing bracket stands at the start of its line. It looks
    // uneven, but the exact text is what is pinned here.
    look.field("two_pairs", Value::array({Value::floats(std::span(five, 2)),
                                          Value::floats(std::span(five + 2, 2))}));
    const std::string look_text = look.finish();
    expect_tomllib_agrees(look_text);
    EXPECT_EQ(look_text,
              "tone = [\n    0.0,\n    0.25,\n    0.5,\n    0.75,\n    1.0,\n]\n"
              "one = [2.0]\n"
              "none = []\n"
              "pairs = [[\n    0.0,\n    0.25,\n]]\n"
              "two_pairs = [\n    [\n    0.0,\n    0.25,\n],\n    [\n    0.5,\n    0.75,\n],\n]\n");
    // The same values through the other style, which keeps the five-element array on one line with
    // no comma at the end.
    Writer compact(Style::compact);
    compact.field("tone", Value::floats(five));
    compact.field("one", Value::floats(one));
    const std::string compact_text = compact.finish();
    expect_tomllib_agrees(compact_text);
    EXPECT_EQ(compact_text, "tone = [0.0, 0.25, 0.5, 0.75, 1.0]\none = [2.0]\n");
}

// A key written after a [header] belongs to that header's table, so plain members must come out
// before any section. Here b and c are added after "paper" is closed, yet they must appear above
// [paper.red], or they would be read back as members of another table.
TEST(Writer, SectionsFollowPlainMembers) {
    Writer w(Style::compact);
    w.field("a", Value::integer(-3));
    // "paper" holds only subtables and gets no header of its own, because [paper.red] already
    // implies it.
    w.begin_table("paper");
    w.begin_table("red");
    w.field("dmin", Value::float32(0.1f));
    w.end_table();
    // An empty table does need its header, since nothing else in the text would show that it
    // exists.
    w.begin_table("green");
    w.end_table();
    w.end_table();
    w.field("b", Value::string("x"));
    w.field("c", Value::boolean(true));
    // Each begin_array_table with the same name starts a new element, closed by end_table like a
    // plain table. The second element has no fields and must still leave its [[items]] line.
    w.begin_array_table("items");
    w.field("k", Value::float32(1));
    w.end_table();
    w.begin_array_table("items");
    w.end_table();
    const std::string text = w.finish();
    expect_tomllib_agrees(text);
    EXPECT_EQ(text,
              "a = -3\nb = \"x\"\nc = true\n\n[paper.red]\ndmin = 0.1\n\n[paper.green]\n"
              "\n[[items]]\nk = 1.0\n\n[[items]]\n");
}

TEST(Writer, GenericTable) {
    // Keys are put in mixed order on purpose. The output is sorted within each table, with plain
    // members before subtables: alpha, empty and zeta come first, then film and list.
    Value film = Value::table();
    film.put("name", Value::string("Reef 100"));
    film.put("iso", Value::float32(100));
    Value red = Value::table();
    red.put("gamma", Value::float32(0.6f));
    red.put("dmin", Value::float32(0.1f));
    film.put("red", std::move(red));
    Value doc = Value::table();
    doc.put("zeta", Value::integer(1));
    doc.put("film", std::move(film));
    doc.put("empty", Value::array());
    // An array made up only of tables is written as [[list]] sections.
    doc.put("list", Value::array({Value::table(), Value::table()}));
    // One integer among the elements rules out the [[alpha]] form, so the whole array goes inline
    // and the table becomes {}.
    doc.put("alpha", Value::array({Value::integer(1), Value::table()}));
    EXPECT_EQ(write_table(doc),
              "alpha = [1, {}]\nempty = []\nzeta = 1\n\n[film]\niso = 100.0\nname = \"Reef 100\"\n"
              "\n[film.red]\ndmin = 0.10000000149011612\ngamma = 0.6000000238418579\n"
              "\n[[list]]\n\n[[list]]\n");
    auto back = parse(write_table(doc));
    ASSERT_TRUE(back);
    // Whole-tree equality works because floats are written with their widened digits. A gamma
    // written as 0.6 would parse to a different double than 0.6f widened, which is
    // 0.6000000238418579.
    EXPECT_TRUE(back->root == doc);
    expect_tomllib_agrees(write_table(doc));
}

// The writer picks the quoting by content. Double quotes or backslashes lead to a literal string,
// line breaks to a multi-line one, and text that holds ''' falls back to an escaped basic string.
// In the multi-line forms the line break right after the opening quotes is not part of the value.
TEST(Writer, StringForms) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"back\\slash", "'back\\slash'"},
        {"two\nlines", "\"\"\"\ntwo\nlines\"\"\""},
        {"it's \"x\"", "\"\"\"\nit's \"x\"\"\"\""},
        {"tab\there", "\"tab\there\""},
        {"bell\x07", "\"bell\\u0007\""},
        {"a'''b\\", "\"a'''b\\\\\""},
        {"it's\\\nx", "'''\nit's\\\nx'''"},
    };
    // For it's "x" the output ends in four double quotes: the first belongs to the text and the
    // last three close the string. The parse below proves that they are split this way.
    for (const Case& c : cases) {
        EXPECT_EQ(string_text(c.in), c.out) << c.in;
        auto doc = parse(std::string("s = ") + c.out + "\n");
        ASSERT_TRUE(doc) << c.out << "\n" << doc.error().text();
        EXPECT_EQ(doc->root.find("s")->text(), c.in);
        expect_tomllib_agrees(std::string("s = ") + c.out + "\n");
    }
    // Harder texts: only that they read back the same, here and in tomllib.
    const char* harder[] = {"ends with \"\nx\"",
                            "a\"\"\"b\n",
                            "x'''y\n\"\"\"",
                            "\r\n",
                            "\u00e9 \u00fc",
                            "\n\nlead",
                            "q''\n'",
                            "\x7f\t",
                            "\"",
                            "'",
                            ""};
    // These mix both kinds of quote runs, leading line breaks, a carriage return and control
    // characters. The chosen form is left open, so the writer may change its quoting as long as
    // the value survives.
    for (const char* in : harder) {
        const std::string text = "s = " + string_text(in) + "\n";
        auto doc = parse(text);
        ASSERT_TRUE(doc) << text << "\n" << doc.error().text();
        EXPECT_EQ(doc->root.find("s")->text(), in) << text;
        expect_tomllib_agrees(text);
    }
    // A key of letters, digits, underscores and dashes may stand bare. A space forces quotes, and
    // so does the empty key, which has no bare spelling.
    EXPECT_EQ(key_text("a_b-9"), "a_b-9");
    EXPECT_EQ(key_text("a b"), "\"a b\"");
    EXPECT_EQ(key_text(""), "\"\"");
}

// ---- parser ----

TEST(Parser, ValuesAndKeyOrder) {
    // One document that takes in many value forms, with keys out of order, dotted keys in a table
    // and in an inline table, and two [[arr]] elements.
    auto doc = parse(
        "zeta = 1\nalpha = 'x'\n[t]\nb.c = 0x1F\nd = [1, 2.5, \"s\", true, 1979-05-27T07:32:00Z]\n"
        "[[arr]]\nq = -0.0\n[[arr]]\ninl = { a = 1, b.c = 2 }\nbig = 18446744073709551615\n"
        "ml = \"\"\"\nline \\\n   joined\"\"\"\nlit = '''\n'a'\n'''\nnan = -nan\n");
    ASSERT_TRUE(doc) << doc.error().text();
    const Value& root = doc->root;
    // Members are kept sorted by key and not in document order: alpha, arr, t, zeta. The dotted
    // key b.c adds nothing at this level, because it nests inside t.
    ASSERT_EQ(root.members().size(), 4u);
    EXPECT_EQ(root.members()[0].key, "alpha");
    EXPECT_EQ(root.members()[3].key, "zeta");
    const Value* t = root.find("t");
    // The dotted key b.c has become a table b with a member c, and 0x1F is 31.
    EXPECT_EQ(t->find("b")->find("c")->as_i64(), 31);
    const auto& d = t->find("d")->elements();
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[4].kind(), Kind::datetime);
    EXPECT_EQ(d[4].text(), "1979-05-27T07:32:00Z");
    const Value* arr = root.find("arr");
    ASSERT_EQ(arr->elements().size(), 2u);
    // signbit is needed because -0.0 compares equal to 0.0.
    EXPECT_TRUE(std::signbit(arr->elements()[0].find("q")->as_double()));
    const Value& second = arr->elements()[1];
    // This is the largest unsigned 64-bit number and lies above the signed range, so it must not
    // be forced through as_i64.
    EXPECT_EQ(second.find("big")->as_u64(), 18446744073709551615ull);
    // The backslash at the end of the line removes the line break and the spaces that follow it,
    // so the two lines join with the single space written before the backslash.
    EXPECT_EQ(second.find("ml")->text(), "line joined");
    EXPECT_EQ(second.find("lit")->text(), "'a'\n");
    // The parser keeps the sign of -nan, even though the writer drops it.
    EXPECT_TRUE(std::signbit(second.find("nan")->as_double()));
    EXPECT_EQ(second.find("inl")->find("b")->find("c")->as_i64(), 2);
    // Spans cover the value text.
    const Value* alpha = root.find("alpha");
    // begin and end are offsets into the source, with end just past the value. The quotes are part
    // of the span, so error carets cover them as well.
    EXPECT_EQ(doc->source->substr(alpha->span().begin, alpha->span().end - alpha->span().begin),
              "'x'");
}

// "a.a.a..." with n parts.
std::string dotted_path(int n) {
    // Part k starts at column 2k - 1, and n parts take 2n - 1 characters. So dotted_path(100)
    // fills 199 columns, " = " ends at 202 and the first bracket stands at 203; the expected
    // column 232 is then the 30th bracket. In header_then_dotted_key column 57 is part 29, the
    // 129th part together with the 100 in the header.
    std::string k = "a";
    // Starts at 1 because the first part is already in place, so n = 1 gives plain "a".
    for (int i = 1; i < n; ++i) k += ".a";
    return k;
}

// One refused document and the exact error it must give.
struct SyntaxCase {
    const char* name;
    // A std::string and not a plain pointer, because some rows build their text at run time.
    std::string text;
    const char* message;
    std::size_t line;
    // Counts from 1 and in characters, not bytes. In columns_in_chars the é takes two bytes in
    // UTF-8 but one column, so the stray x is at column 9.
    std::size_t column;
};

class SyntaxErrors : public testing::TestWithParam<SyntaxCase> {};

// The parser must stop at the first error and point at the expected place.
TEST_P(SyntaxErrors, Positioned) {
    const SyntaxCase& c = GetParam();
    auto doc = parse(c.text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, c.message);
    // Only the first line of the text is compared here. The source line and the carets below it
    // are checked by the ErrorText tests.
    const std::string head = doc.error().text().substr(0, doc.error().text().find('\n'));
    EXPECT_EQ(head, "TOML parse error at line " + std::to_string(c.line) + ", column " +
                        std::to_string(c.column));
}

INSTANTIATE_TEST_SUITE_P(
    Parser, SyntaxErrors,
    testing::Values(
        SyntaxCase{"duplicate_key", "a = 1\na = 2\n", "duplicate key", 2, 1},
        SyntaxCase{"duplicate_table", "[t]\n[t]\n", "duplicate key", 2, 2},
        SyntaxCase{"dotted_into_inline", "a = { b = 1 }\na.c = 2\n",
                   "cannot extend value of type inline table with a dotted key", 2, 1},
        SyntaxCase{"dotted_into_array", "a = [1]\na.c = 2\n",
                   "cannot extend value of type array with a dotted key", 2, 1},
        SyntaxCase{"integer_overflow", "a = 999999999999999999999999999999999999999999\n",
                   "integer number overflowed", 1, 5},
        SyntaxCase{"float_overflow", "a = 1e400\n", "floating-point number overflowed", 1, 5},
        SyntaxCase{"recursion", "a = " + std::string(200, '[') + "\n", "recursion limit", 1, 133},
        SyntaxCase{"deep_dotted_key",
                   [] {
                       std::string k = "a";
                       // Adds 200 parts to the first, 201 in all. Column 257 is where part 129
                       // starts, the same limit as for nested brackets.
                       for (int i = 0; i < 200; ++i) k += ".a";
                       return k + " = 1\n";
                   }(),
                   "recursion limit", 1, 257},
        // Dotted keys and nested values share one depth budget, so that
        // nesting one inside the other cannot go deeper than either alone.
        SyntaxCase{"dotted_key_then_arrays", dotted_path(100) + " = " + std::string(40, '[') + "\n",
                   "recursion limit", 1, 232},
        SyntaxCase{"header_then_dotted_key",
                   "[" + dotted_path(100) + "]\n" + dotted_path(40) + " = 1\n", "recursion limit",
                   2, 57},
        SyntaxCase{"leading_zero", "a = 012\n", "unexpected leading zero", 1, 5},
        SyntaxCase{"redundant_sign", "a = +-1\n", "redundant numeric sign", 1, 5},
        SyntaxCase{"inner_sign", "a = 1+2\n", "unexpected sign", 1, 5},
        SyntaxCase{"radix_signed", "a = -0x1\n", "integers with a radix cannot be signed", 1, 5},
        SyntaxCase{"radix_case", "a = 0X1\n", "radix must be lowercase", 1, 5},
        SyntaxCase{"underscore", "a = 1__2\n", "`_` may only go between digits", 1, 5},
        SyntaxCase{"bad_hex", "a = 0xG\n", "invalid hexadecimal number", 1, 5},
        SyntaxCase{"bad_octal", "a = 0o8\n", "invalid octal number", 1, 5},
        SyntaxCase{"bad_binary", "a = 0b2\n", "invalid binary number", 1, 5},
        SyntaxCase{"bad_float", "a = 1.\n", "invalid float", 1, 5},
        SyntaxCase{"bare_string", "a = hello\n", "string values must be quoted", 1, 5},
        SyntaxCase{"bare_word_like_number", "a = infinity\n", "string values must be quoted", 1, 5},
        SyntaxCase{"bare_word_n", "a = none\n", "string values must be quoted", 1, 5},
        SyntaxCase{"signed_word", "a = -infinity\n", "invalid float", 1, 5},
        SyntaxCase{"empty_key", "= 1\n", "unquoted keys cannot be empty", 1, 1},
        SyntaxCase{"ml_key", "\"\"\"k\"\"\" = 1\n", "keys cannot be multi-line basic strings", 1,
                   1},
        SyntaxCase{"ml_literal_key", "'''k''' = 1\n", "keys cannot be multi-line literal strings",
                   1, 1},
        SyntaxCase{"no_value", "a =\n", "missing value for key", 1, 4},
        SyntaxCase{"extra_equals", "a = = 1\n", "extra `=`", 1, 5},
        SyntaxCase{"key_alone", "a\n", "key with no value, expected `=`", 1, 2},
        SyntaxCase{"two_keys", "a b = 1\n",
                   "missing assignment between key-value pairs, expected `.`, `=`", 1, 3},
        SyntaxCase{"content_after", "a = 1 2\n", "unexpected content, expected newline, `#`", 1, 7},
        SyntaxCase{"array_comma", "a = [1 2]\n", "missing comma between array elements", 1, 8},
        SyntaxCase{"array_extra_comma", "a = [1,,2]\n", "extra comma in array", 1, 8},
        SyntaxCase{"array_equals", "a = [1 = 2]\n", "unexpected `=` in array", 1, 8},
        SyntaxCase{"array_unclosed", "a = [1,\n", "unclosed array, expected `]`", 1, 5},
        SyntaxCase{"inline_unclosed", "a = { b = 1\n", "unclosed inline table, expected `}`", 1, 5},
        SyntaxCase{"inline_no_key", "a = { = 1 }\n", "missing key for inline table element", 1, 7},
        SyntaxCase{"inline_no_equals", "a = { b }\n",
                   "invalid inline table element, expected `.`, `=`", 1, 9},
        SyntaxCase{"extra_assignment", "a = 1 = 2\n", "extra assignment between key-value pairs", 1,
                   7},
        SyntaxCase{"inline_comma", "a = { b = 1, }\n", "extra comma in inline table", 1, 14},
        SyntaxCase{"inline_missing_comma", "a = { b = 1 c = 2 }\n",
                   "missing comma between key-value pairs", 1, 13},
        SyntaxCase{"table_unclosed", "[a\n", "unclosed table, expected `]`", 1, 3},
        SyntaxCase{"table_invalid", "[a b]\n", "invalid table, expected `.`, `]`", 1, 4},
        SyntaxCase{"basic_string", "a = \"open\n", "invalid basic string", 1, 5},
        SyntaxCase{"literal_string", "a = 'open\n", "invalid literal string", 1, 5},
        SyntaxCase{"ml_basic", "a = \"\"\"open\n", "invalid multi-line basic string", 1, 5},
        SyntaxCase{"ml_literal", "a = '''open\n", "invalid multi-line literal string", 1, 5},
        SyntaxCase{"unicode_digits", "a = \"\\u12\"\n", "too few unicode value digits", 1, 6},
        SyntaxCase{"escape_at_end", "a = \"\\", "missing escaped value", 1, 6},
        SyntaxCase{"escape_outside_toml_1_0", "a = \"\\e\"\n", "invalid basic string", 1, 6},
        SyntaxCase{"comment_char", "# bad \x01\n", "invalid comment character", 1, 7},
        SyntaxCase{"lone_cr", "a = 1\r", "carriage return must be followed by newline", 1, 6},
        SyntaxCase{"missing_value", "a = [1, ]\nb = [,]\n", "extra comma in array", 2, 6},
        SyntaxCase{"bad_date", "a = 2023-02-30\n", "invalid value", 1, 5},
        SyntaxCase{"columns_in_chars", "k = \"é\" x\n", "unexpected content, expected newline, `#`",
                   1, 9}),
    [](const testing::TestParamInfo<SyntaxCase>& info) { return std::string(info.param.name); });

TEST(ErrorText, PositionedForm) {
    std::string text;
    for (int i = 1; i < 12; ++i) text += "k" + std::to_string(i) + " = 1\n";
    text += "k12 = 1\nbad\n";
    text.replace(text.find("k12 = 1"), 7, "abc 1234");
    auto doc = parse(text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().text(),
              "TOML parse error at line 12, column 5\n"
              "   |\n"
              "12 | abc 1234\n"
              "   |     ^\n"
              "missing assignment between key-value pairs, expected `.`, `=`\n");
    // Carets cover the offending part on its line.
    Reader r(Mode::whole_text, std::make_shared<const std::string>("iso = \"400\"\n"));
    // The span {6, 11} is half open and counts from 0. It covers the five characters of "400" with
    // its quotes, which gives column 7 and five carets.
    EXPECT_EQ(r.fail_at({6, 11}, "m").text(),
              "TOML parse error at line 1, column 7\n  |\n1 | iso = \"400\"\n  |       ^^^^^\nm\n");
}

TEST(ErrorText, PlainForm) {
    // With no position, the text is the message followed by the key path joined with dots.
    Error e{"invalid type: string \"x\", expected f32", {"camera", "rating"}, {}, {}};
    EXPECT_EQ(e.text(), "invalid type: string \"x\", expected f32\nin `camera.rating`\n");
    // An empty path leaves out the "in" line altogether.
    Error bare{"missing field `name`", {}, {}, {}};
    EXPECT_EQ(bare.text(), "missing field `name`\n");
}

// ---- record mapping ----

struct Rec {
    // Not zero, so a test can tell a kept default from a value that was merely cleared.
    float alpha = 1;
    std::array<float, 3> trio{};
    // An index into CHOICES, not the text of the choice.
    std::size_t choice = 0;
    std::int32_t count = 0;
    std::uint8_t small = 0;
    std::string name;
    std::array<float, 2> inner{};
};

// The order matters in three ways: it gives the index passed to the callback in read_rec, the
// order of names in "expected one of" messages, and the order of elements when a record is written
// as an array. The flag true makes a key required.
constexpr FieldSpec REC_FIELDS[] = {{"alpha"}, {"trio"},       {"choice"}, {"count"},
                                    {"small"}, {"name", true}, {"inner"}};
// Both keys are required, so a table with only x fails with "missing field `y`".
constexpr FieldSpec INNER_FIELDS[] = {{"x", true}, {"y", true}};
// Matching is exact, so "Sepia" is refused while "sepia" gives 1.
constexpr std::string_view CHOICES[] = {"none", "sepia", "selenium", "gold", "cyanotype"};

// Fills a Rec from a table or, by position, from an array. record() finds the entries and hands
// each one to the callback, which picks the conversion; the first error ends the read and the
// partly filled record is dropped.
Result<Rec> read_rec(const Value& v, const Reader& r) {
    Rec out;
    // i is the position in REC_FIELDS, so the case labels must change together with that table.
    // Otherwise a value would be read into the wrong member.
    auto ok = r.record(v, {"Rec", REC_FIELDS}, [&](std::size_t i, const Value& e) -> Result<void> {
        switch (i) {
            case 0:
                // assign joins the two outcomes of a read: a good value goes into the member, and
                // an error is passed on as the callback's result.
                return r.assign(out.alpha, r.f32(e));
            case 1:
                return r.assign(out.trio, r.floats<3>(e));
            case 2:
                return r.assign(out.choice, r.enumeration(e, CHOICES));
            case 3:
                return r.assign(out.count, r.i32(e));
            case 4:
                return r.assign(out.small, r.u8(e));
            case 5:
                return r.assign(out.name, r.string(e));
            // Index 6, "inner", is the only one left. A field added to the table needs its own
            // case above, or it would be read as an Inner record.
            default:
                // The nested record uses the same reader, which is how its errors gain a longer
                // path such as `inner.x`. Here j is 0 for x and 1 for y, matching the slots of
                // out.inner.
                return r.record(e, {"Inner", INNER_FIELDS}, [&](std::size_t j, const Value& x) {
                    return r.assign(out.inner[j], r.f32(x));
                });
        }
    });
    if (!ok) return std::unexpected(ok.error());
    return out;
}

// Reads with the mode that has no source text, so a mapping error names the key path instead of a
// line.
Result<Rec> read_value(const std::string& text) {
    auto doc = parse(text);
    if (!doc) return std::unexpected(doc.error());
    return read_rec(doc->root, Reader(Mode::value));
}
Result<Rec> read_whole(const std::string& text) {
    auto doc = parse(text);
    if (!doc) return std::unexpected(doc.error());
    // The reader needs the source to turn spans into lines and columns. A returned error is
    // rendered after doc is gone, so it must not rely on doc staying alive.
    return read_rec(doc->root, Reader(Mode::whole_text, doc->source));
}

struct MappingCase {
    const char* name;
    // Follows a first line that sets the required `name`, so a row fails only for the reason it is
    // about.
    const char* text;
    const char* plain;       // the value reader's text
    const char* positioned;  // the whole-text reader's message line and caret column, or ""
    std::size_t column;
    // Defaults to 2 because of that added first line. Only a row whose fault lies further down has
    // to set it.
    std::size_t line = 2;
};

class RecordMapping : public testing::TestWithParam<MappingCase> {};

// Runs the same text through both readers, since their wording, their positions and sometimes
// their verdicts differ.
TEST_P(RecordMapping, BothForms) {
    const MappingCase& c = GetParam();
    auto v = read_value(std::string("name = \"n\"\n") + c.text);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), c.plain);
    auto w = read_whole(std::string("name = \"n\"\n") + c.text);
    // An empty expectation means that the whole-text reader accepts this input, although the value
    // reader has just refused it.
    if (c.positioned[0] == '\0') {
        EXPECT_TRUE(w) << w.error().text();
        return;
    }
    ASSERT_FALSE(w);
    const std::string t = w.error().text();
    // Takes the last line of the text, which is the message. The search starts before the final
    // line break, since it would otherwise find that one and return nothing.
    EXPECT_EQ(t.substr(t.rfind('\n', t.size() - 2) + 1), std::string(c.positioned) + "\n");
    EXPECT_EQ(t.substr(0, t.find('\n')), "TOML parse error at line " + std::to_string(c.line) +
                                             ", column " + std::to_string(c.column));
}

// Columns count from the key: the value of `choice = ` starts at 10, a variant name inside its
// braces at 12 and that variant's value at 19. In first_key_in_byte_order the bad alpha is
// reported before the unknown zeta, although zeta comes first in the text, because members are
// visited in sorted order. The long_array and nested_long rows are refused only by the value
// reader. A date-time is a string to the value reader and a map to the whole-text one, hence the
// different messages.
INSTANTIATE_TEST_SUITE_P(
    Toml, RecordMapping,
    testing::Values(
        MappingCase{"unknown", "zeta = 1\n",
                    "unknown field `zeta`, expected one of `alpha`, `trio`, `choice`, `count`, "
                    "`small`, `name`, `inner`\n",
                    "unknown field `zeta`, expected one of `alpha`, `trio`, `choice`, `count`, "
                    "`small`, `name`, `inner`",
                    1},
        MappingCase{"first_key_in_byte_order", "zeta = 1\nalpha = true\n",
                    "invalid type: boolean `true`, expected f32\nin `alpha`\n",
                    "invalid type: boolean `true`, expected f32", 9, 3},
        MappingCase{"string_for_float", "alpha = \"400\"\n",
                    "invalid type: string \"400\", expected f32\nin `alpha`\n",
                    "invalid type: string \"400\", expected f32", 9},
        MappingCase{"escaped_string_for_float", "alpha = \"a\\u0001\\\"b\\\\\\n\"\n",
                    "invalid type: string \"a\\u{1}\\\"b\\\\\\n\", expected f32\nin `alpha`\n",
                    "invalid type: string \"a\\u{1}\\\"b\\\\\\n\", expected f32", 9},
        MappingCase{"datetime_for_float", "alpha = 1979-05-27\n",
                    "invalid type: string \"1979-05-27\", expected f32\nin `alpha`\n",
                    "invalid type: map, expected f32", 9},
        MappingCase{"big_integer", "alpha = 170141183460469231731687303715884105727\n",
                    "invalid type: integer `170141183460469231731687303715884105727` as i128, "
                    "expected f32\nin `alpha`\n",
                    "invalid type: integer `170141183460469231731687303715884105727` as i128, "
                    "expected f32",
                    9},
        MappingCase{"float_for_integer", "count = 3.0\n",
                    "invalid type: floating point `3.0`, expected i32\nin `count`\n",
                    "invalid type: floating point `3.0`, expected i32", 9},
        MappingCase{"integer_range", "small = 256\n",
                    "invalid value: integer `256`, expected u8\nin `small`\n",
                    "invalid value: integer `256`, expected u8", 9},
        MappingCase{"short_array", "trio = [1, 2]\n",
                    "invalid length 2, expected an array of length 3\nin `trio`\n",
                    "invalid length 2, expected an array of length 3", 8},
        MappingCase{"long_array", "trio = [1, 2, 3, 4]\n",
                    "invalid length 4, expected fewer elements in array\nin `trio`\n", "", 0},
        MappingCase{"bad_element", "trio = [1, true, 3]\n",
                    "invalid type: boolean `true`, expected f32\nin `trio`\n",
                    "invalid type: boolean `true`, expected f32", 12},
        MappingCase{"array_type", "trio = 3\n",
                    "invalid type: integer `3`, expected an array of length 3\nin `trio`\n",
                    "invalid type: integer `3`, expected an array of length 3", 8},
        MappingCase{"variant", "choice = \"Sepia\"\n",
                    "unknown variant `Sepia`, expected one of `none`, `sepia`, `selenium`, "
                    "`gold`, `cyanotype`\nin `choice`\n",
                    "unknown variant `Sepia`, expected one of `none`, `sepia`, `selenium`, "
                    "`gold`, `cyanotype`",
                    10},
        MappingCase{"variant_key", "choice = { Gold = {} }\n",
                    "unknown variant `Gold`, expected one of `none`, `sepia`, `selenium`, `gold`, "
                    "`cyanotype`\nin `choice`\n",
                    "unknown variant `Gold`, expected one of `none`, `sepia`, `selenium`, `gold`, "
                    "`cyanotype`",
                    12},
        MappingCase{"variant_empty", "choice = {}\n",
                    "wanted exactly 1 element, found 0 elements\nin `choice`\n",
                    "wanted exactly 1 element, found 0 elements", 10},
        MappingCase{"variant_many", "choice = { gold = {}, none = [] }\n",
                    "wanted exactly 1 element, more than 1 element\nin `choice`\n",
                    "wanted exactly 1 element, more than 1 element", 10},
        MappingCase{"variant_table_value", "choice = { gold = { a = 1 } }\n",
                    "expected empty table\nin `choice`\n", "expected empty table", 19},
        MappingCase{"variant_array_value", "choice = { gold = [1] }\n",
                    "expected empty array\nin `choice`\n", "expected empty array", 19},
        MappingCase{"variant_scalar_value", "choice = { gold = 1 }\n",
                    "expected table, found integer\nin `choice`\n", "expected table, found integer",
                    19},
        MappingCase{"variant_type", "choice = 1\n",
                    "invalid type: unit variant, expected string only\nin `choice`\n",
                    "wanted string or table", 10},
        MappingCase{"nested_missing", "inner = { x = 1 }\n", "missing field `y`\nin `inner`\n",
                    "missing field `y`", 9},
        MappingCase{"nested_type", "inner = \"s\"\n",
                    "invalid type: string \"s\", expected struct Inner\nin `inner`\n",
                    "invalid type: string \"s\", expected struct Inner", 9},
        MappingCase{"nested_short", "inner = [1]\n",
                    "invalid length 1, expected struct Inner with 2 elements\nin `inner`\n",
                    "invalid length 1, expected struct Inner with 2 elements", 9},
        MappingCase{"nested_long", "inner = [1, 2, 3]\n",
                    "invalid length 3, expected fewer elements in array\nin `inner`\n", "", 0},
        MappingCase{"nested_datetime", "inner = 1979-05-27\n",
                    "invalid type: string \"1979-05-27\", expected struct Inner\nin `inner`\n",
                    "unknown field `$__orvan_private_datetime`, expected `x` or `y`", 9},
        MappingCase{"nested_key_path", "inner = { x = \"a\", y = 1 }\n",
                    "invalid type: string \"a\", expected f32\nin `inner.x`\n",
                    "invalid type: string \"a\", expected f32", 15}),
    [](const testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.name); });

TEST(RecordMapping, DefaultsAndAcceptedForms) {
    // Shows what the value reader takes beyond the exact type: a date-time as a string, integers
    // as floats, an array as a choice value and a record by position.
    auto r = read_value(
        "name = 1979-05-27\nalpha = 3\ntrio = [1, 2.5, 16777217]\nchoice = { gold = [] }\n"
        "count = -2147483648\nsmall = 255\ninner = [0.5, 2]\n");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->name, "1979-05-27");
    EXPECT_EQ(r->alpha, 3.0f);
    // 16777217 is one more than 2 to the 24th and has no exact 32-bit float, so it rounds to
    // 16777216 instead of failing.
    EXPECT_EQ(r->trio, (std::array<float, 3>{1, 2.5f, 16777216}));
    // "gold" is the fourth name in CHOICES, so its index is 3.
    EXPECT_EQ(r->choice, 3u);
    EXPECT_EQ(r->count, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(r->small, 255);
    EXPECT_EQ(r->inner, (std::array<float, 2>{0.5f, 2}));

    auto d = read_value("name = \"n\"\n");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->alpha, 1);  // a missing key keeps its default

    // The whole-text reader reads long arrays up to their length.
    auto w = read_whole("name = \"n\"\ntrio = [1, 2, 3, 4]\n");
    ASSERT_TRUE(w);
    // The fourth element is dropped without an error, while the value reader refuses the same text
    // in the long_array row.
    EXPECT_EQ(w->trio, (std::array<float, 3>{1, 2, 3}));
    // A date-time is no text for it.
    auto wd = read_whole("name = 1979-05-27\n");
    ASSERT_FALSE(wd);
    // Looks for part of the message only, so the rest of the wording is not fixed here.
    EXPECT_NE(wd.error().message.find("invalid type: map, expected a string"), std::string::npos);
    // Huge floats become infinities.
    auto inf = read_value("name = \"n\"\nalpha = 1e39\n");
    ASSERT_TRUE(inf);
    // 1e39 fits a double, so the parser accepts it, but it lies above the largest float, about
    // 3.4e38. 1e400 is different: the parser itself already refuses it.
    EXPECT_EQ(inf->alpha, std::numeric_limits<float>::infinity());
}

TEST(RecordMapping, MissingRequiredPositionedAtTable) {
    auto w = read_whole("alpha = 1\n");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().message, "missing field `name`");
    // 37 characters reach through the line break, so a column such as 12 cannot pass as column 1.
    EXPECT_EQ(w.error().text().substr(0, 37), "TOML parse error at line 1, column 1\n");
}

// A callback may return an error that holds just a message. record() then adds the position of the
// value it was handling, so checks written by callers get the same carets as type errors.
TEST(RecordMapping, OwnChecksPointAtTheirValue) {
    constexpr FieldSpec fields[] = {{"iso"}};
    auto doc = parse("iso = -5\n");
    ASSERT_TRUE(doc);
    const Reader r(Mode::whole_text, doc->source);
    auto ok =
        r.record(doc->root, {"Stock", fields}, [&](std::size_t, const Value&) -> Result<void> {
            // The path and position are left empty for record() to fill. The value -5 starts at
            // column 7 and is two characters long, hence two carets.
            return std::unexpected(Error{"iso must be above 0", {}, {}, {}});
        });
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().text(),
              "TOML parse error at line 1, column 7\n  |\n1 | iso = -5\n  |       ^^\n"
              "iso must be above 0\n");
}

// The array is read by position: 2.0 goes to alpha, and the next four fields may be absent because
// they have defaults. The first required field without a value is `name` at index 5, so the
// message says length 5, although the array holds one element.
TEST(RecordMapping, PositionalFormShortOfRequired) {
    auto doc = parse("v = [2.0]\n");
    ASSERT_TRUE(doc);
    auto r = read_rec(*doc->root.find("v"), Reader(Mode::value));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "invalid length 5, expected struct Rec with 7 elements\n");
}

// The third member of the record description, true here, turns off the unknown-key error that the
// other records give.
TEST(RecordMapping, TolerantRecordSkipsUnknownKeys) {
    constexpr FieldSpec fields[] = {{"size"}, {"iso", true}};
    auto read = [&](const std::string& text) -> Result<std::pair<float, std::uint32_t>> {
        auto doc = parse(text);
        if (!doc) return std::unexpected(doc.error());
        const Reader r(Mode::whole_text, doc->source);
        // The defaults are set before reading, so size stays 0.05 when only iso is present.
        std::pair<float, std::uint32_t> out{0.05f, 400};
        // Reads the record from key b if there is one, else from the root. This lets one helper
        // test both a record at the top and a value that is no table at all.
        const Value& v = doc->root.find("b") ? *doc->root.find("b") : doc->root;
        auto ok = r.record(v, {"Border", fields, true},
                           [&](std::size_t i, const Value& e) -> Result<void> {
                               return i == 0 ? r.assign(out.first, r.f32(e))
                                             : r.assign(out.second, r.u32(e));
                           });
        if (!ok) return std::unexpected(ok.error());
        return out;
    };
    // Unknown keys are skipped whatever they hold; known ones still count.
    auto r = read("iso = 200\nextra = { deep = [1, { x = 2 }] }\nmore = [[1], \"a\"]\n");
    ASSERT_TRUE(r) << r.error().text();
    // The 200 proves that known keys are still read among the skipped ones, and 0.05 that the
    // absent size kept its default.
    EXPECT_EQ(*r, (std::pair<float, std::uint32_t>{0.05f, 200}));
    // Required keys stay required.
    auto missing = read("extra = 1\n");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "missing field `iso`");
    // A date-time where the record stands reads as its defaults.
    auto date = read("b = 1979-05-27\n");
    ASSERT_TRUE(date) << date.error().text();
    // Unlike the missing row above, the required iso raises no error here: the date-time leaves
    // both members at their defaults.
    EXPECT_EQ(*date, (std::pair<float, std::uint32_t>{0.05f, 400}));
}

TEST(ValueRules, WholeNumbersOfEachWidthAndBooleans) {
    // Each row gives one value and what the four conversions make of it, either the printed result
    // or the error message. A whole number outside the range is an "invalid value", while a wrong
    // kind is an "invalid type". 3.0 falls under the second, since a float is not turned into an
    // integer even when it is whole.
    const struct {
        const char* value;
        const char* u8;
        const char* u32;
        const char* u64;
        const char* boolean;
    } cases[] = {
        {"0", "0", "0", "0", "invalid type: integer `0`, expected a boolean"},
        {"255", "255", "255", "255", "invalid type: integer `255`, expected a boolean"},
        {"256", "invalid value: integer `256`, expected u8", "256", "256",
         "invalid type: integer `256`, expected a boolean"},
        {"4294967296", "invalid value: integer `4294967296`, expected u8",
         "invalid value: integer `4294967296`, expected u32", "4294967296",
         "invalid type: integer `4294967296`, expected a boolean"},
        {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected u8",
         "invalid value: integer `18446744073709551615`, expected u32", "18446744073709551615",
         "invalid type: integer `18446744073709551615`, expected a boolean"},
        {"-1", "invalid value: integer `-1`, expected u8",
         "invalid value: integer `-1`, expected u32", "invalid value: integer `-1`, expected u64",
         "invalid type: integer `-1`, expected a boolean"},
        {"3.0", "invalid type: floating point `3.0`, expected u8",
         "invalid type: floating point `3.0`, expected u32",
         "invalid type: floating point `3.0`, expected u64",
         "invalid type: floating point `3.0`, expected a boolean"},
        {"true", "invalid type: boolean `true`, expected u8",
         "invalid type: boolean `true`, expected u32", "invalid type: boolean `true`, expected u64",
         "true"},
        {"\"yes\"", "invalid type: string \"yes\", expected u8",
         "invalid type: string \"yes\", expected u32", "invalid type: string \"yes\", expected u64",
         "invalid type: string \"yes\", expected a boolean"},
    };
    for (const auto& c : cases) {
        auto doc = parse(std::string("v = ") + c.value + "\n");
        ASSERT_TRUE(doc) << c.value;
        const Value& v = *doc->root.find("v");
        const Reader r(Mode::value);
        // Brings a result of any of the four types down to one string, so a row can state success
        // and failure in the same way.
        auto text = [](const auto& result) -> std::string {
            if (!result) return result.error().message;
            // Without this branch a boolean would go through the number conversion and print as 1
            // instead of true.
            if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, bool>)
                return *result ? "true" : "false";
            else
                return std::to_string(static_cast<std::uint64_t>(*result));
        };
        EXPECT_EQ(text(r.u8(v)), c.u8) << c.value;
        EXPECT_EQ(text(r.u32(v)), c.u32) << c.value;
        EXPECT_EQ(text(r.u64(v)), c.u64) << c.value;
        EXPECT_EQ(text(r.boolean(v)), c.boolean) << c.value;
    }
}

TEST(Document, TakeAndPut) {
    Value t = Value::table();
    t.put("b", Value::integer(1));
    t.put("a", Value::integer(2));
    // A second put with the same key replaces the value and adds no member, so the size stays 2
    // and b becomes 3.
    t.put("b", Value::integer(3));
    ASSERT_EQ(t.members().size(), 2u);
    EXPECT_EQ(t.members()[0].key, "a");
    EXPECT_EQ(t.find("b")->as_i64(), 3);
    // take removes the member and hands its value over. A second take of the same key therefore
    // comes back empty instead of failing.
    auto b = t.take("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(t.members().size(), 1u);
    EXPECT_FALSE(t.take("b"));
    EXPECT_EQ(write_table(t), "a = 2\n");
}

// ---- agreement with an independent reader ----

struct OracleCase {
    const char* name;
    const char* text;
};

class AgreesWithTomllib : public testing::TestWithParam<OracleCase> {};

// Valid documents read to the same values; invalid ones are refused by both.
TEST_P(AgreesWithTomllib, SameValuesOrBothRefuse) {
    const std::string text = GetParam().text;
    const std::string theirs = orvan::testing_oracle::tomllib_canonical(text);
    const std::string ours = orvan::testing_oracle::own_canonical(text);
    // rfind with position 0 looks only at the start of the string, so this asks whether it begins
    // with "error: ". When tomllib refuses, our text needs just the same prefix, because the two
    // word their messages differently.
    if (theirs.rfind("error: ", 0) == 0) {
        EXPECT_EQ(ours.rfind("error: ", 0), 0u) << "we accept what tomllib refuses: " << theirs;
    } else {
        // Also catches the opposite case: if we refuse what tomllib accepts, our error text cannot
        // equal its canonical values.
        EXPECT_EQ(ours, theirs);
    }
}

// Many rows probe which tables may be opened again. A parent header may follow its child, as [a]
// after [a.b.c] does in the tables row, but a table may not get a second header of its own. The
// rest cover number spellings, strings and their escapes, invalid bytes, and line ends. Texts are
// plain C strings, so a row cannot hold a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Parser, AgreesWithTomllib,
    testing::Values(
        OracleCase{"numbers",
                   "a = +99\nb = -17\nc = 1_000\nd = 0xDEAD_beef\ne = 0o755\nf = 0b1101\n"
                   "g = 6.626e-34\nh = -2E+2\ni = 9_224.617_445\nj = 1e1_0\nk = -inf\nl = +nan\n"
                   "m = 0.0\nn = -0\no = 9223372036854775807\np = -9223372036854775808\n"},
        OracleCase{"strings",
                   "a = \"tab\\tquote\\\" \\u00e9 \\U0001F600\"\nb = 'C:\\path'\n"
                   "c = \"\"\"\nRoses\nare \\\n    red\"\"\"\nd = '''\nraw \\n'''\n"
                   "e = \"\"\"two \"\"quotes\"\"\"\"\"\nf = ''''one quote''''\n\"quoted key\" = 1\n"
                   "'literal key' = 2\n\"\" = 3\n"},
        OracleCase{
            "tables",
            "[a.b.c]\nx = 1\n[a]\ny = 2\n[a.b]\nz = 3\n[[fruit]]\nname = \"apple\"\n"
            "[fruit.physical]\ncolor = \"red\"\n[[fruit.variety]]\nname = \"red delicious\"\n"
            "[[fruit]]\nname = \"banana\"\n"},
        OracleCase{"dotted",
                   "name.first = \"a\"\nname.last = \"b\"\nsite.\"google.com\" = true\n"
                   "[dog.\"tater.man\"]\ntype.name = \"pug\"\n3.14159 = \"pi\"\n"},
        OracleCase{"arrays_and_inline",
                   "a = [ [ 1, 2 ], [\"a\", 'b'], [ 1.1, 2.2 ], ]\nb = [\n  1, # one\n  2\n]\n"
                   "c = { x = 1, y.z = 2 }\nd = [ { a = 1 }, { b = [] } ]\ne = []\nf = {}\n"},
        OracleCase{"comments_and_crlf",
                   "# top\r\na = 1 # trailing\r\n\r\n[t] # table\r\nb = 2\r\n"},
        OracleCase{"redefine_table", "[a]\nx = 1\n[a]\ny = 2\n"},
        OracleCase{"redefine_by_dotted", "[a]\nb.c = 1\n[a.b]\nd = 2\n"},
        OracleCase{"table_over_value", "a = 1\n[a]\nb = 2\n"},
        OracleCase{"extend_inline", "a = { b = 1 }\n[a.c]\n"},
        OracleCase{"extend_static_array", "a = [{ b = 1 }]\n[[a]]\n"},
        OracleCase{"array_table_over_table", "[a]\n[[a]]\n"},
        OracleCase{"header_after_dotted_subtable", "[a]\nb.c = 1\n[a.b.d]\ne = 2\n"},
        OracleCase{"dotted_after_header", "[a.b]\nc = 1\n[a]\nb.d = 2\n"},
        OracleCase{"leading_zero_float", "a = 01.5\n"},
        OracleCase{"point_without_digits", "a = .5\n"}, OracleCase{"exponent_point", "a = 1e2.5\n"},
        OracleCase{"newline_in_inline", "a = { b = 1,\n c = 2 }\n"},
        OracleCase{"bad_escape", "a = \"\\q\"\n"},
        OracleCase{"surrogate_escape", "a = \"\\uD800\"\n"},
        OracleCase{"control_in_string", "a = \"x\x01\"\n"},
        OracleCase{"too_many_quotes", "a = \"\"\"x\"\"\"\"\"\"\n"},
        OracleCase{"bad_utf8", "a = \"\xc3\x28\"\n"},
        OracleCase{"key_after_value", "a = 1 b = 2\n"},
        OracleCase{"bare_key_chars", "a-b_c-1 = 1\n-- = 2\n"},
        OracleCase{"space_in_dotted", "a . b = 1\n"},
        OracleCase{"hex_upper_digits", "a = 0xABCDEF\n"},
        OracleCase{"underscore_after_prefix", "a = 0x_1\n"},
        OracleCase{"signed_inf_nan_keys", "inf = 1\nnan = 2\ntrue = 3\n"},
        OracleCase{"float_underscore_exponent", "a = 1_0.0_1e1_0\n"},
        OracleCase{"int_plus_zero", "a = +0\nb = -0.0\n"},
        OracleCase{"subtable_of_dotted", "fruit.apple.color = 1\n[fruit.apple.texture]\nx = 2\n"},
        OracleCase{"header_over_dotted", "fruit.apple.color = 1\n[fruit.apple]\nx = 2\n"},
        OracleCase{"table_after_array_table_prefix", "[[x.y]]\na = 1\n[x]\nb = 2\n"}),
    [](const testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

TEST(Parser, DateTimesAcceptedAsText) {
    const char* good[] = {"1979-05-27T07:32:00Z",
                          "1979-05-27T00:32:00.999999-07:00",
                          "1979-05-27 07:32:00",
                          "1979-05-27",
                          "07:32:00",
                          "00:32:00.5",
                          "2000-02-29"};
    // The text is kept exactly as written, so the space between date and time and the digits of
    // the fraction must survive unchanged.
    for (const char* d : good) {
        auto doc = parse(std::string("a = ") + d + "\n");
        ASSERT_TRUE(doc) << d << "\n" << doc.error().text();
        EXPECT_EQ(doc->root.find("a")->text(), d);
        // Asks only that tomllib accepts the value. Its canonical form is not compared with ours
        // here.
        EXPECT_EQ(orvan::testing_oracle::tomllib_canonical(std::string("a = ") + d + "\n")
                      .rfind("error", 0),
                  std::string::npos);
    }
    const char* bad[] = {"1979-13-01", "1979-02-30", "1900-02-29", "25:00:00", "1979-05-27T07:32"};
    // These break the calendar or the clock and not just the pattern. 1900 is no leap year, as it
    // divides by 100 but not by 400, while 2000 above is one. The last entry has no seconds.
    for (const char* d : bad) EXPECT_FALSE(parse(std::string("a = ") + d + "\n")) << d;
}

}  // namespace
}  // namespace orvan::toml_form
