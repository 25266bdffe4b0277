/*
 * Builds TOML values in memory, writes them as TOML text, and reads them into typed results with
 * errors that can point into the source text. A table's members are kept sorted by key, and
 * lookup, removal and comparison rely on that order. Reader checks a Value against an expected
 * shape; its mode decides whether errors carry a source position and how date-times and overlong
 * arrays are treated. Errors travel up through Result, gaining a position and a key path on the
 * way, until Error::text renders them. Writer gathers fields into a tree of sections between begin
 * and end calls, and finish prints that tree depth first.
 */
#include "toml/toml_form.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace orvan::toml_form {

namespace {

// The key a whole-text reader shows for a date-time where a record is expected.
constexpr std::string_view DATETIME_MARKER = "$__orvan_private_datetime";

// Digits come out lowest first and are reversed at the end: 305 gives "503", then "305". Zero
// needs its own case because the loop would leave the text empty.
std::string u128_text(unsigned __int128 v) {
    if (v == 0) return "0";
    std::string s;
    while (v != 0) {
        s += static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    std::reverse(s.begin(), s.end());
    return s;
}

template <class F>
std::string shortest_text(F v) {
    // NaN is tested first and drops its sign, while infinity keeps it.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // The shortest digits come from the scientific form; they are then laid
    // out in plain notation.
    char buf[64];
    // Without a precision argument, to_chars picks the shortest round-trip digits. A double needs
    // at most 17 of them, so sign, point and exponent fit easily in the buffer.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    int exponent = 0;
    // from_chars accepts a leading minus but not a plus, so a plus in the exponent is stepped
    // over.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);
    std::string out;
    // The sign is taken off before the digits are laid out. Negative zero keeps it and comes out
    // as "-0.0".
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    // digits d0 d1 ... with the point after d0, shifted by the exponent.
    const long point = 1 + exponent;  // digits before the decimal point
    // The value is below one, so zeros fill the gap after the point. For 1.25e-03 the digits are
    // "125" and point is -2, which gives "0." + "00" + "125".
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // The value is whole: 1.5e+03 has digits "15" and point 4, so two zeros and ".0" are added
        // to give "1500.0".
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        // The point falls inside the digits: 1.2345e+02 has point 3 and splits into "123" and
        // "45".
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

// Tab and line feed are left out because string_text can write them raw. A carriage return does
// count, so a text that holds one is written in an escaped form.
bool needs_escape(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f; }

// How a text is escaped: for a TOML basic string (one-line or multi-line)
// or as a quoted text inside a message.
enum class Escapes : std::uint8_t { toml_line, toml_multiline, message };

// Works byte by byte; bytes from 0x80 up pass through unchanged, so UTF-8 text stays intact. Each
// continue in the switch moves on to the next byte, and only bytes without a fixed escape reach
// the code below it.
std::string escaped(std::string_view s, Escapes how) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\n':
                // Only the multi-line form may hold a raw line feed; in the other two it would
                // break the text across lines.
                out += how == Escapes::toml_multiline ? "\n" : "\\n";
                continue;
            default:
                break;
        }
        if (how != Escapes::message && ch == '\b')
            out += "\\b";
        else if (how != Escapes::message && ch == '\f')
            out += "\\f";
        else if (c < 0x20 || c == 0x7f)
            out += how == Escapes::message ? fmt::format("\\u{{{:x}}}", c)
                                           : fmt::format("\\u{:04X}", c);
        else
            out += ch;
    }
    return out;
}

// These names serve the enumeration errors. They differ from the wording in describe, which says
// "floating point" and "map".
std::string_view kind_name(Kind k) {
    switch (k) {
        case Kind::string:
            return "string";
        case Kind::integer:
            return "integer";
        case Kind::floating:
            return "float";
        case Kind::boolean:
            return "boolean";
        case Kind::datetime:
            return "datetime";
        case Kind::array:
            return "array";
        case Kind::table:
            return "table";
    }
    return "table";
}

std::string quoted_debug(std::string_view s) { return "\"" + escaped(s, Escapes::message) + "\""; }

