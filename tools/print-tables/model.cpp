// The measured print tables, derived from a print model.
//
// A table maps the film's three layer densities relative to its middle grey
// (`at`) to the linear light of the finished print, stored as 16-bit codes of
// light^(1/2.2). Three kinds of table come from three models:
//
// - A negative printed on paper (default, vivid and cinema tables). Printer
//   light through the negative exposes paper layer k at
//   E_k = grey_k − Σ_l M_kl × at_l (printer crosstalk M, rows summing to 1,
//   grey_k the paper layer's grey exposure, `print::grey_exposure`), so
//   middle grey (at = 0) prints at paper density dmin + 0.75. The paper's
//   density D_k comes from its characteristic curve
//   (`curve::negative_curve`); output channel c sees
//   T_c = 10^−Σ_k A_ck (D_k − dmin_k) (the dyes' unwanted absorptions A,
//   rows summing to 1, so middle grey prints neutral at 10^−0.75) and
//   the flare φ_c of the print lifts the blacks: (T_c + φ_c) / (1 + φ_c).
//   Every step rises or stays with every `at_l`: the tables never fall
//   along any axis, and the grid's densest film prints paper white.
// - The negative itself on a light table (variant 4): channel c transmits
//   10^−(F_c + κ_c × Σ_l B_cl (at_l − low_l)) with F_c the clear film's
//   density, B the film dyes' crosstalk and κ_c the viewing contrast; the
//   table's black point k is taken off: max(0, (T − k) / (1 − k)). These
//   tables never rise along any axis.
// - A slide printed through its print stock: the print material's layer c
//   grows dye with the slide density it sees, Σ_l M_cl × at_l, along a
//   negative-working curve that starts at its dmin for clear film, then dye
//   crosstalk and flare as for paper. These tables never rise either.
//
// The free constants are fitted to the entries stated for the tables, each
// in closed form from the entry it must give: the paper flare of
// `caravan_400` from its first entry, that stock's clear-film densities and
// viewing contrast from the first and last entries of its variant 4, and the
// slide print flare from the last entry of `zenith_100`. The other stocks
// share these fitted constants, varied by their own papers and crosstalk.
// Every stated fact is then checked on the rounded codes; a miss stops the
// build.

#include "model.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include "film/curve.h"
#include "film/measured.h"
#include "film/print_grey.h"
#include "support/numeric.h"

namespace print_tables {
namespace {

using orvan::ChannelCurve;
using orvan::MeasuredPrint;
using V3 = std::array<double, 3>;
using M3 = std::array<V3, 3>;
using Code3 = std::array<std::uint16_t, 3>;

constexpr double GAMMA = 2.2;
constexpr std::size_t N = orvan::measured::PRINT_TABLE_SIZE;
constexpr std::size_t ENTRIES = orvan::measured::PRINT_TABLE_ENTRIES;

double encoded(double light) { return std::pow(std::clamp(light, 0.0, 1.0), 1 / GAMMA) * 65535; }
std::uint16_t quantized(double light) {
    return orvan::numeric::saturate<std::uint16_t>(std::round(encoded(light)));
}
// The linear light whose code is exactly `code`.
double decoded(std::uint16_t code) { return std::pow(code / 65535.0, GAMMA); }

// A crosstalk matrix with its off-diagonal values scaled by `k`, then each
// row made to sum 1: by its diagonal value (`fill`) or by dividing the row
// by its sum.
enum class RowSum { fill, divide };
M3 scaled(const M3& m, double k, RowSum how) {
    M3 out = m;
    for (std::size_t r = 0; r < 3; ++r) {
        double off = 0;
        for (std::size_t c = 0; c < 3; ++c)
            if (c != r) off += (out[r][c] *= k);
        if (how == RowSum::fill) {
            out[r][r] = 1 - off;
        } else {
            const double sum = off + out[r][r];
            for (double& v : out[r]) v /= sum;
        }
    }
    return out;
}

// Printer crosstalk: the share of each film layer's density in the light
// that reaches a paper layer.
constexpr M3 PRINTER = {{{0.88, 0.09, 0.03}, {0.06, 0.86, 0.08}, {0.02, 0.11, 0.87}}};
// Unwanted absorptions of the print dyes in the other channels (as shares:
// a grey of equal dye amounts stays grey).
constexpr M3 PRINT_DYES = {{{1, 0.09, 0.03}, {0.11, 1, 0.13}, {0.02, 0.16, 1}}};
// Unwanted absorptions of the film dyes, seen on a light table.
constexpr M3 FILM_DYES = {{{1, 0.05, 0.02}, {0.10, 1, 0.08}, {0.03, 0.12, 1}}};
// The light table's black point taken off a negative's view.
constexpr double BLACK_POINT = 0.0004;

struct Grid {
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    std::vector<Code3> codes;

