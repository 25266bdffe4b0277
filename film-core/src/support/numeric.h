#pragma once
// Float-to-integer conversions that are defined for every input: values
// saturate at the target's range and NaN maps to 0. Pixel values reach
// table indices, and a plain cast of NaN or of a huge float is undefined.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace orvan::numeric {

template <class Int, class Float>
constexpr Int saturate(Float v) noexcept {
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (!(v == v)) return Int{0};
    constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
    constexpr Float hi = static_cast<Float>(std::numeric_limits<Int>::max());
    if (v <= lo) return std::numeric_limits<Int>::min();
    if (v >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

// The whole part of v clamped to 0..max (NaN gives 0).
template <class Float>
constexpr std::size_t index_in(Float v, std::size_t max) noexcept {
    if (!(v > Float{0})) return 0;
    if (v >= static_cast<Float>(max)) return max;
    return static_cast<std::size_t>(v);
}

// Round half away from zero, as the pipelines do everywhere.
template <class Float>
inline Float round_half_away(Float v) noexcept {
    return std::round(v);
}

inline float clampf(float v, float lo, float hi) noexcept {
    // NaN passes through unchanged, like Rust's f32::clamp.
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace orvan::numeric
