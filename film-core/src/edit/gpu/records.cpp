#include "edit/gpu/records.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "edit/frame.h"
#include "film/measured.h"
#include "film/print.h"
#include "film/spectrum.h"
#include "support/check.h"

namespace orvan::gpu {

namespace {

constexpr std::array<Vec4, 3> kIdentityColumns = {
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

GpuCurve curve_of(const ChannelCurve& c, float extra) {
    return {{c.dmin, c.dmax, c.gamma, c.midpoint}, {c.shadow_softness, c.highlight_softness, extra, 0}};
}

std::array<Vec4, 3> rows_of(const Mat3& m) {
    return {{{m[0][0], m[0][1], m[0][2], 0}, {m[1][0], m[1][1], m[1][2], 0}, {m[2][0], m[2][1], m[2][2], 0}}};
}

Vec4 vec3_w(const Vec3& v, float w) { return {v[0], v[1], v[2], w}; }

}  // namespace

GpuFrame GpuFrame::plain(std::uint32_t width, std::uint32_t height) {
    const Frame f = Frame::of(width, height);
    GpuFrame g;
    g.size = {f.width, f.height, f.half_diagonal, f.grain_scale};
    g.lut_info = {1, 0, 0, 0};
    g.lut_max = {1, 1, 1, 0};
    g.late_to = kIdentityColumns;
    g.late_back = kIdentityColumns;
    return g;
}

GpuFrame GpuFrame::with_lut(std::uint32_t width, std::uint32_t height, const Lut3d* lut) {
    GpuFrame g = plain(width, height);
    if (!lut) return g;
    g.lut_info = {static_cast<float>(lut->size()), lut->profile() ? 0.0f : 1.0f, 0, 0};
    g.lut_min = vec3_w(lut->domain_min(), 0);
    g.lut_max = vec3_w(lut->domain_max(), 0);
    return g;
}

std::uint64_t lut_key(const Lut3d& lut) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](std::uint32_t word) { h = (h ^ word) * 0x100000001b3ull; };
    add(lut.size());
    for (const auto& e : lut.entries())
        for (float c : e) add(std::bit_cast<std::uint32_t>(c));
    return h;
}

std::vector<float> lut_texels(const Lut3d& lut) {
    std::vector<float> out;
    out.reserve(lut.entries().size() * 4);
    for (const auto& e : lut.entries()) out.insert(out.end(), {e[0], e[1], e[2], 1.0f});
    return out;
}

std::array<GpuCurve, 3> paper_curves_with_grey(const std::array<ChannelCurve, 3>& curves) {
    std::array<GpuCurve, 3> out;
    for (std::size_t l = 0; l < 3; ++l) out[l] = curve_of(curves[l], print::grey_exposure(curves[l]));
    return out;
}

GpuFilm GpuFilm::of(const Film& film) {
    const FilmStock& stock = film.stock;
    GpuFilm g;
    g.layers = {curve_of(stock.red, film.silver.film_strength),
                curve_of(stock.green, film.silver.print_strength), curve_of(stock.blue, 0)};
    g.paper = g.layers;  // a slide seen directly: never read
    g.interlayer = rows_of(stock.interlayer);
    g.sensitivity = rows_of(stock.sensitivity);
    const float mixes = stock.interlayer == IDENTITY3 ? 0.0f : 1.0f;
    float kind = stock.kind == FilmKind::negative ? 1.0f : 0.0f;
    g.table_high = {1, 1, 1, stock.sensitivity == IDENTITY3 ? 0.0f : 1.0f};
    g.more = {1, stock.grain_cloud, 0, 0};
    if (film.print) {
        const Print& print = *film.print;
        const Paper& paper = print.paper();
        g.paper = paper_curves_with_grey({paper.red, paper.green, paper.blue});
        if (print.without_print) kind = 2.0f;
        g.lights = vec3_w(print.lights, 0);
        g.more = {print.contrast, stock.grain_cloud, print.flash, 0};
        if (print.measured) {
            const auto& table = measured::print_table(print.measured->stock, print.measured->variant);
            g.table_low = vec3_w(table.low, 1);
            g.table_high = vec3_w(table.high, g.table_high[3]);
        }
        if (print.colours) {
            g.scan_colours = rows_of(*print.colours);
            g.more[3] = 1;
        }
    }
    g.settings = {kind, stock.grain, stock.grain_color, mixes};
    if (stock.light) {
        const auto& table = spectrum::LightTable::for_stock(*stock.light);
        check(table.entries.size() >= g.light.size(), "a light table has 243 entries");
        for (std::size_t i = 0; i < g.light.size(); ++i) g.light[i] = vec3_w(table.entries[i], 0);
        g.lights[3] = 1;
    }
    if (stock.grain_curve) {
        for (std::size_t l = 0; l < 3; ++l)
            for (std::size_t k = 0; k < 8; ++k) g.grain_curve[2 * l + k / 4][k % 4] = (*stock.grain_curve)[l][k];
    } else {
        for (auto& v : g.grain_curve) v = {-1, -1, -1, -1};
    }
    if (stock.curve_fix) {
        const CurveFix& fix = *stock.curve_fix;
        for (std::size_t l = 0; l < 3; ++l)
            for (std::size_t k = 0; k < 32; ++k) g.curve_fix[(32 * l + k) / 4][k % 4] = fix.table(l)[k];
        g.curve_fix_at = {{{fix.from, fix.to, 1, 0}, vec3_w(fix.midpoint, 0), vec3_w(fix.range, 0)}};
    } else {
        g.curve_fix_at = {{{0, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}}};
    }
    return g;
}

GpuHalo GpuHalo::of(const halation::Halo& halo) {
    GpuHalo g;
    g.factor = halo.factor;
    for (std::size_t dy = 0; dy < halation::HALO_SIDE; ++dy)
        for (std::size_t dx = 0; dx < halation::HALO_SIDE; ++dx)
            g.weights[dy * halation::HALO_SIDE + dx] = halo.weights[dy][dx];
    return g;
}

GpuKernel GpuKernel::of(const spread::RgbKernel& kernel) {
    check(!kernel.taps.empty(), "kernel must have 1 to 144 taps");
    GpuKernel g;
    const std::size_t taps = std::min(kernel.taps.size(), MAX_TAPS);
    g.radius = static_cast<std::uint32_t>(taps - 1);
    for (std::size_t i = 0; i < taps; ++i) g.weights[i] = vec3_w(kernel.taps[i], 0);
    return g;
}

GpuSpots GpuSpots::of(std::span<const GpuSpot> placed) {
    GpuSpots s;
    const std::size_t n = std::min(placed.size(), MAX_SPOTS);
    s.count = static_cast<std::uint32_t>(n);
    std::copy_n(placed.begin(), n, s.spots.begin());
    return s;
}

}  // namespace orvan::gpu
