#pragma once
// The Calibration panel: each primary turned about the grey axis and moved
// away from grey, white kept white, and a shadow tint that fades out at
// middle grey.

#include <array>

namespace orvan {

struct EditParams;
using Rgb = std::array<float, 3>;

namespace calibration {

inline constexpr float CALIB_HUE_DEGREES = 30.0f;
inline constexpr float CALIB_SATURATION = 0.5f;
inline constexpr float CALIB_SHADOW_TINT_STOPS = 0.5f;
inline constexpr float CALIB_SHADOW_REACH = 0.18f;

// A pure primary turned by hue × 30 degrees and scaled from grey by
// 1 + saturation × 0.5.
Rgb primary(const Rgb& pure, float hue, float saturation);

// The moved primaries, their white-keeping scales and the shadow tint's
// gains, made once per render.
struct Calibration {
    bool on = false;
    Rgb red{}, green{}, blue{}, scale{};
    bool shadow_tint = false;
    Rgb gains{};

    static Calibration of(const EditParams& p);
};

// Unchanged (bit for bit) when all seven settings are exactly 0.
Rgb calibrate(const Rgb& rgb, const Calibration& c);
inline Rgb calibrate(const Rgb& rgb, const EditParams& p) { return calibrate(rgb, Calibration::of(p)); }

}  // namespace calibration
}  // namespace orvan