// An empty array is not a table array: it has no element to carry a [[key]] header, so it would
// vanish from the output. It is written inline as [] instead, as is an array that mixes tables
// with other kinds.
bool is_table_array(const Value& v) {
    if (!v.is_array() || v.elements().empty()) return false;
    return std::all_of(v.elements().begin(), v.elements().end(),
                       [](const Value& e) { return e.is_table(); });
}

// Recurses through arrays and tables, handing style and wide down unchanged, so nested values
// follow the same layout as the outermost one.
std::string value_text_impl(const Value& v, Style style, bool wide) {
    switch (v.kind()) {
        case Kind::string:
            return string_text(v.text());
        case Kind::integer:
            return v.integer_text();
        case Kind::floating:
            // A value made from a float prints with float digits unless wide is set, in which case
            // it shows the digits of its widened double.
            return (v.single_precision() && !wide) ? float_text(static_cast<float>(v.as_double()))
                                                   : float_text(v.as_double());
        case Kind::boolean:
            return v.as_bool() ? "true" : "false";
        case Kind::datetime:
            // The stored text already is TOML and goes out without quotes; quoting it would turn
            // the date-time into a string.
            return v.text();
        case Kind::array: {
            const auto& es = v.elements();
            if (es.empty()) return "[]";
            // An array of one element stays on one line in either style.
            if (es.size() == 1 || style == Style::compact) {
                std::string s = "[";
                for (std::size_t i = 0; i < es.size(); ++i) {
                    if (i) s += ", ";
                    s += value_text_impl(es[i], style, wide);
                }
                return s + "]";
            }
            std::string s = "[";
            // Every element ends in a comma, the last one included, which TOML allows in arrays.
            // The indent is a fixed four spaces and does not grow with nesting.
            for (const Value& e : es) s += "\n    " + value_text_impl(e, style, wide) + ",";
            return s + "\n]";
        }
        case Kind::table: {
            if (v.members().empty()) return "{}";
            std::string s = "{ ";
            bool first = true;
            for (const Member& m : v.members()) {
                if (!first) s += ", ";
                s += key_text(m.key) + " = " + value_text_impl(m.value, style, wide);
                first = false;
            }
            return s + " }";
        }
    }
    return {};
}

}  // namespace

// ---- values ----

Value Value::string(std::string text) {
    Value v;
    v.kind_ = Kind::string;
    v.text_ = std::move(text);
    return v;
}
// Integers are held as a sign and a 128-bit magnitude. The negation happens in 128 bits because
// the lowest 64-bit value, -2^63, has no positive counterpart in 64 bits.
Value Value::integer(std::int64_t i) {
    Value v;
    v.kind_ = Kind::integer;
    v.negative_ = i < 0;
    v.magnitude_ = i < 0 ? static_cast<unsigned __int128>(-(static_cast<__int128>(i)))
                         : static_cast<unsigned __int128>(i);
    return v;
}
// Values above 2^63 - 1 are kept exactly; as_i64 then returns nothing for them while as_u64 still
// works.
Value Value::unsigned_integer(std::uint64_t u) {
    Value v;
    v.kind_ = Kind::integer;
    v.magnitude_ = u;
    return v;
}
// Widening to double is exact. The single_ mark records that the text should later be built from
// float digits.
Value Value::float32(float f) {
    Value v;
    v.kind_ = Kind::floating;
    v.number_ = f;
    v.single_ = true;
    return v;
}
Value Value::float64(double d) {
    Value v;
    v.kind_ = Kind::floating;
    v.number_ = d;
    return v;
}
Value Value::boolean(bool b) {
    Value v;
    v.kind_ = Kind::boolean;
    v.boolean_ = b;
    return v;
}
// The text is stored unchecked and is later written out as it stands, so the caller must pass a
// well-formed TOML date-time.
Value Value::datetime(std::string toml_text) {
    Value v;
    v.kind_ = Kind::datetime;
    v.text_ = std::move(toml_text);
    return v;
}
Value Value::array() { return array(std::vector<Value>{}); }

