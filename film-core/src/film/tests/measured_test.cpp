/*
 * Checks how stored print tables are parsed, chosen by stock and variant, shared between callers
 * and read as light. A stored table is a header of low and high densities followed by 33 × 33 × 33
 * colour entries, red running fastest. The parse tests build such bytes by hand, while the lookup
 * tests use the real tables and recompute the expected light from their entries. The last test
 * counts parses, so it depends on which tables the other tests here ask for.
 */
#include "film/measured.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace orvan::measured {
namespace {

using P = MeasuredPrint;

// Entries are stored before this power is applied, and light() returns values after it, so
// expected entries pass through here first.
Vec3 powered(const Vec3& v) {
    return {std::pow(v[0], 2.2f), std::pow(v[1], 2.2f), std::pow(v[2], 2.2f)};
}

// A stored table with header (low, high) and entries made by `code(n)`.
template <class F>
std::vector<std::uint8_t> table_bytes(Vec3 low, Vec3 high, std::size_t entries, F code) {
    // Each number is written low byte first. The header takes 24 bytes and each entry six, so a
    // full table of 35937 entries has 215646 bytes.
    std::vector<std::uint8_t> b;
    for (const Vec3& v : {low, high})
        for (float f : v) {
            const auto u = std::bit_cast<std::uint32_t>(f);
            for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(u >> s));
        }
    for (std::size_t n = 0; n < entries; ++n)
        for (std::uint16_t v : code(n)) {
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    return b;
}

// Each channel encodes its own grid index, so swapped axes would show. The largest index, 32,
// gives 64000, which fits 16 bits. The one entry past a full table wraps in blue, which is
// harmless where only the size is tested.
std::array<std::uint16_t, 3> ramp(std::size_t n) {
    return {static_cast<std::uint16_t>(n % 33 * 2000),
            static_cast<std::uint16_t>(n / 33 % 33 * 2000),
            static_cast<std::uint16_t>(n / 1089 * 2000)};
}

TEST(PrintTableParse, HeaderAndEntries) {
    auto bytes = table_bytes({-0.5f, -0.6f, -0.7f}, {1.5f, 1.5f, 1.5f}, 35937, ramp);
    // Five bytes are one short of an entry. A sixth would complete entry 35938 and parsing would
    // stop, as the death test shows.
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});  // a trailing piece is ignored
    const PrintTable t = PrintTable::parse(bytes);
    EXPECT_EQ(t.low, (Vec3{-0.5f, -0.6f, -0.7f}));
    EXPECT_EQ(t.high, (Vec3{1.5f, 1.5f, 1.5f}));
    ASSERT_EQ(t.entries.size(), 35937u);
    EXPECT_EQ(t.entries[0], (Vec3{0, 0, 0}));
    // Entry n = r + 33 g + 1089 b.
    EXPECT_EQ(t.entries[5 + 33 * 7 + 1089 * 11],
              (Vec3{10000 / 65535.0f, 14000 / 65535.0f, 22000 / 65535.0f}));
    EXPECT_EQ(t.entries[35936], (Vec3{64000 / 65535.0f, 64000 / 65535.0f, 64000 / 65535.0f}));
}

TEST(PrintTableParseDeathTest, DamagedDataStops) {
    // One byte short of the 24-byte header.
    const std::vector<std::uint8_t> short_header(23, 0);
    EXPECT_DEATH(PrintTable::parse(short_header), "print table header");
    const auto one_short = table_bytes({0, 0, 0}, {1, 1, 1}, 35936, ramp);
    EXPECT_DEATH(PrintTable::parse(one_short), "print table size");
    const auto one_more = table_bytes({0, 0, 0}, {1, 1, 1}, 35938, ramp);
    EXPECT_DEATH(PrintTable::parse(one_more), "print table size");
}

struct Choice {
    P stock;
    // Narrowed to eight bits at the call, so 255 is the largest variant that can be asked for.
    int variant;
    std::size_t number;
};

class TableChoice : public testing::TestWithParam<Choice> {};

