#pragma once
// The sRGB curve and its process-wide tables (built once on first use, then
// read-only and shared by every thread).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvan::color {

inline constexpr std::size_t kTableSize = 16384;

// encode(v) = 12.92 v for v ≤ 0.0031308, else 1.055 v^0.41666666 − 0.055.
float srgb_encode(float v) noexcept;
// The inverse curve: v ≤ 0.04045 gives v / 12.92, else ((v + 0.055) / 1.055)^2.4.
float srgb_decode(float v) noexcept;

// The names the per-pixel stages use for the two curves.
inline float linear_to_srgb(float v) noexcept { return srgb_encode(v); }
inline float srgb_to_linear(float v) noexcept { return srgb_decode(v); }

// Hue in degrees (0 for a grey), saturation = delta / max (0 for black),
// value = max. Red wins a tie with green or blue, green a tie with blue.
struct Hsv {
    float hue;
    float saturation;
    float value;
};
Hsv rgb_to_hsv(const std::array<float, 3>& rgb) noexcept;
// The hue taken modulo 360 into 0..360, by sectors of 60 degrees.
std::array<float, 3> hsv_to_rgb(float hue, float saturation, float value) noexcept;
// The colour of sector position h6 (hue / 60, 0..6) with the given chroma
// and value: the sector's pair of chroma and x = chroma (1 − |h6 mod 2 − 1|),
// plus value − chroma.
std::array<float, 3> hue_sector_rgb(float h6, float chroma, float value) noexcept;

// Entry i = encode(i / 16383).
std::span<const float, kTableSize> srgb_encode_table();
// Entry i = round(255 × srgb_encode_table()[i]).
std::span<const std::uint8_t, kTableSize> srgb8_table();

// Table index of a linear value: clamped to 0..1, × 16383, + 0.5, truncated;
// NaN gives 0.
std::size_t table_index(float x) noexcept;

// One table lookup: the 8-bit sRGB code of a linear value.
std::uint8_t linear_to_srgb8(float x) noexcept;

}  // namespace orvan::color
