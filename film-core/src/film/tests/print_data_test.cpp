// Conformance of the data delivered with the program: the stored measured
// print tables and the spectral sensitivity sets, checked against every
// fact known of them and against the print model's monotony.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "film/measured.h"
#include "film/spectrum.h"

namespace orvan {
namespace {

using Code3 = std::array<std::uint16_t, 3>;
using P = MeasuredPrint;
// A table is a cube of 33 points per axis, so it holds 33 × 33 × 33 = 35937 entries. At 6 bytes
// each, plus a 24 byte header, that makes the 215646 bytes the tests expect.
constexpr std::size_t N = 33;

// The storage numbers: default, variant 1, 2, 4 (-1: none), typed in here on
// their own so the check does not lean on the library's copy.
struct Numbering {
    // The array position is a column, not the variant number: variant 4 sits at position 3, so
    // readers must map the variant first.
    P stock;
    std::array<int, 4> number;
};
// Fourteen stocks with four tables and five with one give 14 × 4 + 5 = 61 numbers, which must
// cover 0 to 60 without gaps or repeats.
constexpr std::array<Numbering, 19> NUMBERING = {{
    {P::caravan_400, {0, 19, 34, 20}},    {P::shade_160, {11, 21, 22, 23}},
    {P::reef_100, {1, 24, 25, 26}},       {P::afternoon_200, {2, 27, 28, 29}},
    {P::daytrip_400, {3, 35, 36, 37}},    {P::wadi_400, {4, 38, 39, 40}},
    {P::haze_400, {5, 41, 42, 43}},       {P::acacia_160, {6, 44, 45, 46}},
    {P::bazaar_400, {7, 47, 48, 49}},     {P::zenith_100, {8, -1, -1, -1}},
    {P::open_sky_100, {9, -1, -1, -1}},   {P::courtyard_800, {10, 50, 51, 52}},
    {P::lamplight_500, {12, 53, 54, 55}}, {P::summit_50, {13, -1, -1, -1}},
    {P::shoreline_100, {14, -1, -1, -1}}, {P::expedition_64, {15, -1, -1, -1}},
    {P::full_sun_50, {16, 56, 57, 58}},   {P::horizon_250, {17, 59, 60, 30}},
    {P::evening_200, {18, 31, 32, 33}},
}};

// One stored table read straight from its bytes.
struct Raw {
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    std::vector<Code3> codes;

