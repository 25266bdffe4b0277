#pragma once
// UTF-8 as every reader of outside text sees it: one decoder, one validity
// rule (no overlong forms, no surrogates, nothing above U+10FFFF) and one
// encoder.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::utf8 {

// One decoded sequence. `valid` false means the bytes at that point are no
// character; `length` is then the maximal subpart of a sequence (at least 1),
// the run that a lossy decoder replaces by one U+FFFD.
struct Sequence {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};

// The sequence starting at byte `at` of `bytes` (`at` < `bytes.size()`).
Sequence decode(std::string_view bytes, std::size_t at) noexcept;

// Whether all of `bytes` is well-formed UTF-8.
bool valid(std::string_view bytes) noexcept;

// Appends `code_point` (a Unicode scalar value) as UTF-8.
void append(std::string& out, char32_t code_point);

// The characters with Unicode's White_Space property.
bool is_white_space(char32_t code_point) noexcept;

// The byte length of the white space character at `at` (`at` <
// `bytes.size()`), 0 when something else (or no character) is there.
std::size_t white_space_at(std::string_view bytes, std::size_t at) noexcept;

// `bytes` without the white space at both ends; invalid sequences are kept.
std::string_view trim(std::string_view bytes) noexcept;

// At most the first `max` bytes of `bytes`, cut before a continuation byte
// so no character is split.
std::string_view prefix(std::string_view bytes, std::size_t max) noexcept;

// `bytes` with each maximal invalid subpart replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// A text field from outside: decoded with each maximal invalid subpart
// replaced by U+FFFD and Unicode white space trimmed from both ends; nothing
// when no character is left.
std::optional<std::string> trimmed(std::string_view bytes);

}  // namespace orvan::utf8