Value Value::array(std::vector<Value> elements) {
    Value v;
    v.kind_ = Kind::array;
    v.elements_ = std::move(elements);
    return v;
}
// A default-built Value serves as the empty table, so changing the default kind would change what
// this returns.
Value Value::table() { return Value{}; }
Value Value::floats(std::span<const float> values) {
    std::vector<Value> es;
    es.reserve(values.size());
    for (float f : values) es.push_back(float32(f));
    return array(std::move(es));
}

// Accepts -2^63 to 2^63 - 1 and returns nothing for wider integers or other kinds, so callers can
// tell overflow from a real value.
std::optional<std::int64_t> Value::as_i64() const {
    if (kind_ != Kind::integer) return std::nullopt;
    constexpr auto max = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    if (!negative_) {
        if (magnitude_ > max) return std::nullopt;
        return static_cast<std::int64_t>(magnitude_);
    }
    // The negative side reaches one further than the positive: magnitude 2^63 is allowed here and
    // refused above.
    if (magnitude_ > max + 1) return std::nullopt;
    // Negated in 128 bits before narrowing, since 2^63 itself does not fit in a signed 64-bit
    // integer.
    return static_cast<std::int64_t>(-static_cast<__int128>(magnitude_));
}

// A negative integer is refused unless its magnitude is zero, so a signed zero still reads as 0.
std::optional<std::uint64_t> Value::as_u64() const {
    if (kind_ != Kind::integer || (negative_ && magnitude_ != 0)) return std::nullopt;
    if (magnitude_ > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return static_cast<std::uint64_t>(magnitude_);
}

std::string Value::integer_text() const { return (negative_ ? "-" : "") + u128_text(magnitude_); }

// A binary search, so it finds keys only while the members are in byte order. The pointer leads
// into the member list, and a later put or take may leave it dangling.
const Value* Value::find(std::string_view key) const {
    auto it = std::lower_bound(members_.begin(), members_.end(), key,
                               [](const Member& m, std::string_view k) { return m.key < k; });
    return (it != members_.end() && it->key == key) ? &it->value : nullptr;
}
Value* Value::find(std::string_view key) {
    // Dropping const is sound here because this overload is only reached through a non-const
    // Value.
    return const_cast<Value*>(std::as_const(*this).find(key));
}
// Replaces the value when the key exists and inserts a member otherwise. The returned reference
// points into the member list, so it should not be kept across another put or take.
Value& Value::put(std::string key, Value v) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key,
                               [](const Member& m, const std::string& k) { return m.key < k; });
    if (it != members_.end() && it->key == key) {
        it->value = std::move(v);
        return it->value;
    }
    // Inserting at the lower bound keeps the members sorted without a separate sort.
    it = members_.insert(it, Member{std::move(key), {}, std::move(v)});
    return it->value;
}
std::optional<Value> Value::take(std::string_view key) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key,
                               [](const Member& m, std::string_view k) { return m.key < k; });
    if (it == members_.end() || it->key != key) return std::nullopt;
    // The value is moved out before the erase, which destroys the member that held it.
    Value v = std::move(it->value);
    members_.erase(it);
    return v;
}

// Compares content only: source spans and the single-precision mark play no part, so a float32 and
// a float64 holding the same number are equal.
bool operator==(const Value& a, const Value& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case Kind::string:
        case Kind::datetime:
            return a.text_ == b.text_;
        case Kind::integer:
            return a.negative_ == b.negative_ && a.magnitude_ == b.magnitude_;
        case Kind::floating:
            // Comparing bits makes a NaN equal to a NaN with the same bits, and keeps 0.0 apart
            // from -0.0.
            return std::bit_cast<std::uint64_t>(a.number_) ==
                   std::bit_cast<std::uint64_t>(b.number_);
        case Kind::boolean:
            return a.boolean_ == b.boolean_;
        case Kind::array:
            return a.elements_ == b.elements_;
        case Kind::table:
            // Both lists are sorted by key, so comparing them position by position is enough, and
            // the order of insertion does not matter.
            if (a.members_.size() != b.members_.size()) return false;
            for (std::size_t i = 0; i < a.members_.size(); ++i)
                if (a.members_[i].key != b.members_[i].key ||
                    !(a.members_[i].value == b.members_[i].value))
                    return false;
            return true;
    }
    return false;
}

