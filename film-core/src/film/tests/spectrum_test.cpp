/*
 * Checks the path from colour to film exposure. upsample() fits a reflectance-like spectrum to a
 * colour, light_table_spectra() holds such spectra for a grid of colours, and a stock's LightTable
 * integrates them against its sensitivities so that exposure() can interpolate. The remaining
 * tests cover the colour balance of stocks under blackbody light. Build counters and tables are
 * shared by the whole process, so the first test depends on running before anything else builds
 * them.
 */
#include "film/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace orvan::spectrum {
namespace {

using P = MeasuredPrint;

// First in this file, so the spectra are not yet built by another test.
TEST(LightTableOnce, ConcurrentFirstUsersShareOneBuild) {
    // These counters cover the process, so running the tests in another order can fail here
    // without a fault in the build itself.
    ASSERT_EQ(light_table_builds(P::shoreline_100), 0u);
    constexpr int threads = 8;
    std::vector<const LightTable*> got(threads, nullptr);
    {
        // A jthread joins when destroyed, so the enclosing braces make every thread finish before
        // the results are read.
        std::vector<std::jthread> pool;
        // The index is captured by value because the loop variable changes while threads run. Each
        // thread writes its own element, so the vector needs no lock.
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&, i] { got[i] = &LightTable::for_stock(P::shoreline_100); });
    }
    for (const LightTable* t : got) EXPECT_EQ(t, got[0]);
    EXPECT_EQ(light_table_builds(P::shoreline_100), 1u);
    // The spectra do not depend on a stock, so they have their own counter and are built once for
    // all tables.
    EXPECT_EQ(light_spectra_builds(), 1u);
    EXPECT_EQ(&LightTable::for_stock(P::shoreline_100), got[0]);
    EXPECT_EQ(&light_table_spectra(), &light_table_spectra());
    EXPECT_EQ(light_spectra_builds(), 1u);
    // Only the light stocks asked for are built.
    EXPECT_EQ(light_table_builds(P::summit_50), 0u);
}

// Brings a spectrum back to the colour it stands for, the inverse direction of upsample().
std::array<double, 3> colour_of(const Spectrum& s) { return integrate_rows(colour_matching(), s); }

TEST(Upsample, FlatGreyStaysFlat) {
    const Spectrum s = upsample({0.5, 0.5, 0.5});
    for (double v : s) EXPECT_NEAR(v, 0.5, 0.0001);
}

TEST(Upsample, MeetsTheColour) {
    for (const std::array<double, 3> rgb : {std::array<double, 3>{0.3, 0.2, 0.1},
                                            {0.05, 0.4, 0.2},
                                            {0.5, 0.0625, 0.25},
                                            {0.1, 0.1, 0.45},
                                            {0.8, 0.7, 0.75}}) {
        const Spectrum s = upsample(rgb);
        const auto got = colour_of(s);
        // The round trip is checked, not the spectrum's shape, because many spectra share one
        // colour.
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], rgb[c], 0.000002) << c;
        for (double v : s) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 1);
        }
    }
}

TEST(Upsample, UnreachableColourStillGivesASpectrum) {
    // No spectrum within 0 to 1 has a negative red value: the fit returns its
    // best attempt, a valid spectrum.
    for (const std::array<double, 3> rgb :
         {std::array<double, 3>{-1, 0.5, 0.5}, {4, 4, 4}, {0, 0, 0}}) {
        const Spectrum s = upsample(rgb);
        for (double v : s) {
            // Finiteness is tested separately so that a diverging fit is reported as such and not
            // just as out of range.
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 1);
        }
    }
}

TEST(Integrate, NextRowsInTurn) {
    Spectrum s;
    for (std::size_t j = 0; j < SAMPLES; ++j) s[j] = 0.01 * static_cast<double>(j);
    const Rows& rows = colour_matching();
    std::size_t next = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        double expected = 0;
        // Summing in sample order matters: floating-point addition depends on order, and the
        // comparison below is exact.
        for (std::size_t j = 0; j < SAMPLES; ++j) expected += rows[k][j] * s[j];
        EXPECT_EQ(integrate_next(rows, next, s), expected);
        // The index is passed by reference and moves on by one per call, so three calls walk
        // through the three rows.
        EXPECT_EQ(next, k + 1);
    }
    Spectrum flat;
    // A flat spectrum of 1 integrates to the sum of each row, which is why the tolerance matches
    // that of the row sums.
    flat.fill(1);
    for (double v : colour_of(flat)) EXPECT_NEAR(v, 1, 0.000002 + 1e-12);
}

