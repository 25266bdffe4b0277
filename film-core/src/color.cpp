#include "color.h"

#include <cmath>
#include <mutex>

#include "support/numeric.h"

namespace orvan::color {
namespace {

struct Tables {
    std::array<float, kTableSize> encode{};
    std::array<std::uint8_t, kTableSize> srgb8{};
};

const Tables& tables() {
    // A function-local static is the one-time initialisation: concurrent
    // first callers wait for the builder.
    static const Tables t = [] {
        Tables r;
        for (std::size_t i = 0; i < kTableSize; ++i)
            r.encode[i] = srgb_encode(static_cast<float>(i) / 16383.0f);
        for (std::size_t i = 0; i < kTableSize; ++i) {
            const float v = std::round(255.0f * r.encode[i]);
            r.srgb8[i] = static_cast<std::uint8_t>(numeric::clampf(v, 0.0f, 255.0f));
        }
        return r;
    }();
    return t;
}

}  // namespace

float srgb_encode(float v) noexcept {
    if (v <= 0.0031308f) return 12.92f * v;
    return 1.055f * std::pow(v, 0.41666666f) - 0.055f;
}

float srgb_decode(float v) noexcept {
    if (v <= 0.04045f) return v / 12.92f;
    return std::pow((v + 0.055f) / 1.055f, 2.4f);
}

std::span<const float, kTableSize> srgb_encode_table() { return tables().encode; }
std::span<const std::uint8_t, kTableSize> srgb8_table() { return tables().srgb8; }

std::size_t table_index(float x) noexcept {
    const float c = numeric::clampf(x, 0.0f, 1.0f);
    return numeric::index_in(c * 16383.0f + 0.5f, kTableSize - 1);
}

std::uint8_t linear_to_srgb8(float x) noexcept { return tables().srgb8[table_index(x)]; }

}  // namespace orvan::color
