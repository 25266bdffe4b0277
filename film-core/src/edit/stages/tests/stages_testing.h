#pragma once
// Test-only helpers of the per-pixel stages: colours that catch a stage
// that is not skipped at neutral settings, and bit-level comparison.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvan::stages_testing {

using Rgb = std::array<float, 3>;

// Greys, colours, negatives, light above 1, black and NaN.
inline std::vector<Rgb> awkward_colours() {
    return {{0.18f, 0.18f, 0.18f}, {0.9f, 0.2f, 0.05f}, {0.02f, 0.4f, 0.7f}, {-0.1f, 0.3f, 2.5f},
            {0, 0, 0},             {6.0f, 5.0f, 7.0f},  {NAN, 0.2f, 0.1f},   {1, 1, 1}};
}

inline bool same_bits(const Rgb& a, const Rgb& b) {
    for (int k = 0; k < 3; ++k)
        if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k])) return false;
    return true;
}

inline float luma(const Rgb& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

}  // namespace orvan::stages_testing
