#include "film/layers.h"

#include <algorithm>
#include <cmath>

#include "film/spectrum.h"

namespace orvan::film {

static bool is_identity(const Mat3& m) {
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            if (!(m[r][c] == IDENTITY3[r][c])) return false;
    return true;
}

static Vec3 times(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (std::size_t r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

Vec3 layer_light(const Vec3& light, const FilmStock& stock) {
    const bool plain = is_identity(stock.sensitivity);
    if (!stock.light) return plain ? light : times(stock.sensitivity, light);
    Vec3 below = {std::min(light[0], 0.0f), std::min(light[1], 0.0f), std::min(light[2], 0.0f)};
    if (!plain) below = times(stock.sensitivity, below);
    const Vec3 exposed = spectrum::LightTable::for_stock(*stock.light).exposure(light);
    return {below[0] + exposed[0], below[1] + exposed[1], below[2] + exposed[2]};
}

Vec3 developed_layers(const Vec3& light, const FilmStock& stock) {
    const Vec3 l = layer_light(light, stock);
    Vec3 out{};
    for (std::size_t k = 0; k < 3; ++k) {
        // std::max keeps a NaN light NaN; it never reaches an index unsaturated.
        const float log_h = std::log2(std::max(l[k], MIN_SCENE_LIGHT) / MIDDLE_GREY) * LOG10_2;
        out[k] = stock.layer_density(k, log_h);
    }
    return out;
}

Vec3 grey_densities(const FilmStock& stock) {
    const Vec3 d = developed_layers({MIDDLE_GREY, MIDDLE_GREY, MIDDLE_GREY}, stock);
    return stock.mix_layers_among(d, d);
}

Vec3 Silver::in_film(float strength, const Vec3& d, const FilmStock& stock) {
    if (strength == 0) return d;
    const float s =
        strength *
        ((d[0] - stock.red.dmin) + (d[1] - stock.green.dmin) + (d[2] - stock.blue.dmin)) / 3.0f;
    return {d[0] + s, d[1] + s, d[2] + s};
}

Vec3 Silver::in_print(float strength, const Vec3& p) {
    if (strength == 0) return p;
    float held = 1;
    for (const auto& row : PRINT_LAYERS)
        held *= std::max(row[0] * p[0] + row[1] * p[1] + row[2] * p[2], MIN_PRINT_LIGHT);
    const float f = std::pow(held, strength / 3.0f);
    return {p[0] * f, p[1] * f, p[2] * f};
}

}  // namespace orvan::film
