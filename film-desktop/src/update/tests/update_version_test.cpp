/*
 * Pins down which texts parse as versions, how parsed versions are ordered and how leading "v"s
 * are stripped, using tables of literal texts.
 */
#include <gtest/gtest.h>

#include "update/version.h"

namespace orvan::update {
namespace {

TEST(UpdateVersion, ReadsOnlyWholeSemanticVersions) {
    struct Case {
        const char* text;
        bool reads;
    } cases[] = {
        {"0.1.4", true},
        {"10.20.30", true},
        {"1.0.0-alpha.1", true},
        {"1.0.0+build.007", true},
        {"1.0.0-rc.1+x", true},
        {"0.1", false},
        {"0.1.4.5", false},
        {"01.1.4", false},
        {"1.0.0-01", false},
        {"v0.1.4", false},
        {"0.1.4 ", false},
        {"", false},
        {"1.0.0-", false},
        {"1.0.0+", false},
        {"1.0.0-a..b", false},
        {"1.0.x", false},
        {"18446744073709551616.0.0", false},
    };
    // The last row is 2^64, one more than a 64-bit field can hold, and must be refused rather than
    // wrapped. Leading zeros pass in build metadata ("build.007") but not in a numeric pre-release
    // identifier ("01").
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text).has_value(), c.reads) << c.text;
}

TEST(UpdateVersion, OrdersAsSemanticVersionsDo) {
    // Each is below the next.
    const char* ascending[] = {
        "0.1.3",        "0.1.4",         "0.1.5-alpha", "0.1.5-alpha.1", "0.1.5-alpha.beta",
        "0.1.5-beta.2", "0.1.5-beta.11", "0.1.5-rc.1",  "0.1.5",         "0.1.5+build.1",
        "0.1.10",       "0.2.0",         "1.0.0"};
    // Only neighbours are compared, in both directions. The pair beta.2 and beta.11 fails if
    // numeric identifiers are compared as plain text.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto a = parse_version(ascending[i]), b = parse_version(ascending[i + 1]);
        ASSERT_TRUE(a && b);
        EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(*b, *a);
    }
    EXPECT_EQ(*parse_version("0.1.4"), *parse_version("0.1.4"));
}

TEST(UpdateVersion, LeadingVsAreRemoved) {
    EXPECT_EQ(without_v("v0.1.5"), "0.1.5");
    EXPECT_EQ(without_v("vv0.1.5"), "0.1.5");
    EXPECT_EQ(without_v("0.1.5"), "0.1.5");
    EXPECT_EQ(without_v("V0.1.5"), "V0.1.5");
}

}  // namespace
}  // namespace orvan::update
