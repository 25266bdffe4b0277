/*
 * Decides from the settings which photo measurements a render needs, then takes only those. The
 * decision is stored with the results, so a later render can compare its own needs and keep them.
 * The map is built from a shrunken, lens-corrected copy, or taken from a reuse object that
 * remembers the last one and what it was made from.
 */
#include "edit/analysis/measures.h"

#include "edit/detail/presence.h"
#include "edit/geometry/lens.h"
#include "edit/settings/params.h"
#include "parallel.h"

namespace orvan::pipeline {

MeasureNeeds measure_needs(const EditParams& p) {
    const bool film_off = p.film_amount == 0.0f;
    const bool tones = p.highlights != 0.0f || p.shadows != 0.0f;
    MeasureNeeds n;
    n.tone_ranges = film_off && tones;
    // Negative Dehaze, or positive Dehaze with film on, takes the ordinary air light; only the
    // film-off positive case also asks for the map.
    n.air = p.dehaze == 0.0f                ? AirLight::none
            : (film_off && p.dehaze > 0.0f) ? AirLight::lightroom
                                            : AirLight::ordinary;
    n.map = film_off && (p.dehaze > 0.0f || tones || p.clarity > 0.0f);
    // Held at 0 without a map, so that a metering change alone does not make the measurements
    // stale.
    n.metered = n.map ? p.metered_ev : 0.0f;
    return n;
}

std::shared_ptr<const PhotoMap> make_photo_map(const LinearImage& image, const EditParams& settings,
                                               const LensCorrection& lens) {
    const auto [w, h] = photo_map::map_size(image.width, image.height);
    if (w == 0 || h == 0) return nullptr;
    // Shrinking first means the lens correction runs on the small copy only, and the caller's
    // image stays untouched.
    LinearImage copy = photo_map::shrink(image, w, h);
    lens::correct(copy, settings, lens);
    std::vector<Rgb> light = parallel::map(std::size_t{w} * h, [&](std::size_t i) {
        const float* px = copy.pixels.data() + 4 * i;
        return photo_map::to_photo({px[0], px[1], px[2]});
    });
    return std::make_shared<const PhotoMap>(std::move(light), w, h, settings.metered_ev);
}

MapKey MapKey::of(const EditParams& s, const LensCorrection& lens) {
    return {
        s.metered_ev,
        {s.lens_profile, s.lens_distortion, s.lens_vignetting, s.lens_ca, s.lens_manual_distortion},
        lens};
}

std::shared_ptr<const PhotoMap> MapReuse::map_for(const LinearImage& image,
                                                  const EditParams& settings,
                                                  const LensCorrection& lens) {
    const MapKey key = MapKey::of(settings, lens);
    // Size is checked beside the key because the key says nothing of the picture. A NaN in the key
    // never equals itself, so such settings make a new map on each call, as does an empty image,
    // whose map is null.
    if (!map_ || key != key_ || image.width != width_ || image.height != height_) {
        map_ = make_photo_map(image, settings, lens);
        key_ = key;
        width_ = image.width;
        height_ = image.height;
        ++made_;
    }
    return map_;
}

PhotoMeasures measure_photo(const LinearImage& image, const EditParams& settings,
                            const LensCorrection& lens, MapReuse* reuse) {
    PhotoMeasures m;
    m.needs = measure_needs(settings);
    if (m.needs.tone_ranges) m.tone_ranges = tone_ranges::measure(image);
    if (m.needs.air == AirLight::lightroom) m.air = presence::lightroom_haze_light(image);
    if (m.needs.air == AirLight::ordinary) m.air = presence::haze_light(image);
    if (m.needs.map)
        m.map =
            reuse ? reuse->map_for(image, settings, lens) : make_photo_map(image, settings, lens);
    return m;
}

}  // namespace orvan::pipeline
