#pragma once
// The one way the film core sorts: stable (equal keys keep their order, at
// any length), floats compared in the IEEE 754 total order
// (−NaN < −∞ < … < −0 < +0 < … < +∞ < +NaN, equality being equality of the
// bits), integers compared as unsigned numbers of their width. A NaN key
// therefore never disturbs a sort.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace orvan::sort {

enum class Order { ascending, descending };

// A key whose unsigned order is the total order of the float.
constexpr std::uint32_t total_key(float v) noexcept {
    const auto b = std::bit_cast<std::uint32_t>(v);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}
constexpr std::uint64_t total_key(double v) noexcept {
    const auto b = std::bit_cast<std::uint64_t>(v);
    return (b & 0x8000000000000000ull) ? ~b : (b | 0x8000000000000000ull);
}

// Integers by their unsigned bits; floats by their total-order key.
template <class K>
constexpr auto ordered(K k) noexcept {
    if constexpr (std::is_floating_point_v<K>) {
        static_assert(sizeof(K) == 4 || sizeof(K) == 8);
        return total_key(k);
    } else {
        static_assert(std::is_integral_v<K>);
        return static_cast<std::make_unsigned_t<K>>(k);
    }
}

template <class K>
constexpr bool total_less(K a, K b) noexcept {
    return ordered(a) < ordered(b);
}

// total_less<float> as a function object, which the standard algorithms
// inline (a pointer to the function they would call through).
inline constexpr auto float_total_less = [](float a, float b) noexcept { return total_less(a, b); };

// Stable sort of `items` by `key(item)` in the given order.
template <class T, class Key>
void by_key(std::span<T> items, Key&& key, Order order = Order::ascending) {
    if (order == Order::ascending)
        std::stable_sort(items.begin(), items.end(),
                         [&](const T& a, const T& b) { return ordered(key(a)) < ordered(key(b)); });
    else
        std::stable_sort(items.begin(), items.end(),
                         [&](const T& a, const T& b) { return ordered(key(b)) < ordered(key(a)); });
}

// Plain floats, ascending in the total order.
template <class F>
void values(std::span<F> v) {
    static_assert(std::is_floating_point_v<F>);
    by_key(v, [](F x) { return x; });
}

// The leading run of ASCII digits and full stops of `text` (may be empty);
// the lens matching reads an f-number from it after dropping trailing stops.
constexpr std::string_view digit_run(std::string_view text) noexcept {
    std::size_t n = 0;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
    return text.substr(0, n);
}

}  // namespace orvan::sort