    // Decodes six little-endian floats, the three lows and then the three highs, followed by
    // 16-bit triples. The span must hold at least the 24 header bytes, because the indexing is
    // unchecked.
    explicit Raw(std::span<const std::uint8_t> b) {
        // Bytes are widened to 32 bits before shifting, since a byte shifted by 24 as a plain int
        // could run into the sign bit.
        auto u32 = [&](std::size_t at) {
            return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 |
                   std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24;
        };
        auto u16 = [&](std::size_t at) {
            return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
        };
        for (std::size_t c = 0; c < 3; ++c) {
            low[c] = std::bit_cast<float>(u32(4 * c));
            high[c] = std::bit_cast<float>(u32(12 + 4 * c));
        }
        // An incomplete triple at the end would be dropped silently, so the entry count is checked
        // separately against 35937.
        for (std::size_t at = 24; at + 6 <= b.size(); at += 6)
            codes.push_back({u16(at), u16(at + 2), u16(at + 4)});
    }
    // Needs at least one decoded entry; front() on an empty vector is undefined.
    const Code3& first() const { return codes.front(); }
    const Code3& last() const { return codes.back(); }
};

// Takes a storage number. The -1 of NUMBERING would turn into a huge index here, so callers must
// rule it out first.
Raw raw(std::size_t number) { return Raw(measured::stored_table(number)); }

// Every channel weakly rises (sign +1) or falls (-1) along every axis; the
// first offending grid point otherwise.
std::string monotony_fault(const Raw& t, int sign) {
    // The first axis runs fastest: point (i, j, k) lies at i + 33j + 1089k. Entry 1123 is
    // therefore (1, 1, 1), as 1 + 33 + 1089 = 1123.
    const std::array<std::size_t, 3> stride = {1, N, N * N};
    for (std::size_t n = 0; n < t.codes.size(); ++n) {
        const std::array<std::size_t, 3> step = {n % N, n / N % N, n / (N * N)};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // The last point of an axis has no next neighbour. Without this skip, axis 0 would
            // compare against the start of the next row and axis 2 would read past the end.
            if (step[axis] + 1 == N) continue;
            const Code3& a = t.codes[n];
            const Code3& b = t.codes[n + stride[axis]];
            // Equal neighbours pass. Comparing direct neighbours is enough, because the order
            // carries along the whole axis.
            for (std::size_t c = 0; c < 3; ++c)
                if (sign > 0 ? b[c] < a[c] : b[c] > a[c])
                    return "entry " + std::to_string(n) + " axis " + std::to_string(axis);
        }
    }
    // An empty string means no fault, so a failed comparison with "" prints the offending entry
    // and axis.
    return {};
}

// Both bounds are inclusive, and a NaN fails them because every ordered comparison with it is
// false.
void expect_within(const std::array<float, 3>& v, float lo, float hi) {
    for (float x : v) {
        EXPECT_GE(x, lo);
        EXPECT_LE(x, hi);
    }
}

TEST(PrintData, StoredFileHoldsTheEmbeddedTablesInOrder) {
    std::ifstream in(ORVAN_BINARY_DIR "/data/print_tables.bin", std::ios::binary);
    ASSERT_TRUE(in) << "build/data/print_tables.bin is missing";
    // The empty braces make a default-constructed iterator, which marks the end of the stream.
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    // The size must be settled before the loop, which steps through the file by 215646 bytes per
    // table without bounds checks.
    ASSERT_EQ(file.size(), 13154406u);
    ASSERT_EQ(measured::PRINT_TABLE_COUNT * measured::PRINT_TABLE_BYTES, 13154406u);
    for (std::size_t n = 0; n < 61; ++n) {
        const auto stored = measured::stored_table(n);
        ASSERT_EQ(stored.size(), 215646u);
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), file.begin() + n * 215646))
            << "table " << n;
        EXPECT_EQ(Raw(stored).codes.size(), 35937u);
    }
}

TEST(PrintData, NumberingFollowsTheStorageOrder) {
    // Counts how often each storage number is used, so that both a repeated number and an unused
    // one show up at the end.
    std::vector<int> seen(61, 0);
    for (const auto& [stock, numbers] : NUMBERING) {
        // Variants 3, 5, 6 and 7 have no column and must resolve to the default table.
        for (int v = 0; v < 8; ++v) {
            const int column = v == 1 ? 1 : v == 2 ? 2 : v == 4 ? 3 : 0;
            // A stock without the wanted variant also falls back to its default: zenith_100
            // variant 4 finds -1 and expects 8, while caravan_400 variant 4 expects 20.
            const int expected = numbers[column] >= 0 ? numbers[column] : numbers[0];
            EXPECT_EQ(measured::table_number(stock, static_cast<std::uint8_t>(v)),
                      static_cast<std::size_t>(expected))
                << name_of(stock) << " variant " << v;
        }
        for (int n : numbers)
            if (n >= 0) ++seen[n];
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int k) { return k == 1; }));
}