    const Code3& first() const { return codes.front(); }
    const Code3& last() const { return codes.back(); }
};

Grid grid_of(const V3& low, const V3& high, const std::function<V3(const V3&)>& light) {
    Grid g;
    for (std::size_t c = 0; c < 3; ++c) {
        g.low[c] = static_cast<float>(low[c]);
        g.high[c] = static_cast<float>(high[c]);
    }
    g.codes.reserve(ENTRIES);
    for (std::size_t ib = 0; ib < N; ++ib)
        for (std::size_t ig = 0; ig < N; ++ig)
            for (std::size_t ir = 0; ir < N; ++ir) {
                const std::array<std::size_t, 3> step = {ir, ig, ib};
                V3 at;
                for (std::size_t c = 0; c < 3; ++c)
                    at[c] = g.low[c] + (double{g.high[c]} - g.low[c]) * step[c] / 32.0;
                const V3 v = light(at);
                g.codes.push_back({quantized(v[0]), quantized(v[1]), quantized(v[2])});
            }
    return g;
}

// --- Negatives on paper ---------------------------------------------------

// The light of a print whose layers hold the dye densities `dye`: channel c
// sees them through the dyes' unwanted absorptions.
V3 through_dyes(const M3& dyes, const V3& dye) {
    V3 t;
    for (std::size_t c = 0; c < 3; ++c) {
        double d = 0;
        for (std::size_t k = 0; k < 3; ++k) d += dyes[c][k] * dye[k];
        t[c] = std::pow(10.0, -d);
    }
    return t;
}

// The print's flare lifts the blacks.
V3 flared(V3 t, const V3& flare) {
    for (std::size_t c = 0; c < 3; ++c) t[c] = (t[c] + flare[c]) / (1 + flare[c]);
    return t;
}

struct PaperPrint {
    std::array<ChannelCurve, 3> paper;
    std::array<float, 3> grey{};
    M3 printer{};
    M3 dyes{};
    V3 flare{};

    // The print's light before flare.
    V3 transmitted(const V3& at) const {
        V3 dye;
        for (std::size_t k = 0; k < 3; ++k) {
            double e = grey[k];
            for (std::size_t l = 0; l < 3; ++l) e -= printer[k][l] * at[l];
            dye[k] = double{orvan::curve::negative_curve(static_cast<float>(e), paper[k])} -
                     paper[k].dmin;
        }
        return through_dyes(dyes, dye);
    }
    V3 light(const V3& at) const { return flared(transmitted(at), flare); }
};

ChannelCurve paper_curve(double gamma, double dmax) {
    return {0.08f, static_cast<float>(dmax), static_cast<float>(gamma), 0.14f, 0.2f, 0.25f};
}

PaperPrint paper_print(const std::array<double, 3>& gammas, double dmax, double crosstalk,
                       const V3& flare) {
    PaperPrint p;
    for (std::size_t k = 0; k < 3; ++k) {
        p.paper[k] = paper_curve(gammas[k], dmax);
        p.grey[k] = orvan::print::grey_exposure(p.paper[k]);
    }
    p.printer = scaled(PRINTER, crosstalk, RowSum::fill);
    p.dyes = scaled(PRINT_DYES, crosstalk, RowSum::divide);
    p.flare = flare;
    return p;
}

// --- The negative itself --------------------------------------------------

struct NegativeView {
    V3 low{};
    V3 clear{};     // F: the clear film's density per channel
    V3 contrast{};  // κ
    M3 dyes = FILM_DYES;