// ---- errors ----

std::string Error::text() const {
    // Without a position there is no source line to show, so the message is followed by the key
    // path: "a" and "b" give "in `a.b`". With a position the excerpt below takes its place and the
    // path is not printed.
    if (!span || !source) {
        std::string s = message + "\n";
        if (!path.empty()) {
            s += "in `";
            for (std::size_t i = 0; i < path.size(); ++i) {
                if (i) s += '.';
                s += path[i];
            }
            s += "`\n";
        }
        return s;
    }
    const std::string& src = *source;
    // Clamped so that an error at or past the end of the text still maps to a line.
    const std::size_t begin = std::min(span->begin, src.size());
    // The search starts one byte before begin, so a position that sits on a line feed belongs to
    // the line it ends. At 0 there is no earlier byte, and the next line ignores the search
    // result. In "a\nbc" with begin 3, the line feed at 1 is found and the line starts at 2.
    const std::size_t line_start = src.rfind('\n', begin == 0 ? std::string::npos : begin - 1);
    const std::size_t from = (begin == 0 || line_start == std::string::npos) ? 0 : line_start + 1;
    std::size_t line_end = src.find('\n', from);
    if (line_end == std::string::npos) line_end = src.size();
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(
                                     src.begin(), src.begin() + static_cast<long>(from), '\n'));
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // skipped, so columns and carets stay aligned below non-ASCII text.
    auto chars = [&](std::size_t a, std::size_t b) {
        std::size_t n = 0;
        for (std::size_t i = a; i < b; ++i)
            if ((static_cast<unsigned char>(src[i]) & 0xc0) != 0x80) ++n;
        return n;
    };
    const std::size_t column = chars(from, begin) + 1;
    std::size_t text_end = line_end;
    // Drops the carriage return of a CRLF ending, which would otherwise be printed inside the
    // excerpt.
    if (text_end > from && src[text_end - 1] == '\r') --text_end;
    // A span over several lines is underlined only to the end of its first line. An empty or
    // reversed span still gets one caret.
    const std::size_t carets =
        std::max<std::size_t>(1, chars(begin, std::min(std::max(span->end, begin), text_end)));
    const std::string pad(fmt::formatted_size("{}", line) + 1, ' ');
    return fmt::format("TOML parse error at line {}, column {}\n{}|\n{} | {}\n{}|{}{}\n{}\n", line,
                       column, pad, line, std::string_view(src).substr(from, text_end - from), pad,
                       std::string(column, ' '), std::string(carets, '^'), message);
}

// ---- texts ----

std::string list_form(std::span<const std::string_view> names) {
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string s = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) s += ", ";
        s += fmt::format("`{}`", names[i]);
    }
    return s;
}

std::string list_form(std::span<const FieldSpec> fields) {
    std::vector<std::string_view> names;
    names.reserve(fields.size());
    for (const FieldSpec& f : fields) names.push_back(f.key);
    return list_form(names);
}

std::string float_text(float v) { return shortest_text(v); }
std::string float_text(double v) { return shortest_text(v); }

std::string describe(const Value& v, Mode mode) {
    switch (v.kind()) {
        case Kind::string:
            return "string " + quoted_debug(v.text());
        case Kind::integer: {
            const std::string n = v.integer_text();
            // Integers that fit either 64-bit type are shown plainly; wider ones also name the
            // 128-bit type that holds them. 2^64, for example, is reported "as i128".
            if (v.as_i64() || v.as_u64()) return fmt::format("integer `{}`", n);
            // All ones shifted right by one is 2^127 - 1. As with 64 bits, the negative side may
            // go one further.
            const unsigned __int128 i128_max = ~static_cast<unsigned __int128>(0) >> 1;
            const bool fits_i128 =
                v.negative() ? v.magnitude() <= i128_max + 1 : v.magnitude() <= i128_max;
            return fmt::format("integer `{}` as {}", n, fits_i128 ? "i128" : "u128");
        }
        case Kind::floating:
            return fmt::format("floating point `{}`", float_text(v.as_double()));
        case Kind::boolean:
            return fmt::format("boolean `{}`", v.as_bool());
        case Kind::datetime:
            // Follows what Reader::string accepts: in value mode a date-time passes as a string,
            // while in whole-text mode it counts as a map.
            return mode == Mode::value ? "string " + quoted_debug(v.text()) : std::string("map");
        case Kind::array:
            return "sequence";
        case Kind::table:
            return "map";
    }
    return "map";
}

