/*
 * Checks the neutral defaults of the camera controls, the names of their enumerations in both
 * directions, and the clamps that bring stray numbers into range. The name tables are walked by
 * index and each index is cast to its enumerator, so a table has to list its names in the order of
 * the enumerators' values.
 */
#include "controls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace orvan {
namespace {

TEST(CameraControls, DefaultIsAllZero) {
    const CameraControls c;
    EXPECT_EQ(c.rating_thirds, 0);
    EXPECT_EQ(c.filter, LensFilter::none);
    EXPECT_EQ(c.process, Process::normal);
    EXPECT_EQ(c.expired, 0);
    EXPECT_EQ(c.effect, EffectFilter::none);
    EXPECT_EQ(c.toner, Toner::none);
}

// Every value of one enumeration: its name gives it back.
template <class E, std::size_t N, class Named>
void expect_names_round_trip(const std::array<std::string_view, N>& names, Named named) {
    for (std::size_t i = 0; i < N; ++i) {
        // A name put in the wrong place of its table fails here, even if it is spelt correctly.
        const auto v = static_cast<E>(i);
        EXPECT_EQ(controls::name_of(v), names[i]);
        EXPECT_EQ(named(controls::name_of(v)), v);
    }
}

TEST(CameraControls, NamesRoundTripAndAreExact) {
    expect_names_round_trip<LensFilter>(controls::LENS_FILTER_NAMES, controls::lens_filter_named);
    expect_names_round_trip<Process>(controls::PROCESS_NAMES, controls::process_named);
    expect_names_round_trip<EffectFilter>(controls::EFFECT_FILTER_NAMES,
                                          controls::effect_filter_named);
    expect_names_round_trip<Toner>(controls::TONER_NAMES, controls::toner_named);
    EXPECT_EQ(controls::name_of(LensFilter::warming), "warming");
    EXPECT_EQ(controls::name_of(LensFilter::blue), "blue");
    // Lookup forgives neither a capital nor, in the next line, a trailing space.
    EXPECT_EQ(controls::lens_filter_named("Red"), std::nullopt);
    EXPECT_EQ(controls::process_named("redscale "), std::nullopt);
    // A value outside the enumeration writes as the name of 0.
    EXPECT_EQ(controls::name_of(static_cast<Toner>(200)), "none");
    // The processes are numbered 0 to 3, so 4 is the first value past the end.
    EXPECT_EQ(controls::name_of(static_cast<Process>(4)), "normal");
}

TEST(CameraControls, ClampsKeepTheTablesInRange) {
    // The clamps must work on all 64 bits before narrowing: cut to 32 bits first, this value would
    // be -1 and the one below 0, and both would pass as ratings in range.
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    constexpr auto small = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(controls::clamp_rating(small), -6);
    EXPECT_EQ(controls::clamp_rating(-7), -6);
    EXPECT_EQ(controls::clamp_rating(-6), -6);
    EXPECT_EQ(controls::clamp_rating(9), 9);
    EXPECT_EQ(controls::clamp_rating(10), 9);
    EXPECT_EQ(controls::clamp_rating(big), 9);
    EXPECT_EQ(controls::clamp_expired(-1), 0);
    EXPECT_EQ(controls::clamp_expired(5), 5);
    EXPECT_EQ(controls::clamp_expired(255), 5);
    EXPECT_EQ(controls::clamp_expired(big), 5);

    // Numbers go to the nearest bound, but an unknown filter goes to none, not to the last filter.
    // The valid toner has to come through untouched.
    CameraControls wild;
    wild.rating_thirds = std::numeric_limits<std::int32_t>::min();
    wild.expired = 200;
    wild.filter = static_cast<LensFilter>(42);
    wild.toner = Toner::gold;
    const CameraControls s = controls::sanitized(wild);
    EXPECT_EQ(s.rating_thirds, -6);
    EXPECT_EQ(s.expired, 5);
    EXPECT_EQ(s.filter, LensFilter::none);
    EXPECT_EQ(s.toner, Toner::gold);
}

}  // namespace
}  // namespace orvan
