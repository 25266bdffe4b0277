#pragma once
// Spectral sensitivities of the measured stocks, smooth spectra for colours,
// and the light tables that turn a colour into the exposure of each layer.

#include <array>

#include "film/measured_print.h"
#include "film/stock.h"

namespace orvan::spectrum {

inline constexpr std::size_t SAMPLES = 36;  // 380..730 nm in steps of 10
inline constexpr std::size_t LIGHT_TABLE_SIZE = 9;
inline constexpr std::size_t LIGHT_TABLE_ENTRIES = 243;

using Spectrum = std::array<double, SAMPLES>;
using Rows = std::array<std::array<double, SAMPLES>, 3>;

// The colour-matching rows (linear red, green, blue of a spectrum).
const Rows& colour_matching();
// The measured sensitivity set of a stock (red, green, blue layer).
const Rows& sensitivities(MeasuredPrint stock);

// The smooth spectrum whose colour-matching values equal rgb, as closely as
// a damped Gauss-Newton fit of S_j = 1 / (1 + e^−(c0 x_j² + c1 x_j + c2))
// reaches; the flat 0.5 spectrum when no step improves on it.
Spectrum upsample(const std::array<double, 3>& rgb);
// Σ row_j × S_j.
double integrate(const std::array<double, SAMPLES>& row, const Spectrum& s);
// The spectrum's value under row `next` of a three-row set; advances `next`.
double integrate_next(const Rows& rows, std::size_t& next, const Spectrum& s);
// The spectrum's three values under a three-row set.
std::array<double, 3> integrate_rows(const Rows& rows, const Spectrum& s);
// One layer's response to black-body light at `kelvin` relative to `reference`.
double blackbody_response(const std::array<double, SAMPLES>& row, double kelvin, double reference);

struct LightTable {
    std::array<Vec3, LIGHT_TABLE_ENTRIES> entries{};

    // The light table of a light stock, built once and shared.
    static const LightTable& for_stock(MeasuredPrint light);
    // The three layer exposures for a linear colour (negative channels, and
    // channels that are not numbers, as 0).
    Vec3 exposure(const Vec3& rgb) const;
};

using LightSpectra = std::array<Spectrum, LIGHT_TABLE_ENTRIES>;

// Computes the 243 light-table spectra: entry (face × 9 + a) × 9 + b is the
// colour with channel `face` 1 and the next two a / 8 and b / 8, fitted at
// half brightness.
void fill_light_table(LightSpectra& out);
// The 243 light-table spectra, built once and shared.
const LightSpectra& light_table_spectra();
// How often the spectra, and a stock's light table, have been built (0 or 1).
std::size_t light_spectra_builds();
std::size_t light_table_builds(MeasuredPrint light);

}  // namespace orvan::spectrum
