#pragma once
// The camera-back settings of a look: film rating, lens filter, process,
// expiry, effect filter and toner. They never reach the pipelines
// themselves; they are folded into a copy of the edit settings first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

struct EditParams;
// Which camera-back dial an operation acts on (edit/settings/dials.h).
enum class CameraDial : std::uint8_t;

namespace toml_form {
class Writer;
class Value;
struct Error;
}  // namespace toml_form

// Colour filter on the lens. The numbers are the stored values; the dial
// shows them in another order.
enum class LensFilter : std::uint8_t {
    none = 0,
    yellow = 1,
    orange = 2,
    red = 3,
    green = 4,
    warming = 5,
    blue = 6,
    amber = 7,
    cooling = 8,
    fluorescent = 9,
};

enum class Process : std::uint8_t {
    normal = 0,
    bleach_bypass = 1,
    cross_process = 2,
    redscale = 3,
};

enum class EffectFilter : std::uint8_t {
    none = 0,
    polarizer = 1,
    grad_nd_1 = 2,
    grad_nd_2 = 3,
    mist_quarter = 4,
    mist_1 = 5,
};

enum class Toner : std::uint8_t {
    none = 0,
    sepia = 1,
    selenium = 2,
    gold = 3,
    cyanotype = 4,
};

struct CameraControls {
    // The range the dials keep the rating in, in thirds of a stop.
    static constexpr std::int32_t MIN_RATING_THIRDS = -6;
    static constexpr std::int32_t MAX_RATING_THIRDS = 9;
    // Expiry indexes 0..5: 0, 2, 5, 10, 20 and 40 years past the date.
    static constexpr std::uint8_t MAX_EXPIRED = 5;

    std::int32_t rating_thirds = 0;  // positive: rated faster than the box speed
    LensFilter filter = LensFilter::none;
    Process process = Process::normal;
    std::uint8_t expired = 0;
    EffectFilter effect = EffectFilter::none;
    Toner toner = Toner::none;

    bool operator==(const CameraControls&) const = default;

    // The dial operations (edit/settings/dials.cpp).
    // Every field at 0.
    bool is_default() const;
    // The settings with the dials folded in, in the order rating, colour
    // filter, process, expired film, effect filter, toner (the toning folds do
    // not commute). Out-of-range enumeration values act as none; an expiry
    // index above 5 acts as 5.
    EditParams apply(const EditParams& settings) const;
    // The text a dial shows at its position; the rating as "{} {}" with the
    // rated ISO and the rating label.
    std::string dial_label(CameraDial dial, float box_iso) const;
    // One copy of the controls per position of the dial, the other fields
    // unchanged; `first_rating` is used for the rating dial only (7 positions).
    std::vector<CameraControls> test_strip(CameraDial dial, std::int32_t first_rating) const;

    // TOML form (controls_toml.cpp). Hands the six keys to the writer in
    // field order, into its current table.
    void serialize(toml_form::Writer& w) const;
    // Reads the value of a look's `camera` key: a table (keys missing keep
    // their defaults) or the positional array. The rating and the expiry
    // index are brought within the dials' ranges (-6..9 thirds, index 0..5),
    // so a file can never carry a value the dial tables cannot hold.
    static std::expected<CameraControls, toml_form::Error> deserialize_table(
        const toml_form::Value& value);
};

namespace controls {

// Years past the date for each expiry index.
inline constexpr std::array<int, 6> EXPIRED_YEARS = {0, 2, 5, 10, 20, 40};

// The TOML names of each enumeration, in the order of their numbers.
inline constexpr std::array<std::string_view, 10> LENS_FILTER_NAMES = {
    "none",    "yellow", "orange", "red",     "green",
    "warming", "blue",   "amber",  "cooling", "fluorescent",
};
inline constexpr std::array<std::string_view, 4> PROCESS_NAMES = {
    "normal",
    "bleach_bypass",
    "cross_process",
    "redscale",
};
inline constexpr std::array<std::string_view, 6> EFFECT_FILTER_NAMES = {
    "none", "polarizer", "grad_nd_1", "grad_nd_2", "mist_quarter", "mist_1",
};
inline constexpr std::array<std::string_view, 5> TONER_NAMES = {
    "none", "sepia", "selenium", "gold", "cyanotype",
};

// Value to TOML name; a value outside the enumeration gives the name of 0.
std::string_view name_of(LensFilter v);
std::string_view name_of(Process v);
std::string_view name_of(EffectFilter v);
std::string_view name_of(Toner v);

// TOML name to value: the whole text, compared exactly.
std::optional<LensFilter> lens_filter_named(std::string_view name);
std::optional<Process> process_named(std::string_view name);
std::optional<EffectFilter> effect_filter_named(std::string_view name);
std::optional<Toner> toner_named(std::string_view name);

// A rating kept within the dials' range; every 64-bit input is safe.
std::int32_t clamp_rating(std::int64_t thirds);
// An expiry index kept within the six-entry tables.
std::uint8_t clamp_expired(std::int64_t index);

// The same record with the rating and the expiry index within their ranges
// and every enumeration a known value.
CameraControls sanitized(const CameraControls& c);

}  // namespace controls
}  // namespace orvan
