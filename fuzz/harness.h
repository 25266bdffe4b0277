#pragma once
// What every fuzz harness shares: the input as bytes or as text, and a check
// that stops the harness when a promise of the reader is broken (a finding).
// harness.cpp sets a small memory budget once, so that a fuzzed header
// claiming a huge picture is refused by the readers' own budget check
// rather than exhausting the fuzzer's memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvan::fuzz {

inline std::span<const std::uint8_t> bytes(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline void require(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace orvan::fuzz