std::string string_text(std::string_view s) {
    // These flags pick the form that needs the least escaping. The checks run from the plainest
    // form to the escaped ones, and each relies on the earlier ones having failed, so their order
    // matters.
    bool dq = false, bs = false, ctl = false, nl = false, sq = false, dq3 = false, sq3 = false;
    for (char c : s) {
        dq |= c == '"';
        bs |= c == '\\';
        sq |= c == '\'';
        nl |= c == '\n';
        ctl |= needs_escape(static_cast<unsigned char>(c));
    }
    dq3 = s.find("\"\"\"") != std::string_view::npos;
    sq3 = s.find("'''") != std::string_view::npos;
    // A tab sets no flag, so a text whose only special character is a tab is written here with the
    // tab raw.
    if (!dq && !bs && !ctl && !nl) return fmt::format("\"{}\"", s);
    // Literal strings have no escapes, so quotes and backslashes stand as they are, but a single
    // quote would end the string.
    if (!sq && !ctl && !nl) return fmt::format("'{}'", s);
    // The line feed after an opening delimiter is dropped by readers, so one
    // always follows it.
    if (!ctl && !bs && !dq3) return fmt::format("\"\"\"\n{}\"\"\"", s);
    // Control characters can only be written as escapes, and ''' would close a literal block, so
    // both cases need a basic string. Line feeds select the multi-line form, where they stay
    // readable.
    if (ctl || sq3) {
        if (nl) return fmt::format("\"\"\"\n{}\"\"\"", escaped(s, Escapes::toml_multiline));
        return fmt::format("\"{}\"", escaped(s, Escapes::toml_line));
    }
    // What remains holds a backslash or """ but no ''' and no control characters. A text such as
    // C:\it's ends up here and needs no escaping.
    return fmt::format("'''\n{}'''", s);
}

// A key with other characters must be quoted: a bare a.b would be read as b inside a. The empty
// key is quoted too, since a bare key needs at least one character.
std::string key_text(std::string_view key) {
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    if (bare) return std::string(key);
    return fmt::format("\"{}\"", escaped(key, Escapes::toml_line));
}

std::string value_text(const Value& v, Style style) { return value_text_impl(v, style, false); }

// ---- reading ----

Error Reader::fail_at(Span at, std::string message) const {
    // In value mode the position is left out, so Error::text falls back to the message and key
    // path.
    Error e;
    e.message = std::move(message);
    if (mode_ == Mode::whole_text) {
        e.span = at;
        e.source = source_;
    }
    return e;
}
Error Reader::fail(const Value& at, std::string message) const {
    return fail_at(at.span(), std::move(message));
}
Error Reader::invalid_type(const Value& v, std::string_view expected) const {
    return fail(v, fmt::format("invalid type: {}, expected {}", describe(v, mode_), expected));
}
Error Reader::invalid_length(const Value& at, std::size_t n, std::string_view expected) const {
    return fail(at, fmt::format("invalid length {}, expected {}", n, expected));
}

// Fills in a position only when none is set, so the innermost and most exact one survives as the
// error passes through outer arrays and records.
Error Reader::placed(Error e, const Value& at) const {
    if (mode_ == Mode::whole_text && !e.span) {
        e.span = at.span();
        e.source = source_;
    }
    return e;
}

