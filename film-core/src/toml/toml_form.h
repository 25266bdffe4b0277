#pragma once
// The TOML form of every saved record: a TOML 1.0 reader that keeps the byte
// span of every key and value, the record-mapping rules shared by all records
// (unknown, repeated and missing keys, numbers, fixed-length arrays,
// enumerations, the positional form), the exact text the writer produces and
// the two text forms of an error.
//
// Usage, reading a record:
//
//   auto doc = toml_form::parse(text);             // positioned syntax errors
//   if (!doc) return std::unexpected(doc.error());
//   toml_form::Reader r(toml_form::Mode::whole_text, doc->source);  // or Mode::value
//   MyRecord out;                                   // starts at its defaults
//   static constexpr toml_form::FieldSpec FIELDS[] = {{"name", true}, {"iso"}};
//   auto ok = r.record(doc->root, {"MyRecord", FIELDS},
//       [&](std::size_t field, const toml_form::Value& v) -> toml_form::Result<void> {
//           switch (field) {
//               case 0: return r.assign(out.name, r.string(v));
//               default: return r.assign(out.iso, r.f32(v));
//           }
//       });
//   if (!ok) return ok.error().text();              // positioned or plain form
//
// Nested records call `r.record` again from inside the callback; the key path
// and the spans are handled by `record`. Errors from `Mode::value` readers
// carry a key path and print in the plain form ("...\nin `a.b`\n"); errors
// from `Mode::whole_text` carry a span and the source and print positioned.
//
// Usage, writing a record:
//
//   toml_form::Writer w(toml_form::Style::compact);  // or Style::look
//   w.field("name", toml_form::Value::string("x"));
//   w.field("iso", toml_form::Value::float32(400));
//   w.begin_table("red");  w.field(...);  w.end_table();   // a sub-table
//   w.begin_array_table("items"); ... w.end_table();       // one [[items]] element
//   std::string text = w.finish();
//
// Plain members may be given in any interleaving with sub-tables: the writer
// puts a table's plain members first and its sections after them, in the
// order they were begun (depth first).

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvan::toml_form {

// A byte range of the source text.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// An error of the reader or writer: the message, optionally the span of the
// offending text with the whole source, and the key path from the outermost
// table down.
struct Error {
    std::string message;
    std::vector<std::string> path;
    std::optional<Span> span;
    std::shared_ptr<const std::string> source;

    // The positioned form when there is a span and a source, else the plain
    // form. Both end with a line feed.
    std::string text() const;
};

template <class T>
using Result = std::expected<T, Error>;

enum class Kind : std::uint8_t { string, integer, floating, boolean, datetime, array, table };

struct Member;

// A parsed (or built) TOML value. Integers are kept to 128 bits so that a
// reader can describe one beyond the 64-bit ranges; a float remembers whether
// it was made from a 32-bit float (written with 32-bit shortest digits).
class Value {
  public:
    Value() = default;
    static Value string(std::string text);
    static Value integer(std::int64_t v);
    // Whole numbers of the unsigned 64-bit range (seconds, counts).
    static Value unsigned_integer(std::uint64_t v);
    static Value float32(float v);
    static Value float64(double v);
    static Value boolean(bool v);
    static Value datetime(std::string toml_text);
    // An empty array. An overload rather than a default argument: a default
    // `{}` would need `std::vector<Value>` whole while `Member` is not yet.
    static Value array();
    static Value array(std::vector<Value> elements);
    static Value table();
    // Arrays of 32-bit floats, the common case of every record.
    static Value floats(std::span<const float> values);

    Kind kind() const { return kind_; }
    bool is_table() const { return kind_ == Kind::table; }
    bool is_array() const { return kind_ == Kind::array; }
    Span span() const { return span_; }
    void set_span(Span s) { span_ = s; }

    // The text of a string, or the TOML text of a date-time.
    const std::string& text() const { return text_; }
    bool as_bool() const { return boolean_; }
    double as_double() const { return number_; }
    bool single_precision() const { return single_; }
    // Integers, kept as sign and magnitude up to 128 bits.
    bool negative() const { return negative_; }
    unsigned __int128 magnitude() const { return magnitude_; }
    std::optional<std::int64_t> as_i64() const;
    std::optional<std::uint64_t> as_u64() const;
    // The integer in decimal.
    std::string integer_text() const;
    const std::vector<Value>& elements() const { return elements_; }
    std::vector<Value>& elements() { return elements_; }
    // Table members, in ascending byte order of their keys.
    const std::vector<Member>& members() const { return members_; }
    std::vector<Member>& members() { return members_; }

    // Table access.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Puts a key, replacing a value already there; keeps the byte order.
    Value& put(std::string key, Value v);
    // Takes a key out, if present.
    std::optional<Value> take(std::string_view key);

    // Equality of content (spans and the 32-bit flag ignored; floats compare
    // by bits, so NaN equals NaN).
    friend bool operator==(const Value& a, const Value& b);

  private:
    friend class Parser;
    Kind kind_ = Kind::table;
    Span span_{};
    bool boolean_ = false;
    bool single_ = false;
    bool negative_ = false;
    double number_ = 0;
    unsigned __int128 magnitude_ = 0;
    std::string text_;
    std::vector<Value> elements_;
    std::vector<Member> members_;
    // Parser bookkeeping: how the table or array came about.
    std::uint8_t origin_ = 0;
    std::uint32_t parse_id_ = UINT32_MAX;  // the parser's key index of this table
};

struct Member {
    std::string key;
    Span key_span{};
    Value value;
};

struct Document {
    Value root;  // a table
    std::shared_ptr<const std::string> source;
};

// Parses a whole text. Errors are positioned and use the parser's messages
// ("duplicate key", "invalid float", ...).
Result<Document> parse(std::string_view text);

// ---- Reading records ----

enum class Mode : std::uint8_t {
    whole_text,  // stock files: positioned errors, lenient long arrays
    value,       // values of a parsed table: key paths, no positions
};

struct FieldSpec {
    std::string_view key;
    bool required = false;
};

struct RecordSpec {
    std::string_view name;  // "FilmStock", "ColorBand", ...
    std::span<const FieldSpec> fields;
    // A tolerant record skips keys it does not know, whatever their values
    // (so a date-time given for it reads as its defaults); a strict one
    // fails on them.
    bool skips_unknown = false;
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string list_form(std::span<const std::string_view> names);
std::string list_form(std::span<const FieldSpec> fields);

// The description of a value in "invalid type: {}, expected {}".
std::string describe(const Value& v, Mode mode);

// The text of a float: shortest digits that read back the same, plain
// notation, ".0" for whole numbers, nan / inf / -inf.
std::string float_text(float v);
std::string float_text(double v);

class Reader {
  public:
    explicit Reader(Mode mode, std::shared_ptr<const std::string> source = nullptr)
        : mode_(mode), source_(std::move(source)) {}

    Mode mode() const { return mode_; }

    // An error raised while reading `at`: positioned at it in whole-text mode.
    Error fail(const Value& at, std::string message) const;
    Error fail_at(Span at, std::string message) const;
    Error invalid_type(const Value& v, std::string_view expected) const;
    Error invalid_length(const Value& at, std::size_t n, std::string_view expected) const;

    // Value rules.
    Result<float> f32(const Value& v) const;
    Result<std::int32_t> i32(const Value& v) const;
    Result<std::uint8_t> u8(const Value& v) const;
    Result<std::uint32_t> u32(const Value& v) const;
    Result<std::uint64_t> u64(const Value& v) const;
    Result<bool> boolean(const Value& v) const;
    Result<std::string> string(const Value& v) const;
    // An enumeration by name; gives the index into `names`.
    Result<std::size_t> enumeration(const Value& v, std::span<const std::string_view> names) const;

    // A fixed-length array of N elements, each read by `element(index, value)`.
    // Elements' errors carry no key. Too long: an error in value mode, the
    // rest ignored in whole-text mode.
    Result<void> fixed_array(
        const Value& v, std::size_t n,
        const std::function<Result<void>(std::size_t, const Value&)>& element) const;
    template <std::size_t N>
    Result<std::array<float, N>> floats(const Value& v) const {
        std::array<float, N> out{};
        auto ok = fixed_array(v, N, [&](std::size_t i, const Value& e) -> Result<void> {
            return assign(out[i], f32(e));
        });
        if (!ok) return std::unexpected(std::move(ok.error()));
        return out;
    }
    template <std::size_t R, std::size_t C>
    Result<std::array<std::array<float, C>, R>> float_rows(const Value& v) const {
        std::array<std::array<float, C>, R> out{};
        auto ok = fixed_array(v, R, [&](std::size_t i, const Value& e) -> Result<void> {
            return assign(out[i], floats<C>(e));
        });
        if (!ok) return std::unexpected(std::move(ok.error()));
        return out;
    }

    // A list: an array whose elements are read in order by `element(value)`,
    // which gives a Result; the first failing element fails the list.
    template <class F>
    auto list(const Value& v, F&& element) const
        -> Result<std::vector<typename std::invoke_result_t<F&, const Value&>::value_type>> {
        using T = typename std::invoke_result_t<F&, const Value&>::value_type;
        if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(v.elements().size());
        for (const Value& e : v.elements()) {
            auto x = element(e);
            if (!x) return std::unexpected(placed(std::move(x.error()), e));
            out.push_back(std::move(*x));
        }
        return out;
    }

    // Reads a record from a table or from its positional array, calling
    // `field(index, value)` for each key present. Unset fields keep whatever
    // the caller put there (their defaults); a required one unset is
    // "missing field". An error from inside a field gets the key at the front
    // of its path (table form only).
    using FieldFn = std::function<Result<void>(std::size_t, const Value&)>;
    Result<void> record(const Value& v, const RecordSpec& spec, const FieldFn& field) const;

    // Helper: stores a successful result.
    template <class T, class U>
    static Result<void> assign(T& target, Result<U>&& r) {
        if (!r) return std::unexpected(std::move(r.error()));
        target = std::move(*r);
        return {};
    }

    // Adds a key at the front of an error's path.
    static Error with_key(Error e, std::string_view key);
    // In whole-text mode, gives an error that has no place yet the span of
    // `at` (so a record's own check of a value points at that value).
    Error placed(Error e, const Value& at) const;

  private:
    // A whole number from 0 to `max`; `name` is the type in messages.
    Result<std::uint64_t> unsigned_up_to(const Value& v, std::uint64_t max,
                                         std::string_view name) const;

    Mode mode_;
    std::shared_ptr<const std::string> source_;
};

// ---- Writing ----

enum class Style : std::uint8_t {
    compact,  // every array on one line
    look,     // arrays of two or more elements one element per line
};

// The TOML text of one value on a key's line (arrays in the given style;
// tables inside arrays inline).
std::string value_text(const Value& v, Style style);
// A key as written: bare when it is only letters, digits, '_' and '-'.
std::string key_text(std::string_view key);
std::string string_text(std::string_view s);

class Writer {
  public:
    explicit Writer(Style style);
    Style style() const { return style_; }

    // One plain member of the current table.
    void field(std::string_view key, const Value& v);
    // Starts a sub-table (a section) of the current table.
    void begin_table(std::string_view key);
    // Starts one element of an array of tables ([[key]]).
    void begin_array_table(std::string_view key);
    void end_table();

    // The document text; the writer is then spent.
    std::string finish();

  private:
    struct Section {
        std::string key;
        bool array_element = false;
        std::string plain;  // the member lines
        std::vector<std::unique_ptr<Section>> children;
    };
    void emit(const Section& s, std::string& path, std::string& out) const;

    friend std::string write_table(const Value& table);

    Style style_;
    bool wide_ = false;  // floats with 64-bit digits (generic tables)
    Section root_;
    std::vector<Section*> open_;
};

// Writes a generic table (keys in byte order, tables as sections, non-empty
// arrays of tables as [[...]] sections, everything else inline), compact.
std::string write_table(const Value& table);

}  // namespace orvan::toml_form
