#include "edit/pipeline/session.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "edit/detail/stage.h"
#include "edit/lightroom/profile.h"
#include "edit/pipeline/film_light.h"
#include "edit/pipeline/kept.h"
#include "edit/settings/params.h"
#include "film/film.h"
#include "interchange/lut.h"
#include "support/check.h"

namespace orvan::pipeline {
namespace {

// The first stage that reads each setting. A setting not named here is
// first read by the per-pixel stage; one whose first reader depends on
// other settings is placed by `first_reader`.
constexpr std::string_view PICTURE[] = {
    "metered_ev",      "clarity",
    "dehaze",          "texture",
    "sharpen_amount",  "sharpen_radius",
    "sharpen_masking", "noise_luma",
    "noise_chroma",    "lens_profile",
    "lens_distortion", "lens_vignetting",
    "lens_ca",         "lens_manual_distortion",
    "film_softness",
};
// The scene light (exposure, calibration, white balance, graduated ND,
// colour filter), halation and the diffusion filter's maps.
constexpr std::string_view MAPS[] = {
    "temperature",       "tint",
    "calib_shadow_tint", "calib_red_hue",
    "calib_red_sat",     "calib_green_hue",
    "calib_green_sat",   "calib_blue_hue",
    "calib_blue_sat",    "grad_nd_stops",
    "grad_nd_position",  "grad_nd_softness",
    "filter_kind",       "filter_hue",
    "filter_strength",   "halation_amount",
    "halation_radius",   "halation_threshold",
    "halation_lights",   "film_frame",
    "diffusion_amount",  "diffusion_radius",
    "diffusion_kind",    "film_light",
};
// The rest of the light on the film and the film's development.
constexpr std::string_view LAYERS[] = {
    "diffusion_warmth", "lut_strength", "red",          "orange",
    "yellow",           "green",        "aqua",         "blue",
    "purple",           "magenta",      "monochrome",   "gray_red",
    "gray_orange",      "gray_yellow",  "gray_green",   "gray_aqua",
    "gray_blue",        "gray_purple",  "gray_magenta", "lightroom_mixer",
    "color_chrome",     "leak_amount",  "leak_seed",    "push_pull_stops",
    "layer_effect",     "layer_reach",  "crossover",    "crossover_tint",
    "exhaustion",
};
// Read by the scan alone.
constexpr std::string_view OUTPUT[] = {"scan_sharpness", "print_diffusion"};

struct Field {
    std::size_t first, count;  // in the record's floats
    Stage stage;
};

// Every setting's floats and first reader, the few that depend on other
// settings given as pixels (see first_reader).
const std::vector<Field>& fields() {
    static const std::vector<Field> all = [] {
        const auto infos = EditParams::fields();
        std::vector<std::size_t> order(infos.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return infos[a].offset < infos[b].offset; });
        const auto stage_of = [](std::string_view key) {
            const auto in = [&](const auto& names) {
                return std::find(std::begin(names), std::end(names), key) != std::end(names);
            };
            if (in(PICTURE)) return Stage::picture;
            if (in(MAPS)) return Stage::maps;
            if (in(LAYERS)) return Stage::layers;
            if (in(OUTPUT)) return Stage::output;
            return Stage::pixels;
        };
        std::vector<Field> out;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t begin = infos[order[k]].offset;
            const std::size_t end =
                k + 1 < order.size() ? infos[order[k + 1]].offset : sizeof(EditParams);
            out.push_back({begin / sizeof(float), (end - begin) / sizeof(float),
                           stage_of(infos[order[k]].key)});
        }
        for (auto group :
             {std::span<const std::string_view>(PICTURE), std::span<const std::string_view>(MAPS),
              std::span<const std::string_view>(LAYERS), std::span<const std::string_view>(OUTPUT)})
            for (std::string_view key : group)
                check(EditParams::field_index(key).has_value(),
                      "a stage names a setting that exists");
        return out;
    }();
    return all;
}

// The first stage that reads field `f` for these settings (`halo`: the
// halation is the halo map's, not the glow map's): exposure reaches the
// picture only through Clarity and Texture and the maps only where they
// cut the light at a threshold or the scene light is more than the exposure
// (else they are made before it), Highlights and Shadows only with the film
// off, and the picture, maps and layers see of the film amount only whether
// it is 0.
Stage first_reader(const Field& f, const EditParams& s, bool halo) {
    const Stage presence = detail::presence_apart(s) ? Stage::presence : Stage::picture;
    if (f.first == offsetof(EditParams, exposure_ev) / sizeof(float)) {
        if (s.clarity != 0.0f || s.texture != 0.0f) return presence;
        return maps_read_exposure(s, halo) ? Stage::maps : Stage::layers;
    }
    if (f.first == offsetof(EditParams, dehaze) / sizeof(float) ||
        f.first == offsetof(EditParams, clarity) / sizeof(float) ||
        f.first == offsetof(EditParams, texture) / sizeof(float))
        return presence;
    if (f.first == offsetof(EditParams, shadows) / sizeof(float) ||
        f.first == offsetof(EditParams, highlights) / sizeof(float))
        return s.film_amount == 0.0f ? Stage::picture : Stage::pixels;
    return f.stage;
}

