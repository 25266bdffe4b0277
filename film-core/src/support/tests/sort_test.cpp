/*
 * Checks the orderings that the sort helpers give, on small hand-written inputs. Floats are
 * compared by bit pattern where == would call −0.0 and +0.0 equal or a NaN different from itself.
 * Records carry their input position as an id, so the ids read after a sort by key show how ties
 * came out. The last test covers the leading number cut from a text.
 */
#include "support/sort.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace orvan {
namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(Sort, FloatsInTotalOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v{3.0f, nan, -0.0f, 1.0f, +0.0f};
    sort::values<float>(v);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(bits(v[0]), bits(-0.0f));
    EXPECT_EQ(bits(v[1]), bits(+0.0f));
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 3.0f);
    EXPECT_TRUE(std::isnan(v[4]));
}

TEST(Sort, FullTotalOrderOfSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> want{-nan,
                                  -inf,
                                  -2.0f,
                                  -std::numeric_limits<float>::denorm_min(),
                                  -0.0f,
                                  0.0f,
                                  std::numeric_limits<float>::denorm_min(),
                                  2.0f,
                                  inf,
                                  nan};
    // The input is the wanted order reversed; with ten elements none of them starts in its place.
    std::vector<float> v{want.rbegin(), want.rend()};
    sort::values<float>(v);
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(bits(v[i]), bits(want[i])) << i;

    // The sign bit decides where a NaN goes: this one is negative and must come before −1.0.
    std::vector<double> d{1.0, -std::numeric_limits<double>::quiet_NaN(), -0.0, 0.0, -1.0};
    sort::values<double>(d);
    EXPECT_TRUE(std::isnan(d[0]) && std::signbit(d[0]));
    EXPECT_EQ(d[1], -1.0);
    EXPECT_TRUE(std::signbit(d[2]));
    EXPECT_FALSE(std::signbit(d[3]));
    EXPECT_EQ(d[4], 1.0);
}

struct Rec {
    float key;
    int id;
};

TEST(Sort, EqualKeysKeepTheirOrderBothWays) {
    for (auto order : {sort::Order::ascending, sort::Order::descending}) {
        std::vector<Rec> v;
        // With all keys equal, sorting upwards and then reversing would put id 29 first in the
        // descending round.
        for (int i = 0; i < 30; ++i) v.push_back({0.5f, i});
        sort::by_key<Rec>(
            v, [](const Rec& r) { return r.key; }, order);
        for (int i = 0; i < 30; ++i) EXPECT_EQ(v[i].id, i);
    }
}

TEST(Sort, DescendingStrongestFirstTiesInInputOrder) {
    std::vector<Rec> v{{1, 0}, {3, 1}, {1, 2}, {std::nanf(""), 3}, {3, 4}};
    sort::by_key<Rec>(
        v, [](const Rec& r) { return r.key; }, sort::Order::descending);
    // The NaN ranks above 3 and leads; the 3s keep ids 1, 4 and the 1s keep 0, 2.
    const int want[] = {3, 1, 4, 0, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i].id, want[i]) << i;
}

TEST(Sort, IntegersAsUnsignedOfTheirWidth) {
    struct Tag {
        std::int16_t tag;
        int id;
    };
    std::vector<Tag> v{{-1, 0}, {5, 1}, {0, 2}, {5, 3}};
    sort::by_key<Tag>(v, [](const Tag& t) { return t.tag; });
    // −1 is 0xffff, the largest 16-bit number.
    const int want[] = {2, 1, 3, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].id, want[i]) << i;
}

TEST(DigitRun, LeadingDigitsAndStops) {
    struct Case {
        const char* text;
        const char* run;
    };
    // A trailing dot stays in the run, a dash ends it.
    for (const Case& c : {Case{"2.8 lens", "2.8"}, Case{"2.8.", "2.8."}, Case{"abc", ""},
                          Case{"", ""}, Case{"1.4-2.8", "1.4"}})
        EXPECT_EQ(sort::digit_run(c.text), c.run) << c.text;
}

}  // namespace
}  // namespace orvan
