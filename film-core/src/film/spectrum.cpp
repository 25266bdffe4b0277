/*
 * Estimates how a film stock responds to linear RGB light by way of spectra. Smooth spectra are
 * fitted once to a grid of colours and shared by the stocks; a stock's light table weights them
 * with its sensitivities on first request, and `exposure` interpolates in that table. Both results
 * sit in once-only cells, and building a table asks for the spectra but never the reverse, so the
 * two waits cannot lock each other. The light balance uses the same kind of sample rows, with
 * black-body ratios in place of fitted spectra.
 */
#include "film/spectrum.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "film/spectrum_data.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan::spectrum {
namespace {

// Rows for linear red, green and blue, each with 36 samples from 380 to 730 nm in steps of 10 nm.
// Some weights are negative, so a spectrum that is positive throughout can still integrate to a
// negative channel.
constexpr Rows COLOUR_MATCHING = {{
    {0.000034,  0.000123,  0.000658,  0.002214,  0.006942,  0.012903,  0.016923,  0.012429,
     0.000484,  -0.015101, -0.031029, -0.042664, -0.060353, -0.080949, -0.091502, -0.085274,
     -0.058119, -0.019899, 0.029557,  0.084346,  0.142448,  0.179220,  0.213253,  0.216114,
     0.189170,  0.139456,  0.100615,  0.061792,  0.036702,  0.020282,  0.010409,  0.004480,
     0.002331,  0.001217,  0.000505,  0.000283},
    {-0.000032, -0.000115, -0.000619, -0.002114, -0.006772, -0.013136, -0.018816, -0.017704,
     -0.010298, 0.002841,  0.019609,  0.035518,  0.059202,  0.091114,  0.122553,  0.146320,
     0.148425,  0.143609,  0.124544,  0.098433,  0.070542,  0.038016,  0.014644,  -0.001975,
     -0.009775, -0.010557, -0.009141, -0.006172, -0.003851, -0.002179, -0.001137, -0.000495,
     -0.000258, -0.000135, -0.000056, -0.000031},
    {0.000254,  0.000921,  0.004989,  0.017151,  0.055733,  0.113433,  0.180081,  0.208695,
     0.200865,  0.152995,  0.097409,  0.050456,  0.025990,  0.008570,  -0.005003, -0.012337,
     -0.015915, -0.017435, -0.016517, -0.014391, -0.011926, -0.008449, -0.006079, -0.004000,
     -0.002454, -0.001379, -0.000796, -0.000416, -0.000223, -0.000117, -0.000057, -0.000024,
     -0.000012, -0.000006, -0.000003, -0.000002},
}};

// Position of sample j for the spectrum model, −1 at 380 nm to +1 at 730 nm.
double position(std::size_t j) { return (10.0 * static_cast<double>(j) - 175.0) / 175.0; }

using Coefficients = std::array<double, 3>;
using Vec3d = std::array<double, 3>;

// A quadratic in x passed through a sigmoid, which keeps the samples between 0 and 1 whatever the
// coefficients. All coefficients 0 give a flat 0.5, the starting point of the fit.
Spectrum model(const Coefficients& c) {
    Spectrum s;
    for (std::size_t j = 0; j < SAMPLES; ++j) {
        const double x = position(j);
        s[j] = 1 / (1 + std::exp(-(c[0] * x * x + c[1] * x + c[2])));
    }
    return s;
}

Vec3d residual(const std::array<double, 3>& rgb, const Spectrum& s) {
    const Vec3d v = integrate_rows(COLOUR_MATCHING, s);
    return {rgb[0] - v[0], rgb[1] - v[1], rgb[2] - v[2]};
}

double norm2(const Vec3d& r) { return r[0] * r[0] + r[1] * r[1] + r[2] * r[2]; }

// A × Δ = g by the adjugate and the determinant.
Vec3d solve3(const std::array<Vec3d, 3>& a, const Vec3d& g) {
    // The cofactors of the first row serve twice: for the determinant and as the first column of
    // the adjugate. The division has no test for a determinant of 0; `upsample` damps the matrix
    // beforehand and rejects results that are not finite.
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    const std::array<Vec3d, 3> adj = {{
        {c00, a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][1] * a[1][2] - a[0][2] * a[1][1]},
        {c01, a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2]},
        {c02, a[0][1] * a[2][0] - a[0][0] * a[2][1], a[0][0] * a[1][1] - a[0][1] * a[1][0]},
    }};
    Vec3d d;
    for (std::size_t r = 0; r < 3; ++r)
        d[r] = (adj[r][0] * g[0] + adj[r][1] * g[1] + adj[r][2] * g[2]) / det;
    return d;
}

Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return {a[0] * (1 - t) + b[0] * t, a[1] * (1 - t) + b[1] * t, a[2] * (1 - t) + b[2] * t};
}

