#pragma once
// Overlapping photos taken by turning the camera about one point, stitched
// into one panorama in linear light.
//
// The camera is a pure rotation: one focal length f for all photos (in
// full-size pixels, the pixels of the photos as loaded), the principal
// point at each photo's centre, no lens distortion. The stages, in order:
// analysis of each photo (feature points of a copy of at most 1600 pixels
// and a 320-pixel thumbnail), matching of every pair, the focal length,
// the rotation of each matched pair, posing every photo along a tree of
// accepted pairs from an anchor, refinement of all rotations and f (twice)
// and levelling, projection and canvas, exposure gains, drawing and
// cutting to the edges.
//
// Memory: at most one full-size photo is held at a time (the loader is
// called for every photo during the analysis and again while drawing),
// and the canvas is held once: a canvas that would not fit the memory
// budget is refused before it is allocated, and the cut is made in the
// canvas's own storage.
//
// The same photos give the same panorama, bit for bit, with any number of
// threads: random numbers start from fixed states and parallel work keeps
// a fixed order.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "linear_image.h"
#include "merge/geometry.h"
#include "merge/merge.h"
#include "merge/panorama/analysis.h"
#include "merge/panorama/drawing.h"
#include "merge/panorama/projection.h"
#include "photo/exif.h"

namespace orvan::panorama {

struct PanoramaOptions {
    // The most pixels the canvas may hold: it is shrunk to meet it, never
    // enlarged.
    std::uint64_t pixel_budget = 120'000'000;
    Projection projection = Projection::Cylindrical;
    // Crop to the largest rectangle the photos fill.
    bool cut_to_edges = true;
};

struct PanoramaResult {
    LinearImage image;
    std::vector<float> gains;  // per photo, in photo order
    double focal_length = 0;   // after refinement, full-size pixels
    // The projection drawn: Cylindrical when Perspective was asked for a
    // set too wide for it.
    Projection projection = Projection::Cylindrical;
    // The levelled placement of every photo, in photo order.
    std::vector<geometry::Pose> poses;
    // The canvas before the cut, and the cut when one was made.
    CanvasFrame canvas;
    std::optional<Rect> cut;
};

// ---- Stages ----

// A pair accepted for posing: only its inlier matches, and the rotation E
// that carries a point's bearing in photo i onto its bearing in photo j.
struct PhotoLink {
    geometry::Edge edge;
    geometry::Mat3 rotation = geometry::kIdentity;
};

// The pixel threshold of every geometric test: 3 pixels of the analysis
// copies, in full-size pixels.
double pixel_threshold(std::span<const PhotoFeatures> photos) noexcept;

// f from a 35 mm equivalent focal length, for a photo of w × h pixels;
// none unless the value is above 1 mm.
std::optional<double> focal_from_35mm(std::optional<float> focal_35mm, std::uint32_t width,
                                      std::uint32_t height) noexcept;

// The focal length that explains the most matches of `edge`: 0.35 × the
// first photo's diagonal, raised by steps of 10 % up to 23 times (of equal
// counts the longer one).
double focal_search(const geometry::Edge& edge, std::span<const PhotoFeatures> photos,
                    double threshold);

// The rotations of the matched pairs, one random state for all edges in
// list order; an edge is accepted when its inliers c satisfy
// c > 0.22 m + 5.9 (m matches) and c ≥ 12.
std::vector<PhotoLink> link_pairs(std::span<const geometry::Edge> edges,
                                  std::span<const PhotoFeatures> photos, double f,
                                  double threshold);

struct Posing {
    std::size_t anchor = 0;
    // One per photo; none for a photo the links do not reach.
    std::vector<std::optional<geometry::Pose>> poses;
};
// Poses along a tree of links grown from the anchor (the photo whose links
// hold the most inliers, the later one of equals), strongest link first.
Posing pose_photos(std::span<const PhotoLink> links, std::span<const PhotoFeatures> photos);

// The canvas of the outlines' union at scale f, shrunk to the pixel budget.
CanvasFrame size_canvas(std::span<const Box> boxes, Projection kind, double f,
                        std::uint64_t pixel_budget) noexcept;

// The canvas's area against that of the photos drawn on it at its scale
// (photos at focal length f). The stitch refuses a canvas more than 100
// times its photos.
double canvas_share(const CanvasFrame& canvas, std::span<const PhotoSize> sizes, double f) noexcept;

// ---- The whole ----

// Stitches `count` photos, loading them through the callbacks. Only the
// first 35 mm focal length is read; without it the focal length is found
// from the photos. Fails with TooFew, Load, NotOverlapping (positions from
// 0), Stopped, or Failed when the canvas would be far larger than its
// photos or would not fit in memory.
std::expected<PanoramaResult, merge::MergeError> stitch(
    std::size_t count, const merge::MergeCallbacks& callbacks,
    std::span<const std::optional<float>> focal_35mm, const PanoramaOptions& options);

// The 35 mm equivalent focal lengths of the photos' capture information,
// as `stitch` takes them.
std::vector<std::optional<float>> focal_lengths_35mm(
    std::span<const std::optional<PhotoInfo>> infos);

}  // namespace orvan::panorama
