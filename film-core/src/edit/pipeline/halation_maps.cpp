/*
 * Builds the image-wide maps of light that spreads in the film, and the per-pixel light that feeds
 * them. The glow path goes from halation_glow_map to blurred_luminance, which cuts the scene light
 * at a threshold and blurs it. The halo path averages halo_light_lanes over square cells in
 * unexposed_halo_map, spreads them, and lets exposed_halo scale the cells afterwards. Whether that
 * last step is due depends on scene_plain in the context, so both halo steps must get the same
 * context and settings.
 */
#include "edit/pipeline/halation_maps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "edit/pipeline/pixel.h"
#include "edit/settings/params.h"
#include "film/stock.h"
#include "linear_image.h"
#include "parallel.h"
#include "support/numeric.h"

namespace orvan::pipeline {

Rgb halation_colour(const EditParams& params, const FilmStock& stock) {
    const float k = params.halation_amount * stock.halation * 0.05f;
    return {stock.halation_tint[0] * k, stock.halation_tint[1] * k, stock.halation_tint[2] * k};
}

Rgb halo_part(const Rgb& c) {
    // For colours from 0 up the result stays below 1: 0.25 becomes 0.2 and 1 becomes 0.5.
    return {c[0] / (1.0f + c[0]), c[1] / (1.0f + c[1]), c[2] / (1.0f + c[2])};
}

namespace {

// 2^lift; 2^0 is 1: most pixels are no white light and need no power.
float lift_gain(float lift) { return lift == 0.0f ? 1.0f : std::exp2(lift); }
// Goes lane by lane through the one-pixel version, so both give the same bits and lanes without a
// lift skip the power.
vector_math::Lanes lift_gain(const vector_math::Lanes& lift) {
    vector_math::Lanes gain;
    for (std::size_t k = 0; k < vector_math::LANES; ++k) gain[k] = lift_gain(lift[k]);
    return gain;
}

// One template serves single pixels and lanes, which keeps the two in step. The white test reads
// `rgb`, the picture's own colour, while the gain multiplies `shown`; the exposure therefore never
// changes which pixels count as white.
template <class V>
std::array<V, 3> halo_light_in(const std::array<V, 3>& rgb, const std::array<V, 3>& shown,
                               const EditParams& params) {
    using vector_math::clamp;
    using vector_math::max;
    // max(max(r, g), b) is std::max({r, g, b}), NaN included.
    const V brightest = max(max(rgb[0], rgb[1]), rgb[2]);
    // A smooth step from 0.8 to 1. A brightest channel of 0.9 gives 0.5, which the curve leaves at
    // 0.5, so halation_lights = 2 makes the gain 2^1 = 2. Up to 0.8 the gain is 1.
    V white = clamp((brightest - HALO_WHITE_FROM) / (1.0f - HALO_WHITE_FROM), 0.0f, 1.0f);
    white = white * white * (3.0f - 2.0f * white);
    const V gain = lift_gain(params.halation_lights * white);
    return {shown[0] * gain, shown[1] * gain, shown[2] * gain};
}

}  // namespace

Rgb halo_light_of(const Rgb& rgb, const Rgb& shown, const EditParams& params) {
    return halo_light_in(rgb, shown, params);
}

std::array<vector_math::Lanes, 3> halo_light_lanes(const std::array<vector_math::Lanes, 3>& rgb,
                                                   const std::array<vector_math::Lanes, 3>& shown,
                                                   const EditParams& params) {
    return halo_light_in(rgb, shown, params);
}

Rgb halo_light(const Rgb& rgb, float y, const StageContext& ctx) {
    return halo_light_of(rgb, scene_light(rgb, y, ctx), *ctx.params);
}

// The threshold is cut off before the blur, so a dark pixel adds 0 and never takes light from its
// neighbours. Each row task writes only its own row, and the blur starts once all rows are filled.
big::Vector<float> blurred_luminance(const LinearImage& image, const StageContext& ctx,
                                     float threshold, float sigma) {
    const std::size_t w = image.width, h = image.height;
    auto values = big::uninitialised<float>(w * h);
    const float* px = image.pixels.data();
    constexpr std::size_t L = vector_math::LANES;
    parallel::rows(h, [&](std::size_t y) {
        // Eight pixels of the row at a time; lanes past its end repeat its
        // last pixel and are dropped.
        const float yc = static_cast<float>(y) + 0.5f;
        const float* row = px + 4 * y * w;
        for (std::size_t x0 = 0; x0 < w; x0 += L) {
            // A row of 20 pixels is done as 8, 8 and 4; only these n results are copied, as a full
            // eight would run into the next row or past the buffer.
            const std::size_t n = std::min(L, w - x0);
            const auto light = scene_light_lanes(row_colours(row, x0, n), yc, ctx);
            const vector_math::Lanes above = vector_math::max(
                LUMA_R * light[0] + LUMA_G * light[1] + LUMA_B * light[2] - threshold, 0.0f);
            std::copy_n(above.data(), n, values.data() + y * w + x0);
        }
    });
    halation::box_blur(values, w, h, sigma);
    return values;
}

bool halates(const EditParams& params) {
    return params.film_amount != 0.0f && params.halation_amount != 0.0f &&
           params.halation_radius > 0.0f;
}

float on_frame(float um, const EditParams& params) {
    // The divisor is the frame's size relative to 36 mm: 10 µm stays 10 on a 36 mm frame and
    // becomes 5 on a 72 mm one. The lower clamp also keeps the divisor above 0 and the result
    // within 9 times the input.
    return um / (numeric::clampf(params.film_frame, 4.0f, 260.0f) * 1000.0f / 36000.0f);
}

float glow_sigma(const EditParams& params, const Frame& frame) {
    return on_frame(params.halation_radius, params) / frame.grain_scale;
}

std::optional<big::Vector<float>> halation_glow_map(const LinearImage& image,
                                                    const StageContext& ctx) {
    const EditParams& params = *ctx.params;
    if (!halates(params)) return std::nullopt;
    // halation_threshold counts in stops from 0.18, so 1 puts the cut at 0.36 and −1 at 0.09.
    const float threshold = 0.18f * std::exp2(params.halation_threshold);
    return blurred_luminance(image, ctx, threshold, glow_sigma(params, ctx.frame));
}

float exposure_gain(const EditParams& params) {
    const float e = params.exposure_ev + params.metered_ev;
    // The sum is tested, so a metered −1 cancels an exposure of +1 and gives exactly 1, the value
    // exposes_halo compares with.
    return e == 0.0f ? 1.0f : std::exp2(e);
}

halation::HaloMap halo_map(const LinearImage& image, const StageContext& ctx,
                           const FilmStock& stock) {
    // The temporary map selects the overload that scales in place, so no second set of cells is
    // allocated.
    return exposed_halo(unexposed_halo_map(image, ctx, stock), ctx);
}

bool exposes_halo(const StageContext& ctx) {
    // Where the scene light is not plain, the cells were made from scene_light_lanes, and scaling
    // them here would count the exposure twice.
    return ctx.scene_plain && exposure_gain(*ctx.params) != 1.0f;
}

namespace {

Rgb exposed_cell(const Rgb& cell, float g) { return {cell[0] * g, cell[1] * g, cell[2] * g}; }

}  // namespace

// Takes over the caller's map, which is left moved from whether or not the cells are scaled.
halation::HaloMap exposed_halo(halation::HaloMap&& map, const StageContext& ctx) {
    if (!exposes_halo(ctx)) return std::move(map);
    const float g = exposure_gain(*ctx.params);
    parallel::each(map.cells.size(),
                   [&](std::size_t i) { map.cells[i] = exposed_cell(map.cells[i], g); });
    return std::move(map);
}

halation::HaloMap exposed_halo(const halation::HaloMap& map, const StageContext& ctx) {
    if (!exposes_halo(ctx)) return map;
    const float g = exposure_gain(*ctx.params);
    // The kept map is read once into the new cells, on the pool.
    halation::HaloMap out;
    out.cells = parallel::big_map(map.cells.size(),
                                  [&](std::size_t i) { return exposed_cell(map.cells[i], g); });
    // Only the cells are scaled; the layout is copied field by field, so a field added to HaloMap
    // has to be copied here too.
    out.columns = map.columns;
    out.rows = map.rows;
    out.pixels_per_cell = map.pixels_per_cell;
    return out;
}

halation::HaloMap unexposed_halo_map(const LinearImage& image, const StageContext& ctx,
                                     const FilmStock& stock) {
    const EditParams& params = *ctx.params;
    const bool plain = ctx.scene_plain;
    const std::size_t w = image.width, h = image.height;
    // The radius scales the base thickness, with 20 leaving it as it is. The longer side of the
    // picture is passed along as the extent.
    const auto halo = halation::Halo::make(stock.base * params.halation_radius / 20.0f,
                                           static_cast<float>(std::max(w, h)));
    const std::size_t f = halo.factor;
    // Rounded up so that leftover pixels get a cell: a width of 1001 with a factor of 4 gives 251
    // columns, the last one a single pixel wide.
    const std::size_t columns = (w + f - 1) / f, rows = (h + f - 1) / f;
    // Every cell is written below.
    auto shrunk = big::uninitialised<Rgb>(columns * rows);
    const float* px = image.pixels.data();
    constexpr std::size_t L = vector_math::LANES;
    parallel::rows(rows, [&](std::size_t cy) {
        const std::size_t y0 = cy * f, y1 = std::min(y0 + f, h);
        // Each cell sums its pixels' light row by row, left to right; a
        // row's light is worked out eight pixels at a time.
        std::vector<Rgb> sums(columns, Rgb{0, 0, 0});
        std::vector<Rgb> light(w);
        for (std::size_t y = y0; y < y1; ++y) {
            const float yc = static_cast<float>(y) + 0.5f;
            const float* row = px + 4 * y * w;
            for (std::size_t x0 = 0; x0 < w; x0 += L) {
                const std::size_t n = std::min(L, w - x0);
                const RgbLanes rgb = row_colours(row, x0, n);
                const auto lit =
                    halo_light_lanes(rgb, plain ? rgb : scene_light_lanes(rgb, yc, ctx), params);
                for (std::size_t k = 0; k < n; ++k)
                    light[x0 + k] = {lit[0][k], lit[1][k], lit[2][k]};
            }
            for (std::size_t cx = 0; cx < columns; ++cx) {
                const std::size_t x1 = std::min((cx + 1) * f, w);
                Rgb& sum = sums[cx];
                for (std::size_t x = cx * f; x < x1; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += light[x][c];
            }
        }
        for (std::size_t cx = 0; cx < columns; ++cx) {
            const std::size_t x0 = cx * f, x1 = std::min(x0 + f, w);
            // Divides by the pixels really inside the cell. With a factor of 4, a corner cell of 1
            // by 4 pixels is divided by 4; dividing by 16 would darken the edges to a quarter.
            const float count = static_cast<float>((y1 - y0) * (x1 - x0));
            const Rgb& sum = sums[cx];
            shrunk[cy * columns + cx] = {sum[0] / count, sum[1] / count, sum[2] / count};
        }
    });
    halation::HaloMap map;
    map.cells = halo.spread(shrunk, columns, rows);
    map.columns = columns;
    map.rows = rows;
    // Readers of the map need the cell size to turn pixel positions into cell positions.
    map.pixels_per_cell = static_cast<float>(f);
    return map;
}

}  // namespace orvan::pipeline
