/*
 * Bakes the edit settings into a 3D LUT by sending each grid colour through the same per-pixel
 * steps as a picture. A LUT knows a colour but not its place or neighbours, so settings that
 * depend on those are zeroed, the position is fixed at the centre and the halo change is zero. The
 * film and the stage context are prepared once from the adjusted settings, then shared by the
 * parallel loop, in which each index writes only its own entry.
 */
#include "edit/pipeline/bake.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "color.h"
#include "edit/pipeline/film_light.h"
#include "edit/pipeline/pixel.h"
#include "edit/pipeline/render.h"
#include "edit/settings/params.h"
#include "film/stock.h"
#include "interchange/lut.h"
#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan::pipeline {
namespace {

// Lightroom's Shadows and Highlights without neighbours: a gain by the
// colour's stops from middle grey.
Rgb global_tone_ranges(const Rgb& rgb, const EditParams& p) {
    const float y = luma(rgb);
    // Written this way round, the test also catches NaN; black has no logarithm.
    if (!(y > 0.0f)) return rgb;
    const float w = std::log2(y / 0.18f);
    // Each weight grows from 0 at middle grey to 1 three stops away. At y = 0.0225, w is −3, so
    // the gain is 2 to the power of `shadows` and `highlights` has no part.
    const float s = numeric::clampf(w / -3.0f, 0.0f, 1.0f);
    const float h = numeric::clampf(w / 3.0f, 0.0f, 1.0f);
    const float gain =
        std::exp2((3.0f - 2.0f * s) * s * s * p.shadows + (3.0f - 2.0f * h) * h * h * p.highlights);
    return {rgb[0] * gain, rgb[1] * gain, rgb[2] * gain};
}

}  // namespace

Lut3d bake_lut(const EditParams& params, const Lut3d* lut, const FilmStock* given,
               std::uint32_t size, std::optional<std::string> title) {
    const std::uint32_t n = std::clamp<std::uint32_t>(size, Lut3d::kMinSize, Lut3d::kMaxSize);
    const std::optional<EditParams> lit = lit_for_film(params, given);
    EditParams settings = lit ? *lit : params;
    settings.vignette_amount = 0;
    settings.grain_amount = 0;
    settings.halation_amount = 0;
    settings.grad_nd_stops = 0;
    settings.diffusion_amount = 0;
    settings.leak_amount = 0;
    const FilmStock stock = given ? *given : FilmStock::built_in_slide();
    const Film prepared = film(settings, stock);
    const bool tone_ranges = settings.film_amount == 0.0f &&
                             (settings.shadows != 0.0f || settings.highlights != 0.0f);
    const Frame frame{2048.0f, 1365.0f, 1230.6024f, 1.0f};
    const StageContext stage = StageContext::prepare(settings, frame, lut);
    const float last = static_cast<float>(n - 1);
    const std::size_t count = std::size_t{n} * n * n;
    std::vector<Rgb> entries(count);
    parallel::each(count, [&](std::size_t i) {
        // Red runs fastest: with n = 3, i = 14 gives r = 2, g = 1, b = 1.
        const std::size_t r = i % n, g = (i / n) % n, b = i / (std::size_t{n} * n);
        Rgb c{color::srgb_decode(static_cast<float>(r) / last),
              color::srgb_decode(static_cast<float>(g) / last),
              color::srgb_decode(static_cast<float>(b) / last)};
        if (tone_ranges) c = global_tone_ranges(c, settings);
        const Rgb out =
            process_pixel(c, 0.5f, 0.5f, stage, prepared, HaloChange{0, 0, 0, 0}, std::nullopt);
        for (int k = 0; k < 3; ++k)
            entries[i][k] = color::srgb_encode(numeric::clampf(out[k], 0.0f, 1.0f));
    });
    auto made = Lut3d::from_data(n, std::move(entries), std::move(title));
    check(made.has_value(), "the size is clamped to what a LUT allows");
    return std::move(*made);
}

}  // namespace orvan::pipeline
