/*
 * Runs the layer and silver formulas of the `lanes` functions on one colour at a time. The grey
 * densities alone are put together here: light of 0.18 in each channel is developed first, then
 * mixed among the layers.
 */
#include "film/layers.h"

#include <algorithm>
#include <cmath>

#include "film/film_lanes.h"
#include "film/spectrum.h"

namespace orvan::film {

Vec3 layer_light(const Vec3& light, const FilmStock& stock) {
    return lanes::layer_light(light, stock);
}

Vec3 developed_layers(const Vec3& light, const FilmStock& stock) {
    return lanes::developed_layers(light, stock);
}

Vec3 grey_densities(const FilmStock& stock) {
    const Vec3 d = developed_layers({MIDDLE_GREY, MIDDLE_GREY, MIDDLE_GREY}, stock);
    return stock.mix_layers_among(d, d);
}

Vec3 Silver::in_film(float strength, const Vec3& d, const FilmStock& stock) {
    return lanes::in_film(strength, d, stock);
}

Vec3 Silver::in_print(float strength, const Vec3& p) { return lanes::in_print(strength, p); }

}  // namespace orvan::film
