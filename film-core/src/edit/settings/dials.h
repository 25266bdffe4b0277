#pragma once
// The camera-back dials: how their positions fold into a copy of the edit
// settings, how each dial steps (clamped or wrapped, never leaving its range
// and never overflowing, whatever a file held), the dial texts and the
// positions a test strip renders.
//
// The record and its enumerations are in controls.h, with the operations on
// the whole record as its members (defined here); the rest are free
// functions of the same module namespace.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controls.h"

namespace orvan {

struct EditParams;
using Rgb = std::array<float, 3>;

// Which dial an operation acts on.
enum class CameraDial : std::uint8_t { rating, filter, process, expired, effect, toner };

namespace controls {

// The expired-film fold of `CameraControls::apply` on its own: fade, contrast,
// saturation, highlights, white balance, shadow toning and grain by the age
// factor of the index (index 0 changes nothing, above 5 acts as 5).
void apply_expired(EditParams& settings, std::uint8_t index);

// Filters in dial order: none, yellow, orange, red, green, blue, warming,
// amber, cooling, fluorescent; wrapping at both ends.
inline constexpr std::array<LensFilter, 10> FILTER_DIAL = {
    LensFilter::none,    LensFilter::yellow,     LensFilter::orange,  LensFilter::red,
    LensFilter::green,   LensFilter::blue,       LensFilter::warming, LensFilter::amber,
    LensFilter::cooling, LensFilter::fluorescent};
LensFilter next_on_dial(LensFilter f);
LensFilter previous_on_dial(LensFilter f);

// Numeric value plus steps: process clamped to 0..3, toner to 0..4, the
// effect filter wrapped into 0..5 (Euclidean remainder, both ways).
Process stepped(Process p, std::int32_t steps);
EffectFilter stepped(EffectFilter e, std::int32_t steps);
Toner stepped(Toner t, std::int32_t steps);
std::uint8_t expired_stepped(std::uint8_t index, std::int32_t steps);  // 0..5
std::int32_t rating_stepped(std::int32_t thirds, std::int32_t steps);  // −6..9
// thirds − 3 within −6..3, so seven steps from it stay within −6..9.
std::int32_t test_strip_first_rating(std::int32_t thirds);

// The filter's transmission (red, green, blue); none for no filter.
std::optional<Rgb> transmission(LensFilter f);

// The ISO series value nearest (in stops) to box ISO × 2^(thirds/3); a tie
// keeps the smaller value.
float rated_iso(std::int32_t thirds, float box_iso);
// "box", or the sign (U+2212 for minus), whole stops and ⅓ or ⅔.
std::string rating_label(std::int32_t thirds);
// "fresh" or "{} yrs".
std::string expired_label(std::uint8_t index);
std::string_view short_label(LensFilter f);
std::string_view short_label(Process p);
std::string_view short_label(EffectFilter e);
std::string_view short_label(Toner t);

// A tone (hue in degrees, strength) with another added: strengths add, the
// summed vectors decide the hue, in [0, 360).
std::pair<float, float> add_tone(float hue, float strength, float target_hue, float amount);

}  // namespace controls
}  // namespace orvan
