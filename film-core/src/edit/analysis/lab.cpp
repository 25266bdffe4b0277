/*
 * Turns linear sRGB light into CIELAB in double precision and measures how far two such colours
 * differ. One response function serves both the full conversion and the lightness alone, so L*
 * follows the same curve in both. The difference first stretches a for weak colours, then takes
 * differences and means of lightness, chroma and hue, and weighs and combines them.
 */
#include "edit/analysis/lab.h"

#include <cmath>
#include <numbers>

namespace orvan::lab {

namespace {

constexpr double EPSILON = 216.0 / 24389.0;
constexpr double KAPPA = 24389.0 / 27.0;

// The branches meet at EPSILON: KAPPA × EPSILON is 8, so the line gives 24/116 = 6/29, the cube
// root of 216/24389. The line keeps the slope finite near black.
double f(double t) { return t > EPSILON ? std::cbrt(t) : (KAPPA * t + 16.0) / 116.0; }

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The hue angle in degrees, 0..360; 0 for a grey.
double hue(double b, double a) {
    if (a == 0 && b == 0) return 0;
    const double h = degrees(std::atan2(b, a));
    // atan2 gives −180..180, so −90 becomes 270.
    return h < 0 ? h + 360 : h;
}

}  // namespace

double Lab::chroma() const { return std::hypot(a, b); }

double lightness(double y) { return 116.0 * f(y) - 16.0; }

Lab of(const Rgb& c) {
    const double r = c[0], g = c[1], b = c[2];
    // sRGB primaries to XYZ, then relative to the D65 white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = f(x), fy = f(y), fz = f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double delta_e(const Lab& p, const Lab& q) {
    const double c_mean = (p.chroma() + q.chroma()) / 2;
    const double c7 = std::pow(c_mean, 7);
    // g is 0.5 at zero chroma and falls towards 0 for strong colours, so a is stretched most near
    // grey.
    const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
    const double a1 = p.a * (1 + g), a2 = q.a * (1 + g);
    const double c1 = std::hypot(a1, p.b), c2 = std::hypot(a2, q.b);
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);

    const double dl = q.l - p.l;
    const double dc = c2 - c1;
    double dh = 0;
    if (c1 * c2 != 0) {
        dh = h2 - h1;
        // Takes the short way round the circle: hues 350 and 10 give −340, which becomes 20.
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dhh = 2 * std::sqrt(c1 * c2) * std::sin(radians(dh / 2));

    const double l_mean = (p.l + q.l) / 2;
    const double cp_mean = (c1 + c2) / 2;
    // A grey has hue 0, so with one grey the plain sum is already the other colour's hue and must
    // not be halved.
    double h_mean = h1 + h2;
    if (c1 * c2 != 0) {
        // Averages along the shorter arc: 350 and 10 sum to 360, and the mean is 0, not 180.
        if (std::abs(h1 - h2) <= 180)
            h_mean /= 2;
        else
            h_mean = h_mean < 360 ? (h_mean + 360) / 2 : (h_mean - 360) / 2;
    }
    const double t =
        1 - 0.17 * std::cos(radians(h_mean - 30)) + 0.24 * std::cos(radians(2 * h_mean)) +
        0.32 * std::cos(radians(3 * h_mean + 6)) - 0.20 * std::cos(radians(4 * h_mean - 63));
    const double l50 = (l_mean - 50) * (l_mean - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double sc = 1 + 0.045 * cp_mean;
    const double sh = 1 + 0.015 * cp_mean * t;
    const double cp7 = std::pow(cp_mean, 7);
    const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
    const double turn = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double rt = -std::sin(radians(2 * turn)) * rc;
    const double el = dl / sl, ec = dc / sc, eh = dhh / sh;
    return std::sqrt(el * el + ec * ec + eh * eh + rt * ec * eh);
}

}  // namespace orvan::lab
