#pragma once
// Helpers shared by the film model's tests.

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "film/stock.h"

namespace orvan::film_tests {

// A case's text as a test name: every character but letters and digits as '_'.
inline std::string test_name(std::string name) {
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// Whether two buffers hold the same bits.
template <class T, class AllocA, class AllocB>
bool same_bits(const std::vector<T, AllocA>& a, const std::vector<T, AllocB>& b) {
    // memcmp must not see the null data of an empty buffer.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// A negative with three distinct layers, printed on paper curves, whose
// layers do not act on each other.
inline FilmStock paper_negative() {
    FilmStock s = FilmStock::built_in_slide();
    s.name = "Paper negative";
    s.kind = FilmKind::negative;
    s.red = {0.3f, 2.5f, 0.6f, 0.05f, 0.25f, 0.3f};
    s.green = {0.5f, 2.8f, 0.62f, 0.0f, 0.25f, 0.3f};
    s.blue = {0.7f, 3.0f, 0.64f, -0.05f, 0.25f, 0.3f};
    return s;
}

}  // namespace orvan::film_tests
