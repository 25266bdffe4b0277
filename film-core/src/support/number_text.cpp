/*
 * Checks the spelling of a number by hand before any conversion, so the library parsers see only
 * words of the accepted form. read_float runs is_float_form first, returns the std::from_chars
 * result when that succeeds on the whole word, and otherwise falls back to strtof_l.
 */
#include "support/number_text.h"

#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace orvan::number_text {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool equals_lower(std::string_view word, std::string_view lower) noexcept {
    if (word.size() != lower.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_float_form(std::string_view w) noexcept {
    std::size_t i = 0;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    const std::string_view rest = w.substr(i);
    if (equals_lower(rest, "inf") || equals_lower(rest, "infinity") || equals_lower(rest, "nan"))
        return true;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+"
    // fail.
    std::size_t digits = 0;
    while (i < w.size() && is_digit(w[i])) ++i, ++digits;
    if (i < w.size() && w[i] == '.') {
        ++i;
        while (i < w.size() && is_digit(w[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < w.size() && is_digit(w[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    // Leftover characters, such as the x in "1.5x", reject the word.
    return i == w.size();
}

std::optional<float> read_float(std::string_view w) {
    if (!is_float_form(w)) return std::nullopt;
    // std::from_chars takes a leading minus but not a plus.
    const std::string_view body = w.starts_with('+') ? w.substr(1) : w;
    float v = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc() && end == body.data() + body.size()) return v;
    // Out of range: the C library rounds those as asked, in the C locale
    // whatever the program's locale is.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    // strtof_l needs a terminating zero, which a string_view does not promise.
    const std::string copy(body);
    return ::strtof_l(copy.c_str(), nullptr, c_locale);
}

}  // namespace orvan::number_text
