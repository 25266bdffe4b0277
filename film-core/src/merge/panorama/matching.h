#pragma once
// Matching the feature points of every pair of photos: each point's nearest
// descriptor in the other photo, kept when it is clearly nearer than the
// second nearest (a distance ratio below 0.7) and when the other point's
// own nearest is this one. Matches are returned in full-size pixels, a
// point at analysis pixel c standing for that pixel's centre.
//
// The search is exhaustive; pairs and the points of each pair run on the
// parallel pool and are gathered in order, so the lists do not depend on
// the number of threads.

#include <cstddef>
#include <span>
#include <vector>

#include "merge/features.h"
#include "merge/geometry.h"
#include "merge/panorama/analysis.h"

namespace orvan::panorama {

// Pairs with fewer matches are dropped.
inline constexpr std::size_t kFewestMatches = 12;

// The squared distance of two descriptors, summed in 32-bit floats in
// index order.
float distance(const features::Feature& a, const features::Feature& b) noexcept;

// The matches of photos i < j (as many as stand).
geometry::Edge match_pair(std::span<const PhotoFeatures> photos, std::size_t i, std::size_t j);

// The edges of every pair i < j with at least 12 matches, i ascending, then
// j ascending.
std::vector<geometry::Edge> match_all_pairs(std::span<const PhotoFeatures> photos);

}  // namespace orvan::panorama
