#pragma once
// Decimal numbers in outside text (.cube lines, Lightroom settings): one
// reading of the float form for every reader, rounded as the C library
// rounds whatever the program's locale is.

#include <optional>
#include <string_view>

namespace orvan::number_text {

// ASCII letter case ignored; `lower` is written in lower case.
bool equals_lower(std::string_view word, std::string_view lower) noexcept;

// One optional sign, then digits with or without a point (at least one
// digit), then an optional exponent ("e" or "E", an optional sign, digits);
// or inf, infinity, nan in any letter case after the sign. Nothing else:
// no white space, no separators, no units.
bool is_float_form(std::string_view word) noexcept;

// A word of that form rounded to the nearest float (beyond the range:
// infinity; below it: zero or a subnormal); none for any other word.
std::optional<float> read_float(std::string_view word);

}  // namespace orvan::number_text
