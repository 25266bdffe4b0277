// Reading, writing and checking stock files and stock tables. The record
// mapping and the text forms are the common TOML layer's; this file holds the
// field tables of the stock and its parts (keys, members, defaults, what the
// writer leaves out, each field's check and the order of the checks).

#include "film/stock_file.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "film/measured_names.h"
#include "support/text_file.h"
#include "support/utf8.h"
#include "toml/fields.h"

namespace orvan::stock {
namespace {

using toml_form::FieldSpec;
using toml_form::Reader;
using toml_form::Result;
using toml_form::Sink;
using toml_form::Value;

// A 32-bit float carried as its exact 64-bit widening; a NaN loses its sign
// so that it is never written -nan.
Value widened(Value v) {
    // Only single-precision floats are converted; a value already held as a double falls through
    // unchanged. For example 0.1f becomes the double 0.10000000149011612, not 0.1.
    if (v.kind() == toml_form::Kind::floating && v.single_precision()) {
        const double d = v.as_double();
        return Value::float64(std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d);
    }
    // Each element is moved out, converted and put back in its place, so nested arrays such as
    // matrix rows are reached by the recursion. Table values are not entered here.
    if (v.kind() == toml_form::Kind::array)
        for (Value& e : v.elements()) e = widened(std::move(e));
    return v;
}

// A stock as a value table for another document, every float widened.
class TreeSink final : public Sink {
  public:
    // The key goes into the innermost open table, the last entry of `open_`.
    void field(std::string_view key, Value v) override {
        open_.back()->put(std::string(key), widened(std::move(v)));
    }
    void begin_table(std::string_view key) override {
        // The kept pointer refers to the value just stored in the parent. It stays good while the
        // child is open, because every later `put` goes to the child and the parent cannot grow
        // until `end_table` drops the pointer.
        open_.push_back(&open_.back()->put(std::string(key), Value::table()));
    }
    // Each call must match an earlier `begin_table`. One too many would remove the root entry, and
    // the next field would have no table to go into.
    void end_table() override { open_.pop_back(); }
    // Moves the tree out, so it is called once, after the last field has been written.
    Value take() { return std::move(root_); }

  private:
    Value root_ = Value::table();
    // Holds the address of `root_` inside this very object. A sink that was copied or moved would
    // go on writing into the old one, so `serialize` keeps it as a local and takes only the
    // result.
    std::vector<Value*> open_{&root_};
};

}  // namespace
}  // namespace orvan::stock

