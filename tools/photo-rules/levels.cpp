// The scene levels: the light that each of the 256 sRGB-encoded positions
// i / 255 stands for in the photo's light, rising strictly from 0 to 1.
//
// Only the two ends are fixed: levels 0..4 (0, 0.00038036, 0.00076072,
// 0.00113309, 0.00149490) and 250..255 (0.79712, 0.82680, 0.85967, 0.89750,
// 0.94232, 1.0). Near black they lie about 25 % above the sRGB decoding of
// their position, near white about 17 % below it, with a shoulder over the
// last five levels. Between levels 4 and 250 the level is the sRGB decoding
// of the position times a ratio that runs linearly in the position from the
// ratio at level 4 (1.2313) to the ratio at level 250 (0.8338): the shadows
// open a little, the upper midtones settle towards the shoulder, and middle
// grey (0.18, position 0.461) reads as about 0.191. The product rises
// strictly everywhere (checked when the model is written).
#include "levels.h"

#include <cmath>

namespace photo_rules_gen {
namespace {

double decode(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

constexpr std::array<double, 5> kDark = {0.0, 0.00038036, 0.00076072, 0.00113309, 0.00149490};
constexpr std::array<double, 6> kBright = {0.79712, 0.82680, 0.85967, 0.89750, 0.94232, 1.0};

}  // namespace

std::array<float, orvan::photo_rules::SCENE_LEVELS> scene_levels() {
    std::array<float, orvan::photo_rules::SCENE_LEVELS> out{};
    const double p_dark = 4.0 / 255.0, p_bright = 250.0 / 255.0;
    const double r_dark = kDark[4] / decode(p_dark);
    const double r_bright = kBright[0] / decode(p_bright);
    for (int i = 0; i < 256; ++i) {
        double v;
        if (i < 5) {
            v = kDark[i];
        } else if (i >= 250) {
            v = kBright[i - 250];
        } else {
            const double p = i / 255.0;
            const double t = (p - p_dark) / (p_bright - p_dark);
            v = decode(p) * (r_dark + (r_bright - r_dark) * t);
        }
        out[i] = static_cast<float>(v);
    }
    return out;
}

}  // namespace photo_rules_gen