// Keys go in at the front because errors travel outwards: the inner record adds "b" first, then
// the outer one adds "a", giving a.b.
Error Reader::with_key(Error e, std::string_view key) {
    e.path.insert(e.path.begin(), std::string(key));
    return e;
}

Result<float> Reader::f32(const Value& v) const {
    if (v.kind() == Kind::floating) {
        const double d = v.as_double();
        float f = static_cast<float>(d);
        // A NaN is rebuilt as the standard quiet float NaN that keeps only the sign, so its other
        // bits do not depend on how the conversion treats them.
        if (std::isnan(d))
            f = std::copysign(std::numeric_limits<float>::quiet_NaN(),
                              std::signbit(d) ? -1.0f : 1.0f);
        return f;
    }
    if (v.kind() == Kind::integer) {
        // Integers are accepted and rounded to the nearest float, so 16777217 becomes 16777216.
        // The unsigned attempt covers 2^63 to 2^64 - 1; anything wider is reported as a wrong
        // type.
        if (auto i = v.as_i64()) return static_cast<float>(*i);
        if (auto u = v.as_u64()) return static_cast<float>(*u);
    }
    return std::unexpected(invalid_type(v, "f32"));
}

Result<std::int32_t> Reader::i32(const Value& v) const {
    if (v.kind() != Kind::integer) return std::unexpected(invalid_type(v, "i32"));
    const auto i = v.as_i64();
    // A wrong kind is an invalid type, whereas an integer out of range is an invalid value. An
    // empty i means it did not even fit in 64 bits.
    if (!i || *i < std::numeric_limits<std::int32_t>::min() ||
        *i > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(
            fail(v, fmt::format("invalid value: {}, expected i32", describe(v, mode_))));
    return static_cast<std::int32_t>(*i);
}

// Shared range check for the unsigned readers. A negative number makes as_u64 return nothing, so
// it gets the same message as one that is too large. The limit is what makes the narrowing casts
// in u8 and u32 lossless.
Result<std::uint64_t> Reader::unsigned_up_to(const Value& v, std::uint64_t max,
                                             std::string_view name) const {
    if (v.kind() != Kind::integer) return std::unexpected(invalid_type(v, name));
    const auto u = v.as_u64();
    if (!u || *u > max)
        return std::unexpected(
            fail(v, fmt::format("invalid value: {}, expected {}", describe(v, mode_), name)));
    return *u;
}

Result<std::uint8_t> Reader::u8(const Value& v) const {
    auto u = unsigned_up_to(v, std::numeric_limits<std::uint8_t>::max(), "u8");
    if (!u) return std::unexpected(std::move(u.error()));
    return static_cast<std::uint8_t>(*u);
}

Result<std::uint32_t> Reader::u32(const Value& v) const {
    auto u = unsigned_up_to(v, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!u) return std::unexpected(std::move(u.error()));
    return static_cast<std::uint32_t>(*u);
}

Result<std::uint64_t> Reader::u64(const Value& v) const {
    return unsigned_up_to(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<bool> Reader::boolean(const Value& v) const {
    if (v.kind() == Kind::boolean) return v.as_bool();
    return std::unexpected(invalid_type(v, "a boolean"));
}

Result<std::string> Reader::string(const Value& v) const {
    if (v.kind() == Kind::string || (v.kind() == Kind::datetime && mode_ == Mode::value))
        return v.text();
    return std::unexpected(invalid_type(v, "a string"));
}

Result<std::size_t> Reader::enumeration(const Value& v,
                                        std::span<const std::string_view> names) const {
    // Yields the position of the name within names, so the order of that list must match what the
    // caller does with the index.
    auto lookup = [&](std::string_view name, Span at) -> Result<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        return std::unexpected(
            fail_at(at, fmt::format("unknown variant `{}`, expected {}", name, list_form(names))));
    };
    if (v.kind() == Kind::string) return lookup(v.text(), v.span());
    if (v.kind() == Kind::table) {
        const auto& ms = v.members();
        if (ms.empty())
            return std::unexpected(fail(v, "wanted exactly 1 element, found 0 elements"));
        if (ms.size() > 1)
            return std::unexpected(fail(v, "wanted exactly 1 element, more than 1 element"));
        // An unknown name is reported at the key, not at the whole table, so the carets mark the
        // word itself.
        auto index = lookup(ms[0].key, ms[0].key_span);
        if (!index) return index;
        const Value& inner = ms[0].value;
        // The variants carry no data, so the value under the name must be an empty table or array,
        // as in { a = {} }.
        if (inner.kind() == Kind::table) {
            if (!inner.members().empty())
                return std::unexpected(fail(inner, "expected empty table"));
        } else if (inner.kind() == Kind::array) {
            if (!inner.elements().empty())
                return std::unexpected(fail(inner, "expected empty array"));
        } else {
            return std::unexpected(
                fail(inner, fmt::format("expected table, found {}", kind_name(inner.kind()))));
        }
        return index;
    }
    if (mode_ == Mode::whole_text) return std::unexpected(fail(v, "wanted string or table"));
    return std::unexpected(fail(v, "invalid type: unit variant, expected string only"));
}

Result<void> Reader::fixed_array(
    const Value& v, std::size_t n,
    const std::function<Result<void>(std::size_t, const Value&)>& element) const {
    const std::string expected = fmt::format("an array of length {}", n);
    if (!v.is_array()) return std::unexpected(invalid_type(v, expected));
    const auto& es = v.elements();
    // Elements are read before the length is checked, so a bad element is reported ahead of a
    // wrong length. The callback may already have stored some elements when this fails.
    for (std::size_t i = 0; i < std::min(n, es.size()); ++i)
        if (auto ok = element(i, es[i]); !ok)
            return std::unexpected(placed(std::move(ok.error()), es[i]));
    if (es.size() < n) return std::unexpected(invalid_length(v, es.size(), expected));
    // Surplus elements are an error only in value mode; in whole-text mode they are ignored and
    // never reach the callback.
    if (es.size() > n && mode_ == Mode::value)
        return std::unexpected(invalid_length(v, es.size(), "fewer elements in array"));
    return {};
}

// Reads a table by key or an array by position in the order of spec.fields. The callback is not
// called for an absent optional field, so its target keeps whatever the caller put there.
Result<void> Reader::record(const Value& v, const RecordSpec& spec, const FieldFn& field) const {
    const auto& fields = spec.fields;
    std::vector<bool> set(fields.size(), false);
    auto index_of = [&](std::string_view key) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].key == key) return i;
        return std::nullopt;
    };
    if (v.is_table()) {
        for (const Member& m : v.members()) {
            const auto i = index_of(m.key);
            if (!i && spec.skips_unknown) continue;
            if (!i)
                return std::unexpected(fail_at(
                    m.key_span,
                    fmt::format("unknown field `{}`, expected {}", m.key, list_form(fields))));
            if (set[*i])
                return std::unexpected(
                    fail_at(m.key_span, fmt::format("duplicate field `{}`", m.key)));
            // The position is settled before the key is added. Errors from the array form below
            // get a position but no key.
            if (auto ok = field(*i, m.value); !ok)
                return std::unexpected(with_key(placed(std::move(ok.error()), m.value), m.key));
            set[*i] = true;
        }
        // Checked only after the given members have been read, so a bad or unknown member is
        // reported before a missing one, and the first gap in spec order is the one named.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!set[i] && fields[i].required)
                return std::unexpected(fail(v, fmt::format("missing field `{}`", fields[i].key)));
        return {};
    }
    if (v.is_array()) {
        const auto& es = v.elements();
        const std::size_t n = std::min(es.size(), fields.size());
        for (std::size_t i = 0; i < n; ++i)
            if (auto ok = field(i, es[i]); !ok)
                return std::unexpected(placed(std::move(ok.error()), es[i]));
        // Optional fields past the end are passed over, and the error carries the index of the
        // first required one. With one element, an optional second field and a required third, it
        // reports 2.
        for (std::size_t i = n; i < fields.size(); ++i)
            if (fields[i].required)
                return std::unexpected(invalid_length(
                    v, i, fmt::format("struct {} with {} elements", spec.name, fields.size())));
        if (es.size() > fields.size() && mode_ == Mode::value)
            return std::unexpected(invalid_length(v, es.size(), "fewer elements in array"));
        return {};
    }
    // The whole-text reader shows a date-time as a table of one key of its
    // own, which a tolerant record skips.
    if (v.kind() == Kind::datetime && mode_ == Mode::whole_text && spec.skips_unknown) return {};
    if (v.kind() == Kind::datetime && mode_ == Mode::whole_text)
        return std::unexpected(fail(
            v, fmt::format("unknown field `{}`, expected {}", DATETIME_MARKER, list_form(fields))));
    return std::unexpected(invalid_type(v, fmt::format("struct {}", spec.name)));
}

