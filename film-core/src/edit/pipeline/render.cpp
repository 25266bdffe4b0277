#include "edit/pipeline/render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>

#include "edit/analysis/measures.h"
#include "edit/detail/stage.h"
#include "edit/geometry/lens.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "edit/pipeline/film_light.h"
#include "edit/pipeline/halation_maps.h"
#include "edit/pipeline/pixel.h"
#include "edit/settings/params.h"
#include "edit/stages/curve_table.h"
#include "film/halation.h"
#include "film/layers.h"
#include "film/print.h"
#include "film/spread.h"
#include "interchange/lut.h"
#include "lens/correction.h"
#include "linear_image.h"
#include "parallel.h"
#include "support/big_buffer.h"
#include "support/numeric.h"

namespace orvan::pipeline {

Film film(const EditParams& p, const FilmStock& stock) {
    Film prepared;
    if (p.film_amount == 0.0f) {
        prepared = Film::prepare(stock, 0.0f);
    } else {
        const FilmStock s3 = stock.with_layer_effect(p.layer_effect, p.layer_reach)
                                 .for_frame(p.film_frame)
                                 .with_crossover(p.crossover, p.crossover_tint, p.exhaustion);
        prepared = Film::prepare(s3, p.push_pull_stops);
    }
    PrintControls controls;
    controls.exposure = p.print_exposure;
    controls.contrast = p.print_contrast;
    controls.warmth = p.print_warmth;
    controls.tint = p.print_tint;
    controls.flash = p.print_flash;
    controls.film_silver = p.film_silver;
    controls.print_silver = p.print_silver;
    controls.paper = print::paper_choice(p.print_paper);
    return prepared.controlled(controls);
}

scan::ScanPlan scan_plan(const EditParams& p, const Frame& frame, const FilmStock& stock) {
    scan::ScanPlan plan;
    const float s = numeric::clampf(p.scan_sharpness, -1.0f, 1.0f);
    if (s > 0.0f || s < 0.0f) {
        plan.sharpness_radius = 1.0f / frame.grain_scale;
        plan.sharpness_weight = s > 0.0f ? s * 1.5f : s * 0.75f;
    }
    // The paper rounded as the film rounds it, but without its fall-back to
    // 0: papers 3 (scan) and 4 (the negative itself) have no enlarger.
    const std::int32_t paper = numeric::saturate<std::int32_t>(numeric::round_half_away(p.print_paper));
    if (stock.kind == FilmKind::negative && paper != 3 && paper != 4)
        plan.mist_share = numeric::clampf(p.print_diffusion, 0.0f, 1.0f) * 0.3f;
    if (plan.mist_share > 0.0f) plan.mist_radius = 25.0f / frame.grain_scale;
    return plan;
}

void clean_non_finite(LinearImage& image) {
    float* px = image.pixels.data();
    parallel::each(image.pixel_count(), [&](std::size_t i) {
        for (std::size_t c = 0; c < 3; ++c)
            if (!std::isfinite(px[4 * i + c])) px[4 * i + c] = 0.0f;
    });
}

namespace {

// Everything the per-pixel stage reads, made once per render.
struct Prepared {
    Prepared(StageContext s, const Film& f) : stage(std::move(s)), film(f) {}