// Once-only cells: filled by the first request while concurrent first
// requests wait, read without locks afterwards.
struct SpectraCell {
    std::once_flag once;
    std::unique_ptr<LightSpectra> spectra;
    std::atomic<std::size_t> builds{0};
};

SpectraCell& spectra_cell() {
    static SpectraCell cell;
    return cell;
}

// `ready` is the built table once it is there: the film stage asks for it at
// every pixel and then needs only one load.
struct TableCell {
    std::once_flag once;
    std::unique_ptr<const LightTable> table;
    std::atomic<const LightTable*> ready{nullptr};
    std::atomic<std::size_t> builds{0};
};

TableCell& table_cell(MeasuredPrint light) {
    static std::array<TableCell, MEASURED_PRINT_COUNT> cells;
    check(index_of(light) < MEASURED_PRINT_COUNT, "light stock");
    return cells[index_of(light)];
}

}  // namespace

const Rows& colour_matching() { return COLOUR_MATCHING; }

const Rows& sensitivities(MeasuredPrint stock) {
    check(index_of(stock) < MEASURED_PRINT_COUNT, "light stock");
    return data::SENSITIVITY_SETS[index_of(stock)];
}

double integrate(const std::array<double, SAMPLES>& row, const Spectrum& s) {
    double sum = 0;
    for (std::size_t j = 0; j < SAMPLES; ++j) sum += row[j] * s[j];
    return sum;
}

double integrate_next(const Rows& rows, std::size_t& next, const Spectrum& s) {
    // `next` moves on with each call, so a fourth call on the same counter stops here instead of
    // reading past the rows.
    check(next < rows.size(), "integrate past the third row");
    return integrate(rows[next++], s);
}

std::array<double, 3> integrate_rows(const Rows& rows, const Spectrum& s) {
    std::size_t next = 0;
    const double r = integrate_next(rows, next, s);
    const double g = integrate_next(rows, next, s);
    return {r, g, integrate_next(rows, next, s)};
}

// Fits the three coefficients by damped least squares (Levenberg–Marquardt). The loop ends when
// each channel is within 0.000001 of its target or after 500 rounds; in the latter case the best
// spectrum found so far is returned without an error.
Spectrum upsample(const std::array<double, 3>& rgb) {
    Coefficients c = {0, 0, 0};
    double mu = 0.001;
    Spectrum s = model(c);
    Vec3d r = residual(rgb, s);
    for (int iteration = 0; iteration < 500; ++iteration) {
        if (std::max({std::abs(r[0]), std::abs(r[1]), std::abs(r[2])}) < 0.000001) break;
        std::array<Vec3d, 3> jac{};  // [row k][coefficient]
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t j = 0; j < SAMPLES; ++j) {
                const double x = position(j);
                // The slope of the sigmoid is s × (1 − s); multiplied by x², x and 1 it gives the
                // change of each channel per coefficient. It fades to 0 where a sample nears 0 or
                // 1.
                const double w = COLOUR_MATCHING[k][j] * s[j] * (1 - s[j]);
                jac[k][0] += w * (x * x);
                jac[k][1] += w * x;
                jac[k][2] += w;
            }
        std::array<Vec3d, 3> a{};
        Vec3d g{};
        // Builds the normal equations, JᵀJ and Jᵀr. The residual is target minus result, so the
        // solved step is added to the coefficients, not subtracted.
        for (std::size_t p = 0; p < 3; ++p) {
            for (std::size_t q = 0; q < 3; ++q)
                a[p][q] = jac[0][p] * jac[0][q] + jac[1][p] * jac[1][q] + jac[2][p] * jac[2][q];
            g[p] = jac[0][p] * r[0] + jac[1][p] * r[1] + jac[2][p] * r[2];
        }
        // Damping scales the diagonal, so a larger `mu` gives a shorter step. The added 1e-15
        // keeps the diagonal above 0 even when saturated samples leave a coefficient without
        // influence.
        for (std::size_t p = 0; p < 3; ++p) a[p][p] = (1 + mu) * a[p][p] + 1e-15;
        const Vec3d delta = solve3(a, g);
        const Coefficients trial = {c[0] + delta[0], c[1] + delta[1], c[2] + delta[2]};
        const Spectrum trial_s = model(trial);
        const Vec3d trial_r = residual(rgb, trial_s);
        const bool finite =
            std::isfinite(trial_r[0]) && std::isfinite(trial_r[1]) && std::isfinite(trial_r[2]);
        // Only a step that lowers the squared error is kept. From 0.001, success reduces `mu` to
        // 0.0003 and the next step is bolder; failure raises it to 0.004, and the next round
        // retries from the same coefficients with a shorter step.
        if (finite && norm2(trial_r) < norm2(r)) {
            c = trial;
            s = trial_s;
            r = trial_r;
            mu = std::max(0.3 * mu, 1e-12);
        } else {
            mu = std::min(4 * mu, 1e12);
        }
    }
    return s;
}

