/*
 * The sliders become one gain per cone, multiplied in between a conversion to scene light and one
 * back. The two matrices must stay inverses of each other, or even tiny slider values would shift
 * colours.
 */
#include "edit/stages/white_balance.h"

#include <algorithm>
#include <cmath>

#include "edit/settings/params.h"
#include "edit/stages/scene_light.h"

namespace orvan::white_balance {

Rgb cone_stops(float temperature, float tint) {
    const float warm = temperature * TEMPERATURE_CONE_STOPS;
    const float magenta = tint * TINT_CONE_STOPS;
    const float red_share = TINT_RED_SHARE - TINT_RED_BEND * magenta;
    Rgb stops{warm + red_share * magenta, TEMPERATURE_GREEN_SHARE * warm, magenta};
    // Only lifts remain: temperature −1 gives {−0.5, −0.395, 0}, which becomes {0, 0.105, 0.5}.
    const float least = std::min({stops[0], stops[1], stops[2]});
    for (float& s : stops) s -= least;
    return stops;
}

Rgb lightroom_white_balance(const Rgb& rgb, float temperature, float tint) {
    // The round trip through scene light and both matrices would round, so resting sliders skip
    // it.
    if (temperature == 0.0f && tint == 0.0f) return rgb;
    const Rgb stops = cone_stops(temperature, tint);
    const Rgb s = scene_light::to_scene(rgb);
    const float top = std::max({scene_light::scene_white(), s[0], s[1], s[2]});
    Rgb cones = scene_light::mul(PROPHOTO_TO_CONES, s);
    for (int k = 0; k < 3; ++k) cones[k] *= std::exp2(stops[k]);
    Rgb c = scene_light::mul(CONES_TO_PROPHOTO, cones);
    for (float& v : c) v = std::min(v, top);
    return scene_light::from_scene(c);
}

bool uses_lightroom_white_balance(const EditParams& p) {
    return p.film_amount == 0.0f && p.metered_ev == 0.0f;
}

}  // namespace orvan::white_balance