TEST(PrintData, HeadersAndEndsOfEveryTable) {
    for (const auto& [stock, numbers] : NUMBERING) {
        SCOPED_TRACE(std::string(name_of(stock)));
        const Raw base = raw(numbers[0]);
        // A missing variant 1 marks a slide stock. Leaving the loop body early also keeps the -1
        // entries away from raw().
        if (numbers[1] < 0) {
            // A slide's print: from clear film (white) to its densest (dark).
            EXPECT_EQ(base.low, (std::array<float, 3>{0, 0, 0}));
            expect_within(base.high, 3.17f, 3.72f);
            EXPECT_EQ(base.first(), (Code3{65535, 65535, 65535}));
            for (std::size_t c = 0; c < 3; ++c) EXPECT_LT(base.last()[c], base.first()[c]);
            EXPECT_EQ(monotony_fault(base, -1), "");
            continue;
        }
        // Default, variant 1 and 2 share the header; the densest film
        // prints white, the clearest dark, and print light never falls as
        // density rises.
        for (int column = 0; column < 3; ++column) {
            // Column 0 reads the base table again, so the default goes through the same checks as
            // its two variants.
            const Raw t = raw(numbers[column]);
            EXPECT_EQ(t.low, base.low);
            EXPECT_EQ(t.high, (std::array<float, 3>{1.5f, 1.5f, 1.5f}));
            expect_within(t.low, -0.89f, -0.47f);
            EXPECT_EQ(t.last(), (Code3{65535, 65535, 65535}));
            for (std::size_t c = 0; c < 3; ++c) EXPECT_LT(t.first()[c], t.last()[c]);
            EXPECT_EQ(monotony_fault(t, +1), "") << "variant column " << column;
        }
        // Variant 4, the negative itself: the clearest film is brightest.
        const Raw v4 = raw(numbers[3]);
        // The negative's table starts at the same densities as the prints but reaches further up,
        // so only the low end is compared with the base.
        EXPECT_EQ(v4.low, base.low);
        expect_within(v4.high, 1.66f, 3.83f);
        for (std::size_t c = 0; c < 3; ++c) EXPECT_GT(v4.first()[c], v4.last()[c]);
        EXPECT_EQ(monotony_fault(v4, -1), "");
    }
}

