#include "edit/pipeline/render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>

#include "edit/analysis/measures.h"
#include "edit/detail/presence.h"
#include "edit/detail/stage.h"
#include "edit/geometry/lens.h"
#include "edit/local/masks.h"
#include "edit/local/spots.h"
#include "edit/pipeline/film_light.h"
#include "edit/pipeline/halation_maps.h"
#include "edit/pipeline/kept.h"
#include "edit/pipeline/pixel.h"
#include "edit/settings/params.h"
#include "edit/stages/curve_table.h"
#include "film/film_lanes.h"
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
#include "support/vector_math.h"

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
    const std::int32_t paper =
        numeric::saturate<std::int32_t>(numeric::round_half_away(p.print_paper));
    if (stock.kind == FilmKind::negative && paper != 3 && paper != 4)
        plan.mist_share = numeric::clampf(p.print_diffusion, 0.0f, 1.0f) * 0.3f;
    if (plan.mist_share > 0.0f) plan.mist_radius = 25.0f / frame.grain_scale;
    return plan;
}

namespace {

// `from`'s RGBA row of `floats` floats into `to` (which may be `from`), its
// colours that are not numbers set to 0.
void clean_row(const float* from, float* to, std::size_t floats) {
    for (std::size_t i = 0; i < floats; i += 4) {
        for (std::size_t c = 0; c < 3; ++c)
            to[i + c] = std::isfinite(from[i + c]) ? from[i + c] : 0.0f;
        to[i + 3] = from[i + 3];
    }
}

}  // namespace

void clean_non_finite(LinearImage& image) {
    const std::size_t row = 4 * std::size_t{image.width};
    float* px = image.pixels.data();
    parallel::rows(image.height,
                   [&](std::size_t y) { clean_row(px + y * row, px + y * row, row); });
}

namespace {

// The largest picture rendered without the pool: look matching's trial
// copies, 128 pixels on their long side, whatever their shape.
constexpr std::size_t INLINE_PIXELS = 160 * 160;

// Everything the per-pixel stage reads, made once per render or kept by a
// session (the maps and layers are held where they were made).
struct Prepared {
    Prepared(StageContext s, const Film& f) : stage(std::move(s)), film(f) {}

