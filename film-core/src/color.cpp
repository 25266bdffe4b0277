/*
 * Converts between linear light and sRGB, and between RGB and HSV. The encoding curve is the one
 * source of the codes: the float table, the 8-bit table and the run table of Srgb8Codes are all
 * filled from srgb_encode(), so a change to it reaches them together. The two plain tables share
 * one static and are built by the first call that needs either; the run table is a separate static
 * with its own first use. The HSV functions keep no state.
 */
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
        // The codes are rounded from the float table rather than from the curve, so entry i of
        // both tables describes the same value.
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
    // Negative input takes the straight part too, so pow never gets a negative base.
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
    // Adding 0.5 before truncation picks the nearest entry: 0.5 gives 8191.5 + 0.5 = 8192, and 1.0
    // gives 16383.5, cut to 16383.
    return numeric::index_in(c * 16383.0f + 0.5f, kTableSize - 1);
}

std::uint8_t linear_to_srgb8(float x) noexcept { return tables().srgb8[table_index(x)]; }

std::uint8_t Srgb8Codes::exact(float v) noexcept {
    const float e = srgb_encode(numeric::clampf(v, 0.0f, 1.0f));
    return numeric::saturate<std::uint8_t>(std::round(e * 255.0f));
}

// Evaluates the curve at both ends of each run and searches inside only when the codes differ by
// one. The cost is paid once, so that a lookup needs one table read and one comparison.
Srgb8Codes::Srgb8Codes() {
    const auto code = [](std::uint32_t bits) { return exact(std::bit_cast<float>(bits)); };
    for (std::uint32_t r = 0; r < kRuns; ++r) {
        const std::uint32_t first = r << kRunBits, last = first | kInRun;
        const std::uint32_t low = code(first), high = code(last);
        // Larger than any offset within a run, so a run without a step always yields its first
        // code.
        std::uint32_t step = kNoStep;
        if (high == low + 1) {
            // The first float of the run with the higher code.
            std::uint32_t below = first, at = last;
            // Bisection: below keeps the lower code and at the higher one. The distance starts at
            // 32767, so 15 halvings are enough to make them neighbours.
            while (at - below > 1) {
                const std::uint32_t mid = below + (at - below) / 2;
                (code(mid) > low ? at : below) = mid;
            }
            step = at - first;
        } else if (high != low) {
            // Two offsets would not fit one entry, so lookups in such a run fall back to exact().
            step = kSeveralSteps;
        }
        runs_[r] = low | step << 8;
    }
}

const Srgb8Codes& srgb8_codes() {
    static const Srgb8Codes codes;
    return codes;
}

Hsv rgb_to_hsv(const std::array<float, 3>& c) noexcept {
    const float mx = std::fmax(std::fmax(c[0], c[1]), c[2]);
    const float mn = std::fmin(std::fmin(c[0], c[1]), c[2]);
    const float delta = mx - mn;
    float hue = 0.0f;
    if (delta > 0.0f) {
        if (mx == c[0]) {
            // fmod keeps the sign, so hues just below red come out negative: {1, 0, 0.5} gives
            // -0.5, then 5.5, which is 330 degrees.
            float h = std::fmod((c[1] - c[2]) / delta, 6.0f);
            if (h < 0.0f) h += 6.0f;
            hue = 60.0f * h;
        } else if (mx == c[1]) {
            hue = 60.0f * ((c[2] - c[0]) / delta + 2.0f);
        } else {
            hue = 60.0f * ((c[0] - c[1]) / delta + 4.0f);
        }
    }
    return {hue, mx > 0.0f ? delta / mx : 0.0f, mx};
}

std::array<float, 3> hsv_to_rgb(float hue, float saturation, float value) noexcept {
    float wrapped = std::fmod(hue, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    return hue_sector_rgb(wrapped / 60.0f, value * saturation, value);
}

std::array<float, 3> hue_sector_rgb(float h, float chroma, float value) noexcept {
    const float x = chroma * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
    std::array<float, 3> rgb;
    switch (numeric::saturate<int>(std::floor(h))) {
        case 0:
            rgb = {chroma, x, 0};
            break;
        case 1:
            rgb = {x, chroma, 0};
            break;
        case 2:
            rgb = {0, chroma, x};
            break;
        case 3:
            rgb = {0, x, chroma};
            break;
        case 4:
            rgb = {x, 0, chroma};
            break;
        // Sector 5, and also h = 6, which a tiny negative hue can reach when adding 360 rounds up;
        // x is then 0 and the result is pure red.
        default:
            rgb = {chroma, 0, x};
            break;
    }
    // Hue 210, saturation 0.5 and value 0.8 give chroma 0.4, x 0.2 and m 0.4, so {0, 0.2, 0.4}
    // becomes {0.4, 0.6, 0.8}.
    const float m = value - chroma;
    for (float& v : rgb) v += m;
    return rgb;
}

}  // namespace orvan::color