void fill_light_table(LightSpectra& out) {
    for (std::size_t i = 0; i < LIGHT_TABLE_ENTRIES; ++i) {
        // Each face holds the colours whose channel `face` is 1, with the two following channels,
        // in cyclic order, in steps of 1/8. Entry 100 is face 1, a = 2, b = 1: green 1, blue 0.25,
        // red 0.125. `exposure` computes its index in this same order.
        const std::size_t face = i / 81, a = i / 9 % 9, b = i % 9;
        std::array<double, 3> colour{};
        colour[face] = 1;
        colour[(face + 1) % 3] = static_cast<double>(a) * 0.125;
        colour[(face + 2) % 3] = static_cast<double>(b) * 0.125;
        // Fitted at half brightness; the light tables double the result.
        out[i] = upsample({0.5 * colour[0], 0.5 * colour[1], 0.5 * colour[2]});
    }
}

const LightSpectra& light_table_spectra() {
    SpectraCell& cell = spectra_cell();
    std::call_once(cell.once, [&] {
        // Filled before it is handed to the cell: if the work throws, the cell stays empty and the
        // next request starts again.
        auto spectra = std::make_unique<LightSpectra>();
        fill_light_table(*spectra);
        cell.spectra = std::move(spectra);
        ++cell.builds;
    });
    return *cell.spectra;
}

std::size_t light_spectra_builds() { return spectra_cell().builds.load(); }

std::size_t light_table_builds(MeasuredPrint light) { return table_cell(light).builds.load(); }

const LightTable& LightTable::for_stock(MeasuredPrint light) {
    TableCell& cell = table_cell(light);
    if (const LightTable* t = cell.ready.load(std::memory_order_acquire)) return *t;
    std::call_once(cell.once, [&] {
        const LightSpectra& spectra = light_table_spectra();
        const Rows& rows = sensitivities(light);
        auto table = std::make_unique<LightTable>();
        for (std::size_t i = 0; i < LIGHT_TABLE_ENTRIES; ++i) {
            const auto e = integrate_rows(rows, spectra[i]);
            // Doubling undoes the half brightness of the fit; integration is linear, so the factor
            // can be applied to the finished sums.
            table->entries[i] = {static_cast<float>(2 * e[0]), static_cast<float>(2 * e[1]),
                                 static_cast<float>(2 * e[2])};
        }
        cell.table = std::move(table);
        ++cell.builds;
        // Stored last, after the cell owns the table, so that a thread taking the short path above
        // finds complete entries.
        cell.ready.store(cell.table.get(), std::memory_order_release);
    });
    return *cell.table;
}