    // The settings, frame, colour filter, curve table, LUT and its profile.
    StageContext stage;
    const Film& film;
    const halation::HaloRows* halo = nullptr;
    const big::Vector<float>* glow = nullptr;
    const big::Vector<float>* diffusion = nullptr;
    float diffusion_gain = 1.0f;
    // With the layers spread: each pixel's own layer densities, and the
    // spread densities around it.
    const big::Vector<Rgb>* own = nullptr;
    const big::Vector<Rgb>* layers = nullptr;
    Rgb colour{0, 0, 0};
    Rgb part{0, 0, 0};
};

using vector_math::LANES;
using Lanes = vector_math::Lanes;
using Trio = film::lanes::Trio<Lanes>;

// Lane k of a trio as one colour, and a colour into lane k.
Rgb lane(const Trio& t, std::size_t k) { return {t[0][k], t[1][k], t[2][k]}; }
void put(Trio& t, std::size_t k, const Rgb& c) {
    for (std::size_t ch = 0; ch < 3; ++ch) t[ch][k] = c[ch];
}

// Eight lanes of floats left unset for each of N values, made into Lanes
// by their bits: a Lanes starts as zeros, which costs as much as the sums
// of a run.
template <std::size_t N>
using Plain = std::array<std::array<float, LANES>, N>;

// The halo changes of the eight pixels from pixel i of row `row` (lanes past
// the row's n pixels repeat its last), from their colours and their scene
// light `shown`.
HaloChangeLanes halo_change(const Prepared& r, const halation::HaloRows::Row& row, std::size_t x0,
                            std::size_t i, std::size_t n, const Trio& rgb, const Trio& shown) {
    Plain<4> change;
    if (r.halo) {
        const Trio back = r.halo->at(row, x0);
        const Trio full = halo_light_lanes(rgb, shown, *r.stage.params);
        for (std::size_t c = 0; c < 3; ++c)
            change[c] = ((back[c] - vector_math::min(vector_math::max(back[c], shown[c]),
                                                     vector_math::max(full[c], shown[c]))) *
                         r.part[c])
                            .v;
    } else if (r.glow) {
        for (std::size_t k = 0; k < LANES; ++k) {
            const float g = (*r.glow)[i + std::min(k, n - 1)];
            for (std::size_t c = 0; c < 3; ++c) change[c][k] = g * r.colour[c];
        }
    } else {
        for (std::size_t c = 0; c < 3; ++c) change[c].fill(0.0f);
    }
    if (r.diffusion) {
        for (std::size_t k = 0; k < LANES; ++k)
            change[3][k] = (*r.diffusion)[i + std::min(k, n - 1)] * r.diffusion_gain;
    } else {
        change[3].fill(0.0f);
    }
    return std::bit_cast<HaloChangeLanes>(change);
}

// The light on the film of the eight pixels x0 … x0 + 7 of row y of a
// picture w wide (`in`: the row's first pixel), with their halo changes;
// lanes past the row's end repeat its last pixel. The halo reads the scene
// light at the settings' own exposure, which is also the light on the
// film's first step unless the basic tone comes first: then that step is
// the one-pixel light_on_film's.
Trio pixel_lights(const Prepared& r, const float* in, std::size_t x0, std::size_t y, std::size_t w,
                  const halation::HaloRows::Row& halo_row) {
    const std::size_t n = std::min(LANES, w - x0);
    const float yc = static_cast<float>(y) + 0.5f;
    Plain<1> centres;
    for (std::size_t k = 0; k < LANES; ++k)
        centres[0][k] = static_cast<float>(x0 + std::min(k, n - 1)) + 0.5f;
    const Trio rgb = row_colours(in, x0, n);
    const Lanes xs = std::bit_cast<Lanes>(centres[0]);
    const bool first = tone_first(r.stage);
    const Trio shown = r.halo || !first ? scene_light_lanes(rgb, yc, r.stage) : rgb;
    const HaloChangeLanes change = halo_change(r, halo_row, x0, y * w + x0, n, rgb, shown);
    if (!first) return light_on_film_lanes(shown, xs, yc, r.stage, change);
    Plain<3> light;
    for (std::size_t k = 0; k < LANES; ++k) {
        const Rgb one = light_on_film(lane(rgb, k), xs[k], yc, r.stage,
                                      {change[0][k], change[1][k], change[2][k], change[3][k]});
        for (std::size_t c = 0; c < 3; ++c) light[c][k] = one[c];
    }
    return std::bit_cast<Trio>(light);
}

// The halo map's row y, or none without a halo map.
halation::HaloRows::Row halo_row(const Prepared& r, std::size_t y) {
    return r.halo ? r.halo->row(y) : halation::HaloRows::Row{};
}

// The film layers' densities of every pixel of `in`, before their spread,
// eight pixels of a row at a time. Each pixel's light on the film goes to
// its place in `out` (which may be `in`), where the per-pixel stage takes
// it up again with its densities instead of working them out twice; alpha
// is carried over. A row's last lanes past its end repeat its last pixel.
void develop_layers(const LinearImage& in, LinearImage& out, const Prepared& r,
                    big::Vector<Rgb>& densities) {
    const std::size_t w = in.width, h = in.height;
    const float* src = in.pixels.data();
    float* dst = out.pixels.data();
    parallel::rows(h, [&](std::size_t y) {
        const halation::HaloRows::Row halo = halo_row(r, y);
        for (std::size_t x0 = 0; x0 < w; x0 += LANES) {
            const std::size_t n = std::min(LANES, w - x0);
            const Trio light = pixel_lights(r, src + 4 * y * w, x0, y, w, halo);
            const Trio d = film::lanes::developed_layers(light, r.film.stock);
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = y * w + x0 + k;
                densities[i] = lane(d, k);
                float* p = dst + 4 * i;
                p[3] = src[4 * i + 3];
                p[0] = light[0][k];
                p[1] = light[1][k];
                p[2] = light[2][k];
            }
        }
    });
}