namespace orvan::toml_form {

template <>
struct Codec<FilmKind> : NamedCodec<FilmKind, stock::FILM_KIND_NAMES> {};

template <>
struct Codec<MeasuredPrint> {
    // The number found for the name is cast straight to the enum, so MEASURED_PRINT_NAMES must
    // follow the enumerators' values. A reordered list would still read without an error but give
    // another print.
    static Result<MeasuredPrint> read(const Reader& r, const Value& v) {
        auto i = r.enumeration(v, MEASURED_PRINT_NAMES);
        if (!i) return std::unexpected(std::move(i.error()));
        return static_cast<MeasuredPrint>(*i);
    }
    // Writing does not use MEASURED_PRINT_NAMES but `measured_names::serialize`. The two must
    // agree on the names for a written stock to read back the same.
    static void write(Sink& s, std::string_view key, MeasuredPrint print) {
        s.field(key, measured_names::serialize(print));
    }
};

// Serves the stock's own three curves and those of its paper. No field has a check here, because
// the messages need the curve's name; the `FilmStock` checks pass it to `check_curve`.
template <>
struct RecordTable<ChannelCurve> {
    static constexpr std::string_view name = "ChannelCurve";
    static constexpr std::array fields = {
        field<&ChannelCurve::dmin>("dmin", Presence::required),
        field<&ChannelCurve::dmax>("dmax", Presence::required),
        field<&ChannelCurve::gamma>("gamma", Presence::required),
        field<&ChannelCurve::midpoint>("midpoint", Presence::required),
        field<&ChannelCurve::shadow_softness>("shadow_softness", Presence::required),
        field<&ChannelCurve::highlight_softness>("highlight_softness", Presence::required),
    };
};

// Each layer is read through the `ChannelCurve` table above, so a paper with a layer left out is a
// reading error, not a curve filled with defaults.
template <>
struct RecordTable<Paper> {
    static constexpr std::string_view name = "Paper";
    static constexpr std::array fields = {
        field<&Paper::red>("red", Presence::required),
        field<&Paper::green>("green", Presence::required),
        field<&Paper::blue>("blue", Presence::required),
    };
};

// Only the shape is settled here. The value ranges and the rule that slides have no development
// are in check 8 of `FilmStock`, which can see the stock's kind.
template <>
struct RecordTable<Development> {
    static constexpr std::string_view name = "Development";
    static constexpr std::array fields = {
        field<&Development::contrast>("contrast", Presence::required),
        field<&Development::speed>("speed", Presence::required),
    };
};

// All eight keys are needed once the table is present; leaving out the whole table is how a stock
// has no fix. Its values are tested by `check_curve_fix`, as check 2 of the stock.
template <>
struct RecordTable<CurveFix> {
    static constexpr std::string_view name = "CurveFix";
    static constexpr std::array fields = {
        field<&CurveFix::from>("from", Presence::required),
        field<&CurveFix::to>("to", Presence::required),
        field<&CurveFix::midpoint>("midpoint", Presence::required),
        field<&CurveFix::range>("range", Presence::required),
        field<&CurveFix::clear>("clear", Presence::required),
        field<&CurveFix::red>("red", Presence::required),
        field<&CurveFix::green>("green", Presence::required),
        field<&CurveFix::blue>("blue", Presence::required),
    };
};

namespace {
// Gives the failing arm of the checks below the same type as the passing `Check{}`, which the
// conditional expressions need.
Check fail(std::string_view message) { return std::unexpected(std::string(message)); }
}  // namespace

// The stock's fields in record order; the numbers give the order in which
// `validate` runs their checks.
template <>
struct RecordTable<FilmStock> {
    using S = FilmStock;
    // These short names only keep the table readable. A field with neither of them may be left out
    // of the input, and then the member keeps its default.
    static constexpr auto REQUIRED = Presence::required;
    static constexpr auto OMITTED_AT_DEFAULT = Presence::omitted_at_default;
    static constexpr std::string_view name = "FilmStock";
    // A field's place and its check number are separate. Moving an entry changes what a positional
    // array means, while changing a number changes which problem is reported first. The numbers 1
    // to 23 are each used once; kind, print and light have no check. With a blank name and an iso
    // of 0, the message is about the name.
    static constexpr std::array fields = {
        field<&S::name>("name", REQUIRED)
            .checked(1,
                     [](const S& s) {
                         // Unicode white space alone, trimmed away, leaves no name.
                         return utf8::trimmed(s.name) ? Check{}
                                                      : fail("stock name must not be empty");
                     }),
        field<&S::kind>("kind"),
        field<&S::iso>("iso").checked(3,
                                      [](const S& s) {
                                          // The finite test is needed because an infinity is above
                                          // 0. There is no upper limit.
                                          return std::isfinite(s.iso) && s.iso > 0
                                                     ? Check{}
                                                     : fail("iso must be above 0");
                                      }),
        field<&S::paper>("paper").checked(
            18,
            [](const S& s) -> Check {
                // No paper is valid for either kind. The paper's use is settled before its curves,
                // so a slide with a broken paper is told about the kind, not about the curve.
                if (!s.paper) return {};
                if (s.kind != FilmKind::negative)
                    return fail("paper is only used by kind = \"negative\" stocks");
                // Both keys can be read together without an error; this check is what keeps a
                // stock from having two ways to be printed.
                if (s.print) return fail("use either print or paper, not both");
                return stock::check_paper(*s.paper);
            }),
        field<&S::print>("print"),
        field<&S::sensitivity>("sensitivity")
            .checked(
                20,
                [](const S& s) { return stock::check_matrix_rows("sensitivity", s.sensitivity); }),
        field<&S::light>("light"),
        field<&S::interlayer>("interlayer")
            .checked(
                19,
                [](const S& s) { return stock::check_matrix_rows("interlayer", s.interlayer); }),
        field<&S::interlayer_spread>("interlayer_spread", OMITTED_AT_DEFAULT)
            .checked(
                4,
                [](const S& s) {
                    // Both limits are allowed, here and in the range checks below, so a spread of
                    // 0 or of 100 passes.
                    return stock::within(s.interlayer_spread, 0, 100)
                               ? Check{}
                               : fail("interlayer_spread must be between 0 and 100 (micrometres)");
                }),
        field<&S::scatter>("scatter", OMITTED_AT_DEFAULT)
            .checked(5,
                     [](const S& s) {
                         // One layer out of range fails all three, and the message does not say
                         // which layer it was.
                         return stock::all_within(s.scatter, 0, 50)
                                    ? Check{}
                                    : fail("scatter values must be between 0 and 50 (micrometres)");
                     }),
        field<&S::push_gamma>("push_gamma")
            .checked(7,
                     [](const S& s) {
                         // With a push_gamma of 0.15, a push of one stop multiplies gamma by 1.15;
                         // the largest value allowed here would make that 1.5.
                         return stock::within(s.push_gamma, 0, 0.5f)
                                    ? Check{}
                                    : fail("push_gamma must be between 0 and 0.5");
                     }),
        field<&S::development>("development")
            .checked(8,
                     [](const S& s) -> Check {
                         if (!s.development) return {};
                         // The kind comes before the values, so a slide is told that it may not
                         // have development at all, even when its numbers are wrong too.
                         if (s.kind != FilmKind::negative)
                             return fail("development is only for negatives");
                         // A factor of at least 1 also keeps a pull well defined, since a pull
                         // uses the inverse: 1.2 for a push of one stop gives 1 / 1.2 for a pull
                         // of one.
                         for (const auto& row : s.development->contrast)
                             if (!stock::all_within(row, 1, 2))
                                 return fail("development.contrast values must be between 1 and 2");
                         for (const auto& row : s.development->speed)
                             if (!stock::all_within(row, 0, 0.6f))
                                 return fail("development.speed values must be between 0 and 0.6");
                         return {};
                     }),
        field<&S::push_dmax_loss>("push_dmax_loss")
            .checked(9,
                     [](const S& s) {
                         return stock::within(s.push_dmax_loss, 0, 1)
                                    ? Check{}
                                    : fail("push_dmax_loss must be between 0 and 1");
                     }),
        field<&S::grain>("grain").checked(10,
                                          [](const S& s) {
                                              // The limit is a float, the same one that a grain of
                                              // 0.2f holds, so exactly 0.2 passes. Compared with
                                              // the double 0.2 it would be slightly too large.
                                              return stock::within(s.grain, 0, 0.2f)
                                                         ? Check{}
                                                         : fail("grain must be between 0 and 0.2");
                                          }),
        field<&S::grain_curve>("grain_curve")
            .checked(17,
                     [](const S& s) {
                         // The helper answers true for a bad curve, so the arms stand the other
                         // way round from the checks around it. A stock without a grain curve
                         // passes.
                         return s.grain_curve && stock::grain_curve_out_of_range(*s.grain_curve)
                                    ? fail("grain_curve values must be between 0 and 10")
                                    : Check{};
                     }),
        field<&S::grain_cloud>("grain_cloud", OMITTED_AT_DEFAULT)
            .checked(11,
                     [](const S& s) {
                         return stock::within(s.grain_cloud, 0, 50)
                                    ? Check{}
                                    : fail("grain_cloud must be between 0 and 50 (micrometres)");
                     }),
        field<&S::grain_color>("grain_color")
            .checked(12,
                     [](const S& s) {
                         return stock::within(s.grain_color, 0, 1)
                                    ? Check{}
                                    : fail("grain_color must be between 0 and 1");
                     }),
        field<&S::push_grain>("push_grain")
            .checked(13,
                     [](const S& s) {
                         return stock::within(s.push_grain, 0, 1)
                                    ? Check{}
                                    : fail("push_grain must be between 0 and 1");
                     }),
        field<&S::halation>("halation")
            .checked(14,
                     [](const S& s) {
                         return stock::within(s.halation, 0, 10)
                                    ? Check{}
                                    : fail("halation must be between 0 and 10");
                     }),
        field<&S::halation_tint>("halation_tint")
            .checked(15,
                     [](const S& s) {
                         // Values above 1 are allowed, unlike for grain_color and push_grain.
                         return stock::all_within(s.halation_tint, 0, 2)
                                    ? Check{}
                                    : fail("halation_tint values must be between 0 and 2");
                     }),
        field<&S::base>("base", OMITTED_AT_DEFAULT)
            .checked(6,
                     [](const S& s) {
                         return stock::within(s.base, 0, 500)
                                    ? Check{}
                                    : fail("base must be between 0 and 500 (micrometres)");
                     }),
        field<&S::print_cast>("print_cast", OMITTED_AT_DEFAULT)
            .checked(16,
                     [](const S& s) {
                         // The range comes before the kind: a slide with a cast of 5, 0 gets this
                         // message, and one with 1, 0 gets the next.
                         if (!stock::all_within(s.print_cast, -4, 4))
                             return fail("print_cast values must be between -4 and 4");
                         // A cast of 0, 0 is the default and has to pass for slides; without this
                         // exception every slide that leaves the key out would be refused.
                         if (!stock::print_cast_is_zero(s.print_cast) &&
                             s.kind != FilmKind::negative)
                             return fail("print_cast is only used by kind = \"negative\" stocks");
                         return Check{};
                     }),
        field<&S::red>("red", REQUIRED)
            .checked(21, [](const S& s) { return stock::check_curve(s.red, "red"); }),
        field<&S::green>("green", REQUIRED)
            .checked(22, [](const S& s) { return stock::check_curve(s.green, "green"); }),
        field<&S::blue>("blue", REQUIRED)
            .checked(23, [](const S& s) { return stock::check_curve(s.blue, "blue"); }),
        field<&S::curve_fix>("curve_fix")
            .checked(2,
                     [](const S& s) {
                         // The last field but the second check: a bad fix is reported before a bad
                         // iso or a bad curve.
                         return s.curve_fix ? stock::check_curve_fix(*s.curve_fix) : Check{};
                     }),
    };
};

}  // namespace orvan::toml_form

