#pragma once
// How scene light exposes a stock's three dye layers, and the silver an edit
// keeps in the film and in the print. Shared by the stock adjustments, the
// print set-up and the film stage of every pixel.

#include "film/stock.h"

namespace orvan::film {

// Scene light that is log exposure 0.
inline constexpr float MIDDLE_GREY = 0.18f;
// Floor of each layer's light before the logarithm.
inline constexpr float MIN_SCENE_LIGHT = 0.000001f;
// log10 2: one stop in log10 exposure.
inline constexpr float LOG10_2 = 0.30103f;
// Light seen by the three print layers, by rows.
inline constexpr Mat3 PRINT_LAYERS = {
    {{0.6675f, 0.3072f, 0.0253f}, {0.0347f, 0.9328f, 0.0325f}, {0.0159f, 0.0629f, 0.9212f}}};
// Floor of each print layer's light.
inline constexpr float MIN_PRINT_LIGHT = 0.00001f;

// The light each layer sees for linear scene light: the sensitivity matrix,
// or the light stock's light table (with the matrix acting only on the part
// of a colour below 0).
Vec3 layer_light(const Vec3& light, const FilmStock& stock);
// The layer densities for linear scene light, before the layers act on each
// other.
Vec3 developed_layers(const Vec3& light, const FilmStock& stock);
// The densities of scene grey 0.18 after the interlayer effect, the layers'
// own densities standing for their surroundings.
Vec3 grey_densities(const FilmStock& stock);

// Retained silver of an edit: both strengths 0 when none is kept.
struct Silver {
    float film_strength = 0;
    float print_strength = 0;

    bool operator==(const Silver&) const = default;

    // The densities with the film silver added: the same density on every
    // layer, not clamped (it may exceed dmax).
    static Vec3 in_film(float strength, const Vec3& densities, const FilmStock& stock);
    // Print light darkened by the light its three layers hold back.
    static Vec3 in_print(float strength, const Vec3& light);
};

}  // namespace orvan::film
