#pragma once
// One multiplicative gain per photo so that overlapping photos agree: the
// future canvas is sampled on a sparse grid, the thumbnails of the photos
// that see each point are read there, and a small least-squares system
// (agreement in the overlaps, each gain held near 1) gives the gains.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "merge/geometry.h"
#include "merge/panorama/analysis.h"
#include "merge/panorama/projection.h"

namespace orvan::panorama {

// About this many canvas points are sampled, whatever the canvas size.
inline constexpr double kBalanceSamples = 60000;

// The sampling step on the canvas: max(1, ⌊√(W × H / 60000)⌋).
std::size_t balance_step(std::uint32_t width, std::uint32_t height) noexcept;

// n × n cells of (Σ brightness of the row's photo, Σ brightness of the
// column's photo, sample count) over the points both photos see.
struct OverlapTable {
    std::size_t n = 0;
    std::vector<std::array<double, 3>> cells;

    explicit OverlapTable(std::size_t photos) : n(photos), cells(photos * photos) {}
    std::array<double, 3>& at(std::size_t p, std::size_t q) { return cells[p * n + q]; }
    const std::array<double, 3>& at(std::size_t p, std::size_t q) const { return cells[p * n + q]; }
};

// The brightness of the photo's thumbnail where direction d meets it, or
// none when the photo does not see d or its light is clipped (a channel at
// 0.9 or above).
std::optional<double> sample_brightness(const PhotoFeatures& photo, const geometry::Pose& pose,
                                        double f, const geometry::Vec3& d);

// The gains from the table: 1 for a photo without overlaps before the
// division by the mean, all 1 when the system cannot be solved; clamped to
// 0.25 .. 4.
std::vector<float> balance_gains(const OverlapTable& table);

// Samples the canvas and returns the gains, in photo order.
std::vector<float> overlap_stats(std::span<const geometry::Pose> poses, double f,
                                 std::span<const PhotoFeatures> photos, const CanvasFrame& canvas);

}  // namespace orvan::panorama
