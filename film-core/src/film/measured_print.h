/*
 * Gives each measured stock a number and a name, both usable at compile time. The enumerator's
 * value is the index into the name array and into the per-stock tables, so all of them must keep
 * the same order. A name becomes a stock again by a linear search whose position is cast to the
 * enumerator.
 */
#pragma once
// The 19 stocks whose measured print tables and spectral sensitivities are
// compiled into the program.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvan {

enum class MeasuredPrint : std::uint8_t {
    caravan_400,
    shade_160,
    reef_100,
    afternoon_200,
    daytrip_400,
    wadi_400,
    haze_400,
    acacia_160,
    bazaar_400,
    zenith_100,
    open_sky_100,
    courtyard_800,
    lamplight_500,
    summit_50,
    shoreline_100,
    expedition_64,
    full_sun_50,
    horizon_250,
    evening_200,
};

inline constexpr std::size_t MEASURED_PRINT_COUNT = 19;

inline constexpr std::array<std::string_view, MEASURED_PRINT_COUNT> MEASURED_PRINT_NAMES = {
    "caravan_400",  "shade_160",     "reef_100",     "afternoon_200", "daytrip_400",
    "wadi_400",     "haze_400",      "acacia_160",   "bazaar_400",    "zenith_100",
    "open_sky_100", "courtyard_800", "lamplight_500", "summit_50",    "shoreline_100",
    "expedition_64", "full_sun_50",  "horizon_250",  "evening_200",
};

// Does no range check: a value that may lie outside the enumerators must be compared with
// MEASURED_PRINT_COUNT before it indexes an array.
constexpr std::size_t index_of(MeasuredPrint p) { return static_cast<std::size_t>(p); }
constexpr std::string_view name_of(MeasuredPrint p) { return MEASURED_PRINT_NAMES[index_of(p)]; }

// The stock whose name equals `name` byte for byte.
constexpr std::optional<MeasuredPrint> measured_print_named(std::string_view name) {
    for (std::size_t i = 0; i < MEASURED_PRINT_COUNT; ++i)
        if (MEASURED_PRINT_NAMES[i] == name) return static_cast<MeasuredPrint>(i);
    return std::nullopt;
}

}  // namespace orvan