TEST(PrintData, StatedTables) {
    // Exact comparison works here because the floats come bit for bit from the stored header, with
    // no arithmetic in between.
    const Raw caravan = raw(0);
    EXPECT_EQ(caravan.low, (std::array<float, 3>{-0.6198311f, -0.6659827f, -0.8337502f}));
    EXPECT_EQ(caravan.high, (std::array<float, 3>{1.5f, 1.5f, 1.5f}));
    EXPECT_EQ(caravan.first(), (Code3{6835, 6678, 6586}));
    EXPECT_EQ(caravan.last(), (Code3{65535, 65535, 65535}));

    const Raw caravan4 = raw(20);
    EXPECT_EQ(caravan4.low, caravan.low);
    EXPECT_EQ(caravan4.high, (std::array<float, 3>{3.2251596f, 3.0988405f, 3.5685034f}));
    EXPECT_EQ(caravan4.first(), (Code3{56381, 34033, 27023}));
    EXPECT_EQ(caravan4.last(), (Code3{5061, 1834, 0}));

    const Raw zenith = raw(8);
    EXPECT_EQ(zenith.low, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(zenith.high, (std::array<float, 3>{3.2777178f, 3.7180002f, 3.5837262f}));
    EXPECT_EQ(zenith.first(), (Code3{65535, 65535, 65535}));
    EXPECT_EQ(zenith.last(), (Code3{2501, 1450, 1585}));
}

TEST(PrintData, CaravanMiddleGreyFallsBetweenItsSteps) {
    const Raw t = raw(0);
    const std::array<int, 3> below = {9, 9, 11};
    for (std::size_t c = 0; c < 3; ++c) {
        // Position of density 0 on the grid, counted in the 32 intervals between 33 points. For
        // red, 0.6198 / 2.1198 × 32 is about 9.36, between steps 9 and 10; green gives about 9.84
        // and blue about 11.43.
        const float step = (0 - t.low[c]) / (t.high[c] - t.low[c]) * 32;
        EXPECT_GT(step, below[c]) << c;
        EXPECT_LT(step, below[c] + 1) << c;
    }
}

TEST(PrintData, MiddleGreyPrintsLikePaperGrey) {
    // Middle grey reads the tables at relative density 0, where a print on
    // paper curves gives 10^−0.75 in each channel; the measured papers agree
    // and keep grey neutral.
    for (const auto& [stock, numbers] : NUMBERING) {
        if (numbers[1] < 0) continue;  // slides start at their clear film
        for (std::uint8_t v : {0, 1, 2}) {
            // Calls the library's lookup rather than Raw, so this covers the variant choice, the
            // interpolation and the conversion to light together.
            const Vec3 grey = measured::print_table(stock, v).light({0, 0, 0});
            // The unary plus turns the 8-bit variant into an int, which prints as a number instead
            // of a control character.
            for (float c : grey) EXPECT_NEAR(c, 0.1778f, 0.004f) << name_of(stock) << " " << +v;
        }
    }
}

// --- Sensitivities -----------------------------------------------------------

constexpr std::array<std::array<int, 3>, 19> PEAKS = {{
    {650, 550, 470}, {630, 550, 470}, {650, 550, 470}, {650, 550, 470}, {650, 550, 470},
    {640, 560, 470}, {610, 550, 470}, {620, 550, 470}, {620, 550, 470}, {640, 550, 450},
    {640, 540, 460}, {660, 550, 470}, {650, 550, 470}, {650, 550, 450}, {650, 550, 460},
    {650, 550, 420}, {650, 550, 470}, {650, 550, 470}, {650, 550, 470},
}};

// Samples start at 380 nm and lie 10 nm apart, so 650 nm is sample 27 and the last of the 36 is
// 730 nm. A wavelength below 380 would wrap to a huge index.
std::size_t sample(int nm) { return static_cast<std::size_t>((nm - 380) / 10); }

TEST(SensitivityData, EveryRowIsAStatedLobe) {
    for (std::size_t s = 0; s < 19; ++s) {
        // PEAKS is indexed by the enum's numeric value, so reordering MeasuredPrint means
        // reordering its rows too.
        const auto stock = static_cast<MeasuredPrint>(s);
        const spectrum::Rows& rows = spectrum::sensitivities(stock);
        for (std::size_t layer = 0; layer < 3; ++layer) {
            SCOPED_TRACE(std::string(name_of(stock)) + " layer " + std::to_string(layer));
            const auto& row = rows[layer];
            double sum = 0;
            for (double v : row) {
                EXPECT_GE(v, 0);
                // At most six decimals.
                EXPECT_NEAR(v * 1e6, std::round(v * 1e6), 1e-6);
                sum += v;
            }
            EXPECT_NEAR(sum, 1.0, 0.000004);
            const std::size_t peak = sample(PEAKS[s][layer]);
            for (std::size_t j = 0; j < row.size(); ++j) {
                if (j != peak) {
                    // Strictly less, so the peak is unique, although the slopes on either side may
                    // hold equal neighbours.
                    EXPECT_LT(row[j], row[peak]) << j;
                }
                // One lobe: rising to the peak, falling after it.
                if (j < peak) {
                    // The guard j < peak also keeps j + 1 inside the row, as j > peak below keeps
                    // j - 1 from wrapping under zero.
                    EXPECT_LE(row[j], row[j + 1]) << j;
                }
                if (j > peak) {
                    EXPECT_LE(row[j], row[j - 1]) << j;
                }
            }
        }
    }
}

TEST(SensitivityData, CaravanPinnedSamples) {
    const spectrum::Rows& rows = spectrum::sensitivities(P::caravan_400);
    EXPECT_EQ(rows[0][sample(650)], 0.187470);
    EXPECT_EQ(rows[0][sample(660)], 0.149294);
    EXPECT_EQ(rows[1][sample(550)], 0.157377);
    EXPECT_EQ(rows[2][sample(470)], 0.141272);
    // 650 and 660 nm hold the red row's two largest values.
    std::array<double, 36> red = rows[0];
    // Sorts a copy in descending order; the library's rows are const and shared with the other
    // tests.
    std::sort(red.begin(), red.end(), std::greater<>());
    EXPECT_EQ(red[0], 0.187470);
    EXPECT_EQ(red[1], 0.149294);
    EXPECT_LT(red[2], 0.149294);
}

TEST(SensitivityData, ColourMatchingRowsSumToOne) {
    for (const auto& row : spectrum::colour_matching())
        // Within 0.000002, with room for the rounding of the sum itself.
        EXPECT_NEAR(std::accumulate(row.begin(), row.end(), 0.0), 1.0, 0.000002 + 1e-12);
    EXPECT_EQ(spectrum::colour_matching()[0][0], 0.000034);
    // The sample at 730 nm is negative: unlike the sensitivities, colour matching rows may go
    // below zero.
    EXPECT_EQ(spectrum::colour_matching()[1][35], -0.000031);
    EXPECT_EQ(spectrum::colour_matching()[2][7], 0.208695);
}

}  // namespace
}  // namespace orvan
