/*
 * Converts the CPU side's frame, LUT, film, halo, kernel, detail plan and spots into the fixed
 * records and float texels that are uploaded for the shaders. A record starts from its default
 * values, and an optional part that is absent becomes a switch set to 0 or a marker value, often
 * with neutral numbers beside it. Three-component values are widened to four floats, and the spare
 * fourth often carries a flag, so the order of writes matters where a whole vector is set after
 * one of its parts. Lists of variable length are cut or checked to fit their fixed arrays.
 */
#include "edit/gpu/records.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "edit/analysis/rules.h"
#include "edit/detail/plan.h"
#include "edit/detail/presence.h"
#include "edit/frame.h"
#include "edit/lightroom/profile.h"
#include "film/measured.h"
#include "film/print.h"
#include "film/spectrum.h"
#include "support/check.h"

namespace orvan::gpu {

namespace {

// Four floats per column, since std140 aligns each column of a three-row matrix to 16 bytes.
constexpr std::array<Vec4, 3> kIdentityColumns = {
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// The extra value lands in b.z and its meaning depends on the caller: a silver strength for the
// film layers, the grey exposure for the paper curves.
GpuCurve curve_of(const ChannelCurve& c, float extra) {
    return {{c.dmin, c.dmax, c.gamma, c.midpoint}, {c.shadow_softness, c.highlight_softness, extra, 0}};
}

// Row r of the matrix becomes vector r. GpuFrame::set_profile stores columns instead, so the two
// forms cannot be swapped without transposing the matrix.
std::array<Vec4, 3> rows_of(const Mat3& m) {
    return {{{m[0][0], m[0][1], m[0][2], 0}, {m[1][0], m[1][1], m[1][2], 0}, {m[2][0], m[2][1], m[2][2], 0}}};
}

Vec4 vec3_w(const Vec3& v, float w) { return {v[0], v[1], v[2], w}; }

}  // namespace

// The LUT size of 1 and the domain from 0 to 1 stand for "no LUT" and keep the domain from having
// zero width; lut_min stays at its default 0.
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

// A null LUT gives the plain frame. A LUT with a profile still passes its size and domain; only
// the plain-table flag is 0.
GpuFrame GpuFrame::with_lut(std::uint32_t width, std::uint32_t height, const Lut3d* lut) {
    GpuFrame g = plain(width, height);
    if (!lut) return g;
    g.lut_info = {static_cast<float>(lut->size()), lut->profile() ? 0.0f : 1.0f, 0, 0};
    g.lut_min = vec3_w(lut->domain_min(), 0);
    g.lut_max = vec3_w(lut->domain_max(), 0);
    return g;
}

void GpuFrame::set_profile(const profile::Ready& ready) {
    early = {ready.early ? static_cast<float>(ready.early->size) : 0.0f, 0, 0, 0};
    const profile::RgbTable* table = ready.rgb;
    if (!table) {
        // All late fields are written here too, so a frame that held an RGB table before keeps
        // nothing of it.
        late = {0, 0, 0, 0};
        late_size = {0, 0, 0, 0};
        late_to = late_back = kIdentityColumns;
        return;
    }
    late = {ready.rgb_amount, static_cast<float>(table->gamma), table->extend ? 1.0f : 0.0f,
            table->grid.one_dimensional ? 1.0f : 0.0f};
    late_size = {static_cast<float>(table->grid.size), 0, 0, 0};
    // Turns the row-first matrices into columns: to_table[0][2] goes to late_to[2][0].
    for (std::size_t c = 0; c < 3; ++c) {
        late_to[c] = {table->to_table[0][c], table->to_table[1][c], table->to_table[2][c], 0};
        late_back[c] = {table->from_table[0][c], table->from_table[1][c], table->from_table[2][c], 0};
    }
}

// Hashes the bit patterns, so 0.0 and -0.0 give different keys. The domain is not part of the key:
// LUTs that differ only there have the same texels, and the domain travels in GpuFrame.
std::uint64_t lut_key(const Lut3d& lut) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](std::uint32_t word) { h = (h ^ word) * 0x100000001b3ull; };
    add(lut.size());
    for (const auto& e : lut.entries())
        for (float c : e) add(std::bit_cast<std::uint32_t>(c));
    return h;
}

// Four floats per colour, so n colours give 4n floats in the same order.
std::vector<float> colour_texels(std::span<const Rgb> colours) {
    std::vector<float> out;
    out.reserve(colours.size() * 4);
    for (const auto& c : colours) out.insert(out.end(), {c[0], c[1], c[2], 1.0f});
    return out;
}

std::vector<float> lut_texels(const Lut3d& lut) { return colour_texels(lut.entries()); }

std::array<GpuCurve, 3> paper_curves_with_grey(const std::array<ChannelCurve, 3>& curves) {
    std::array<GpuCurve, 3> out;
    for (std::size_t l = 0; l < 3; ++l) out[l] = curve_of(curves[l], print::grey_exposure(curves[l]));
    return out;
}