TEST_P(TableChoice, PicksTheStoredTable) {
    const Choice& c = GetParam();
    EXPECT_EQ(table_number(c.stock, static_cast<std::uint8_t>(c.variant)), c.number);
    const PrintTable& t = print_table(c.stock, static_cast<std::uint8_t>(c.variant));
    // The parse of exactly that stored table.
    const PrintTable expected = PrintTable::parse(stored_table(c.number));
    EXPECT_EQ(t.low, expected.low);
    EXPECT_EQ(t.high, expected.high);
    EXPECT_EQ(t.entries, expected.entries);
}

// For caravan_400, variants 1, 2 and 4 have tables of their own, while 3, 5 and 255 fall back to
// table 0. For zenith_100 every variant listed gives table 8.
INSTANTIATE_TEST_SUITE_P(
    Variants, TableChoice,
    testing::Values(Choice{P::caravan_400, 0, 0}, Choice{P::caravan_400, 1, 19},
                    Choice{P::caravan_400, 2, 34}, Choice{P::caravan_400, 3, 0},
                    Choice{P::caravan_400, 4, 20}, Choice{P::caravan_400, 5, 0},
                    Choice{P::caravan_400, 255, 0}, Choice{P::shade_160, 0, 11},
                    Choice{P::horizon_250, 4, 30}, Choice{P::evening_200, 1, 31},
                    Choice{P::full_sun_50, 2, 57}, Choice{P::zenith_100, 0, 8},
                    Choice{P::zenith_100, 1, 8}, Choice{P::zenith_100, 2, 8},
                    Choice{P::zenith_100, 4, 8}, Choice{P::expedition_64, 4, 15}),
    [](const testing::TestParamInfo<Choice>& i) {
        return std::string(name_of(i.param.stock)) + "_variant_" + std::to_string(i.param.variant);
    });

// Addresses are compared, not contents, so an equal copy would not pass. Variant 3 must give the
// very object of variant 0.
TEST(TableChoice, DefaultTableIsVariantZero) {
    EXPECT_EQ(&table(P::reef_100), &print_table(P::reef_100, 0));
    EXPECT_EQ(&table(P::reef_100), &print_table(P::reef_100, 3));
    EXPECT_NE(&table(P::reef_100), &print_table(P::reef_100, 1));
    // The same request gives the same shared table.
    EXPECT_EQ(&print_table(P::reef_100, 1), &print_table(P::reef_100, 1));
}

// At a corner the mixing weights are 0 and 1, so the stored entry comes back exactly and equality
// can be asked for.
TEST(PrintTableLight, CornersAndClamping) {
    const PrintTable& t = print_table(P::caravan_400, 0);
    const Vec3 first = powered(t.entries.front());
    const Vec3 last = powered(t.entries.back());
    EXPECT_EQ(t.light(t.low), first);
    EXPECT_EQ(t.light(t.high), last);
    EXPECT_EQ(t.light({t.high[0] + 1, t.high[1] + 5, t.high[2] + 0.01f}), last);
    EXPECT_EQ(t.light({t.low[0] - 1, t.low[1] - 0.2f, t.low[2] - 9}), first);
    // Infinity must be clamped before it becomes a grid index, since converting it to an integer
    // is undefined.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(t.light({inf, inf, inf}), last);
    EXPECT_EQ(t.light({-inf, -inf, -inf}), first);
    // One layer below low reads like low in that layer only.
    EXPECT_EQ(t.light({t.low[0] - 3, 0.2f, 0.4f}), t.light({t.low[0], 0.2f, 0.4f}));
}

// Comparisons with NaN are false, so an ordinary clamp may let it through to the index. It must
// count as low, and only in its own layer.
TEST(PrintTableLight, DensityThatIsNotANumberReadsAsLow) {
    const PrintTable& t = print_table(P::caravan_400, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(t.light({nan, nan, nan}), t.light(t.low));
    EXPECT_EQ(t.light({nan, 0.3f, -0.1f}), t.light({t.low[0], 0.3f, -0.1f}));
}

TEST(PrintTableLight, GridPointsGiveTheirEntries) {
    const PrintTable& t = print_table(P::wadi_400, 4);
    // The set includes index 32, the last grid point, which has no next cell to mix with.
    for (const std::array<std::size_t, 3> s : {std::array<std::size_t, 3>{0, 0, 0},
                                               {3, 17, 29},
                                               {31, 1, 16},
                                               {32, 32, 0},
                                               {12, 32, 32}}) {
        Vec3 at;
        // Rounding here can put the position slightly off the grid point, so the results are
        // compared with a tolerance.
        for (std::size_t c = 0; c < 3; ++c)
            at[c] = t.low[c] + (t.high[c] - t.low[c]) * static_cast<float>(s[c]) / 32;
        const Vec3 expected = powered(t.entries[s[0] + 33 * s[1] + 1089 * s[2]]);
        const Vec3 got = t.light(at);
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c], 2e-6f);
    }
}