    double density_above_clear(std::size_t c, const V3& at) const {
        double d = 0;
        for (std::size_t l = 0; l < 3; ++l) d += dyes[c][l] * (at[l] - low[l]);
        return d;
    }
    V3 light(const V3& at) const {
        V3 v;
        for (std::size_t c = 0; c < 3; ++c) {
            const double t = std::pow(10.0, -(clear[c] + contrast[c] * density_above_clear(c, at)));
            v[c] = std::max(0.0, (t - BLACK_POINT) / (1 - BLACK_POINT));
        }
        return v;
    }
};

// The density a view must have for `code` after the black point.
double density_for(std::uint16_t code) {
    return -std::log10(decoded(code) * (1 - BLACK_POINT) + BLACK_POINT);
}

// --- Slides through their print stock --------------------------------------

struct SlidePrint {
    std::array<ChannelCurve, 3> curve;
    std::array<float, 3> start{};  // exposure of clear film, deep in the toe
    M3 printer{};
    M3 dyes{};
    V3 flare{};

    V3 transmitted(const V3& at) const {
        V3 dye;
        for (std::size_t k = 0; k < 3; ++k) {
            double e = start[k];
            for (std::size_t l = 0; l < 3; ++l) e += printer[k][l] * at[l];
            dye[k] = double{orvan::curve::negative_curve(static_cast<float>(e), curve[k])} -
                     curve[k].dmin;
        }
        return through_dyes(dyes, dye);
    }
    V3 light(const V3& at) const { return flared(transmitted(at), flare); }
};

SlidePrint slide_print(double gamma, double crosstalk, const V3& flare) {
    SlidePrint p;
    for (std::size_t k = 0; k < 3; ++k) {
        p.curve[k] = {0.05f, 3.9f, static_cast<float>(gamma), 0.0f, 0.1f, 0.3f};
        // Clear film sits 16 shadow widths below the toe, where the curve
        // gives exactly its dmin.
        const ChannelCurve& c = p.curve[k];
        p.start[k] = c.midpoint - ((c.dmax - c.dmin) * 0.5f + 16 * c.shadow_softness) / c.gamma;
    }
    p.printer = scaled(PRINTER, crosstalk, RowSum::fill);
    p.dyes = scaled(PRINT_DYES, crosstalk, RowSum::divide);
    p.flare = flare;
    return p;
}

// The flare that lifts light `t` to the light of `code`.
double flare_for(double t, std::uint16_t code) {
    const double o = decoded(code);
    return (o - t) / (1 - o);
}

// --- The stocks -------------------------------------------------------------

struct NegativeSpec {
    MeasuredPrint stock;
    V3 low;    // the clearest film's density relative to middle grey
    V3 high4;  // the densest film's, the top of the variant-4 grid
    V3 clear;  // the clear film's density on a light table (variant 4)
    double paper_gamma;
    double paper_dmax;
    double crosstalk;
    double flare;  // factor on the fitted paper flare
};

using P = MeasuredPrint;

// caravan_400's clear film and paper flare are fitted (its `clear` and
// `flare` here are placeholders).
// clang-format off
const std::array<NegativeSpec, 14> NEGATIVES = {{
    // stock, low, high4,
    //  clear, paper gamma, paper dmax, crosstalk, flare factor
    {P::caravan_400, {-0.6198311f, -0.6659827f, -0.8337502f}, {3.2251596f, 3.0988405f, 3.5685034f},
     {0, 0, 0}, 2.6, 2.55, 1.0, 1.0},
    {P::shade_160, {-0.58, -0.63, -0.79}, {3.05, 2.96, 3.41},
     {0.15, 0.60, 0.83}, 2.5, 2.53, 0.9, 1.1},
    {P::reef_100, {-0.55, -0.61, -0.76}, {2.84, 2.77, 3.19},
     {0.13, 0.57, 0.79}, 2.7, 2.57, 0.85, 0.9},
    {P::afternoon_200, {-0.60, -0.64, -0.81}, {3.12, 3.01, 3.47},
     {0.14, 0.61, 0.84}, 2.6, 2.55, 1.0, 1.0},
    {P::daytrip_400, {-0.64, -0.69, -0.86}, {3.31, 3.18, 3.66},
     {0.16, 0.64, 0.87}, 2.55, 2.51, 1.1, 1.15},
    {P::wadi_400, {-0.62, -0.67, -0.84}, {3.22, 3.10, 3.57},
     {0.15, 0.63, 0.85}, 2.6, 2.55, 1.05, 1.05},
    {P::haze_400, {-0.66, -0.70, -0.88}, {3.40, 3.27, 3.76},
     {0.17, 0.65, 0.88}, 2.45, 2.50, 1.15, 1.2},
    {P::acacia_160, {-0.57, -0.62, -0.78}, {2.98, 2.90, 3.33},
     {0.14, 0.59, 0.81}, 2.5, 2.55, 0.95, 1.0},
    {P::bazaar_400, {-0.63, -0.68, -0.85}, {3.27, 3.14, 3.61},
     {0.16, 0.64, 0.86}, 2.7, 2.59, 1.1, 0.95},
    {P::courtyard_800, {-0.70, -0.74, -0.88}, {3.52, 3.38, 3.80},
     {0.18, 0.67, 0.90}, 2.4, 2.47, 1.25, 1.3},
    {P::lamplight_500, {-0.52, -0.56, -0.71}, {2.41, 2.35, 2.73},
     {0.12, 0.55, 0.76}, 2.8, 2.65, 0.8, 0.8},
    {P::full_sun_50, {-0.48, -0.52, -0.66}, {1.74, 1.69, 2.02},
     {0.11, 0.52, 0.72}, 2.9, 2.67, 0.75, 0.75},
    {P::horizon_250, {-0.50, -0.54, -0.69}, {2.12, 2.05, 2.38},
     {0.12, 0.54, 0.74}, 2.8, 2.63, 0.8, 0.85},
    {P::evening_200, {-0.53, -0.57, -0.73}, {2.55, 2.47, 2.86},
     {0.13, 0.56, 0.77}, 2.75, 2.61, 0.85, 0.9},
}};
// clang-format on

struct SlideSpec {
    MeasuredPrint stock;
    V3 high;  // the slide's densest film relative to its clear film
    double print_gamma;
    double crosstalk;
};

// clang-format off
const std::array<SlideSpec, 5> SLIDES = {{
    {P::zenith_100, {3.2777178f, 3.7180002f, 3.5837262f}, 1.55, 1.0},
    {P::open_sky_100, {3.21, 3.58, 3.46}, 1.57, 0.95},
    {P::summit_50, {3.35, 3.69, 3.60}, 1.53, 1.05},
    {P::shoreline_100, {3.19, 3.52, 3.40}, 1.59, 0.9},
    {P::expedition_64, {3.42, 3.66, 3.55}, 1.51, 1.1},
}};
// clang-format on

// Stated entries the fits aim at.
constexpr Code3 CARAVAN_FIRST = {6835, 6678, 6586};
constexpr Code3 CARAVAN_V4_FIRST = {56381, 34033, 27023};
constexpr Code3 CARAVAN_V4_LAST = {5061, 1834, 0};
constexpr Code3 ZENITH_LAST = {2501, 1450, 1585};
constexpr Code3 WHITE = {65535, 65535, 65535};

// Viewing contrast of a negative on a light table, shared by the stocks
// without stated variant-4 entries.
constexpr double VIEW_CONTRAST = 0.55;

std::string fmt_code(const Code3& c) { return fmt::format("({}, {}, {})", c[0], c[1], c[2]); }

// Whether every channel rises (sign +1) or falls (-1) weakly along each axis.
bool monotone(const Grid& g, int sign) {
    const std::array<std::size_t, 3> stride = {1, N, N * N};
    for (std::size_t n = 0; n < ENTRIES; ++n) {
        const std::array<std::size_t, 3> step = {n % N, n / N % N, n / (N * N)};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (step[axis] + 1 == N) continue;
            const Code3& a = g.codes[n];
            const Code3& b = g.codes[n + stride[axis]];
            for (std::size_t c = 0; c < 3; ++c)
                if (sign > 0 ? b[c] < a[c] : b[c] > a[c]) return false;
        }
    }
    return true;
}

bool within(const std::array<float, 3>& v, double lo, double hi) {
    return std::all_of(v.begin(), v.end(), [&](float x) { return x >= lo && x <= hi; });
}

void put_f32(std::vector<std::uint8_t>& out, float f) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(u >> s));
}

