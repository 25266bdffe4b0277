#pragma once
// Lightroom's Color Grading panel: shadow, midtone, highlight and global
// wheels with Blending and Balance, per ProPhoto channel, the channel's own
// display value choosing how much of each tonal wheel it takes. The
// constants were fitted to Lightroom's exports.

#include <array>

namespace orvan {

struct EditParams;
using Rgb = std::array<float, 3>;

namespace grading {

inline constexpr float GRADE_TINT_STRENGTH = 3.02f;
inline constexpr Rgb GRADE_TINT_BALANCE = {0.43f, 0.52f, 0.05f};
inline constexpr float GRADE_HARD_START = 0.12f;
inline constexpr float GRADE_HARD_END = 0.47f;
inline constexpr float GRADE_SOFT_PEAK = 1.46f;
inline constexpr float GRADE_SOFT_END = 1.04f;
inline constexpr float GRADE_MID_CENTRE = 0.52f;
inline constexpr float GRADE_MID_PEAK = 0.69f;
inline constexpr float GRADE_MID_PEAK_BLEND = 0.13f;
inline constexpr float GRADE_MID_REACH = 0.30f;
inline constexpr float GRADE_MID_REACH_BLEND = 0.25f;
inline constexpr float GRADE_BALANCE_STOPS = 1.47f;
inline constexpr float GRADE_GLOBAL_LUM = 0.44f;
inline constexpr float GRADE_LUM_SHIFT = 0.108f;
inline constexpr float GRADE_LUM_ROOM = 0.15f;

// The per-channel tint of a wheel.
Rgb wheel_tint(float hue, float saturation);

struct Weights {
    float shadows, midtones, highlights;
};
// The hard/soft range of the shadow and highlight wheels at u.
float range(float u, float softness);
Weights grade_weights(float display, float blending, float balance);

// A linear value moved by `shift` in display levels, less within 0.15 of
// the end it moves toward.
float shift_display(float v, float shift);

// The four wheels' tints and the luminance shifts, made once per render.
struct Wheels {
    bool on = false;
    Rgb shadow{}, midtone{}, highlight{}, global{};
    Rgb lums{};
    float global_lum = 0, blending = 0, balance = 0;

    static Wheels of(const EditParams& p);
};

// Unchanged (bit for bit) when the eight saturations and luminances are 0.
Rgb colour_grade(const Rgb& rgb, const Wheels& w);
inline Rgb colour_grade(const Rgb& rgb, const EditParams& p) { return colour_grade(rgb, Wheels::of(p)); }

}  // namespace grading
}  // namespace orvan
