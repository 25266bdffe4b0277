// Reading and writing stock files and stock tables. The record mapping and
// the text forms are the common TOML layer's; this file only says which keys
// a stock has, how each value is read, and which keys the writer leaves out.

#include "film/stock_file.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "film/measured_names.h"
#include "support/text_file.h"

namespace orvan::stock {
namespace {

using toml_form::FieldSpec;
using toml_form::Reader;
using toml_form::RecordSpec;
using toml_form::Result;
using toml_form::Value;

template <std::size_t N>
constexpr std::array<FieldSpec, N> all_required(const std::array<std::string_view, N>& keys) {
    std::array<FieldSpec, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = FieldSpec{keys[i], true};
    return out;
}

enum StockField : std::size_t {
    f_name,
    f_kind,
    f_iso,
    f_paper,
    f_print,
    f_sensitivity,
    f_light,
    f_interlayer,
    f_interlayer_spread,
    f_scatter,
    f_push_gamma,
    f_development,
    f_push_dmax_loss,
    f_grain,
    f_grain_curve,
    f_grain_cloud,
    f_grain_color,
    f_push_grain,
    f_halation,
    f_halation_tint,
    f_base,
    f_print_cast,
    f_red,
    f_green,
    f_blue,
    f_curve_fix,
};

constexpr std::array<FieldSpec, 26> STOCK_FIELDS = [] {
    std::array<FieldSpec, 26> out{};
    for (std::size_t i = 0; i < 26; ++i)
        out[i] = FieldSpec{STOCK_KEYS[i], i == f_name || i == f_red || i == f_green || i == f_blue};
    return out;
}();
constexpr auto CURVE_FIELDS = all_required(CURVE_KEYS);
constexpr auto PAPER_FIELDS = all_required(PAPER_KEYS);
constexpr auto DEVELOPMENT_FIELDS = all_required(DEVELOPMENT_KEYS);
constexpr auto CURVE_FIX_FIELDS = all_required(CURVE_FIX_KEYS);

template <class T>
Result<T> done(Result<void>&& ok, T&& value) {
    if (!ok) return std::unexpected(std::move(ok.error()));
    return std::move(value);
}

Result<ChannelCurve> read_curve(const Reader& r, const Value& v) {
    ChannelCurve c;
    float* const slots[] = {
        &c.dmin, &c.dmax, &c.gamma, &c.midpoint, &c.shadow_softness, &c.highlight_softness};
    auto ok = r.record(
        v, RecordSpec{"ChannelCurve", CURVE_FIELDS},
        [&](std::size_t f, const Value& x) { return Reader::assign(*slots[f], r.f32(x)); });
    return done(std::move(ok), std::move(c));
}

Result<Paper> read_paper(const Reader& r, const Value& v) {
    Paper p;
    auto ok = r.record(v, RecordSpec{"Paper", PAPER_FIELDS}, [&](std::size_t f, const Value& x) {
        return Reader::assign(p.layer(f), read_curve(r, x));
    });
    return done(std::move(ok), std::move(p));
}

Result<Development> read_development(const Reader& r, const Value& v) {
    Development d;
    auto ok = r.record(
        v, RecordSpec{"Development", DEVELOPMENT_FIELDS}, [&](std::size_t f, const Value& x) {
            return Reader::assign(f == 0 ? d.contrast : d.speed, r.float_rows<2, 3>(x));
        });
    return done(std::move(ok), std::move(d));
}

Result<CurveFix> read_curve_fix(const Reader& r, const Value& v) {
    CurveFix c;
    auto ok = r.record(v, RecordSpec{"CurveFix", CURVE_FIX_FIELDS},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           switch (f) {
                               case 0:
                                   return Reader::assign(c.from, r.f32(x));
                               case 1:
                                   return Reader::assign(c.to, r.f32(x));
                               case 2:
                                   return Reader::assign(c.midpoint, r.floats<3>(x));
                               case 3:
                                   return Reader::assign(c.range, r.floats<3>(x));
                               case 4:
                                   return Reader::assign(c.clear, r.floats<3>(x));
                               case 5:
                                   return Reader::assign(c.red, r.floats<32>(x));
                               case 6:
                                   return Reader::assign(c.green, r.floats<32>(x));
                               default:
                                   return Reader::assign(c.blue, r.floats<32>(x));
                           }
                       });
    return done(std::move(ok), std::move(c));
}

Result<MeasuredPrint> read_print(const Reader& r, const Value& v) {
    auto i = r.enumeration(v, MEASURED_PRINT_NAMES);
    if (!i) return std::unexpected(std::move(i.error()));
    return static_cast<MeasuredPrint>(*i);
}

Result<FilmStock> read_stock(const Reader& r, const Value& v) {
    FilmStock s;  // every key left out keeps its default
    auto ok = r.record(v, RecordSpec{"FilmStock", STOCK_FIELDS},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           switch (static_cast<StockField>(f)) {
                               case f_name:
                                   return Reader::assign(s.name, r.string(x));
                               case f_kind: {
                                   auto k = r.enumeration(x, FILM_KIND_NAMES);
                                   if (!k) return std::unexpected(std::move(k.error()));
                                   s.kind = static_cast<FilmKind>(*k);
                                   return {};
                               }
                               case f_iso:
                                   return Reader::assign(s.iso, r.f32(x));
                               case f_paper:
                                   return Reader::assign(s.paper, read_paper(r, x));
                               case f_print:
                                   return Reader::assign(s.print, read_print(r, x));
                               case f_sensitivity:
                                   return Reader::assign(s.sensitivity, r.float_rows<3, 3>(x));
                               case f_light:
                                   return Reader::assign(s.light, read_print(r, x));
                               case f_interlayer:
                                   return Reader::assign(s.interlayer, r.float_rows<3, 3>(x));
                               case f_interlayer_spread:
                                   return Reader::assign(s.interlayer_spread, r.f32(x));
                               case f_scatter:
                                   return Reader::assign(s.scatter, r.floats<3>(x));
                               case f_push_gamma:
                                   return Reader::assign(s.push_gamma, r.f32(x));
                               case f_development:
                                   return Reader::assign(s.development, read_development(r, x));
                               case f_push_dmax_loss:
                                   return Reader::assign(s.push_dmax_loss, r.f32(x));
                               case f_grain:
                                   return Reader::assign(s.grain, r.f32(x));
                               case f_grain_curve:
                                   return Reader::assign(s.grain_curve, r.float_rows<3, 8>(x));
                               case f_grain_cloud:
                                   return Reader::assign(s.grain_cloud, r.f32(x));
                               case f_grain_color:
                                   return Reader::assign(s.grain_color, r.f32(x));
                               case f_push_grain:
                                   return Reader::assign(s.push_grain, r.f32(x));
                               case f_halation:
                                   return Reader::assign(s.halation, r.f32(x));
                               case f_halation_tint:
                                   return Reader::assign(s.halation_tint, r.floats<3>(x));
                               case f_base:
                                   return Reader::assign(s.base, r.f32(x));
                               case f_print_cast:
                                   return Reader::assign(s.print_cast, r.floats<2>(x));
                               case f_red:
                                   return Reader::assign(s.red, read_curve(r, x));
                               case f_green:
                                   return Reader::assign(s.green, read_curve(r, x));
                               case f_blue:
                                   return Reader::assign(s.blue, read_curve(r, x));
                               case f_curve_fix:
                                   return Reader::assign(s.curve_fix, read_curve_fix(r, x));
                           }
                           return {};
                       });
    return done(std::move(ok), std::move(s));
}