std::vector<std::uint8_t> stored(const Grid& g) {
    std::vector<std::uint8_t> out;
    out.reserve(orvan::measured::PRINT_TABLE_BYTES);
    for (float f : g.low) put_f32(out, f);
    for (float f : g.high) put_f32(out, f);
    for (const Code3& e : g.codes)
        for (std::uint16_t v : e) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    return out;
}

}  // namespace

Built build_print_tables() {
    using orvan::measured::TABLE_NUMBERS;
    std::array<std::optional<Grid>, orvan::measured::PRINT_TABLE_COUNT> grids;
    auto place = [&](MeasuredPrint stock, std::size_t column, Grid g) -> std::string {
        const int number = TABLE_NUMBERS[orvan::index_of(stock)][column];
        if (number < 0 || grids[number]) return "table numbering";
        grids[number] = std::move(g);
        return {};
    };
    auto fail = [](MeasuredPrint stock, std::string_view what) {
        return Built{{}, fmt::format("{}: {}", orvan::name_of(stock), what)};
    };

    // Paper flare from caravan_400's first entry (grid step 0: the film's
    // clearest density in every layer).
    const NegativeSpec& caravan = NEGATIVES[0];
    V3 paper_flare;
    {
        const double g = caravan.paper_gamma;
        const PaperPrint p =
            paper_print({g, g, g}, caravan.paper_dmax, caravan.crosstalk, {0, 0, 0});
        V3 low;
        for (std::size_t c = 0; c < 3; ++c) low[c] = static_cast<float>(caravan.low[c]);
        const V3 t = p.transmitted(low);
        for (std::size_t c = 0; c < 3; ++c) paper_flare[c] = flare_for(t[c], CARAVAN_FIRST[c]);
    }
    // caravan_400's clear film and viewing contrast from its variant 4.
    V3 caravan_clear, caravan_contrast;
    {
        NegativeView v;
        for (std::size_t c = 0; c < 3; ++c) v.low[c] = static_cast<float>(caravan.low[c]);
        V3 top;
        for (std::size_t c = 0; c < 3; ++c) top[c] = static_cast<float>(caravan.high4[c]);
        for (std::size_t c = 0; c < 3; ++c) caravan_clear[c] = density_for(CARAVAN_V4_FIRST[c]);
        for (std::size_t c = 0; c < 2; ++c)
            caravan_contrast[c] = (density_for(CARAVAN_V4_LAST[c]) - caravan_clear[c]) /
                                  v.density_above_clear(c, top);
        // Blue is stated black: any contrast that takes it below the black
        // point gives it; it shares the others' mean.
        caravan_contrast[2] = (caravan_contrast[0] + caravan_contrast[1]) / 2;
    }

    for (const NegativeSpec& s : NEGATIVES) {
        const bool is_caravan = s.stock == P::caravan_400;
        const double g = s.paper_gamma;
        V3 flare;
        for (std::size_t c = 0; c < 3; ++c) flare[c] = paper_flare[c] * s.flare;
        // Default, vivid (more contrast, cleaner dyes, less flare) and cinema
        // (deeper blacks, a steeper red layer: teal shadows, warm lights).
        const std::array<PaperPrint, 3> papers = {
            paper_print({g, g, g}, s.paper_dmax, s.crosstalk, flare),
            paper_print({g * 1.2, g * 1.2, g * 1.2}, s.paper_dmax, s.crosstalk * 0.5,
                        {flare[0] * 0.6, flare[1] * 0.6, flare[2] * 0.6}),
            paper_print({g * 1.1 * 1.08, g * 1.1, g * 1.1}, s.paper_dmax + 0.2, s.crosstalk,
                        {flare[0] * 0.35, flare[1] * 0.35, flare[2] * 0.35}),
        };
        for (std::size_t column = 0; column < 3; ++column) {
            const PaperPrint& p = papers[column];
            Grid grid = grid_of(s.low, {1.5, 1.5, 1.5}, [&](const V3& at) { return p.light(at); });
            if (!within(grid.low, -0.89, -0.47) || grid.high != std::array<float, 3>{1.5, 1.5, 1.5})
                return fail(s.stock, "paper header out of range");
            if (grid.last() != WHITE) return fail(s.stock, "densest film does not print white");
            for (std::size_t c = 0; c < 3; ++c)
                if (grid.first()[c] >= grid.last()[c]) return fail(s.stock, "clear film not dark");
            if (!monotone(grid, +1)) return fail(s.stock, "paper print falls somewhere");
            if (is_caravan && column == 0) {
                if (grid.first() != CARAVAN_FIRST)
                    return fail(s.stock, fmt::format("first entry {}", fmt_code(grid.first())));
                // Middle grey between steps 9 and 10, 9 and 10, 11 and 12.
                const std::array<int, 3> cell = {9, 9, 11};
                for (std::size_t c = 0; c < 3; ++c) {
                    const double pos = -double{grid.low[c]} / (grid.high[c] - grid.low[c]) * 32;
                    if (static_cast<int>(std::floor(pos)) != cell[c])
                        return fail(s.stock, "middle grey off its steps");
                }
            }
            if (auto e = place(s.stock, column, std::move(grid)); !e.empty())
                return fail(s.stock, e);
        }

        NegativeView v;
        for (std::size_t c = 0; c < 3; ++c) v.low[c] = static_cast<float>(s.low[c]);
        v.clear = is_caravan ? caravan_clear : s.clear;
        v.contrast =
            is_caravan ? caravan_contrast : V3{VIEW_CONTRAST, VIEW_CONTRAST, VIEW_CONTRAST};
        Grid grid = grid_of(s.low, s.high4, [&](const V3& at) { return v.light(at); });
        if (!within(grid.high, 1.66, 3.83)) return fail(s.stock, "negative header out of range");
        for (std::size_t c = 0; c < 3; ++c)
            if (grid.first()[c] <= grid.last()[c]) return fail(s.stock, "densest film not dark");
        if (!monotone(grid, -1)) return fail(s.stock, "negative view rises somewhere");
        if (is_caravan && (grid.first() != CARAVAN_V4_FIRST || grid.last() != CARAVAN_V4_LAST))
            return fail(s.stock, fmt::format("variant 4 entries {} {}", fmt_code(grid.first()),
                                             fmt_code(grid.last())));
        if (auto e = place(s.stock, 3, std::move(grid)); !e.empty()) return fail(s.stock, e);
    }

    // Slide print flare from zenith_100's last entry.
    V3 slide_flare;
    {
        const SlideSpec& z = SLIDES[0];
        const SlidePrint p = slide_print(z.print_gamma, z.crosstalk, {0, 0, 0});
        V3 top;
        for (std::size_t c = 0; c < 3; ++c) top[c] = static_cast<float>(z.high[c]);
        const V3 t = p.transmitted(top);
        for (std::size_t c = 0; c < 3; ++c) slide_flare[c] = flare_for(t[c], ZENITH_LAST[c]);
    }
    for (const SlideSpec& s : SLIDES) {
        const SlidePrint p = slide_print(s.print_gamma, s.crosstalk, slide_flare);
        Grid grid = grid_of({0, 0, 0}, s.high, [&](const V3& at) { return p.light(at); });
        if (!within(grid.high, 3.17, 3.72)) return fail(s.stock, "slide header out of range");
        if (grid.first() != WHITE) return fail(s.stock, "clear film does not print white");
        for (std::size_t c = 0; c < 3; ++c)
            if (grid.last()[c] >= grid.first()[c]) return fail(s.stock, "densest slide not dark");
        if (!monotone(grid, -1)) return fail(s.stock, "slide print rises somewhere");
        if (s.stock == P::zenith_100 && grid.last() != ZENITH_LAST)
            return fail(s.stock, fmt::format("last entry {}", fmt_code(grid.last())));
        if (auto e = place(s.stock, 0, std::move(grid)); !e.empty()) return fail(s.stock, e);
    }

    for (const V3& f : {paper_flare, slide_flare})
        for (double x : f)
            if (!(x >= 0 && x < 0.1))
                return Built{
                    {},
                    fmt::format("fitted flare {} {} {} / {} {} {}", paper_flare[0], paper_flare[1],
                                paper_flare[2], slide_flare[0], slide_flare[1], slide_flare[2])};
    for (double x : caravan_contrast)
        if (!(x > 0 && x <= 1)) return Built{{}, "fitted viewing contrast out of range"};

    Built out;
    out.bytes.reserve(orvan::measured::PRINT_TABLE_COUNT * orvan::measured::PRINT_TABLE_BYTES);
    for (std::size_t n = 0; n < grids.size(); ++n) {
        if (!grids[n]) return Built{{}, fmt::format("table {} missing", n)};
        const auto bytes = stored(*grids[n]);
        if (bytes.size() != orvan::measured::PRINT_TABLE_BYTES) return Built{{}, "table size"};
        out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace print_tables