// Neutral values come first and the optional parts then overwrite them. Several vectors are shared
// between parts, so moving a block can erase a flag set by another.
GpuFilm GpuFilm::of(const Film& film) {
    const FilmStock& stock = film.stock;
    GpuFilm g;
    g.layers = {curve_of(stock.red, film.silver.film_strength),
                curve_of(stock.green, film.silver.print_strength), curve_of(stock.blue, 0)};
    g.paper = g.layers;  // a slide seen directly: never read
    g.interlayer = rows_of(stock.interlayer);
    g.sensitivity = rows_of(stock.sensitivity);
    // An exact comparison: only a matrix equal to the identity counts as not mixing.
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
        // Replaces the whole vector, so it must run before the own-colours flag is put into its
        // last place below.
        g.more = {print.contrast, stock.grain_cloud, print.flash, 0};
        if (print.measured) {
            const auto& table = measured::print_table(print.measured->stock, print.measured->variant);
            g.table_low = vec3_w(table.low, 1);
            // Hands the old w back, because it already holds the sensitivity flag set above.
            g.table_high = vec3_w(table.high, g.table_high[3]);
        }
        if (print.colours) {
            g.scan_colours = rows_of(*print.colours);
            g.more[3] = 1;
        }
    }
    // Written after the print block, which may still change the kind to 2.
    g.settings = {kind, stock.grain, stock.grain_color, mixes};
    if (stock.light) {
        const auto& table = spectrum::LightTable::for_stock(*stock.light);
        // The loop reads 243 entries whatever the table holds, so a shorter one must be stopped
        // here.
        check(table.entries.size() >= g.light.size(), "a light table has 243 entries");
        for (std::size_t i = 0; i < g.light.size(); ++i) g.light[i] = vec3_w(table.entries[i], 0);
        // Set after the print block, whose write to lights puts 0 in this place.
        g.lights[3] = 1;
    }
    if (stock.grain_curve) {
        // Eight points fill two vectors per layer: for l = 1 and k = 6 the index is 2 + 1 = 3 and
        // the place 2.
        for (std::size_t l = 0; l < 3; ++l)
            for (std::size_t k = 0; k < 8; ++k) g.grain_curve[2 * l + k / 4][k % 4] = (*stock.grain_curve)[l][k];
    } else {
        // Marks the curve as absent; zeros would look like a curve of zeros.
        for (auto& v : g.grain_curve) v = {-1, -1, -1, -1};
    }
    if (stock.curve_fix) {
        const CurveFix& fix = *stock.curve_fix;
        // Layers follow each other, 32 points in eight vectors each: l = 2 and k = 5 give 69 / 4 =
        // 17, place 1. The last point, 95, falls in vector 23 of 24.
        for (std::size_t l = 0; l < 3; ++l)
            for (std::size_t k = 0; k < 32; ++k) g.curve_fix[(32 * l + k) / 4][k % 4] = fix.table(l)[k];
        g.curve_fix_at = {{{fix.from, fix.to, 1, 0}, vec3_w(fix.midpoint, 0), vec3_w(fix.range, 0)}};
    } else {
        // The third value 0 switches the fix off, while the span and the ranges stay non-zero.
        g.curve_fix_at = {{{0, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}}};
    }
    return g;
}

GpuHalo GpuHalo::of(const halation::Halo& halo) {
    GpuHalo g;
    g.factor = halo.factor;
    // Row by row: dy = 2 and dx = 3 go to 2 · 17 + 3 = 37. The 289 weights leave the last three
    // floats at 0.
    for (std::size_t dy = 0; dy < halation::HALO_SIDE; ++dy)
        for (std::size_t dx = 0; dx < halation::HALO_SIDE; ++dx)
            g.weights[dy * halation::HALO_SIDE + dx] = halo.weights[dy][dx];
    return g;
}

GpuKernel GpuKernel::of(const spread::RgbKernel& kernel) {
    // Without a tap, taps - 1 below would wrap around to a huge radius.
    check(!kernel.taps.empty(), "kernel must have 1 to 144 taps");
    GpuKernel g;
    // The radius follows the cut length, so 200 taps give 144 weights and radius 143, and the
    // shader's reach matches the stored weights.
    const std::size_t taps = std::min(kernel.taps.size(), MAX_TAPS);
    g.radius = static_cast<std::uint32_t>(taps - 1);
    for (std::size_t i = 0; i < taps; ++i) g.weights[i] = vec3_w(kernel.taps[i], 0);
    return g;
}

namespace {

Vec4 span_of(const photo_rules::Curve& c, bool on) { return on ? Vec4{c.lo, c.hi, 0, 0} : Vec4{0, 1, 0, 0}; }

// Curve number "which" starts at which · LEVELS. Four curves share the 192 floats, so LEVELS can
// be at most 48.
void put_curve(std::array<float, 192>& to, std::size_t which, const photo_rules::Curve& c, bool on) {
    for (std::size_t k = 0; k < photo_rules::LEVELS; ++k) to[which * photo_rules::LEVELS + k] = on ? c.values[k] : 0.0f;
}

// Clamps instead of wrapping: a plain cast would turn 2^32 into 0, which reads as a radius that is
// off.
std::uint32_t word(std::size_t v) { return static_cast<std::uint32_t>(std::min<std::size_t>(v, UINT32_MAX)); }

}  // namespace

