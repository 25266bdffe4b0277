#include "film/film.h"

#include <algorithm>
#include <cmath>

#include "support/numeric.h"

namespace orvan {

using numeric::clampf;

namespace {

// Clamped to 0..1, a value that is not a number as 0.
float unit(float v) { return std::isnan(v) ? 0.0f : clampf(v, 0, 1); }

// A control that is not a number acts as 0, before the stock's cast is added.
float settled(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace

Film Film::prepare(const FilmStock& stock, float push) {
    Film out;
    out.grey = stock.grey_response();
    out.stock = stock.push_pull(push);
    const FilmStock& developed = out.stock;
    const Paper& paper = developed.paper ? *developed.paper : DEFAULT_PAPER;
    if (developed.kind == FilmKind::negative) {
        out.print = Print::for_negative(developed, paper);
    } else if (developed.print) {
        Print p;
        p.set_paper(paper);
        if (developed.curve_fix)
            p.lights = developed.curve_fix->clear;
        else
            p.lights = {developed.red.dmin, developed.green.dmin, developed.blue.dmin};
        p.measured = MeasuredChoice{*developed.print, 0};
        out.print = p;
    }
    return out;
}

Film Film::controlled(const PrintControls& controls) const {
    Film out = *this;
    const bool negative = stock.kind == FilmKind::negative;
    // A paper outside 0..4 is the own paper, as `print::paper_choice` gives it.
    const std::uint8_t paper = controls.paper <= PAPER_NEGATIVE ? controls.paper : PAPER_OWN;
    out.silver.film_strength = unit(controls.film_silver) *
                               (negative ? film::FILM_SILVER_NEGATIVE : film::FILM_SILVER_SLIDE);
    out.silver.print_strength =
        negative && paper <= PAPER_CINEMA ? unit(controls.print_silver) * film::PRINT_SILVER : 0.0f;
    if (negative && print) {
        PrintControls c = controls;
        c.paper = paper;
        c.warmth = settled(controls.warmth) + stock.print_cast[0];
        c.tint = settled(controls.tint) + stock.print_cast[1];
        out.print = print->controlled(stock, grey, out.silver, c);
    }
    return out;
}

namespace film {

float grain_shape(float above) {
    const float t = std::max(above / GRAIN_REFERENCE_DENSITY, 0.0f);
    return t * std::exp(1 - t);
}

static float grain_factor(const FilmStock& stock, std::size_t layer, float above) {
    if (!stock.grain_curve) return grain_shape(above);
    const auto& row = (*stock.grain_curve)[layer];
    const float t = clampf(above / GRAIN_CURVE_STEP, 0, 7);
    const std::size_t i = numeric::index_in(t, 6);
    return row[i] + (t - static_cast<float>(i)) * (row[i + 1] - row[i]);
}

Vec3 film_stage_among(const Vec3& light, const Film& film, const Vec4& grain,
                      const std::optional<Vec3>& around) {
    return film_stage_developed(developed_layers(light, film.stock), film, grain, around);
}

Vec3 film_stage_developed(const Vec3& own, const Film& film, const Vec4& grain,
                          const std::optional<Vec3>& around) {
    const FilmStock& stock = film.stock;
    Vec3 d = stock.mix_layers_among(own, around ? *around : own);
    if (grain[0] != 0 || grain[1] != 0 || grain[2] != 0) {
        for (std::size_t k = 0; k < 3; ++k) {
            const ChannelCurve& c = stock.layer(k);
            const float above = d[k] - c.dmin;
            const float sigma = stock.grain_sigma(k, above);
            float even = grain[k] * sigma;
            const float spread = grain[3] * sigma;
            if (spread > 0)
                even = even + (even * even - spread * spread) / (6 * std::max(above, spread));
            d[k] = clampf(d[k] + even, c.dmin, c.dmax);
        }
    }
    d = Silver::in_film(film.silver.film_strength, d, stock);
    if (!film.print)
        return {curve::density_to_light(d[0] - stock.red.dmin),
                curve::density_to_light(d[1] - stock.green.dmin),
                curve::density_to_light(d[2] - stock.blue.dmin)};
    return Silver::in_print(film.silver.print_strength, film.print->print(d));
}

}  // namespace film

float FilmStock::grain_sigma(std::size_t layer, float above) const {
    return film::grain_factor(*this, layer, above) * grain;
}

}  // namespace orvan