// ---- Writing ----
//
// One walk over the stock feeds either the document writer (stock files,
// keys in record order) or a value tree (a stock inside another document).

Value rows(std::span<const Vec3> rows3) {
    std::vector<Value> out;
    for (const auto& row : rows3) out.push_back(Value::floats(row));
    return Value::array(std::move(out));
}

template <class Sink>
void write_curve(Sink& w, std::string_view key, const ChannelCurve& c) {
    w.begin_table(key);
    w.field("dmin", Value::float32(c.dmin));
    w.field("dmax", Value::float32(c.dmax));
    w.field("gamma", Value::float32(c.gamma));
    w.field("midpoint", Value::float32(c.midpoint));
    w.field("shadow_softness", Value::float32(c.shadow_softness));
    w.field("highlight_softness", Value::float32(c.highlight_softness));
    w.end_table();
}

template <class Sink>
void write_stock(Sink& w, const FilmStock& s) {
    w.field("name", Value::string(s.name));
    w.field("kind", Value::string(std::string(measured_names::film_kind_name(s.kind))));
    w.field("iso", Value::float32(s.iso));
    if (s.paper) {
        w.begin_table("paper");
        write_curve(w, "red", s.paper->red);
        write_curve(w, "green", s.paper->green);
        write_curve(w, "blue", s.paper->blue);
        w.end_table();
    }
    if (s.print) w.field("print", measured_names::serialize(*s.print));
    w.field("sensitivity", rows(s.sensitivity));
    if (s.light) w.field("light", measured_names::serialize(*s.light));
    w.field("interlayer", rows(s.interlayer));
    if (s.interlayer_spread != 0) w.field("interlayer_spread", Value::float32(s.interlayer_spread));
    if (!scatter_is_default(s.scatter)) w.field("scatter", Value::floats(s.scatter));
    w.field("push_gamma", Value::float32(s.push_gamma));
    if (s.development) {
        w.begin_table("development");
        w.field("contrast", rows(s.development->contrast));
        w.field("speed", rows(s.development->speed));
        w.end_table();
    }
    w.field("push_dmax_loss", Value::float32(s.push_dmax_loss));
    w.field("grain", Value::float32(s.grain));
    if (s.grain_curve) {
        std::vector<Value> g;
        for (const auto& row : *s.grain_curve) g.push_back(Value::floats(row));
        w.field("grain_curve", Value::array(std::move(g)));
    }
    if (s.grain_cloud != 0) w.field("grain_cloud", Value::float32(s.grain_cloud));
    w.field("grain_color", Value::float32(s.grain_color));
    w.field("push_grain", Value::float32(s.push_grain));
    w.field("halation", Value::float32(s.halation));
    w.field("halation_tint", Value::floats(s.halation_tint));
    if (s.base != 0) w.field("base", Value::float32(s.base));
    if (!print_cast_is_zero(s.print_cast)) w.field("print_cast", Value::floats(s.print_cast));
    write_curve(w, "red", s.red);
    write_curve(w, "green", s.green);
    write_curve(w, "blue", s.blue);
    if (s.curve_fix) {
        const CurveFix& c = *s.curve_fix;
        w.begin_table("curve_fix");
        w.field("from", Value::float32(c.from));
        w.field("to", Value::float32(c.to));
        w.field("midpoint", Value::floats(c.midpoint));
        w.field("range", Value::floats(c.range));
        w.field("clear", Value::floats(c.clear));
        w.field("red", Value::floats(c.red));
        w.field("green", Value::floats(c.green));
        w.field("blue", Value::floats(c.blue));
        w.end_table();
    }
}