TEST(LightTableSpectra, EachEntryMeetsItsColourAtHalfBrightness) {
    const LightSpectra& spectra = light_table_spectra();
    for (std::size_t i : {0u, 8u, 40u, 80u, 81u, 100u, 161u, 162u, 200u, 242u}) {
        // An entry number is face × 81 + a × 9 + b. Entry 100 is face 1, a = 2, b = 1, so green is
        // 0.5, blue 0.5 × 2/8 = 0.125 and red 0.5 × 1/8 = 0.0625.
        const std::size_t face = i / 81, a = i / 9 % 9, b = i % 9;
        std::array<double, 3> want{};
        want[face] = 0.5;
        want[(face + 1) % 3] = 0.5 * static_cast<double>(a) / 8;
        want[(face + 2) % 3] = 0.5 * static_cast<double>(b) / 8;
        const auto got = colour_of(spectra[i]);
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 0.0005) << i;
        // Equality is exact, so the table must pass upsample() the very same doubles that are
        // computed here.
        EXPECT_EQ(spectra[i], upsample(want)) << i;
    }
}

TEST(LightTableBuild, EntriesAreTwiceTheIntegrals) {
    const LightTable& t = LightTable::for_stock(P::caravan_400);
    const Rows& rows = sensitivities(P::caravan_400);
    for (std::size_t i : {0u, 80u, 123u, 242u}) {
        const auto e = integrate_rows(rows, light_table_spectra()[i]);
        // The spectra were fitted at half brightness; doubling brings the entry to a largest
        // channel of 1. It is doubled as a double and narrowed afterwards, an order the exact
        // comparison relies on.
        EXPECT_EQ(t.entries[i], (Vec3{static_cast<float>(2 * e[0]), static_cast<float>(2 * e[1]),
                                      static_cast<float>(2 * e[2])}));
    }
}

TEST(LightTableBuild, EveryLightStockSeesItsOwnColourMost) {
    for (std::size_t s = 0; s < MEASURED_PRINT_COUNT; ++s) {
        const auto stock = static_cast<MeasuredPrint>(s);
        const LightTable& t = LightTable::for_stock(stock);
        for (const Vec3& e : t.entries)
            for (float v : e) {
                EXPECT_TRUE(std::isfinite(v)) << name_of(stock);
                EXPECT_GE(v, 0) << name_of(stock);
            }
        // Pure red exposes the red layer most, and so on.
        for (std::size_t face = 0; face < 3; ++face) {
            // The first entry of a face has a = b = 0, the pure channel without any of the other
            // two.
            const Vec3& e = t.entries[face * 81];
            for (std::size_t c = 0; c < 3; ++c)
                if (c != face) {
                    EXPECT_GT(e[face], e[c]) << name_of(stock) << " face " << face;
                }
        }
        // White (entry 80) exposes every layer about as much as the flat
        // spectrum does: each sensitivity row sums to 1.
        for (float v : t.entries[80]) EXPECT_NEAR(v, 1, 0.05) << name_of(stock);
    }
}

TEST(LightTableExposure, EdgeCases) {
    const LightTable& t = LightTable::for_stock(P::caravan_400);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With no positive channel there is no largest one to divide by, so the result has to be 0 and
    // not NaN.
    for (const Vec3 none :
         {Vec3{0, 0, 0}, Vec3{-1, -0.5f, -2}, Vec3{nan, nan, nan}, Vec3{nan, -1, 0}})
        EXPECT_EQ(t.exposure(none), (Vec3{0, 0, 0}));
    // Negative (and not-a-number) channels count as 0.
    EXPECT_EQ(t.exposure({0.4f, -0.3f, 0.1f}), t.exposure({0.4f, 0, 0.1f}));
    EXPECT_EQ(t.exposure({0.4f, nan, 0.1f}), t.exposure({0.4f, 0, 0.1f}));
    // Grey uses face 0 at a = b = 8: entry 80.
    for (float v : {0.18f, 1.0f, 3.5f}) {
        // Exact equality means grey is the entry times the value. The grid ends at 8, so an
        // interpolation here must not draw on entries beyond the face.
        const Vec3 e = t.entries[80];
        EXPECT_EQ(t.exposure({v, v, v}), (Vec3{e[0] * v, e[1] * v, e[2] * v}));
    }
    // Doubling a colour doubles its exposure.
    for (const Vec3 c :
         {Vec3{0.3f, 0.1f, 0.05f}, Vec3{0.02f, 0.2f, 0.11f}, Vec3{0.1f, 0.3f, 0.7f}}) {
        // Doubling leaves the channel ratios unchanged and alters only the exponent of a float, so
        // exact equality can be asked for.
        const Vec3 once = t.exposure(c);
        EXPECT_EQ(t.exposure({2 * c[0], 2 * c[1], 2 * c[2]}),
                  (Vec3{2 * once[0], 2 * once[1], 2 * once[2]}));
    }
}

