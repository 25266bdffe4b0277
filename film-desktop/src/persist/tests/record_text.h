#pragma once
// Test-only: a settings record's text read back and checked by Python's
// tomllib, and whole settings files read from their text as the cases of a
// parameterised test.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/tomllib_oracle.h"

namespace orvan::testing_settings {

// The record's text reads back as the same record, and tomllib reads it as
// our own reader does.
template <class R>
void expect_round_trip(const R& record) {
    const auto text = record.to_toml();
    ASSERT_TRUE(text) << text.error();
    const auto back = R::from_toml(*text);
    ASSERT_TRUE(back) << back.error().text() << *text;
    EXPECT_EQ(*back, record) << *text;
    EXPECT_EQ(testing_oracle::tomllib_canonical(*text), testing_oracle::own_canonical(*text))
        << *text;
}

template <class R>
struct ReadCase {
    const char* name;
    const char* text;
    const char* error;  // the start of the reading error's message; "" when the file reads
    std::function<void(const R&)> check = {};
};

template <class R>
void PrintTo(const ReadCase<R>& c, std::ostream* os) {
    *os << c.name;
}

// The text read by `R::from_toml` fails as a whole with the case's error, or
// reads and passes the case's check.
template <class R>
void expect_read(const ReadCase<R>& c) {
    const auto got = R::from_toml(c.text);
    if (*c.error) {
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().message.substr(0, std::string(c.error).size()), c.error)
            << got.error().text();
        return;
    }
    ASSERT_TRUE(got) << got.error().text();
    if (c.check) c.check(*got);
}

// The name of a case's test.
template <class R>
std::string case_name(const ::testing::TestParamInfo<ReadCase<R>>& info) {
    return info.param.name;
}

}  // namespace orvan::testing_settings
