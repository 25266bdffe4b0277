/*
 * Finds the lens calibration that suits a photo and turns it into correction values for that
 * photo's focal length, aperture and subject distance. correction_for_photo identifies the camera,
 * settles the crop factor, has find_lens pick one lens and calibration, and hands both to
 * interpolate. Distortion and tca follow a curve over focal length, while vignetting is a weighted
 * mean of measurements. No matching lens, or no usable values, gives an empty result. framed is a
 * separate step that carries a correction over to the turned and cropped picture.
 */
#include "lens/correction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "lens/matching.h"
#include "support/sort.h"
#include "support/utf8.h"

namespace orvan {
namespace {

// One value of a cubic Hermite segment between y1 and y2 (tangents per
// step of the entry list; the outer neighbours are optional).
float hermite(std::optional<float> y0, float y1, float y2, std::optional<float> y3, float t) {
    // With a neighbour the tangent is half the difference across the point: 1, 2, 4 gives (4 - 1)
    // / 2 = 1.5. Without one it is the segment's own slope, so two lone entries give a straight
    // line.
    const float m1 = y0 ? (y2 - *y0) / 2 : y2 - y1;
    const float m2 = y3 ? (*y3 - y1) / 2 : y2 - y1;
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y1 + (t3 - 2 * t2 + t) * m1 + (-2 * t3 + 3 * t2) * y2 +
           (t3 - t2) * m2;
}

// The values of a list of entries led by their focal length, fitted to the
// focal length f (none when f is unknown and there is more than one entry).
template <std::size_t N, class Entry, class Values>
std::optional<std::array<float, N>> by_focal(std::vector<Entry> entries, std::optional<float> f,
                                             Values values) {
    // The list is a copy, so sorting leaves the calibration set alone. unique drops only adjacent
    // duplicates, so it needs the sorted order.
    sort::by_key(std::span(entries), [](const Entry& e) { return e.focal; });
    // Of equal focal lengths the first written is kept.
    const auto last = std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return sort::ordered(a.focal) == sort::ordered(b.focal);
    });
    entries.erase(last, entries.end());
    if (entries.empty()) return std::nullopt;
    if (!f) {
        if (entries.size() == 1) return values(entries.front());
        return std::nullopt;
    }
    // Outside the listed range the end entry is used as it is, without extrapolation. The search
    // below also needs this, since it has no bound of its own.
    if (*f <= entries.front().focal) return values(entries.front());
    if (*f >= entries.back().focal) return values(entries.back());
    // For entries at 24, 35, 50 and 70 and f = 40 this stops at i = 2, and t = (40 - 35) / (50 -
    // 35) = 0.33.
    std::size_t i = 1;
    while (!(entries[i - 1].focal < *f && *f <= entries[i].focal)) ++i;
    if (*f == entries[i].focal) return values(entries[i]);
    const float t = (*f - entries[i - 1].focal) / (entries[i].focal - entries[i - 1].focal);
    const auto p1 = values(entries[i - 1]), p2 = values(entries[i]);
    std::optional<std::array<float, N>> p0, p3;
    if (i >= 2) p0 = values(entries[i - 2]);
    if (i + 1 < entries.size()) p3 = values(entries[i + 1]);
    std::array<float, N> out;
    for (std::size_t k = 0; k < N; ++k)
        out[k] = hermite(p0 ? std::optional((*p0)[k]) : std::nullopt, p1[k], p2[k],
                         p3 ? std::optional((*p3)[k]) : std::nullopt, t);
    return out;
}

std::optional<std::array<float, 3>> vignetting_for(const LensEntry& lens, const CalibrationSet& set,
                                                   float f, const LensQuery& query) {
    const auto [low, high] = lens.focal.value_or(std::pair{0.0f, 0.0f});
    const float span = high - low;
    // Zoom positions become fractions of the zoom range: 47 on a 24 to 70 lens is 0.5. With a
    // single or unknown focal length the span is 0, and the plain difference is used to avoid
    // dividing by it.
    const auto place = [&](float focal) { return span > 0 ? (focal - low) / span : focal - low; };
    const float x = place(f);
    const float a = 4 / *query.f_number;
    // An unknown or non-positive distance counts as very far: 1.0e-4 is what a distance of 1000
    // would give.
    const float d = query.subject_distance && *query.subject_distance > 0
                        ? 0.1f / *query.subject_distance
                        : 1.0e-4f;
    std::array<double, 3> sum{};
    double weights = 0;
    float nearest = INFINITY;
    for (const VignettingEntry& e : set.vignetting) {
        const float dx = place(e.focal) - x, da = 4 / e.aperture - a, dd = 0.1f / e.distance - d;
        const float delta = std::sqrt(dx * dx + da * da + dd * dd);
        // A match this close is returned directly, as the negative power below would grow without
        // bound near 0.
        if (delta < 1.0e-4f) return std::array{e.k1, e.k2, e.k3};
        nearest = std::min(nearest, delta);
        // Nearby entries dominate: a delta of 0.1 weighs about 3162 times as much as a delta of 1.
        const double w = std::pow(static_cast<double>(delta), -3.5);
        weights += w;
        sum[0] += w * e.k1;
        sum[1] += w * e.k2;
        sum[2] += w * e.k3;
    }
    // Entries that are all more than 1 away are too far to use. Written as negations, the tests
    // also turn NaN into no result.
    if (!(nearest <= 1.0f) || !(weights > 0)) return std::nullopt;
    return std::array{static_cast<float>(sum[0] / weights), static_cast<float>(sum[1] / weights),
                      static_cast<float>(sum[2] / weights)};
}