// One row of the per-pixel stage, from `in` into `out` (the same row, or
// another picture's; alpha is carried over). With a layer map the row
// already holds the light on the film, and its own densities are kept
// beside the map. With the film on, the film stage takes eight pixels at a
// time; the stages before and after it take them one by one.
void process_row(const float* in, float* out, std::size_t y, std::size_t w, const Prepared& r) {
    const float yc = static_cast<float>(y) + 0.5f;
    const EditParams& params = *r.stage.params;
    const halation::HaloRows::Row halo = r.layers ? halation::HaloRows::Row{} : halo_row(r, y);
    if (params.film_amount == 0.0f) {
        for (std::size_t x0 = 0; x0 < w; x0 += LANES) {
            const std::size_t n = std::min(LANES, w - x0);
            const Trio light = pixel_lights(r, in, x0, y, w, halo);
            for (std::size_t k = 0; k < n; ++k) {
                const float* p = in + 4 * (x0 + k);
                float* q = out + 4 * (x0 + k);
                const float xc = static_cast<float>(x0 + k) + 0.5f;
                const Rgb result =
                    process_light(lane(light, k), xc, yc, r.stage, r.film, std::nullopt);
                q[3] = p[3];
                q[0] = result[0];
                q[1] = result[1];
                q[2] = result[2];
            }
        }
        return;
    }
    const bool chain = r.stage.after.any(r.stage.point_colours_on);
    film::grain::RowBells bells;
    for (std::size_t x0 = 0; x0 < w; x0 += LANES) {
        const std::size_t n = std::min(LANES, w - x0);
        Trio light, own, around;
        Lanes xs;
        for (std::size_t k = 0; k < LANES; ++k) {
            const std::size_t x = x0 + std::min(k, n - 1), i = y * w + x;
            xs[k] = static_cast<float>(x) + 0.5f;
            if (r.layers) {
                const float* p = in + 4 * x;
                put(light, k, {p[0], p[1], p[2]});
                put(own, k, (*r.own)[i]);
                put(around, k, (*r.layers)[i]);
            }
        }
        if (!r.layers) light = pixel_lights(r, in, x0, y, w, halo);
        const std::array<Lanes, 4> grain =
            film_grain(xs, yc, r.stage.frame, params, r.film, &bells);
        if (!r.layers) around = own = film::lanes::developed_layers(light, r.film.stock);
        const Trio developed = film::lanes::film_stage_developed(own, r.film, grain, around);
        // after_developed: the film amount's mix, then the colour and tone
        // stages where any acts.
        const float a = params.film_amount;
        Trio mixed;
        for (std::size_t c = 0; c < 3; ++c) mixed[c] = light[c] * (1.0f - a) + developed[c] * a;
        for (std::size_t k = 0; k < n; ++k) {
            const float xc = static_cast<float>(x0 + k) + 0.5f;
            const Rgb result =
                chain ? colour_and_tone(lane(mixed, k), xc, yc, r.stage) : lane(mixed, k);
            float* q = out + 4 * (x0 + k);
            q[3] = in[4 * (x0 + k) + 3];
            q[0] = result[0];
            q[1] = result[1];
            q[2] = result[2];
        }
    }
}

// Film softness: the picture's colour blurred by the stock's scatter.
void soften(LinearImage& image, const EditParams& p, const FilmStock& stock) {
    const std::size_t w = image.width;
    const float side = static_cast<float>(std::max<std::size_t>(w, image.height));
    const float k = p.film_softness;
    const auto kernel = spread::scatter_kernel(stock.scatter[0] * k, stock.scatter[1] * k,
                                               stock.scatter[2] * k, side);
    if (!kernel) return;
    spread::blur_colours(image.pixels, w, *kernel);
}

