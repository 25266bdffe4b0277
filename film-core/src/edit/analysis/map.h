#pragma once
// The photo map: a small lens-corrected copy of the photo (at most 512
// pixels on its longer side) in the photo's light, made for each render in
// which a film-off tone tool needs the whole photo (Highlights, Shadows,
// Clarity +, Dehaze +), with four members computed once, on first use: the
// tones, the tone map with the photo's rule curves, the clarity map with
// its clarity curves, and the haze map with its air light. A member is
// computed by whichever thread first asks for it while other askers wait;
// once stored it never changes and is read without locks.

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "edit/analysis/clarity_rule.h"
#include "edit/analysis/light.h"
#include "edit/analysis/stats.h"
#include "linear_image.h"

namespace orvan {
namespace photo_map {

// The longer side of the map's copy.
inline constexpr std::size_t MAP_LONGEST = 512;

// (a, b, f, g): the local regression a·t + b of the smoothed tone on the
// tone, faded by a Gaussian window for tones far from the local mean.
using ToneCell = std::array<float, 4>;
// (centre, smoothed): the pixel's tone and its smoothed tone.
using ClarityCell = std::array<float, 2>;
// (slope, offset) of the local haze line: haze = slope · guide + offset.
using HazeCell = std::array<float, 2>;

struct ToneMap {
    std::vector<ToneCell> cells;
    photo_rules::RuleCurves curves;
};
struct ClarityMap {
    std::vector<ClarityCell> cells;
    photo_rules::CurvePair curves;
};
struct HazeMap {
    std::vector<HazeCell> cells;
    Rgb air{};
};

// The base of tone t at a tone-map cell: t + exp(−½·(f·t + g)²)·(a·t + b − t).
float base(const ToneCell& cell, float tone);

// The tone of every pixel of the map's light with metering `metered`.
std::vector<float> tones_of(std::span<const Rgb> light, float metered);

// The box-averaged image of width × height (all four channels): output
// pixel (x, y) is the mean of the input pixels in columns ⌊x·W/w⌋ ..
// ⌊(x+1)·W/w⌋ − 1 and rows ⌊y·H/h⌋ .. ⌊(y+1)·H/h⌋ − 1.
LinearImage shrink(const LinearImage& image, std::uint32_t width, std::uint32_t height);

// The copy's size for a W × H photo: scaled by min(512 / longer side, 1),
// rounded, at least 1 (0 × 0 for an empty photo).
std::array<std::uint32_t, 2> map_size(std::uint32_t width, std::uint32_t height);

}  // namespace photo_map

class PhotoMap {
  public:
    // `light` holds width × height colours (both at least 1).
    PhotoMap(std::vector<Rgb> light, std::size_t width, std::size_t height, float metered);
    PhotoMap(const PhotoMap&) = delete;
    PhotoMap& operator=(const PhotoMap&) = delete;

    const std::vector<Rgb>& light() const { return light_; }
    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    float metered() const { return metered_; }

    // The members, computed on their first call.
    const std::vector<float>& tones() const;
    const photo_map::ToneMap& tone_map() const;
    const photo_map::ClarityMap& clarity_map() const;
    const photo_map::HazeMap& haze_map() const;

    // Whether a member has been computed, and how often (0 or 1).
    struct Computed {
        std::size_t tones, tone_map, clarity_map, haze_map;
    };
    Computed computed() const;

  private:
    template <class T>
    struct Cell {
        std::once_flag once;
        std::unique_ptr<const T> value;
        std::atomic<const T*> ready{nullptr};
        std::atomic<std::size_t> count{0};
    };
    template <class T, class Make>
    const T& get(Cell<T>& cell, Make&& make) const;

    std::vector<Rgb> light_;
    std::size_t width_, height_;
    float metered_;
    mutable Cell<std::vector<float>> tones_;
    mutable Cell<photo_map::ToneMap> tone_map_;
    mutable Cell<photo_map::ClarityMap> clarity_map_;
    mutable Cell<photo_map::HazeMap> haze_map_;
};

namespace photo_map {

// The member computations (each run once, by the member access).
ToneMap build_tone_map(const PhotoMap& map);
ClarityMap build_clarity_map(const PhotoMap& map);
HazeMap build_haze_map(const PhotoMap& map);

// The median of the values in the IEEE total order; the mean of the two
// middle values for an even count.
float channel_median(std::span<const float> values);
// Box mean of radius r of a plane of one value a pixel (edges repeated).
std::vector<float> box_grid(std::span<const float> plane, std::size_t width, std::size_t height,
                            std::size_t radius);

}  // namespace photo_map
}  // namespace orvan
