/*
 * Works out the printer lights and settings that turn film densities into picture light.
 * `for_negative` makes a neutral print whose lights put scene grey in its place, `controlled`
 * derives a changed copy for an edit, and `print` applies the result to the densities of a pixel.
 * Density times contrast is taken from the lights, so a change of contrast or film silver must
 * also move the lights to hold grey still.
 */
#include "film/print.h"

#include <cmath>

#include "film/film_lanes.h"
#include "film/measured.h"
#include "support/numeric.h"

namespace orvan {

using numeric::clampf;

namespace print {

ChannelCurve scan_curve(float slope) {
    // The floor of 0.1 limits the quotient for a flat layer: slope 0.6 gives 2.25, and 13.5 is the
    // most it can reach.
    return ChannelCurve{0, 2.8f, 1.35f / std::max(slope, 0.1f), 0, 0.3f, 0.25f};
}

std::uint8_t paper_choice(float print_paper) {
    const float r = numeric::round_half_away(print_paper);
    // The negated range test also catches a value that is not a number. 2.5 rounds to 3; −0.5
    // rounds to −1 and gives the own paper.
    if (!(r >= 0 && r <= 4)) return PAPER_OWN;
    return numeric::saturate<std::uint8_t>(r);
}

}  // namespace print

namespace {

float luminance(const Vec3& c) {
    return print::LUMINANCE[0] * c[0] + print::LUMINANCE[1] * c[1] + print::LUMINANCE[2] * c[2];
}

// A control that is not a number acts as 0.
float settled(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace

void Print::set_paper(const Paper& paper) {
    paper_ = paper;
    for (std::size_t l = 0; l < 3; ++l) grey_[l] = print::grey_exposure(paper_.layer(l));
}

float Print::flashed(float exposure) const { return film::lanes::flashed(flash, exposure); }

Print Print::for_negative(const FilmStock& stock, const Paper& paper) {
    const Vec3 g = film::grey_densities(stock);
    Print out;
    out.set_paper(paper);
    if (stock.print) {
        // The measured table is laid out relative to grey, so the lights are grey's densities with
        // no paper exposure added.
        out.lights = g;
        out.measured = MeasuredChoice{*stock.print, 0};
    } else {
        for (std::size_t l = 0; l < 3; ++l) out.lights[l] = out.grey_[l] + g[l];
    }
    return out;
}

Print Print::controlled(const FilmStock& stock, const GreyResponse& grey,
                        const film::Silver& silver, const PrintControls& raw) const {
    PrintControls c = raw;
    c.exposure = settled(c.exposure);
    c.contrast = settled(c.contrast);
    c.warmth = settled(c.warmth);
    c.tint = settled(c.tint);
    c.flash = settled(c.flash);
    c.film_silver = settled(c.film_silver);
    c.print_silver = settled(c.print_silver);
    if (c.paper > PAPER_NEGATIVE) c.paper = PAPER_OWN;
    if (c.exposure == 0 && c.contrast == 0 && c.warmth == 0 && c.tint == 0 && c.flash == 0 &&
        c.film_silver == 0 && c.print_silver == 0 && c.paper == PAPER_OWN)
        return *this;

    // The negative returns early, so exposure, contrast, colour, flash and silver settings do not
    // alter its lights.
    if (c.paper == PAPER_NEGATIVE) {
        Print out = *this;
        out.lights = grey.densities;
        if (measured)
            out.measured = MeasuredChoice{measured->stock, PAPER_NEGATIVE};
        else
            out.measured.reset();
        out.without_print = true;
        return out;
    }

    const Vec3 g = film::grey_densities(stock);
    Vec3 gs = g;
    const float s = silver.film_strength;
    if (s != 0) {
        // Silver adds its strength times the mean density above dmin: 0.6, 0.9 and 1.2 at strength
        // 0.5 lift each layer by 0.45.
        const float lift =
            s * ((g[0] - stock.red.dmin) + (g[1] - stock.green.dmin) + (g[2] - stock.blue.dmin)) /
            3.0f;
        for (std::size_t l = 0; l < 3; ++l) gs[l] = g[l] + lift;
    }
    const float E = 0.30103f * c.exposure;
    const Vec3 shift = {E + print::WARMTH_WEIGHTS[0] * c.warmth + print::TINT_WEIGHTS[0] * c.tint,
                        E + print::WARMTH_WEIGHTS[1] * c.warmth + print::TINT_WEIGHTS[1] * c.tint,
                        E + print::WARMTH_WEIGHTS[2] * c.warmth + print::TINT_WEIGHTS[2] * c.tint};
    const float k = std::exp2(c.contrast);

    Print out = *this;
    if (c.paper == PAPER_SCAN) {
        Paper scan;
        for (std::size_t l = 0; l < 3; ++l) scan.layer(l) = print::scan_curve(grey.slopes[l]);
        out.set_paper(scan);
        // `grey_` already belongs to the scan curves because `set_paper` ran first; taking k × gs
        // from these lights leaves grey at `grey_` − shift.
        for (std::size_t l = 0; l < 3; ++l) out.lights[l] = k * gs[l] + out.grey_[l] - shift[l];
        out.contrast = k;
        out.flash = 0;
        out.colours = print::SCAN_COLOURS;
        out.measured.reset();
        return out;
    }

    // The sum is lights − g + k × gs − shift. With g = gs = 1 and k = 2 the light rises by 1,
    // offsetting the doubled density.
    for (std::size_t l = 0; l < 3; ++l)
        out.lights[l] = lights[l] + (gs[l] - g[l]) + (k - 1) * gs[l] - shift[l];
    out.contrast = k;
    out.flash = clampf(c.flash, 0, 1) * print::FLASH_SCALE;
    if (measured) out.measured = MeasuredChoice{measured->stock, c.paper};

    // Print silver darkens the grey print; find the exposure shift m that
    // gives grey back its luminance without silver, the user's exposure
    // staying on top.
    const float p = silver.print_strength;
    if (p != 0) {
        Print probe = out;
        const auto at = [&](float m) {
            // Adding E back takes the user's exposure out of the comparison, so the search
            // corrects only for silver.
            for (std::size_t l = 0; l < 3; ++l) probe.lights[l] = out.lights[l] + E - m;
            return probe.print(gs);
        };
        const float y0 = luminance(at(0));
        float low = 0, high = 2;
        // The search expects a larger m, hence lower lights, to brighten the print. Thirty
        // halvings narrow 0..2 to about 2e-9; a needed shift above 2 ends near 2.
        for (int i = 0; i < 30; ++i) {
            const float m = (low + high) / 2;
            const float y = luminance(film::Silver::in_print(p, at(m)));
            if (y < y0)
                low = m;
            else
                high = m;
        }
        const float m = (low + high) / 2;
        for (float& light : out.lights) light -= m;
    }
    return out;
}

Vec3 Print::print(const Vec3& d) const { return film::lanes::print(*this, d); }

}  // namespace orvan