// ---- writing ----

Writer::Writer(Style style) : style_(style) { open_.push_back(&root_); }

// Writes into the innermost open section, which is the root when no table is open. Plain lines are
// stored apart from child sections, so a field added after a child has closed still prints under
// its own header.
void Writer::field(std::string_view key, const Value& v) {
    Section& s = *open_.back();
    s.plain += key_text(key);
    s.plain += " = ";
    s.plain += value_text_impl(v, style_, wide_);
    s.plain += '\n';
}

void Writer::begin_table(std::string_view key) {
    auto child = std::make_unique<Section>();
    child->key = std::string(key);
    // The raw pointer is taken before ownership moves to the parent. Sections live on the heap, so
    // the pointers in open_ stay valid while the child lists grow.
    Section* raw = child.get();
    open_.back()->children.push_back(std::move(child));
    open_.push_back(raw);
}

void Writer::begin_array_table(std::string_view key) {
    begin_table(key);
    open_.back()->array_element = true;
}

void Writer::end_table() {
    // The root is never popped, so a surplus call does nothing and field always has a section to
    // write to.
    if (open_.size() > 1) open_.pop_back();
}

// path is one shared buffer: each level appends its key and cuts it back before returning, so
// siblings start from the same prefix.
void Writer::emit(const Section& s, std::string& path, std::string& out) const {
    const std::size_t keep = path.size();
    if (!path.empty()) path += '.';
    path += key_text(s.key);
    // A table that holds only subtables gets no header, because [a.b] already implies a. An empty
    // table keeps its header or it would be lost, and an array element keeps it because the header
    // is what creates the element.
    if (s.array_element || !s.plain.empty() || s.children.empty()) {
        if (!out.empty()) out += '\n';
        out += s.array_element ? "[[" + path + "]]\n" : "[" + path + "]\n";
        out += s.plain;
    }
    for (const auto& c : s.children) emit(*c, path, out);
    path.resize(keep);
}