namespace orvan::stock {

std::span<const FieldSpec> stock_fields() { return toml_form::field_specs<FilmStock>(); }

// `check_fields` goes by the numbers in the field table, so a new check belongs there and not
// here.
std::expected<void, std::string> validate(const FilmStock& s) { return toml_form::check_fields(s); }

namespace {

// Both ways of reading end here and differ only in the reader they pass. No ranges are checked, so
// a caller that needs a valid stock must run `validate` on the result.
Result<FilmStock> read_stock(const Reader& r, const Value& v) {
    return toml_form::read_record<FilmStock>(r, v);
}

}  // namespace

// The limit is given to the file reader so that a huge file is turned away early; `from_toml` then
// tests the text's length again.
std::expected<FilmStock, std::string> load_stock(const std::filesystem::path& path) {
    auto text = files::read_text(path, kMaxStockBytes);
    if (!text) return std::unexpected(std::move(text.error()));
    return from_toml(*text);
}

std::expected<FilmStock, std::string> from_toml(std::string_view text) {
    // Guards callers that bring their own text. Exactly 1048576 bytes are still accepted; one more
    // is refused before the parser builds its tree.
    if (text.size() > kMaxStockBytes)
        return std::unexpected(std::string("the text is larger than 1 MiB"));
    auto doc = toml_form::parse(text);
    if (!doc) return std::unexpected(doc.error().text());
    // The document is moved in together with its source text, which the reader needs to show the
    // line of an error.
    auto s = FilmStock::deserialize_spanned(std::move(*doc));
    if (!s) return std::unexpected(s.error().text());
    // Runs only on a stock that was read completely, so a wrong type or a missing key is reported
    // before any value out of range.
    if (auto ok = validate(*s); !ok) return std::unexpected(std::move(ok.error()));
    return std::move(*s);
}

// The value comes without its text, so the reader works in value mode and has no source to quote
// lines from.
toml_form::Result<FilmStock> deserialize_table(const toml_form::Value& value) {
    return read_stock(Reader(toml_form::Mode::value), value);
}

// Uses the same `write_fields` as `to_toml`, so the two forms cannot differ in which keys they
// leave out; only the sink differs.
toml_form::Value serialize(const FilmStock& stock) {
    TreeSink sink;
    toml_form::write_fields(sink, stock);
    return sink.take();
}

// The sink writes into `w`, which therefore has to be declared first. The text is complete only
// after `finish`.
std::string to_toml(const FilmStock& stock) {
    toml_form::Writer w(toml_form::Style::compact);
    toml_form::TextSink sink(w);
    toml_form::write_fields(sink, stock);
    return w.finish();
}

}  // namespace orvan::stock

namespace orvan {

std::expected<FilmStock, std::string> FilmStock::from_toml(std::string_view text) {
    return stock::from_toml(text);
}
// Takes the document by value because it changes the root's span before reading. With a source of
// 120 bytes the span becomes 0 to 120; with no source it is empty.
toml_form::Result<FilmStock> FilmStock::deserialize_spanned(toml_form::Document document) {
    // A key missing from the stock table is a fault of the whole document.
    document.root.set_span({0, document.source ? document.source->size() : 0});
    const toml_form::Reader reader(toml_form::Mode::whole_text, document.source);
    return stock::read_stock(reader, document.root);
}
// Gives a stock whose ranges are still unchecked, unlike `from_toml` above.
toml_form::Result<FilmStock> FilmStock::deserialize_table(const toml_form::Value& value) {
    return stock::deserialize_table(value);
}
toml_form::Value FilmStock::serialize() const { return stock::serialize(*this); }

}  // namespace orvan
