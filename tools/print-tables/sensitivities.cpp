// The spectral sensitivity sets of the 19 measured stocks, from smooth
// shapes.
//
// Each layer's sensitivity is one lobe over the 36 samples (380 to 730 nm),
// normalised to sum 1: above its centre a Gaussian, below it a Gaussian of
// its own width or, for the red layer, an exponential shoulder that reaches
// far toward orange. The red and blue layers fall off faster on their
// long-wavelength side (the sensitising dye's cut-off, the yellow filter);
// the green layer is symmetric. Each lobe is centred on the layer's stated
// peak (the red and blue lobes 2 nm beyond it, toward their steep side) with
// widths varied a little from stock to stock.
//
// `caravan_400` has stated samples: its red lobe's two widths are solved
// (Newton's method) so the normalised row gives the stated 650 and 660 nm
// values; its green and blue lobes' widths are solved (bisection) for the
// stated peak values.
//
// Rows are written with six decimals: each value is taken down to whole
// millionths and the missing millionths go to the samples with the largest
// remainders (stated samples excepted), so every row sums to exactly 1 and
// keeps the lobe's order. Peaks, single lobes and the stated samples are
// checked; a miss stops the build.

#include "sensitivities.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "film/measured_print.h"
#include "support/numeric.h"

namespace print_tables {
namespace {

using orvan::MeasuredPrint;
constexpr std::size_t SAMPLES = 36;
using Row = std::array<double, SAMPLES>;
using Micro = std::array<std::int64_t, SAMPLES>;

constexpr double nm(std::size_t j) { return 380.0 + 10.0 * j; }
constexpr std::size_t sample_at(int nanometres) { return (nanometres - 380) / 10; }

struct Lobe {
    double centre;
    double left;            // width below the centre, nm
    double right;           // width above
    bool shoulder = false;  // exponential below the centre
};

Row lobe(const Lobe& l) {
    Row r;
    double sum = 0;
    for (std::size_t j = 0; j < SAMPLES; ++j) {
        const double d = nm(j) - l.centre;
        const double w = d < 0 ? l.left : l.right;
        sum += r[j] = d < 0 && l.shoulder ? std::exp(d / w) : std::exp(-d * d / (2 * w * w));
    }
    for (double& v : r) v /= sum;
    return r;
}

// The peaks (red, green, blue layer) in nanometres, in stock order.
constexpr std::array<std::array<int, 3>, orvan::MEASURED_PRINT_COUNT> PEAKS = {{
    {650, 550, 470},  // caravan_400
    {630, 550, 470},  // shade_160
    {650, 550, 470},  // reef_100
    {650, 550, 470},  // afternoon_200
    {650, 550, 470},  // daytrip_400
    {640, 560, 470},  // wadi_400
    {610, 550, 470},  // haze_400
    {620, 550, 470},  // acacia_160
    {620, 550, 470},  // bazaar_400
    {640, 550, 450},  // zenith_100
    {640, 540, 460},  // open_sky_100
    {660, 550, 470},  // courtyard_800
    {650, 550, 470},  // lamplight_500
    {650, 550, 450},  // summit_50
    {650, 550, 460},  // shoreline_100
    {650, 550, 420},  // expedition_64
    {650, 550, 470},  // full_sun_50
    {650, 550, 470},  // horizon_250
    {650, 550, 470},  // evening_200
}};

constexpr double RED_OFFSET = 2, BLUE_OFFSET = 2;
constexpr Lobe RED = {0, 37, 11, true}, GREEN = {0, 25, 25}, BLUE = {0, 26, 15};

// caravan_400's stated samples.
constexpr double RED_650 = 0.187470, RED_660 = 0.149294, GREEN_550 = 0.157377, BLUE_470 = 0.141272;

// Width scale in [lo, hi] at which `value(scale)` (falling) meets `target`.
template <class F>
double bisect(F value, double target, double lo, double hi) {
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (value(mid) > target ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

Lobe fitted_red(double centre) {
    double a = RED.left, b = RED.right;
    auto residual = [&](double l, double r) {
        const Row row = lobe({centre, l, r, true});
        return std::array<double, 2>{row[sample_at(650)] - RED_650, row[sample_at(660)] - RED_660};
    };
    for (int it = 0; it < 100; ++it) {
        const auto f = residual(a, b);
        if (std::abs(f[0]) < 1e-13 && std::abs(f[1]) < 1e-13) break;
        const double h = 1e-6;
        const auto fa = residual(a + h, b), fb = residual(a, b + h);
        const double j00 = (fa[0] - f[0]) / h, j10 = (fa[1] - f[1]) / h;
        const double j01 = (fb[0] - f[0]) / h, j11 = (fb[1] - f[1]) / h;
        const double det = j00 * j11 - j01 * j10;
        a -= (j11 * f[0] - j01 * f[1]) / det;
        b -= (-j10 * f[0] + j00 * f[1]) / det;
    }
    return {centre, a, b, true};
}

// Whole millionths summing to exactly one million; `pinned` samples are
// rounded on their own and take no share of the remainder.
Micro in_millionths(const Row& row, const std::vector<std::size_t>& pinned) {
    Micro m{};
    std::vector<std::pair<double, std::size_t>> rest;
    std::int64_t sum = 0;
    for (std::size_t j = 0; j < SAMPLES; ++j) {
        const double v = row[j] * 1e6;
        if (std::find(pinned.begin(), pinned.end(), j) != pinned.end()) {
            m[j] = orvan::numeric::saturate<std::int64_t>(std::round(v));
        } else {
            m[j] = orvan::numeric::saturate<std::int64_t>(std::floor(v));
            rest.push_back({v - std::floor(v), j});
        }
        sum += m[j];
    }
    // Largest remainders first; ties to the lower sample.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    for (std::int64_t k = 0; k < 1000000 - sum; ++k) ++m[rest.at(k).second];
    return m;
}

std::string check_row(const Micro& m, int peak_nm) {
    if (std::accumulate(m.begin(), m.end(), std::int64_t{0}) != 1000000) return "row sum";
    const std::size_t peak = sample_at(peak_nm);
    for (std::size_t j = 0; j < SAMPLES; ++j) {
        if (m[j] < 0) return "negative value";
        if (j != peak && m[j] >= m[peak]) return fmt::format("peak not at {} nm", peak_nm);
        if (j < peak && m[j] > m[j + 1]) return "more than one lobe";
        if (j > peak && m[j] > m[j - 1]) return "more than one lobe";
    }
    return {};
}

}  // namespace

Source build_sensitivities() {
    std::string text =
        "// Written by tools/print-tables: the spectral sensitivity sets of the\n"
        "// measured stocks, red, green and blue layer, 380 to 730 nm.\n"
        "#include \"film/spectrum_data.h\"\n\n"
        "namespace orvan::spectrum::data {\n\n"
        "const std::array<Rows, MEASURED_PRINT_COUNT> SENSITIVITY_SETS = {{\n";
    for (std::size_t s = 0; s < orvan::MEASURED_PRINT_COUNT; ++s) {
        const auto stock = static_cast<MeasuredPrint>(s);
        const double vary = 1 + 0.04 * (static_cast<double>((s * 5) % 7) - 3) / 3;
        const auto [rp, gp, bp] = PEAKS[s];
        std::array<Lobe, 3> lobes = {
            Lobe{rp + RED_OFFSET, RED.left * vary, RED.right * vary, true},
            Lobe{double(gp), GREEN.left * vary, GREEN.right * vary},
            Lobe{bp + BLUE_OFFSET, BLUE.left * vary, BLUE.right * vary},
        };
        std::array<std::vector<std::size_t>, 3> pinned;
        if (stock == MeasuredPrint::caravan_400) {
            lobes[0] = fitted_red(rp + RED_OFFSET);
            const double g = bisect(
                [&](double k) {
                    return lobe({double(gp), k, k})[sample_at(550)];
                },
                GREEN_550, 5, 80);
            lobes[1] = {double(gp), g, g};
            const double ratio = BLUE.right / BLUE.left;
            const double b = bisect(
                [&](double k) {
                    return lobe({bp + BLUE_OFFSET, k, k * ratio})[sample_at(470)];
                },
                BLUE_470, 5, 80);
            lobes[2] = {bp + BLUE_OFFSET, b, b * ratio};
            pinned = {{{sample_at(650), sample_at(660)}, {sample_at(550)}, {sample_at(470)}}};
        }
        text += fmt::format("    // {}\n    {{{{\n", orvan::name_of(stock));
        for (std::size_t layer = 0; layer < 3; ++layer) {
            const Micro m = in_millionths(lobe(lobes[layer]), pinned[layer]);
            if (auto e = check_row(m, PEAKS[s][layer]); !e.empty())
                return {{}, fmt::format("{} layer {}: {}", orvan::name_of(stock), layer, e)};
            if (stock == MeasuredPrint::caravan_400) {
                const std::array<std::vector<std::pair<int, std::int64_t>>, 3> stated = {{
                    {{650, 187470}, {660, 149294}},
                    {{550, 157377}},
                    {{470, 141272}},
                }};
                for (const auto& [at, value] : stated[layer])
                    if (m[sample_at(at)] != value)
                        return {{}, fmt::format("caravan_400 layer {} at {} nm", layer, at)};
                // 650 and 660 nm are the red row's two largest values.
                for (std::size_t j = 0; j < SAMPLES; ++j)
                    if (layer == 0 && j != sample_at(650) && j != sample_at(660) && m[j] >= 149294)
                        return {{}, "caravan_400 red row: 660 nm is not second"};
            }
            text += "        {{";
            for (std::size_t j = 0; j < SAMPLES; ++j)
                text += fmt::format("{}{}.{:06}", j ? (j % 6 ? ", " : ",\n          ") : "",
                                    m[j] / 1000000, m[j] % 1000000);
            text += "}},\n";
        }
        text += "    }},\n";
    }
    text += "}};\n\n}  // namespace orvan::spectrum::data\n";
    return {text, {}};
}

}  // namespace print_tables
