/*
 * Turns the camera controls' stored values into display names, swatch colours and a meter
 * compensation text. The tables are indexed by the enumerator's number, and the text joins a
 * filter's name with the stops worked out from its transmission.
 */
#include "camera_back/labels.h"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "edit/settings/dials.h"

namespace orvan::camera_back {

namespace {

constexpr std::array<std::string_view, 10> FILTER_NAMES = {
    "No filter", "Yellow", "Orange", "Red",     "Yellow-green",
    "Warming",   "Blue",   "Amber",  "Cooling", "Fluorescent (magenta)",
};
constexpr std::array<std::string_view, 4> PROCESS_NAMES = {"Normal", "Bleach bypass",
                                                           "Cross-process", "Redscale"};
constexpr std::array<std::string_view, 6> EFFECT_NAMES = {
    "No effect filter",
    "Circular polarizer",
    "Graduated ND, 1 stop",
    "Graduated ND, 2 stops",
    "Mist ¼",
    "Mist 1",
};
constexpr std::array<std::string_view, 5> TONER_NAMES = {"No toner", "Sepia", "Selenium", "Gold",
                                                         "Cyanotype"};
// In the order of FILTER_NAMES, by stored value; the dial's own order differs, with blue before
// warming.
constexpr std::array<ImU32, 10> SWATCHES = {
    0,
    IM_COL32(255, 246, 149, 255),
    IM_COL32(255, 179, 56, 255),
    IM_COL32(255, 69, 25, 255),
    IM_COL32(149, 255, 170, 255),
    IM_COL32(255, 247, 231, 255),
    IM_COL32(48, 118, 255, 255),
    IM_COL32(255, 229, 170, 255),
    IM_COL32(188, 221, 255, 255),
    IM_COL32(255, 215, 241, 255),
};

// A negative value becomes a huge size_t in the cast, so the one bound check sends it to entry 0
// along with values that are too large.
template <class E, std::size_t N>
std::string_view named(const std::array<std::string_view, N>& names, E e) {
    const auto i = static_cast<std::size_t>(e);
    return names[i < N ? i : 0];
}

}  // namespace

std::string_view filter_name(LensFilter f) { return named(FILTER_NAMES, f); }
std::string_view process_name(Process p) { return named(PROCESS_NAMES, p); }
std::string_view effect_name(EffectFilter e) { return named(EFFECT_NAMES, e); }
std::string_view toner_name(Toner t) { return named(TONER_NAMES, t); }

// The weights sum to 1 and each halving of the light costs one stop: a luminance of 0.25 gives
// -log2(0.25) = 2.
float meter_stops(LensFilter f) {
    const auto t = controls::transmission(f);
    if (!t) return 0;
    const float luminance = 0.2126f * (*t)[0] + 0.7152f * (*t)[1] + 0.0722f * (*t)[2];
    return -std::log2(luminance);
}

// The plus sign is fixed text, so it counts on a luminance of at most 1.
std::string filter_text(LensFilter f) {
    if (!controls::transmission(f)) return "No filter";
    return fmt::format("{} · meter +{:.1f} stops", filter_name(f), meter_stops(f));
}

ImU32 swatch_colour(LensFilter f) {
    const auto i = static_cast<std::size_t>(f);
    return SWATCHES[i < SWATCHES.size() ? i : 0];
}

}  // namespace orvan::camera_back
