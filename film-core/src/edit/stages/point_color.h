#pragma once
// Lightroom's Point Color: up to eight picked colours, each moving the hue,
// saturation and luminance of the pixels that resemble it, in ProPhoto HSV.
// Only the change is converted back to linear sRGB, so what the ProPhoto
// clamp cut off is kept.

#include <array>

namespace orvan {

struct PointColor;
struct PointColors;
using Rgb = std::array<float, 3>;

namespace point_color {

inline constexpr float POINT_HUE_DEGREES = 34.8f;
inline constexpr float POINT_SATURATION_GAIN = 0.895f;
inline constexpr float POINT_LUMINANCE_GAIN = 0.477f;
inline constexpr float POINT_LUMINANCE_GAMMA = 2.1f;
inline constexpr float VARIANCE_HUE = 0.97f;
inline constexpr float VARIANCE_SATURATION = 0.55f;
inline constexpr float VARIANCE_LUMINANCE = 0.19f;
inline constexpr float VARIANCE_REACH = 0.73f;
inline constexpr float SKIRT_FLOOR = 0.032f;
inline constexpr float PLATEAU_ABOVE = 0.023f;
inline constexpr float OWN_PLATEAU = 0.18f;
inline constexpr float OWN_HUE_PLATEAU = 1.0f / 6.0f;
inline constexpr float OWN_HUE_SKIRT = 1.0f / 3.0f;
inline constexpr float HUE_SKIRT_FLOOR = 0.1f;
inline constexpr float GREY_FADE = 0.1f;
inline constexpr float LEAST_LIKENESS = 0.0001f;

// A plateau pair (at range 0, per unit of range) and a skirt triple (at
// ranges 0, 0.5 and 1).
struct Reach {
    std::array<float, 2> plateau;
    std::array<float, 3> skirt;
};
inline constexpr Reach HUE_REACH = {{10.1f, 5.7f}, {13.8f, 16.5f, 15.1f}};
inline constexpr Reach SATURATION_REACH = {{0.071f, 0.142f}, {0.217f, 0.488f, 0.494f}};
inline constexpr Reach LUMINANCE_REACH = {{0.109f, 0.071f}, {0.384f, 0.479f, 0.516f}};

// The signed shortest turn from a to b in degrees, −180..180.
float turn_between(float a, float b);
float shift_factor(float shift, float gain);
float reach_plateau(const Reach& reach, float r);
float reach_skirt(const Reach& reach, float r);
float fall_off(float x, float skirt);
// How much a level belongs to the range around `pick`.
float level_likeness(float level, float pick, const std::array<float, 4>& points,
                     const Reach& reach, float r);
// How much a ProPhoto HSV colour resembles the swatch, 0..1.
float likeness(const PointColor& swatch, float h, float s, float v);

// Unchanged (bit for bit) when no slot is in use.
Rgb point_color(const Rgb& rgb, const PointColors& colours);

}  // namespace point_color
}  // namespace orvan