bool is_identity(const Mat3& m) {
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            if (m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

// `from`'s pixels into `to`, which takes its size when it has another.
void copy_into(const LinearImage& from, LinearImage& to) {
    if (to.width != from.width || to.height != from.height)
        to = LinearImage::uninitialised(from.width, from.height);
    const std::size_t row = 4 * std::size_t{from.width};
    parallel::rows(from.height, [&](std::size_t y) {
        std::copy_n(from.pixels.data() + y * row, row, to.pixels.data() + y * row);
    });
}

// A picture of w × h, its pixels left as they are when it has that size.
void sized(LinearImage& image, std::uint32_t w, std::uint32_t h) {
    if (image.width != w || image.height != h) image = LinearImage::uninitialised(w, h);
}

// copy_into and clean_non_finite in one pass over the pixels.
void copy_cleaned(const LinearImage& from, LinearImage& to) {
    sized(to, from.width, from.height);
    const std::size_t row = 4 * std::size_t{from.width};
    parallel::rows(from.height, [&](std::size_t y) {
        clean_row(from.pixels.data() + y * row, to.pixels.data() + y * row, row);
    });
}

// The render, in `image` in place (no `kept`), or, with a session's `kept`,
// of `photo` into `image`, each stage taken from `kept` while its key holds
// and left there when made. `reuse` as pipeline::apply takes it.
void render(const LinearImage* photo, LinearImage& image, const EditParams& params,
            const Lut3d* lut, const FilmStock* given, const LensCorrection& lens,
            const LocalMaps* locals, MapReuse* reuse, Kept* kept) {
    const std::optional<EditParams> lit = lit_for_film(params, given);
    const EditParams& settings = lit ? *lit : params;
    std::optional<FilmStock> built_in;
    if (!given) built_in = FilmStock::built_in_slide();
    const FilmStock& stock = given ? *given : *built_in;
    const Film prepared = film(settings, stock);
    const FilmStock& developed = prepared.stock;
    const LinearImage& source = photo ? *photo : image;
    const std::uint32_t w = source.width, h = source.height;
    const Frame frame = Frame::of(w, h);
    const bool film_on = settings.film_amount != 0.0f;
    // A picture this small (a search's trial copy) renders on this thread:
    // waking the pool for each of its loops costs more than they do.
    std::optional<parallel::Inline> alone;
    if (std::size_t{w} * h <= INLINE_PIXELS) alone.emplace();

    // A stage of a session is taken when its key holds; the first one made
    // again drops everything after it.
    const auto take = [&](Stage stage) {
        if (!kept) return false;
        Key key = key_of(stage, kept->photo, settings, stock, prepared, lut, lens, locals);
        auto& held = kept->keys[static_cast<std::size_t>(stage)];
        if (held == key) return true;
        kept->drop_from(stage);
        kept->started = std::min(kept->started, stage);
        held = std::move(key);
        return false;
    };
    if (kept) kept->started = Stage::output;

    // The picture: in place, or made from the photo in the session's copy,
    // where the stages after it read it. A session with the presence apart
    // keeps it before Dehaze, Texture and Clarity, with the colours after
    // noise reduction and sharpening.
    const bool apart = kept && detail::presence_apart(settings);
    if (!take(Stage::picture)) {
        LinearImage& made = kept ? kept->picture : image;
        if (photo)
            copy_cleaned(*photo, made);
        else
            clean_non_finite(made);
        {
            const PhotoMeasures measures = measure_photo(made, settings, lens, reuse);
            if (apart) kept->air = presence::haze_light(made);
            lens::correct(made, settings, lens);
            if (locals) {
                spots::apply(made, locals->spots);
                if (locals->light) masks::lit(made, *locals);
            }
            if (apart) {
                kept->sharpened = detail::sharpened(made, settings, frame, measures);
            } else {
                detail::apply(made, settings, frame, measures);
            }
        }
        if (!apart && film_on && settings.film_softness > 0.0f) soften(made, settings, developed);
    }
    // The presence: the rest of the detail stage and film softness, in the
    // session's picture (whose alpha the picture's stage left as it is).
    if (apart && !take(Stage::presence) && kept->sharpened) {
        PhotoMeasures measures;
        measures.needs = measure_needs(settings);
        if (measures.needs.air == AirLight::ordinary) measures.air = kept->air;
        LinearImage& held = kept->picture;
        detail::presence(parallel::big_map(held.pixel_count(),
                                           [&](std::size_t i) { return (*kept->sharpened)[i]; }),
                         held, settings, frame, measures);
        if (film_on && settings.film_softness > 0.0f) soften(held, settings, developed);
    }
    const LinearImage& picture = kept ? kept->picture : image;

    // The per-render tables (colour filter, curve table, the profile's
    // Ready) are pure functions of the settings: made once here, they serve
    // the maps' scene light as well as the per-pixel stage.
    Prepared r(StageContext::prepare(settings, frame, lut), prepared);
    std::optional<halation::HaloMap> halo;
    std::optional<big::Vector<float>> glow, diffusion;
    if (!take(Stage::maps)) {
        // The halo map and a Mist diffusion map under a plain scene light
        // are made before the exposure: when nothing else they read has
        // moved, a session keeps them and makes again only the maps cut at
        // a threshold (the glow map, the other diffusion kinds).
        bool unexposed = false;
        if (kept) {
            EditParams at_zero = settings;
            at_zero.exposure_ev = 0.0f;
            Key key = key_of(Stage::maps, kept->photo, at_zero, stock, prepared, lut, lens, locals);
            unexposed = kept->started == Stage::maps && kept->unexposed == key;
            kept->unexposed = std::move(key);
        }
        const bool halo_kept = unexposed && r.stage.scene_plain && kept->halo;
        const bool diffusion_kept =
            unexposed && diffusion_before_exposure(r.stage) && kept->diffusion;
        if (developed.base > 0.0f && halates(settings)) {
            if (!halo_kept) halo = unexposed_halo_map(picture, r.stage, developed);
        } else {
            glow = halation_glow_map(picture, r.stage);
        }
        if (!diffusion_kept) diffusion = diffusion_map(picture, r.stage);
        if (kept) {
            if (!halo_kept) kept->halo = std::move(halo);
            kept->glow = std::move(glow);
            if (!diffusion_kept) kept->diffusion = std::move(diffusion);
        }
    }
    const auto& halo_held = kept ? kept->halo : halo;
    const auto& glow_held = kept ? kept->glow : glow;
    const auto& diffusion_held = kept ? kept->diffusion : diffusion;
    // The exposure on the halo map (a copy of the cells where kept and the
    // exposure changes them), made only for a stage that reads it.
    std::optional<halation::HaloMap> exposed;
    std::optional<halation::HaloRows> halo_rows;
    const auto read_halo = [&] {
        if (!halo_held || halo_rows) return;
        if (!kept)
            exposed = exposed_halo(std::move(*halo), r.stage);
        else if (exposes_halo(r.stage))
            exposed = exposed_halo(*halo_held, r.stage);
        halo_rows.emplace(exposed ? *exposed : *halo_held, w);
        r.halo = &*halo_rows;
    };
    r.glow = glow_held ? &*glow_held : nullptr;
    r.diffusion = diffusion_held ? &*diffusion_held : nullptr;
    r.diffusion_gain = diffusion_gain(r.stage);
    r.colour = halation_colour(settings, developed);
    r.part = halo_part(r.colour);

    // The layers: the light on the film replaces the picture (in place, or
    // in the session's copy) and its densities are spread.
    const LinearImage* lit_picture = &picture;
    std::optional<big::Vector<Rgb>> own, layers;
    if (film_on && !is_identity(developed.interlayer)) {
        const float spot = on_frame(spread::SPOT_SPREAD_UM, settings);
        const auto kernels = spread::layer_kernels(developed.interlayer_spread, spot,
                                                   static_cast<float>(std::max(w, h)));
        if (kernels) {
            if (!take(Stage::layers)) {
                LinearImage& light = kept ? kept->light : image;
                if (kept) sized(light, w, h);
                own = big::uninitialised<Rgb>(std::size_t{w} * h);
                read_halo();
                develop_layers(picture, light, r, *own);
                layers = big::uninitialised<Rgb>(std::size_t{w} * h);
                spread::around_map(*own, *layers, w, *kernels);
                if (kept) {
                    kept->own = std::move(own);
                    kept->layers = std::move(layers);
                }
            }
            const auto& own_held = kept ? kept->own : own;
            const auto& layers_held = kept ? kept->layers : layers;
            r.own = &*own_held;
            r.layers = &*layers_held;
            lit_picture = kept ? &kept->light : &image;
        }
    }

    // The per-pixel stage into `image`, or the session's pixels.
    if (take(Stage::pixels)) {
        copy_into(kept->pixels, image);
    } else {
        sized(image, w, h);
        if (!r.layers) read_halo();
        const float* in = lit_picture->pixels.data();
        float* out = image.pixels.data();
        parallel::rows(h, [&](std::size_t y) {
            process_row(in + 4 * std::size_t{w} * y, out + 4 * std::size_t{w} * y, y, w, r);
        });
        if (kept) copy_into(image, kept->pixels);
    }

    if (locals && locals->print_a && locals->print_b) masks::printed(image, *locals);
    if (film_on) {
        const scan::ScanPlan plan = scan_plan(settings, frame, developed);
        if (plan.sharpness_radius > 0.0f || plan.mist_radius > 0.0f) scan::apply(image, plan);
    }
}

}  // namespace

void render_kept(const LinearImage& photo, LinearImage& out, const EditParams& params,
                 const Lut3d* lut, const FilmStock* stock, const LensCorrection& lens,
                 const LocalMaps* locals, Kept& kept) {
    render(&photo, out, params, lut, stock, lens, locals, &kept.maps, &kept);
}

Rendered apply(LinearImage& image, const EditParams& params, const Lut3d* lut,
               const FilmStock* stock, const LensCorrection& lens, const LocalMaps* locals,
               MapReuse* reuse) {
    try {
        render(nullptr, image, params, lut, stock, lens, locals, reuse, nullptr);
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
