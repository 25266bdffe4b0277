#pragma once
// What one render measures of the photo before its detail stage: the five
// tone-range numbers, the air light for Dehaze and, when a film-off tone
// tool needs the whole photo, the photo map.

#include <array>
#include <memory>

#include "edit/analysis/map.h"
#include "edit/stages/tone_ranges.h"
#include "lens/correction.h"

namespace orvan {

struct EditParams;
struct LensCorrection;

namespace pipeline {

// Which air light a render's Dehaze uses.
enum class AirLight { none, lightroom, ordinary };

// What the measurements of a render depend on in its settings (exact
// comparisons with 0; a NaN slider counts as not 0 and as not above 0).
struct MeasureNeeds {
    bool tone_ranges = false;  // film off, Highlights or Shadows not 0
    AirLight air = AirLight::none;
    bool map = false;   // film off and (Dehaze > 0, Highlights or Shadows not 0, or Clarity > 0)
    float metered = 0;  // the metering a map is made with (0 without a map)

    bool operator==(const MeasureNeeds&) const = default;
};
MeasureNeeds measure_needs(const EditParams& settings);

struct PhotoMeasures {
    // Shared, so that a GPU editor can keep it with its image.
    std::shared_ptr<const PhotoMap> map;
    tone_ranges::ToneMeasures tone_ranges;
    Rgb air{1, 1, 1};
    MeasureNeeds needs;

    // Whether these measurements still serve a render with `settings` of the
    // same image and lens correction: the same tone ranges, air light, map
    // and metering would be measured. A record that does not serve is made
    // again, so every render measures what its own settings ask for.
    bool serves(const EditParams& settings) const { return needs == measure_needs(settings); }
};

// What a photo map depends on beyond its picture: the metering, the lens
// settings and the lens correction of the render.
struct MapKey {
    float metered = 0;
    // lens_profile, lens_distortion, lens_vignetting, lens_ca, lens_manual_distortion
    std::array<float, 5> lens{};
    LensCorrection correction;
    bool operator==(const MapKey&) const = default;

    static MapKey of(const EditParams& settings, const LensCorrection& lens);
};

// The photo map of one picture kept between renders of copies of it that
// differ only in settings the map does not depend on: a search that renders
// the same small copy again and again makes the map once. It is made anew
// when the key or the picture's size changes; the caller promises the same
// picture otherwise. One render at a time.
class MapReuse {
  public:
    std::shared_ptr<const PhotoMap> map_for(const LinearImage& image, const EditParams& settings,
                                            const LensCorrection& lens);
    // How many maps it has made.
    std::size_t made() const { return made_; }

  private:
    std::shared_ptr<const PhotoMap> map_;
    MapKey key_;
    std::uint32_t width_ = 0, height_ = 0;
    std::size_t made_ = 0;
};

// The measurements of the working image for the effective settings, the
// map's copy corrected with the photo's lens correction (or the map `reuse`
// keeps). Never fails; an empty image gives no map.
PhotoMeasures measure_photo(const LinearImage& image, const EditParams& settings,
                            const LensCorrection& lens, MapReuse* reuse = nullptr);

// The map alone (none for an empty image): the copy of map_size, lens
// corrected, in the photo's light, with the given metering.
std::shared_ptr<const PhotoMap> make_photo_map(const LinearImage& image, const EditParams& settings,
                                               const LensCorrection& lens);

}  // namespace pipeline
}  // namespace orvan
