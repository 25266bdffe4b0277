#pragma once
// The sRGB curve and its process-wide tables (built once on first use, then
// read-only and shared by every thread).

#include <array>
#include <bit>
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

// The exact 8-bit sRGB code of a linear value, round(255 × encode(v)) of v
// clamped to 0..1 (NaN gives 0), as the exports write it, without a power
// per value. The codes rise with v, so each run of 2^15 consecutive floats
// (a 256th of an octave, where the curve climbs by less than half a
// code) holds at most one step: the table keeps each run's first code and
// where in the run its step lies, both found with encode itself.
class Srgb8Codes {
  public:
    Srgb8Codes();

    std::uint8_t operator()(float v) const noexcept {
        if (!(v > 0.0f)) return 0;  // NaN too
        if (v >= 1.0f) return 255;
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        const std::uint32_t run = runs_[bits >> kRunBits];
        const std::uint32_t step = run >> 8;
        if (step == kSeveralSteps) [[unlikely]]
            return exact(v);
        return static_cast<std::uint8_t>((run & 0xFF) + ((bits & kInRun) >= step ? 1u : 0u));
    }

    // round(255 × encode(v)) of v clamped, the codes' definition.
    static std::uint8_t exact(float v) noexcept;

  private:
    static constexpr std::uint32_t kRunBits = 15;
    static constexpr std::uint32_t kInRun = (1u << kRunBits) - 1;
    static constexpr std::uint32_t kNoStep = 1u << kRunBits;  // past every float of the run
    static constexpr std::uint32_t kSeveralSteps = kNoStep + 1;
    // Runs of the floats below 1.0 (whose bits are 0x3F800000).
    static constexpr std::size_t kRuns = 0x3F800000u >> kRunBits;
    std::array<std::uint32_t, kRuns> runs_;  // first code | step << 8
};
const Srgb8Codes& srgb8_codes();

}  // namespace orvan::color