TEST(PrintTableLight, CaravanMiddleGreyInterpolatesItsCells) {
    const PrintTable& t = print_table(P::caravan_400, 0);
    // Relative density 0 lies in cells 9 (red), 9 (green) and 11 (blue).
    Vec3 f;
    const std::array<std::size_t, 3> cells = {9, 9, 11};
    for (std::size_t c = 0; c < 3; ++c) {
        const float p = (0 - t.low[c]) / (t.high[c] - t.low[c]) * 32;
        f[c] = p - static_cast<float>(cells[c]);
        // Strictly inside the cell, all eight surrounding entries take part in the mix.
        ASSERT_GT(f[c], 0);
        ASSERT_LT(f[c], 1);
    }
    auto e = [&](std::size_t r, std::size_t g, std::size_t b) {
        return t.entries[r + 33 * g + 1089 * b];
    };
    Vec3 expected;
    for (std::size_t c = 0; c < 3; ++c) {
        // This form is kept because a + (b − a) · x can round differently, and the result is
        // compared for equality.
        auto mix = [](float a, float b, float x) { return a * (1 - x) + b * x; };
        float slice[2];
        for (std::size_t k = 0; k < 2; ++k) {
            const std::size_t b = 11 + k;
            slice[k] = mix(mix(e(9, 9, b)[c], e(10, 9, b)[c], f[0]),
                           mix(e(9, 10, b)[c], e(10, 10, b)[c], f[0]), f[1]);
        }
        // The power comes after all mixing. Raising the entries first and mixing then would give
        // another value.
        expected[c] = std::pow(mix(slice[0], slice[1], f[2]), 2.2f);
    }
    EXPECT_EQ(t.light({0, 0, 0}), expected);
    // The last argument picks the lower of the two blue layers, here 11, and index 1 is the green
    // channel before the power.
    EXPECT_EQ(t.slice_at(cells, f, 0)[1],
              (e(9, 9, 11)[1] * (1 - f[0]) + e(10, 9, 11)[1] * f[0]) * (1 - f[1]) +
                  (e(9, 10, 11)[1] * (1 - f[0]) + e(10, 10, 11)[1] * f[0]) * f[1]);
}

TEST(PrintTableLight, BrighterPrintForDenserNegative) {
    // A denser negative lets less printer light through: the print brightens.
    const PrintTable& t = print_table(P::caravan_400, 0);
    const Vec3 grey = t.light({0, 0, 0});
    const Vec3 denser = t.light({0.3f, 0.3f, 0.3f});
    for (std::size_t c = 0; c < 3; ++c) EXPECT_GT(denser[c], grey[c]);
}

// The count must still be 0 at the start, so a new test here that asks for this table would break
// this one.
TEST(PrintTableOnce, ConcurrentFirstUsersShareOneParse) {
    // Table 32 (evening_200 variant 2) is asked for by no other test here.
    ASSERT_EQ(parse_count(32), 0u);
    constexpr int threads = 8;
    // Sized before the threads start; each writes only its own element, so no lock is needed.
    std::vector<const PrintTable*> got(threads, nullptr);
    {
        // The threads join when the pool leaves this block, so every pointer is written before it
        // is read below.
        std::vector<std::jthread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&, i] { got[i] = &print_table(P::evening_200, 2); });
    }
    for (const PrintTable* p : got) EXPECT_EQ(p, got[0]);
    EXPECT_EQ(parse_count(32), 1u);
    EXPECT_EQ(got[0]->entries.size(), 35937u);
    // A later request must find the same table without a second parse.
    EXPECT_EQ(&print_table(P::evening_200, 2), got[0]);
    EXPECT_EQ(parse_count(32), 1u);
}

}  // namespace
}  // namespace orvan::measured
