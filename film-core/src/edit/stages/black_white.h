#pragma once
// The black-and-white mix: a grey from the Rec.709-like GRAY_LUMA weights,
// lightened or darkened by eight hue bands (the settings gray_red ..
// gray_magenta, each scaled by its gain, plus the band's own pull when the
// setting is 0), the more the more saturated the colour.

#include <array>

namespace orvan {

struct EditParams;
using Rgb = std::array<float, 3>;

namespace black_white {

inline constexpr Rgb GRAY_LUMA = {0.101f, 0.798f, 0.101f};
inline constexpr float GRAY_HUE_GAMMA = 1.8f;
inline constexpr float GRAY_SAT_POWER = 0.56f;
inline constexpr float GRAY_SAT_KNEE = 0.01f;
inline constexpr float GRAY_ROLLOFF = 1.16f;
inline constexpr float GRAY_DARKEN_POWER = 1.28f;

struct GrayBand {
    float centre, flat, left, right, gain, style;
};
inline constexpr std::array<GrayBand, 8> GRAY_BANDS = {{
    {1.0f, 0.0f, 40.0f, 40.5f, 4.64f, 1.22f},
    {35.8f, 0.0f, 37.8f, 23.0f, 2.08f, 0.53f},
    {55.9f, 0.0f, 20.2f, 30.3f, 4.25f, 0.09f},
    {98.0f, 13.0f, 45.5f, 62.5f, 2.11f, -0.07f},
    {163.5f, 0.0f, 64.1f, 59.7f, 4.05f, -0.32f},
    {246.4f, 0.0f, 92.3f, 34.7f, 3.82f, -0.33f},
    {272.6f, 6.1f, 51.9f, 55.8f, 2.97f, 0.68f},
    {326.2f, 0.0f, 51.5f, 33.2f, 4.57f, 0.88f},
}};

// 1 within `flat` degrees of the centre, falling as cos² to 0 at `left`
// below and `right` above.
float band_weight(const GrayBand& band, float hue);
// 7.585776 s below the knee 0.01, else s^0.56.
float saturation_pull(float saturation);
// Lighter greys gain less (none at or above 1); a pull of −1.8466 stops or
// less gives black.
float lighten_or_darken(float grey, float stops);

// The grey of the mix in all three channels.
Rgb black_and_white(const Rgb& rgb, const EditParams& p);

}  // namespace black_white
}  // namespace orvan
