#include "controls_toml.h"

namespace orvan {
namespace {

using toml_form::Reader;
using toml_form::Result;
using toml_form::Value;

constexpr std::array<toml_form::FieldSpec, 6> CAMERA_FIELDS = [] {
    std::array<toml_form::FieldSpec, 6> out{};
    for (std::size_t i = 0; i < 6; ++i)
        out[i] = toml_form::FieldSpec{controls::CAMERA_KEYS[i], false};
    return out;
}();

template <class E, std::size_t N>
Result<void> read_enum(const Reader& r, const Value& v,
                       const std::array<std::string_view, N>& names, E& out) {
    auto i = r.enumeration(v, names);
    if (!i) return std::unexpected(std::move(i.error()));
    out = static_cast<E>(*i);
    return {};
}

Value name_value(std::string_view name) { return Value::string(std::string(name)); }

}  // namespace

void CameraControls::serialize(toml_form::Writer& w) const {
    w.field("rating_thirds", Value::integer(rating_thirds));
    w.field("filter", name_value(controls::name_of(filter)));
    w.field("process", name_value(controls::name_of(process)));
    w.field("expired", Value::integer(expired));
    w.field("effect", name_value(controls::name_of(effect)));
    w.field("toner", name_value(controls::name_of(toner)));
}

Result<CameraControls> CameraControls::deserialize_table(const Value& value) {
    const Reader r(toml_form::Mode::value);
    CameraControls c;
    auto ok = r.record(value, toml_form::RecordSpec{"CameraControls", CAMERA_FIELDS},
                       [&](std::size_t f, const Value& x) -> Result<void> {
                           switch (f) {
                               case 0: {
                                   auto v = r.i32(x);
                                   if (!v) return std::unexpected(std::move(v.error()));
                                   c.rating_thirds = controls::clamp_rating(*v);
                                   return {};
                               }
                               case 1:
                                   return read_enum(r, x, controls::LENS_FILTER_NAMES, c.filter);
                               case 2:
                                   return read_enum(r, x, controls::PROCESS_NAMES, c.process);
                               case 3: {
                                   auto v = r.u8(x);
                                   if (!v) return std::unexpected(std::move(v.error()));
                                   c.expired = controls::clamp_expired(*v);
                                   return {};
                               }
                               case 4:
                                   return read_enum(r, x, controls::EFFECT_FILTER_NAMES, c.effect);
                               default:
                                   return read_enum(r, x, controls::TONER_NAMES, c.toner);
                           }
                       });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return c;
}

namespace controls {

std::string camera_controls_to_toml(const CameraControls& c) {
    toml_form::Writer w(toml_form::Style::compact);
    c.serialize(w);
    return w.finish();
}

}  // namespace controls
}  // namespace orvan