void put(std::vector<std::uint32_t>& bits, float v) {
    bits.push_back(std::bit_cast<std::uint32_t>(v));
}
void put(std::vector<std::uint32_t>& bits, std::uint64_t v) {
    bits.push_back(static_cast<std::uint32_t>(v));
    bits.push_back(static_cast<std::uint32_t>(v >> 32));
}

// A plain LUT by its contents, a profile by its fingerprint.
void put_lut(std::vector<std::uint32_t>& bits, const Lut3d* lut) {
    if (!lut) {
        bits.push_back(0);
        return;
    }
    if (lut->profile()) {
        bits.push_back(1);
        put(bits, lut->profile()->fingerprint());
        return;
    }
    bits.push_back(2);
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto add = [&h](float v) {
        h = (h ^ std::bit_cast<std::uint32_t>(v)) * 0x100000001b3ull;
    };
    for (const Rgb& e : lut->entries())
        for (float c : e) add(c);
    for (float c : lut->domain_min()) add(c);
    for (float c : lut->domain_max()) add(c);
    bits.push_back(lut->size());
    put(bits, h);
}

}  // namespace

Key key_of(Stage stage, std::uint64_t photo, const EditParams& settings, const FilmStock& given,
           const Film& film, const Lut3d* lut, const LensCorrection& lens,
           const LocalMaps* locals) {
    Key key;
    const auto floats = settings.as_floats();
    const auto neutral = EditParams::defaults().as_floats();
    key.bits.reserve(floats.size() + 16);
    const bool halo = film.stock.base > 0.0f;
    for (const Field& f : fields()) {
        const bool read = first_reader(f, settings, halo) <= stage;
        for (std::size_t i = f.first; i < f.first + f.count; ++i)
            put(key.bits, read ? floats[i] : neutral[i]);
    }
    const std::size_t amount = offsetof(EditParams, film_amount) / sizeof(float);
    if (stage < Stage::pixels) key.bits[amount] = settings.film_amount != 0.0f ? 1 : 0;
    const FilmStock& developed = film.stock;
    switch (stage) {
        case Stage::picture: {
            put(key.bits, photo);
            key.lens = lens;
            if (locals) {
                key.spots = locals->spots;
                key.light = locals->light;
                key.map_size = {locals->map_width, locals->map_height, locals->width,
                                locals->height};
            }
            // Film softness reads the developed stock's scatter.
            const bool soft = settings.film_amount != 0.0f && settings.film_softness > 0.0f;
            for (float v : developed.scatter) put(key.bits, soft ? v : 0.0f);
            break;
        }
        case Stage::presence:
            break;
        case Stage::maps:
            put(key.bits, developed.base);
            break;
        case Stage::layers:
            key.stock = developed;
            put_lut(key.bits, lut && lut->profile() ? lut : nullptr);
            break;
        case Stage::pixels:
        case Stage::output:
            key.stock = given;
            put_lut(key.bits, lut);
            break;
    }
    return key;
}

Session::Session() : kept_(std::make_unique<Kept>()) {}
Session::~Session() = default;
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

void Session::set_photo(std::shared_ptr<const LinearImage> photo) {
    const std::uint64_t next = kept_->photo + 1;
    *kept_ = Kept{};
    kept_->photo = next;
    photo_ = std::move(photo);
}

const std::shared_ptr<const LinearImage>& Session::photo() const { return photo_; }

Rendered Session::render(LinearImage& out, const EditParams& params, const Lut3d* lut,
                         const FilmStock* stock, const LensCorrection& lens,
                         const LocalMaps* locals) {
    if (!photo_) {
        out = LinearImage::uninitialised(0, 0);
        return {};
    }
    try {
        render_kept(*photo_, out, params, lut, stock, lens, locals, *kept_);
    } catch (const std::bad_alloc&) {
        forget();
        return std::unexpected(std::string(NOT_ENOUGH_MEMORY));
    }
    return {};
}

Stage Session::last_start() const { return kept_->started; }

void Session::forget() {
    const std::uint64_t photo = kept_->photo;
    *kept_ = Kept{};
    kept_->photo = photo;
}

}  // namespace orvan::pipeline