// A 32-bit float carried as its exact 64-bit widening; a NaN loses its sign
// so that it is never written -nan.
Value widened(Value v) {
    if (v.kind() == toml_form::Kind::floating && v.single_precision()) {
        const double d = v.as_double();
        return Value::float64(std::isnan(d) ? std::numeric_limits<double>::quiet_NaN() : d);
    }
    if (v.kind() == toml_form::Kind::array)
        for (Value& e : v.elements()) e = widened(std::move(e));
    return v;
}

class TreeSink {
  public:
    void field(std::string_view key, Value v) {
        open_.back()->put(std::string(key), widened(std::move(v)));
    }
    void begin_table(std::string_view key) {
        open_.push_back(&open_.back()->put(std::string(key), Value::table()));
    }
    void end_table() { open_.pop_back(); }
    Value take() { return std::move(root_); }

  private:
    Value root_ = Value::table();
    std::vector<Value*> open_{&root_};
};

}  // namespace

std::expected<FilmStock, std::string> load_stock(const std::filesystem::path& path) {
    auto text = files::read_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    return from_toml(*text);
}

std::expected<FilmStock, std::string> from_toml(std::string_view text) {
    auto doc = toml_form::parse(text);
    if (!doc) return std::unexpected(doc.error().text());
    auto s = FilmStock::deserialize_spanned(std::move(*doc));
    if (!s) return std::unexpected(s.error().text());
    if (auto ok = validate(*s); !ok) return std::unexpected(std::move(ok.error()));
    return std::move(*s);
}

toml_form::Result<FilmStock> deserialize_table(const toml_form::Value& value) {
    return read_stock(Reader(toml_form::Mode::value), value);
}

toml_form::Value serialize(const FilmStock& stock) {
    TreeSink sink;
    write_stock(sink, stock);
    return sink.take();
}

std::string to_toml(const FilmStock& stock) {
    toml_form::Writer w(toml_form::Style::compact);
    write_stock(w, stock);
    return w.finish();
}

}  // namespace orvan::stock

namespace orvan {

std::expected<FilmStock, std::string> FilmStock::from_toml(std::string_view text) {
    return stock::from_toml(text);
}
toml_form::Result<FilmStock> FilmStock::deserialize_spanned(toml_form::Document document) {
    // A key missing from the stock table is a fault of the whole document.
    document.root.set_span({0, document.source ? document.source->size() : 0});
    const toml_form::Reader reader(toml_form::Mode::whole_text, document.source);
    return stock::read_stock(reader, document.root);
}
toml_form::Result<FilmStock> FilmStock::deserialize_table(const toml_form::Value& value) {
    return stock::deserialize_table(value);
}
toml_form::Value FilmStock::serialize() const { return stock::serialize(*this); }

}  // namespace orvan