Vec3 LightTable::exposure(const Vec3& rgb) const {
    // Negative channels count as 0, and so does a channel that is not a number.
    const Vec3 c = {rgb[0] > 0 ? rgb[0] : 0, rgb[1] > 0 ? rgb[1] : 0, rgb[2] > 0 ? rgb[2] : 0};
    // The largest channel picks the face, and a tie goes to the lower number. Faces hold the same
    // colours along a shared edge, so the choice in a tie causes no jump: yellow is a = 8, b = 0
    // on face 0 and a = 0, b = 8 on face 1.
    const std::size_t face = c[0] >= c[1] && c[0] >= c[2] ? 0 : (c[1] >= c[2] ? 1 : 2);
    const float s = c[face];
    // Black has no ratios to look up and would divide by 0 below.
    if (!(s > 0)) return {0, 0, 0};
    // Dividing by the largest channel leaves ratios of 0 to 1, spread over 8 steps. For (0.2, 0.4,
    // 0.1) the face is 1, p = 0.1 / 0.4 × 8 = 2 and q = 0.2 / 0.4 × 8 = 4, so the lookup starts at
    // entry (9 + 2) × 9 + 4 = 103.
    const float p = c[(face + 1) % 3] / s * 8;
    const float q = c[(face + 2) % 3] / s * 8;
    // A ratio of 1 gives position 8, read as cell 7 with fraction 1, which keeps the four entries
    // used within one face.
    const std::size_t a = numeric::index_in(p, LIGHT_TABLE_SIZE - 2);
    const std::size_t b = numeric::index_in(q, LIGHT_TABLE_SIZE - 2);
    const float t = p - static_cast<float>(a);
    const float u = q - static_cast<float>(b);
    const std::size_t i = (face * LIGHT_TABLE_SIZE + a) * LIGHT_TABLE_SIZE + b;
    const Vec3 near = lerp(entries[i], entries[i + 1], u);
    const Vec3 far = lerp(entries[i + LIGHT_TABLE_SIZE], entries[i + LIGHT_TABLE_SIZE + 1], u);
    const Vec3 v = lerp(near, far, t);
    // The table holds colours with a largest channel of 1, so brightness is multiplied back in:
    // doubling all channels doubles the exposure.
    return {v[0] * s, v[1] * s, v[2] * s};
}

// Averages, with the row as weights, how much stronger each wavelength is at `kelvin` than at
// `reference`. Equal temperatures give 1, and constant factors of the law cancel in the ratio. The
// weights must not sum to 0.
double blackbody_response(const std::array<double, SAMPLES>& row, double kelvin, double reference) {
    // Planck's law up to constants, λ in nanometres; the second radiation
    // constant is 1.4388e7 nm·K.
    auto planck = [](double nm, double t) {
        return std::pow(nm, -5.0) / (std::exp(14388000.0 / (nm * t)) - 1);
    };
    double weighted = 0, total = 0;
    for (std::size_t j = 0; j < SAMPLES; ++j) {
        const double nm = 380.0 + 10.0 * static_cast<double>(j);
        weighted += row[j] * planck(nm, kelvin) / planck(nm, reference);
        total += row[j];
    }
    return weighted / total;
}

}  // namespace orvan::spectrum

namespace orvan {

float FilmStock::balance_kelvin() const {
    // A stock without a light table compares unequal to both names and so gets 5500.
    return light == MeasuredPrint::lamplight_500 || light == MeasuredPrint::evening_200 ? 3200.0f
                                                                                        : 5500.0f;
}

Vec3 FilmStock::light_balance(float kelvin) const {
    const spectrum::Rows& rows =
        light ? spectrum::sensitivities(*light) : spectrum::colour_matching();
    const double reference = balance_kelvin();
    // A temperature that is not a number leaves the light as it is.
    const double t = std::isnan(kelvin) ? reference : std::clamp(double{kelvin}, 1000.0, 40000.0);
    const double r = spectrum::blackbody_response(rows[0], t, reference);
    const double g = spectrum::blackbody_response(rows[1], t, reference);
    const double b = spectrum::blackbody_response(rows[2], t, reference);
    // Dividing by green fixes the middle factor at 1, so only the colour of the light shifts. At
    // the reference temperature the three responses are 1 and the result is {1, 1, 1}.
    return {static_cast<float>(r / g), 1.0f, static_cast<float>(b / g)};
}

}  // namespace orvan
