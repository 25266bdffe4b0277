#pragma once
// Test-only: a whole settings file read from its text, as a case of a
// parameterised test (see `expect_read`).

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace orvan::testing_settings {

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
