/*
 * Builds the film for a render in two steps and runs the film stage for one pixel. prepare
 * develops the stock and sets up its print; controlled then returns a copy with the edit's silver
 * strengths and, for a negative, a print adjusted to the controls. The stage functions read that
 * film and pass single floats through the arithmetic shared with the eight-lane form.
 */
#include "film/film.h"

#include <algorithm>
#include <cmath>

#include "film/film_lanes.h"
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
    // Taken from the stock as given, not from the developed one: controlled later hands both to
    // the print.
    out.grey = stock.grey_response();
    out.stock = stock.push_pull(push);
    const FilmStock& developed = out.stock;
    const Paper& paper = developed.paper ? *developed.paper : DEFAULT_PAPER;
    if (developed.kind == FilmKind::negative) {
        out.print = Print::for_negative(developed, paper);
    } else if (developed.print) {
        Print p;
        p.set_paper(paper);
        // The print looks its table up at contrast × density − lights, so the densities of clear
        // film serve as the zero point there.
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
    // Both silver strengths are set before the print is adjusted, since print->controlled below is
    // given out.silver.
    out.silver.film_strength = unit(controls.film_silver) *
                               (negative ? film::FILM_SILVER_NEGATIVE : film::FILM_SILVER_SLIDE);
    out.silver.print_strength =
        negative && paper <= PAPER_CINEMA ? unit(controls.print_silver) * film::PRINT_SILVER : 0.0f;
    // A slide's print passes through unchanged; only its film silver follows the controls.
    if (negative && print) {
        PrintControls c = controls;
        c.paper = paper;
        // Settled before the sum, so a NaN control still leaves the stock's own cast in place.
        c.warmth = settled(controls.warmth) + stock.print_cast[0];
        c.tint = settled(controls.tint) + stock.print_cast[1];
        out.print = print->controlled(stock, grey, out.silver, c);
    }
    return out;
}

namespace film {

float grain_shape(float above) { return lanes::grain_shape(above); }

Vec3 film_stage_among(const Vec3& light, const Film& film, const Vec4& grain,
                      const std::optional<Vec3>& around) {
    return film_stage_developed(developed_layers(light, film.stock), film, grain, around);
}

Vec3 film_stage_developed(const Vec3& own, const Film& film, const Vec4& grain,
                          const std::optional<Vec3>& around) {
    // Without surroundings the pixel's own densities stand in for them, so the interlayer mix acts
    // within the pixel.
    return lanes::film_stage_developed(own, film, grain, around ? *around : own);
}

}  // namespace film

float FilmStock::grain_sigma(std::size_t layer, float above) const {
    return film::lanes::grain_sigma(*this, layer, above);
}

}  // namespace orvan
