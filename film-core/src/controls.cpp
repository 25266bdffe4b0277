/*
 * Translates the camera-back enumerations to and from their TOML names and forces stored values
 * into range. The name tables do both jobs: a value's number is its index, and the table's length
 * decides which values are known, so an enumerator and its name must be added at the same
 * position.
 */
#include "controls.h"

#include <algorithm>

namespace orvan::controls {
namespace {

template <class E, std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, E v) {
    const auto i = static_cast<std::size_t>(v);
    return i < N ? names[i] : names[0];
}

// E appears only in the return type, so callers must name it. A name that matches no entry gives
// nullopt rather than the zero value.
template <class E, std::size_t N>
std::optional<E> named_in(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

// Only the table's length is used.
template <class E, std::size_t N>
E known_or_zero(const std::array<std::string_view, N>&, E v) {
    return static_cast<std::size_t>(v) < N ? v : E{};
}

}  // namespace

std::string_view name_of(LensFilter v) { return name_in(LENS_FILTER_NAMES, v); }
std::string_view name_of(Process v) { return name_in(PROCESS_NAMES, v); }
std::string_view name_of(EffectFilter v) { return name_in(EFFECT_FILTER_NAMES, v); }
std::string_view name_of(Toner v) { return name_in(TONER_NAMES, v); }

std::optional<LensFilter> lens_filter_named(std::string_view name) {
    return named_in<LensFilter>(LENS_FILTER_NAMES, name);
}
std::optional<Process> process_named(std::string_view name) {
    return named_in<Process>(PROCESS_NAMES, name);
}
std::optional<EffectFilter> effect_filter_named(std::string_view name) {
    return named_in<EffectFilter>(EFFECT_FILTER_NAMES, name);
}
std::optional<Toner> toner_named(std::string_view name) {
    return named_in<Toner>(TONER_NAMES, name);
}

// Clamped while still 64 bits wide: narrowing first would turn 4294967296 into 0 instead of 9.
std::int32_t clamp_rating(std::int64_t thirds) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        thirds, CameraControls::MIN_RATING_THIRDS, CameraControls::MAX_RATING_THIRDS));
}

// Likewise clamped before narrowing, so 256 gives 5 and not 0.
std::uint8_t clamp_expired(std::int64_t index) {
    return static_cast<std::uint8_t>(
        std::clamp<std::int64_t>(index, 0, CameraControls::MAX_EXPIRED));
}

// Built from a default record, so a field added to CameraControls comes out at its default until
// it is copied here.
CameraControls sanitized(const CameraControls& c) {
    CameraControls out;
    out.rating_thirds = clamp_rating(c.rating_thirds);
    out.filter = known_or_zero(LENS_FILTER_NAMES, c.filter);
    out.process = known_or_zero(PROCESS_NAMES, c.process);
    out.expired = clamp_expired(c.expired);
    out.effect = known_or_zero(EFFECT_FILTER_NAMES, c.effect);
    out.toner = known_or_zero(TONER_NAMES, c.toner);
    return out;
}

}  // namespace orvan::controls
