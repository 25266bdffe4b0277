#pragma once
// What the look-match sources share beyond their header.

#include <algorithm>
#include <cstdint>
#include <span>
#include <stop_token>

#include "edit/analysis/look_match.h"
#include "edit/analysis/trials.h"

namespace orvan::look_match {

// The renderer of a match's trials: no LUT, the stock as given, ended by a
// stop with STOPPED.
inline trials::Renderer match_renderer(const LinearImage& picture, const FilmStock* stock,
                                       std::stop_token stop) {
    return trials::Renderer(picture, nullptr, stock, std::move(stop), STOPPED);
}

// A copy limit no larger than the reference's long side: a photo copy
// finer than the reference would compare detail the reference never had.
inline std::uint32_t no_finer_than(const LinearImage& reference, std::uint32_t limit) {
    return std::min(limit, std::max(reference.width, reference.height));
}

// The cost's terms beyond the colours: 1000 × the squared distance outside
// LOOK_BOUNDS, and `pull` × the squared move from the start in units of
// four steps, summed over the 13 values.
double bounds_and_pull(const LookVector& v, const LookVector& start, double pull);

// The mean difference of one trial render to the reference colours.
Difference difference_to(const trials::Renderer& renderer,
                         std::span<const std::optional<Lab>> reference, const EditParams& trial);

// `measure_settings` inside a match: ended by the match's stop.
BeforeAfter measured(const LinearImage& photo, const LinearImage& reference,
                     const EditParams& before, const EditParams& after,
                     const CameraControls& controls, const FilmStock* stock, std::stop_token stop);

}  // namespace orvan::look_match