// At least the floor; NaN gives the floor.
float at_least(float v, float floor) { return v > floor ? v : floor; }

}  // namespace

std::optional<CalibrationSet> LensEntry::calibration_for_crop(const LensEntry& lens,
                                                              std::optional<float> crop) {
    return matching::calibration_for(lens, crop);
}

std::optional<LensFit> LensCorrection::interpolate(const LensEntry& lens, const CalibrationSet& set,
                                                   const LensQuery& query,
                                                   std::optional<float> crop) {
    // Zero, negative and NaN focal lengths count as unknown. Distortion and tca can then still
    // come from a lone entry, but vignetting is left out.
    std::optional<float> f;
    if (query.focal_length && *query.focal_length > 0) f = query.focal_length;
    LensFit fit;
    fit.distortion = by_focal<5>(set.distortion, f, [](const DistortionEntry& e) {
        return std::array{e.c0, e.c1, e.c2, e.c3, e.c4};
    });
    fit.tca = by_focal<6>(set.tca, f, [](const TcaEntry& e) {
        return std::array{e.vr, e.cr, e.br, e.vb, e.cb, e.bb};
    });
    if (f && query.f_number && *query.f_number > 0 && !set.vignetting.empty())
        fit.vignetting = vignetting_for(lens, set, *f, query);
    if (!fit.distortion && !fit.tca && !fit.vignetting) return std::nullopt;
    fit.crop_ratio = crop ? set.crop_factor / *crop : 1.0f;
    // The root is the frame's diagonal over its short side, about 1.803 for an aspect ratio of
    // 1.5.
    fit.radius_scale = std::sqrt(set.aspect_ratio * set.aspect_ratio + 1) * fit.crop_ratio;
    fit.name = lens.model.empty() ? std::string{} : lens.model.front();
    return fit;
}

LensCorrection LensCorrection::framed(const LensCorrection& correction, const Framing& framing,
                                      const CropRect& crop, std::uint32_t width,
                                      std::uint32_t height) {
    const FramingGeometry g = Framing::geometry(framing, crop, width, height);
    // An empty photo counts as one pixel a side, so the scale stays finite.
    const float wt = std::max(g.turned_width, 1.0f), ht = std::max(g.turned_height, 1.0f);
    const float cw = at_least(crop.right - crop.left, 1e-6f);
    const float ch = at_least(crop.bottom - crop.top, 1e-6f);
    LensCorrection out = correction;
    // The middle of the uncropped frame in coordinates of the crop, so it may lie outside 0..1: a
    // crop from 0.6 to 1 puts it at -0.25.
    out.centre = {(0.5f - crop.left) / cw, (0.5f - crop.top) / ch};
    // The old scale is multiplied in, while the old centre is replaced. With fill 1, a crop to
    // half of each side doubles the scale: 5000 / 2500 for a 4000 by 3000 frame.
    out.scale = std::hypot(wt, ht) * g.fill * correction.scale / std::hypot(cw * wt, ch * ht);
    return out;
}

std::optional<std::pair<LensEntry, CalibrationSet>> LensDatabase::find_lens(
    const LensDatabase& database, const LensQuery& query, const CameraEntry* camera,
    std::optional<float> crop) {
    const auto name = utf8::trimmed(query.lens);
    if (name) {
        auto match = matching::best_lens(database.lenses, database.mounts, *name, camera, crop);
        // A name that matches nothing ends here, without falling back to the fixed-lens search
        // below.
        if (!match) return std::nullopt;
        return std::pair{std::move(match->lens), std::move(match->calibration)};
    }
    // A photo that does not name its lens: only a fixed-lens camera is served.
    if (!camera || !matching::starts_lower_case(camera->mount)) return std::nullopt;
    const LensEntry* only = nullptr;
    for (const LensEntry& lens : database.lenses) {
        if (!matching::any_name_matches(lens.mount, camera->mount)) continue;
        if (only) return std::nullopt;  // ambiguous
        only = &lens;
    }
    if (!only) return std::nullopt;
    auto set = matching::calibration_for(*only, crop);
    if (!set) return std::nullopt;
    return std::pair{*only, std::move(*set)};
}

namespace lens {

std::optional<LensFit> correction_for_photo(const LensDatabase& database, const LensQuery& query) {
    const auto camera = matching::find_camera(database.cameras, query.make, query.model);
    // The database's crop factor for the camera wins over the photo's own.
    const std::optional<float> crop = camera ? std::optional(camera->crop_factor) : query.crop_factor;
    // The pointer refers to the local camera, which outlives the call; null tells find_lens that
    // the camera is unknown.
    const auto found = LensDatabase::find_lens(database, query, camera ? &*camera : nullptr, crop);
    if (!found) return std::nullopt;
    return LensCorrection::interpolate(found->first, found->second, query, crop);
}

}  // namespace lens
}  // namespace orvan