    // The settings, frame, colour filter, curve table, LUT and its profile.
    StageContext stage;
    const Film& film;
    std::optional<halation::HaloMap> halo;
    std::optional<big::Vector<float>> glow;
    std::optional<big::Vector<float>> diffusion;
    // With the layers spread: each pixel's own layer densities, and the
    // spread densities around it.
    std::optional<big::Vector<Rgb>> own;
    std::optional<big::Vector<Rgb>> layers;
    Rgb colour{0, 0, 0};
    Rgb part{0, 0, 0};
};

// The halo change of pixel i from its colour and its scene light `shown`.
HaloChange halo_change(const Prepared& r, std::size_t i, const Rgb& rgb, const Rgb& shown, float x,
                       float y) {
    HaloChange change{0, 0, 0, 0};
    if (r.halo) {
        const Rgb back = r.halo->at(x, y);
        const Rgb full = halo_light_of(rgb, shown, *r.stage.params);
        for (int c = 0; c < 3; ++c)
            change[c] = (back[c] - std::min(std::max(back[c], shown[c]), std::max(full[c], shown[c]))) *
                        r.part[c];
    } else if (r.glow) {
        const float g = (*r.glow)[i];
        for (int c = 0; c < 3; ++c) change[c] = g * r.colour[c];
    }
    if (r.diffusion) change[3] = (*r.diffusion)[i];
    return change;
}

// The light on the film at pixel i, with its halo change. The halo reads the
// scene light at the settings' own exposure, which is also the light on the
// film's first step unless the basic tone comes first: then it is worked
// out once for both.
Rgb pixel_light(const Prepared& r, std::size_t i, const Rgb& rgb, float x, float y) {
    if (!r.halo) return light_on_film(rgb, x, y, r.stage, halo_change(r, i, rgb, {}, x, y));
    const Rgb shown = scene_light(rgb, y, r.stage);
    const HaloChange change = halo_change(r, i, rgb, shown, x, y);
    if (tone_first(r.stage)) return light_on_film(rgb, x, y, r.stage, change);
    return light_on_film_from(shown, x, y, r.stage, change);
}

// The film layers' densities of every pixel, before their spread. Each
// pixel's light on the film is left in its place in the picture,
// where the per-pixel stage takes it up again with its densities instead of
// working them out twice.
void develop_layers(LinearImage& image, const Prepared& r, big::Vector<Rgb>& densities) {
    const std::size_t w = image.width, h = image.height;
    float* px = image.pixels.data();
    parallel::rows(h, [&](std::size_t y) {
        const float yc = static_cast<float>(y) + 0.5f;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            float* p = px + 4 * i;
            const Rgb light = pixel_light(r, i, {p[0], p[1], p[2]}, static_cast<float>(x) + 0.5f, yc);
            densities[i] = film::developed_layers(light, r.film.stock);
            p[0] = light[0];
            p[1] = light[1];
            p[2] = light[2];
        }
    });
}

// One row of the per-pixel stage. With a layer map the row already holds
// the light on the film, and its own densities are kept beside the map.
void process_row(float* row, std::size_t y, std::size_t w, const Prepared& r) {
    const float yc = static_cast<float>(y) + 0.5f;
    for (std::size_t x = 0; x < w; ++x) {
        float* p = row + 4 * x;
        const std::size_t i = y * w + x;
        const float xc = static_cast<float>(x) + 0.5f;
        const Rgb rgb{p[0], p[1], p[2]};
        const Rgb out = r.layers ? process_developed(rgb, {(*r.own)[i], (*r.layers)[i]}, xc, yc,
                                                     r.stage, r.film)
                                 : process_light(pixel_light(r, i, rgb, xc, yc), xc, yc, r.stage,
                                                 r.film, std::nullopt);
        p[0] = out[0];
        p[1] = out[1];
        p[2] = out[2];
    }
}

// Film softness: the picture's colour blurred by the stock's scatter.
void soften(LinearImage& image, const EditParams& p, const FilmStock& stock) {
    const std::size_t w = image.width, h = image.height;
    const float side = static_cast<float>(std::max(w, h));
    const float k = p.film_softness;
    const auto kernel =
        spread::scatter_kernel(stock.scatter[0] * k, stock.scatter[1] * k, stock.scatter[2] * k, side);
    if (!kernel) return;
    auto rgb = big::uninitialised<Rgb>(w * h);
    float* px = image.pixels.data();
    parallel::each(w * h, [&](std::size_t i) { rgb[i] = {px[4 * i], px[4 * i + 1], px[4 * i + 2]}; });
    spread::blur_layers(rgb, w, *kernel);
    parallel::each(w * h, [&](std::size_t i) {
        px[4 * i] = rgb[i][0];
        px[4 * i + 1] = rgb[i][1];
        px[4 * i + 2] = rgb[i][2];
    });
}

bool is_identity(const Mat3& m) {
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            if (m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

void render(LinearImage& image, const EditParams& params, const Lut3d* lut,
            const FilmStock* given, const LensCorrection& lens, const LocalMaps* locals,
            MapReuse* reuse) {
    clean_non_finite(image);
    const std::optional<EditParams> lit = lit_for_film(params, given);
    const EditParams& settings = lit ? *lit : params;
    std::optional<FilmStock> built_in;
    if (!given) built_in = FilmStock::built_in_slide();
    const FilmStock& stock = given ? *given : *built_in;
    const Film prepared = film(settings, stock);
    const FilmStock& developed = prepared.stock;
    const std::size_t w = image.width, h = image.height;
    const Frame frame = Frame::of(image.width, image.height);
    const bool film_on = settings.film_amount != 0.0f;

    {
        const PhotoMeasures measures = measure_photo(image, settings, lens, reuse);
        lens::correct(image, settings, lens);
        if (locals) {
            spots::apply(image, locals->spots);
            if (locals->light) masks::lit(image, *locals);
        }
        detail::apply(image, settings, frame, measures);
    }
    if (film_on && settings.film_softness > 0.0f) soften(image, settings, developed);

    // The per-render tables (colour filter, curve table, the profile's
    // Ready) are pure functions of the settings: made once here, they serve
    // the maps' scene light as well as the per-pixel stage.
    Prepared r(StageContext::prepare(settings, frame, lut), prepared);
    if (developed.base > 0.0f && halates(settings))
        r.halo = halo_map(image, r.stage, developed);
    else
        r.glow = halation_glow_map(image, r.stage);
    r.diffusion = diffusion_map(image, r.stage);
    r.colour = halation_colour(settings, developed);
    r.part = halo_part(r.colour);

    if (film_on && !is_identity(developed.interlayer)) {
        const float spot = on_frame(spread::SPOT_SPREAD_UM, settings);
        const auto kernels = spread::layer_kernels(developed.interlayer_spread, spot,
                                                   static_cast<float>(std::max(w, h)));
        if (kernels) {
            r.own = big::uninitialised<Rgb>(w * h);
            develop_layers(image, r, *r.own);
            r.layers = parallel::big_map(w * h, [&](std::size_t i) { return (*r.own)[i]; });
            spread::around_map(*r.layers, w, *kernels);
        }
    }

    float* px = image.pixels.data();
    parallel::rows(h, [&](std::size_t y) { process_row(px + 4 * w * y, y, w, r); });

    if (locals && locals->print_a && locals->print_b) masks::printed(image, *locals);
    if (film_on) {
        const scan::ScanPlan plan = scan_plan(settings, frame, developed);
        if (plan.sharpness_radius > 0.0f || plan.mist_radius > 0.0f) scan::apply(image, plan);
    }
}

}  // namespace

Rendered apply(LinearImage& image, const EditParams& params, const Lut3d* lut,
               const FilmStock* stock, const LensCorrection& lens, const LocalMaps* locals,
               MapReuse* reuse) {
    try {
        render(image, params, lut, stock, lens, locals, reuse);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string(NOT_ENOUGH_MEMORY));
    }
    return {};
}

Rendered apply_without_locals(LinearImage& image, const EditParams& params, const Lut3d* lut,
                              const FilmStock* stock, const LensCorrection& lens) {
    return apply(image, params, lut, stock, lens, nullptr);
}

Rendered apply_preview(LinearImage& image, const EditParams& params, const Lut3d* lut,
                       const FilmStock* stock) {
    return apply(image, params, lut, stock, LensCorrection{}, nullptr);
}

}  // namespace orvan::pipeline