std::string Writer::finish() {
    // The root's fields must come before any header, since a line after a header belongs to that
    // table.
    std::string out = root_.plain;
    std::string path;
    for (const auto& c : root_.children) emit(*c, path, out);
    return out;
}

namespace {

void write_generic(Writer& w, const Value& table) {
    // Anything that can stand on one key line goes out first; the second pass turns tables and
    // table arrays into sections. The two tests must stay exact opposites, or a member would be
    // dropped or written twice.
    for (const Member& m : table.members())
        if (!m.value.is_table() && !is_table_array(m.value)) w.field(m.key, m.value);
    for (const Member& m : table.members()) {
        if (m.value.is_table()) {
            w.begin_table(m.key);
            write_generic(w, m.value);
            w.end_table();
        } else if (is_table_array(m.value)) {
            // Each element opens its own section under the same key, so the [[key]] headers repeat
            // in element order.
            for (const Value& e : m.value.elements()) {
                w.begin_array_table(m.key);
                write_generic(w, e);
                w.end_table();
            }
        }
    }
}

}  // namespace

std::string write_table(const Value& table) {
    Writer w(Style::compact);
    // Makes single-precision values print with the digits of their double, unlike value_text,
    // which keeps the short float form.
    w.wide_ = true;
    write_generic(w, table);
    return w.finish();
}

}  // namespace orvan::toml_form