// The detail plan field by field. Flags the plan keeps as radii become
// switches: colour noise, brightness noise, Texture and Clarity are on
// when their radius is not 0, and a tone range is on when its radius is
// not 0 (it then carries its gain table). Shadows adds the Highlights'
// stops only when both run. The photo plan's curves keep their spans;
// a curve not in use is all 0 over (0, 1). The photo plan is the empty one
// without a photo map, so photo_on is 0 then.
GpuDetail GpuDetail::of(const DetailPlan& p, const Rgb& air) {
    GpuDetail d;
    d.chroma_eps = p.chroma_eps;
    d.chroma_mix = p.chroma_mix;
    d.luma_eps = p.luma_eps;
    d.sharpen_sigma = p.sharpen_sigma;
    d.sharpen_amount = p.sharpen_amount;
    d.sharpen_threshold = p.sharpen_threshold;
    d.slope_scale = p.slope_scale;
    d.sharpen_kernel = word(p.sharpen_kernel);
    d.chroma_on = p.chroma_radius > 0 ? 1 : 0;
    d.luma_on = p.luma_radius > 0 ? 1 : 0;
    d.clarity_eps = p.clarity_eps;
    d.clarity_amount = p.clarity_amount;
    d.clarity_mid = p.clarity_mid;
    d.clarity_on = p.clarity_radius > 0 ? 1 : 0;
    d.texture_eps = p.texture_eps;
    d.texture_amount = p.texture_amount;
    d.texture_on = p.texture_radius > 0 ? 1 : 0;
    d.dehaze_amount = p.dehaze_amount;
    d.dehaze_eps = p.dehaze_eps;
    d.clarity_metered = p.clarity_metered;
    // The w is the Rec.709 luminance of the air light: (0.5, 0.5, 1) gives 0.1063 + 0.3576 +
    // 0.0722 = 0.5361.
    d.haze = vec3_w(air, 0.2126f * air[0] + 0.7152f * air[1] + 0.0722f * air[2]);
    const bool highlights = p.tone_sets[0].radius > 0, shadows = p.tone_sets[1].radius > 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& set = p.tone_sets[i];
        d.tones[i] = {set.epsilon, set.share, i == 1 && highlights && shadows ? 1.0f : 0.0f, 0};
        // A set may hold at most GAIN_STEPS gains, since the part for Shadows begins right after
        // the one for Highlights.
        std::copy(set.gains.begin(), set.gains.end(), d.tone_gains.begin() + i * tone_ranges::GAIN_STEPS);
    }
    const PhotoPlan& photo = p.photo_plan;
    d.photo = {photo.metering, photo.haze_share, 0, 0};
    d.photo_on = {photo.tones_on ? 1u : 0u, photo.clarity_on ? 1u : 0u, 0, 0};
    d.photo_air = vec3_w(photo.air, 0);
    // This order fixes the slots in photo_spans and photo_curves: 0 and 1 follow tones_on, 2 and 3
    // follow clarity_on.
    const photo_rules::Curve* curves[4] = {&photo.tone_curves.base, &photo.tone_curves.tone,
                                          &photo.clarity_curves.base, &photo.clarity_curves.tone};
    for (std::size_t k = 0; k < 4; ++k) {
        const bool on = k < 2 ? photo.tones_on : photo.clarity_on;
        d.photo_spans[k] = span_of(*curves[k], on);
        put_curve(d.photo_curves, k, *curves[k], on);
    }
    // Copied whether or not a photo curve is on; the levels must fit the 256 floats of
    // photo_light.
    const auto levels = photo_rules::scene_levels();
    std::copy(levels.begin(), levels.end(), d.photo_light.begin());
    return d;
}

// The order must match the buffers that receive the records. The second field has three uses:
// film_off for clarity, lightroom_dehaze for dehaze, and the range number for the two tone
// records. A radius of 0 is passed as it is; GpuDetail carries the switches for chroma, luma,
// clarity and texture.
std::array<GpuRadius, 7> detail_radii(const DetailPlan& p) {
    return {{{word(p.chroma_radius), 0, 0, 0},
             {word(p.luma_radius), 0, 0, 0},
             {word(p.clarity_radius), p.film_off ? 1u : 0u, 0, 0},
             {word(p.texture_radius), 0, 0, 0},
             {word(p.dehaze_radius), p.lightroom_dehaze ? 1u : 0u, word(p.dehaze_mean), word(p.dehaze_patch)},
             {word(p.tone_sets[0].radius), 0, 0, 0},
             {word(p.tone_sets[1].radius), 1, 0, 0}}};
}

GpuSpots GpuSpots::of(std::span<const GpuSpot> placed) {
    GpuSpots s;
    // The count is taken after the cut, so 300 spots are stored as 256 and the count never points
    // past the array.
    const std::size_t n = std::min(placed.size(), MAX_SPOTS);
    s.count = static_cast<std::uint32_t>(n);
    std::copy_n(placed.begin(), n, s.spots.begin());
    return s;
}

}  // namespace orvan::gpu
