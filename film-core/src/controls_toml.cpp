#include "controls_toml.h"

#include "toml/fields.h"

namespace orvan {
namespace toml_form {

template <>
struct Codec<LensFilter> : NamedCodec<LensFilter, controls::LENS_FILTER_NAMES> {};
template <>
struct Codec<Process> : NamedCodec<Process, controls::PROCESS_NAMES> {};
template <>
struct Codec<EffectFilter> : NamedCodec<EffectFilter, controls::EFFECT_FILTER_NAMES> {};
template <>
struct Codec<Toner> : NamedCodec<Toner, controls::TONER_NAMES> {};

// The six keys in field order (also the order of the positional form); the
// rating and the expiry are clamped into the dials' ranges as they are read.
template <>
struct RecordTable<CameraControls> {
    using C = CameraControls;
    static constexpr std::string_view name = "CameraControls";
    static constexpr std::array fields = {
        field<&C::rating_thirds, &controls::clamp_rating>("rating_thirds"),
        field<&C::filter>("filter"),
        field<&C::process>("process"),
        field<&C::expired, &controls::clamp_expired>("expired"),
        field<&C::effect>("effect"),
        field<&C::toner>("toner"),
    };
};

}  // namespace toml_form

void CameraControls::serialize(toml_form::Writer& w) const {
    toml_form::TextSink sink(w);
    toml_form::write_fields(sink, *this);
}

toml_form::Result<CameraControls> CameraControls::deserialize_table(const toml_form::Value& value) {
    return toml_form::read_record<CameraControls>(toml_form::Reader(toml_form::Mode::value), value);
}

namespace controls {

std::span<const toml_form::FieldSpec> camera_fields() {
    return toml_form::field_specs<CameraControls>();
}

std::string camera_controls_to_toml(const CameraControls& c) {
    toml_form::Writer w(toml_form::Style::compact);
    c.serialize(w);
    return w.finish();
}

}  // namespace controls
}  // namespace orvan