struct GridColour {
    Vec3 rgb;
    std::size_t entry;
    // The largest channel, which is divided out to find the entry and multiplied back afterwards.
    float scale;
};

class LightTableGrid : public testing::TestWithParam<GridColour> {};

// Colours on grid points must return one entry without a share of its neighbours. For {0.75,
// 0.125, 1} blue is largest, so a = 0.75 × 8 = 6 and b = 0.125 × 8 = 1, giving entry 162 + 54 + 1
// = 217 at scale 1.
TEST_P(LightTableGrid, GridColoursReadTheirEntry) {
    const LightTable& t = LightTable::for_stock(P::caravan_400);
    const GridColour& g = GetParam();
    const Vec3 got = t.exposure(g.rgb);
    const Vec3& e = t.entries[g.entry];
    for (std::size_t c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(got[c], e[c] * g.scale);
}

// Faces: red largest (face 0, a = green, b = blue); green (face 1, a = blue,
// b = red); blue (face 2, a = red, b = green). Ties go to the lower channel.
INSTANTIATE_TEST_SUITE_P(Faces, LightTableGrid,
                         testing::Values(GridColour{{1, 0, 0}, 0, 1},
                                         GridColour{{2, 0.5f, 0.25f}, 2 * 9 + 1, 2},
                                         GridColour{{0.25f, 1, 0}, 81 + 0 * 9 + 2, 1},
                                         GridColour{{0.5f, 0.5f, 0.25f}, 8 * 9 + 4, 0.5f},
                                         GridColour{{0, 0.5f, 0.5f}, 81 + 8 * 9 + 0, 0.5f},
                                         GridColour{{0.75f, 0.125f, 1}, 162 + 6 * 9 + 1, 1},
                                         GridColour{{0, 0, 0.3f}, 162, 0.3f}),
                         [](const testing::TestParamInfo<GridColour>& i) {
                             // Test names must be unique within a suite, so two cases may not
                             // share an entry number.
                             return "entry_" + std::to_string(i.param.entry);
                         });

TEST(LightTableExposure, BetweenGridPointsIsBilinear) {
    const LightTable& t = LightTable::for_stock(P::caravan_400);
    // Face 0, p = 2.5, q = 6.25.
    const Vec3 got = t.exposure({1, 2.5f / 8, 6.25f / 8});
    // The weights are written in this form because the result is compared exactly; an
    // algebraically equal formula could round differently.
    auto mix = [](const Vec3& a, const Vec3& b, float x) {
        return Vec3{a[0] * (1 - x) + b[0] * x, a[1] * (1 - x) + b[1] * x,
                    a[2] * (1 - x) + b[2] * x};
    };
    // The lower corner is a = 2, b = 6, entry 24. The quarter step in b blends 24 with 25 and 33
    // with 34, and the half step in a then blends these two results.
    const std::size_t i = 2 * 9 + 6;
    const Vec3 expected = mix(mix(t.entries[i], t.entries[i + 1], 0.25f),
                              mix(t.entries[i + 9], t.entries[i + 10], 0.25f), 0.5f);
    EXPECT_EQ(got, expected);
}

struct Balance {
    const char* name;
    // Empty stands for a stock without measured sensitivities, which is balanced for 5500 K.
    std::optional<P> light;
    float kelvin;
};

class BalanceKelvin : public testing::TestWithParam<Balance> {};

TEST_P(BalanceKelvin, OwnTemperatureIsNeutral) {
    FilmStock stock = FilmStock::built_in_slide();
    stock.light = GetParam().light;
    EXPECT_EQ(stock.balance_kelvin(), GetParam().kelvin);
    // Light at the stock's own temperature has a ratio of 1 at each wavelength, so the balance is
    // exactly neutral.
    EXPECT_EQ(stock.light_balance(GetParam().kelvin), (Vec3{1, 1, 1}));
    // Warmer light than the balance: more red, less blue.
    const Vec3 warm = stock.light_balance(GetParam().kelvin - 1500);
    EXPECT_GT(warm[0], 1);
    // Exactly 1, because the balance is divided by the green response.
    EXPECT_EQ(warm[1], 1);
    EXPECT_LT(warm[2], 1);
    // Temperatures are clamped to 1000 to 40000 K.
    EXPECT_EQ(stock.light_balance(400), stock.light_balance(1000));
    EXPECT_EQ(stock.light_balance(-5), stock.light_balance(1000));
    EXPECT_EQ(stock.light_balance(90000), stock.light_balance(40000));
    // Infinity is clamped like any high temperature, whereas NaN has no place in the range and
    // gives the neutral balance.
    EXPECT_EQ(stock.light_balance(std::numeric_limits<float>::infinity()),
              stock.light_balance(40000));
    EXPECT_EQ(stock.light_balance(std::numeric_limits<float>::quiet_NaN()), (Vec3{1, 1, 1}));
}

INSTANTIATE_TEST_SUITE_P(Stocks, BalanceKelvin,
                         testing::Values(Balance{"no_light", std::nullopt, 5500},
                                         Balance{"caravan_400", P::caravan_400, 5500},
                                         Balance{"lamplight_500", P::lamplight_500, 3200},
                                         Balance{"evening_200", P::evening_200, 3200},
                                         Balance{"expedition_64", P::expedition_64, 5500}),
                         [](const testing::TestParamInfo<Balance>& i) { return i.param.name; });

TEST(LightBalance, UsesTheStocksRows) {
    FilmStock plain = FilmStock::built_in_slide();
    const Vec3 got = plain.light_balance(3200);
    const Rows& cm = colour_matching();
    // Response at 3200 K relative to 5500 K, used as the divisor so that only the balance between
    // channels remains and not the overall brightness.
    const double g = blackbody_response(cm[1], 3200, 5500);
    EXPECT_EQ(got[0], static_cast<float>(blackbody_response(cm[0], 3200, 5500) / g));
    EXPECT_EQ(got[2], static_cast<float>(blackbody_response(cm[2], 3200, 5500) / g));

    FilmStock tungsten = plain;
    tungsten.light = P::lamplight_500;
    const Rows& s = sensitivities(P::lamplight_500);
    const Vec3 day = tungsten.light_balance(5500);
    // The temperatures swap places: this stock is balanced for 3200 K, so daylight is now measured
    // against that.
    const double sg = blackbody_response(s[1], 5500, 3200);
    EXPECT_EQ(day[0], static_cast<float>(blackbody_response(s[0], 5500, 3200) / sg));
    EXPECT_EQ(day[2], static_cast<float>(blackbody_response(s[2], 5500, 3200) / sg));
    // Daylight on tungsten film is blue.
    EXPECT_LT(day[0], 1);
    EXPECT_GT(day[2], 1);
}

TEST(Blackbody, RelativeResponse) {
    // Planck's law with nanometres and kelvin; 1.4388e7 is the second radiation constant in nm·K.
    // The leading constant is left out because it cancels in the ratios.
    auto planck = [](double nm, double t) {
        return std::pow(nm, -5.0) / (std::exp(1.4388e7 / (nm * t)) - 1);
    };
    // A row of one sample gives that wavelength's ratio; weights average.
    std::array<double, SAMPLES> row{};
    row[17] = 2;  // 550 nm
    // The weight of 2 must not show in the result, which proves that the response is divided by
    // the row's sum.
    EXPECT_DOUBLE_EQ(blackbody_response(row, 3200, 5500), planck(550, 3200) / planck(550, 5500));
    // With weights 2 and 6 the response is the average of two ratios, each taken per wavelength
    // before weighting, divided by 2 + 6 = 8.
    row[27] = 6;  // 650 nm
    EXPECT_DOUBLE_EQ(
        blackbody_response(row, 3200, 5500),
        (2 * planck(550, 3200) / planck(550, 5500) + 6 * planck(650, 3200) / planck(650, 5500)) /
            8);
    EXPECT_EQ(blackbody_response(colour_matching()[2], 6500, 6500), 1);
    // Warmer light is relatively stronger at long wavelengths.
    EXPECT_GT(blackbody_response(colour_matching()[0], 3200, 5500),
              blackbody_response(colour_matching()[2], 3200, 5500));
}

}  // namespace
}  // namespace orvan::spectrum
