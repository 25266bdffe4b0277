#pragma once
// The film stage's arithmetic, written once for one pixel (V = float) and
// for eight pixels side by side (V = vector_math::Lanes, one Lanes a
// channel): the layer curves, development, the interlayer mix, grain,
// silver and the print. The one-pixel functions of curve.h, stock.h,
// layers.h, print.h and film.h are these with V = float; the render runs
// its rows through them with V = Lanes. Both give the same bits for every
// pixel: each lane takes the operations of the one-float form in the same
// order, the exponentials and logarithms come from vector_math, and what
// differs between pixels only in data (a table cell, a branch on a value)
// is chosen lane by lane. Branches on the stock or the settings are the
// same for all eight.

#include <array>
#include <cstddef>
#include <optional>

#include "film/curve_lanes.h"
#include "film/film.h"
#include "film/layers.h"
#include "film/measured.h"
#include "film/print.h"
#include "film/spectrum.h"
#include "film/stock.h"
#include "support/numeric.h"
#include "support/vector_math.h"

namespace orvan::film::lanes {

namespace vm = vector_math;
using vm::Lanes;

template <class V>
using Trio = std::array<V, 3>;

// f of each lane (or of the one float): for lookups in tables.
template <class F>
float each(F&& f, float x) {
    return f(x);
}
template <class F>
Lanes each(F&& f, const Lanes& x) {
    Lanes out;
    for (std::size_t i = 0; i < vm::LANES; ++i) out[i] = f(x[i]);
    return out;
}
// f of each lane's three values, giving three.
template <class F>
Vec3 each3(F&& f, const Trio<float>& x) {
    return f(Vec3{x[0], x[1], x[2]});
}
template <class F>
Trio<Lanes> each3(F&& f, const Trio<Lanes>& x) {
    Trio<Lanes> out;
    for (std::size_t i = 0; i < vm::LANES; ++i) {
        const Vec3 r = f(Vec3{x[0][i], x[1][i], x[2][i]});
        for (std::size_t c = 0; c < 3; ++c) out[c][i] = r[c];
    }
    return out;
}

template <class V>
V layer_density(const FilmStock& stock, std::size_t l, const V& log_h) {
    const ChannelCurve& c = stock.layer(l);
    const V d = stock.kind == FilmKind::negative ? negative_curve(log_h, c) : film_curve(log_h, c);
    if (!stock.curve_fix) return d;
    if (!usable(c)) return vm::splat<V>(c.dmin);
    const CurveFix& fix = *stock.curve_fix;
    return vm::clamp(d + each([&](float h) { return fix.density(l, c, h); }, log_h), c.dmin,
                     c.dmax);
}

template <class V>
Trio<V> times(const Mat3& m, const Trio<V>& v) {
    Trio<V> out;
    for (std::size_t r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

inline bool is_identity(const Mat3& m) {
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            if (!(m[r][c] == IDENTITY3[r][c])) return false;
    return true;
}

// The light each layer takes: through the sensitivity matrix, or the
// stock's spectral table (negative light through the matrix alone).
template <class V>
Trio<V> layer_light(const Trio<V>& light, const FilmStock& stock) {
    const bool plain = is_identity(stock.sensitivity);
    if (!stock.light) return plain ? light : times(stock.sensitivity, light);
    Trio<V> below = {vm::min(light[0], 0.0f), vm::min(light[1], 0.0f), vm::min(light[2], 0.0f)};
    if (!plain) below = times(stock.sensitivity, below);
    const spectrum::LightTable& table = spectrum::LightTable::for_stock(*stock.light);
    const Trio<V> exposed = each3([&](const Vec3& c) { return table.exposure(c); }, light);
    return {below[0] + exposed[0], below[1] + exposed[1], below[2] + exposed[2]};
}

template <class V>
Trio<V> developed_layers(const Trio<V>& light, const FilmStock& stock) {
    const Trio<V> l = layer_light(light, stock);
    Trio<V> out;
    for (std::size_t k = 0; k < 3; ++k) {
        // max keeps a NaN light NaN; it never reaches an index unsaturated.
        const V log_h = vm::log2(vm::max(l[k], MIN_SCENE_LIGHT) / MIDDLE_GREY) * LOG10_2;
        out[k] = layer_density(stock, k, log_h);
    }
    return out;
}

template <class V>
Trio<V> mix_layers_among(const FilmStock& stock, const Trio<V>& own, const Trio<V>& around) {
    if (!stock.mixes_layers()) return own;
    Trio<V> out;
    for (std::size_t r = 0; r < 3; ++r) {
        V sum = vm::splat<V>(0.0f);
        for (std::size_t c = 0; c < 3; ++c) {
            const V above = (c == r ? own[c] : around[c]) - stock.layer(c).dmin;
            sum = sum + stock.interlayer[r][c] * above;
        }
        const ChannelCurve& cr = stock.layer(r);
        out[r] = usable(cr) ? vm::clamp(cr.dmin + sum, cr.dmin, cr.dmax) : vm::splat<V>(cr.dmin);
    }
    return out;
}

template <class V>
V grain_shape(const V& above) {
    const V t = vm::max(above / GRAIN_REFERENCE_DENSITY, 0.0f);
    return t * vm::exp(1.0f - t);
}

template <class V>
V grain_sigma(const FilmStock& stock, std::size_t layer, const V& above) {
    if (!stock.grain_curve) return grain_shape(above) * stock.grain;
    const auto& row = (*stock.grain_curve)[layer];
    const V factor = each(
        [&](float a) {
            const float t = numeric::clampf(a / GRAIN_CURVE_STEP, 0, 7);
            const std::size_t i = numeric::index_in(t, 6);
            return row[i] + (t - static_cast<float>(i)) * (row[i + 1] - row[i]);
        },
        above);
    return factor * stock.grain;
}

template <class V>
Trio<V> in_film(float strength, const Trio<V>& d, const FilmStock& stock) {
    if (strength == 0) return d;
    const V s = strength *
                ((d[0] - stock.red.dmin) + (d[1] - stock.green.dmin) + (d[2] - stock.blue.dmin)) /
                3.0f;
    return {d[0] + s, d[1] + s, d[2] + s};
}

template <class V>
Trio<V> in_print(float strength, const Trio<V>& p) {
    if (strength == 0) return p;
    V held = vm::splat<V>(1.0f);
    for (const auto& row : PRINT_LAYERS)
        held = held * vm::max(row[0] * p[0] + row[1] * p[1] + row[2] * p[2], MIN_PRINT_LIGHT);
    const V f = vm::pow(held, strength / 3.0f);
    return {p[0] * f, p[1] * f, p[2] * f};
}

template <class V>
V flashed(float flash, const V& exposure) {
    if (flash == 0) return exposure;
    return vm::log10(vm::exp10(exposure) * (1 - flash) + flash);
}

// The measured table's light: the table's value, then its gamma.
template <class V>
Trio<V> table_light(const measured::PrintTable& table, const Trio<V>& at) {
    const Trio<V> v = each3([&](const Vec3& a) { return table.linear(a); }, at);
    return {vm::pow(v[0], measured::PRINT_TABLE_GAMMA), vm::pow(v[1], measured::PRINT_TABLE_GAMMA),
            vm::pow(v[2], measured::PRINT_TABLE_GAMMA)};
}

template <class V>
Trio<V> print(const Print& p, const Trio<V>& d) {
    Trio<V> e;
    for (std::size_t l = 0; l < 3; ++l) e[l] = p.lights[l] - p.contrast * d[l];
    if (p.measured) {
        for (V& v : e) v = flashed(p.flash, v);
        return table_light(measured::print_table(p.measured->stock, p.measured->variant),
                           Trio<V>{-e[0], -e[1], -e[2]});
    }
    if (p.without_print)
        return {density_to_light(d[0]), density_to_light(d[1]), density_to_light(d[2])};
    const Paper& paper = p.paper();
    const Vec3& grey = p.grey_exposures();
    if (p.colours) {
        Trio<V> t;
        for (std::size_t l = 0; l < 3; ++l) t[l] = (e[l] - grey[l]) * paper.layer(l).gamma;
        for (std::size_t l = 0; l < 3; ++l) {
            const auto& row = (*p.colours)[l];
            const V u = row[0] * t[0] + row[1] * t[1] + row[2] * t[2];
            e[l] = e[l] + (u - t[l]) / paper.layer(l).gamma;
        }
    }
    Trio<V> out;
    for (std::size_t l = 0; l < 3; ++l) {
        const ChannelCurve& curve = paper.layer(l);
        if (p.flash != 0) e[l] = grey[l] + flashed(p.flash, e[l] - grey[l]);
        out[l] = density_to_light(negative_curve(e[l], curve) - curve.dmin);
    }
    return out;
}

// The film stage from the pixel's own layer densities and those around it
// (`around` = `own` when the layers do not spread); `grain` the noise of
// the three layers and its spread.
template <class V>
Trio<V> film_stage_developed(const Trio<V>& own, const Film& film, const std::array<V, 4>& grain,
                             const Trio<V>& around) {
    const FilmStock& stock = film.stock;
    Trio<V> d = mix_layers_among(stock, own, around);
    const auto grained = (grain[0] != 0.0f) | (grain[1] != 0.0f) | (grain[2] != 0.0f);
    if (vm::any(grained)) {
        for (std::size_t k = 0; k < 3; ++k) {
            const ChannelCurve& c = stock.layer(k);
            const V above = d[k] - c.dmin;
            const V sigma = grain_sigma(stock, k, above);
            V even = grain[k] * sigma;
            const V spread = grain[3] * sigma;
            even = vm::select(
                spread > 0.0f,
                even + (even * even - spread * spread) / (6.0f * vm::max(above, spread)), even);
            d[k] = vm::select(grained, vm::clamp(d[k] + even, c.dmin, c.dmax), d[k]);
        }
    }
    d = in_film(film.silver.film_strength, d, stock);
    if (!film.print)
        return {density_to_light(d[0] - stock.red.dmin), density_to_light(d[1] - stock.green.dmin),
                density_to_light(d[2] - stock.blue.dmin)};
    return in_print(film.silver.print_strength, print(*film.print, d));
}

}  // namespace orvan::film::lanes
