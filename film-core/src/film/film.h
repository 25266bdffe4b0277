#pragma once
// A film stock made ready for one render, and the film stage that turns a
// pixel's scene light into the light of the finished picture. A `Film` is
// built once per render and then only read, by every worker at once.

#include <array>
#include <optional>

#include "film/layers.h"
#include "film/print.h"
#include "film/stock.h"

namespace orvan {

using Vec4 = std::array<float, 4>;

struct Film {
    // The stock after every adjustment and development.
    FilmStock stock;
    // Absent for a slide without a print stock.
    std::optional<Print> print;
    // Grey densities and slopes of the stock before push or pull.
    GreyResponse grey;
    film::Silver silver;

    // Develops `stock` by `push` stops and sets up its print.
    static Film prepare(const FilmStock& stock, float push);
    // The film with the edit's print controls and silver strengths.
    Film controlled(const PrintControls& controls) const;
};

namespace film {

// Density step between the points of a grain curve.
inline constexpr float GRAIN_CURVE_STEP = 0.3f;
// Density above the base at which the default grain shape peaks.
inline constexpr float GRAIN_REFERENCE_DENSITY = 1.0f;
// Film silver strength per unit of `film_silver`.
inline constexpr float FILM_SILVER_NEGATIVE = 0.25f;
inline constexpr float FILM_SILVER_SLIDE = 0.45f;
// Print silver strength per unit of `print_silver`.
inline constexpr float PRINT_SILVER = 0.45f;

// The default grain factor at `above` density over the base: 0 at the base,
// 1 at the reference density, falling off beyond.
float grain_shape(float above);

// The linear light of the finished picture at one pixel. `grain` is the
// red, green and blue grain noise and its spread (all 0 without grain);
// `around` the densities of the surroundings, absent when the interlayer
// effect has no reach.
Vec3 film_stage_among(const Vec3& light, const Film& film, const Vec4& grain,
                      const std::optional<Vec3>& around);
// The same from the pixel's own layer densities, developed_layers(light,
// film.stock), worked out before (the layer pass keeps them).
Vec3 film_stage_developed(const Vec3& own, const Film& film, const Vec4& grain,
                          const std::optional<Vec3>& around);

}  // namespace film
}  // namespace orvan
