#pragma once
// CIELAB of linear sRGB light (D65 white, the display's white at L* 100) and
// the CIEDE2000 colour difference: how the built-in stocks are measured
// against each other and against their aims.

#include <array>

namespace orvan::lab {

using Rgb = std::array<float, 3>;

struct Lab {
    double l = 0, a = 0, b = 0;

    double chroma() const;
};

// Linear sRGB (1 = display white) to CIELAB under D65.
Lab of(const Rgb& linear);
// L* alone: the lightness of the light's Rec.709 luminance.
double lightness(double luminance);
// CIEDE2000 with the weights 1, 1, 1.
double delta_e(const Lab& one, const Lab& other);

}  // namespace orvan::lab
