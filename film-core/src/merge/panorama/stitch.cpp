/*
 * Turns two or more photos into one panorama image, or returns the reason why it can't. Each photo
 * is loaded twice, first to keep its features and thumbnail and later to be drawn, so the
 * full-size photos are never gathered in one list. In between, matches become links of inliers,
 * links become one rotation per photo, and refinement settles these with a single focal length
 * shared by all. That fixes the canvas, whose size is checked before it is allocated. Photos,
 * poses, boxes and gains are all indexed by photo number, so their order must be kept.
 */
#include "merge/panorama/stitch.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "merge/panorama/balance.h"
#include "merge/panorama/matching.h"
#include "support/check.h"
#include "support/memory_budget.h"
#include "support/numeric.h"

namespace orvan::panorama {
namespace {

using geometry::Edge;
using geometry::Mat3;
using geometry::Pose;
using merge::MergeError;

// The diagonal of a 36 × 24 mm frame.
constexpr double kFullFrameDiagonal = 43.27;
// Seeds and rounds of the random searches.
constexpr std::uint64_t kFocalSeed = 9;
constexpr std::size_t kFocalRounds = 300;
constexpr std::uint64_t kPairSeed = 24301;
constexpr std::size_t kPairRounds = 500;
// The focal search: 0.35 × the diagonal, then 23 steps of 10 %.
constexpr double kShortestFocal = 0.35;
// The longest candidate is 0.35 × 1.1^23, about 3.13 diagonals.
constexpr int kFocalSteps = 23;
constexpr double kFocalStep = 1.1;
// Refinement: rounds and the most matches an edge contributes.
constexpr std::size_t kRefineRounds = 40;
constexpr std::size_t kRefineMatches = 150;
// The most a canvas may hold against the photos drawn on it. A narrow
// sweep up to 70° on a cylinder holds about 25 times its photos.
constexpr double kMostCanvasShare = 100;

// Half the size, not half of size − 1: matches place a pixel's centre at + 0.5, so a photo 100
// pixels wide has its middle at 50.
std::array<double, 2> centre_of(const PhotoFeatures& p) { return {p.width / 2.0, p.height / 2.0}; }

Pose pose_at_centre(const PhotoFeatures& p, const Mat3& r) {
    return {p.width / 2.0, p.height / 2.0, r};
}

// A search that found no rotation ranks as zero inliers.
std::size_t inlier_count(const std::optional<geometry::Rotation>& r) {
    return r ? r->inliers.size() : 0;
}

template <class Reason>
std::unexpected<MergeError> fail(Reason reason) {
    return std::unexpected(MergeError{std::move(reason)});
}

// Every k-th match from the first, k = max(1, ⌈m / 150⌉).
std::vector<Edge> thinned(std::span<const PhotoLink> links) {
    std::vector<Edge> out;
    out.reserve(links.size());
    for (const PhotoLink& link : links) {
        const auto& m = link.edge.matches;
        // For 400 matches k = 3, which keeps matches 0, 3, … 399, or 134 of them. Rounding k up is
        // what holds the count to 150 or less.
        const std::size_t k =
            std::max<std::size_t>(1, (m.size() + kRefineMatches - 1) / kRefineMatches);
        Edge e{link.edge.i, link.edge.j, {}};
        for (std::size_t t = 0; t < m.size(); t += k) e.matches.push_back(m[t]);
        out.push_back(std::move(e));
    }
    return out;
}

std::string gigabytes(double bytes) { return fmt::format("{:.1f} GB", bytes / 1e9); }

}  // namespace

// Three analysis pixels of the most reduced photo, in full-size pixels: a reduction of 4 gives 12.
// Matches can't be placed more finely than the analysis image, so the tolerance grows with it. It
// is never below 3, even for an empty list.
double pixel_threshold(std::span<const PhotoFeatures> photos) noexcept {
    double largest = 1;
    for (const PhotoFeatures& p : photos) largest = std::max(largest, p.reduction);
    return 3 * largest;
}

std::optional<double> focal_from_35mm(std::optional<float> focal_35mm, std::uint32_t width,
                                      std::uint32_t height) noexcept {
    // The negated test also refuses zero, negative and NaN values, which sends `stitch` to the
    // focal search.
    if (!focal_35mm || !(*focal_35mm > 1.0f)) return std::nullopt;
    // The diagonal in pixels takes the place of the frame's diagonal: 28 mm on 6000 × 4000 pixels
    // gives 7211 × 28 / 43.27, about 4666 pixels.
    return std::hypot(static_cast<double>(width), static_cast<double>(height)) * *focal_35mm /
           kFullFrameDiagonal;
}

// Tries a ladder of focal lengths on one edge and keeps the one under which a single rotation
// explains the most matches. The ladder starts from the diagonal of photo 0, whichever photos the
// edge joins.
double focal_search(const Edge& edge, std::span<const PhotoFeatures> photos, double threshold) {
    const double base = kShortestFocal * std::hypot(static_cast<double>(photos[0].width),
                                                    static_cast<double>(photos[0].height));
    const auto c1 = centre_of(photos[edge.i]), c2 = centre_of(photos[edge.j]);
    const auto count = [&](double f) {
        // Each candidate starts from the same seed, so that their counts are compared on equal
        // terms.
        std::uint64_t state = kFocalSeed;
        return inlier_count(
            geometry::ransac_rotation(edge.matches, c1, c2, f, threshold, kFocalRounds, state));
    };
    double best_f = base;
    std::size_t best = count(base);
    for (int p = 1; p <= kFocalSteps; ++p) {
        const double candidate = base * std::pow(kFocalStep, p);
        const std::size_t c = count(candidate);
        // A tie goes to the longer focal length; if no candidate finds an inlier, the longest is
        // returned.
        if (c >= best) best_f = candidate, best = c;
    }
    return best_f;
}

std::vector<PhotoLink> link_pairs(std::span<const Edge> edges,
                                  std::span<const PhotoFeatures> photos, double f,
                                  double threshold) {
    // Made once and handed on from edge to edge, unlike in `focal_search`, so the edges are
    // searched one after another in their given order.
    std::uint64_t state = kPairSeed;
    std::vector<PhotoLink> links;
    for (const Edge& e : edges) {
        const auto r =
            geometry::ransac_rotation(e.matches, centre_of(photos[e.i]), centre_of(photos[e.j]), f,
                                      threshold, kPairRounds, state);
        if (!r) continue;
        const std::size_t c = r->inliers.size();
        const double m = static_cast<double>(e.matches.size());
        // The number of inliers asked for grows with the number of matches: 100 matches need 28,
        // as 0.22 × 100 + 5.9 = 27.9. Up to 27 matches the line stays below 12 and kFewestMatches
        // decides.
        if (!(static_cast<double>(c) > 0.22 * m + 5.9) || c < kFewestMatches) continue;
        // The link keeps only the inliers, so the strengths and the refinement later on don't see
        // the rejected matches.
        PhotoLink link{{e.i, e.j, {}}, r->rotation};
        link.edge.matches.reserve(c);
        for (std::size_t k : r->inliers) link.edge.matches.push_back(e.matches[k]);
        links.push_back(std::move(link));
    }
    return links;
}

// Grows a tree from the photo with the most inliers, each time along the strongest link that joins
// a posed photo to an unposed one. Strong links are used first because errors add up along the
// tree. Photos that no chain of links reaches keep an empty pose, which the caller must check.
Posing pose_photos(std::span<const PhotoLink> links, std::span<const PhotoFeatures> photos) {
    const std::size_t n = photos.size();
    check(n >= 2, "two photos or more");
    std::vector<std::size_t> strength(n, 0);
    for (const PhotoLink& l : links) {
        strength[l.edge.i] += l.edge.matches.size();
        strength[l.edge.j] += l.edge.matches.size();
    }
    Posing out;
    // Ties go to the later photo; with no links at all, the anchor is the last one.
    for (std::size_t k = 0; k < n; ++k)
        if (strength[k] >= strength[out.anchor]) out.anchor = k;
    out.poses.resize(n);
    out.poses[out.anchor] = pose_at_centre(photos[out.anchor], geometry::kIdentity);
    // Each round poses exactly one more photo, so there are at most n − 1 before no link
    // qualifies.
    for (;;) {
        const PhotoLink* next = nullptr;
        for (const PhotoLink& l : links) {
            // Skips links with both ends posed, which would close a loop, and those with neither,
            // which have nothing to start from yet.
            if (out.poses[l.edge.i].has_value() == out.poses[l.edge.j].has_value()) continue;
            if (!next || l.edge.matches.size() >= next->edge.matches.size()) next = &l;
        }
        if (!next) break;
        const std::size_t i = next->edge.i, j = next->edge.j;
        // A link's rotation leads from camera i to camera j. Posing j puts it after i's
        // world-to-camera rotation; posing i from j needs its inverse, the transpose.
        if (out.poses[i])
            out.poses[j] =
                pose_at_centre(photos[j], geometry::times(next->rotation, out.poses[i]->rotation));
        else
            out.poses[i] = pose_at_centre(
                photos[i],
                geometry::times(geometry::transposed(next->rotation), out.poses[j]->rotation));
    }
    return out;
}

// Joins the boxes and picks a scale that keeps the canvas near the pixel budget. Inverted boxes
// from empty outlines leave the union as it is.
CanvasFrame size_canvas(std::span<const Box> boxes, Projection kind, double f,
                        std::uint64_t pixel_budget) noexcept {
    constexpr double big = std::numeric_limits<double>::max();
    double x0 = big, y0 = big, x1 = -big, y1 = -big;
    for (const Box& b : boxes) {
        x0 = std::min(x0, b.min_u), y0 = std::min(y0, b.min_v);
        x1 = std::max(x1, b.max_u), y1 = std::max(y1, b.max_v);
    }
    // With the focal length as scale, a canvas pixel is about as large as a full-size photo pixel
    // at the middle of the photo.
    double s = f;
    const double natural = (x1 - x0) * (y1 - y0) * f * f;
    // The area grows with the square of the scale, hence the root: 400 million natural pixels
    // against a budget of 100 million halve the scale. Rounding the sides up can still pass the
    // budget slightly.
    if (natural > static_cast<double>(pixel_budget))
        s = f * std::sqrt(static_cast<double>(pixel_budget) / natural);
    const auto side = [&](double extent) {
        return std::max<std::uint32_t>(1, numeric::saturate<std::uint32_t>(std::ceil(extent * s)));
    };
    return {kind, x0, y0, s, side(x1 - x0), side(y1 - y0)};
}

// Compares the canvas with the total area of the photos at the canvas's scale. Two photos of 24
// million pixels at half scale count as 12 million together, so a canvas of 24 million has a share
// of 2. Photos without area give infinity, which the caller refuses.
double canvas_share(const CanvasFrame& canvas, std::span<const PhotoSize> sizes,
                    double f) noexcept {
    const double k = canvas.scale / f;
    double photos = 0;
    for (const PhotoSize& p : sizes)
        photos += static_cast<double>(p.width) * static_cast<double>(p.height) * k * k;
    const double area = static_cast<double>(canvas.width) * static_cast<double>(canvas.height);
    return photos > 0 ? area / photos : std::numeric_limits<double>::infinity();
}

// The try block spans the whole body, so running out of memory at any step in it comes back as an
// ordinary error. Stops are heard between steps and between photos, not inside a step.
std::expected<PanoramaResult, MergeError> stitch(std::size_t count,
                                                 const merge::MergeCallbacks& callbacks,
                                                 std::span<const std::optional<float>> focal_35mm,
                                                 const PanoramaOptions& options) try {
    if (count < 2) return fail(MergeError::TooFew{});
    const auto stopped = [&] { return callbacks.stop && callbacks.stop(); };
    const auto say = [&](std::string text) {
        if (callbacks.progress) callbacks.progress(std::move(text));
    };

    // 1. Analysis: only the feature points and a thumbnail stay.
    std::vector<PhotoFeatures> photos;
    photos.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (stopped()) return fail(MergeError::Stopped{});
        say(fmt::format("Reading photo {} of {}…", i + 1, count));
        auto photo = callbacks.load(i);
        if (!photo) return fail(MergeError::Load{std::move(photo.error())});
        // The full-size photo is handed over here, and the next one is loaded only after its
        // analysis has ended.
        photos.push_back(analyse(std::move(*photo)));
    }

    // 2. Matching.
    say("Matching the photos…");
    const std::vector<Edge> edges = match_all_pairs(photos);
    if (stopped()) return fail(MergeError::Stopped{});

    // 3. The focal length.
    const double threshold = pixel_threshold(photos);
    const auto every_photo = [&] {
        std::vector<std::size_t> all(count);
        for (std::size_t k = 0; k < count; ++k) all[k] = k;
        return all;
    };
    double f = 0;
    // Only the first photo's value is used, since one focal length serves the whole set.
    const std::optional<float> first_35mm = focal_35mm.empty() ? std::nullopt : focal_35mm.front();
    if (const auto from_exif = focal_from_35mm(first_35mm, photos[0].width, photos[0].height)) {
        f = *from_exif;
    } else {
        // Without a focal length from the file, the search needs at least one edge; without any,
        // all photos are reported as not overlapping.
        if (edges.empty()) return fail(MergeError::NotOverlapping{every_photo(), count});
        const Edge* strongest = &edges.front();
        for (const Edge& e : edges)
            if (e.matches.size() >= strongest->matches.size()) strongest = &e;
        f = focal_search(*strongest, photos, threshold);
    }

    // 4 and 5. Pair rotations, then poses along the tree of links.
    const std::vector<PhotoLink> links = link_pairs(edges, photos, f, threshold);
    const Posing posing = pose_photos(links, photos);
    std::vector<std::size_t> unplaced;
    for (std::size_t k = 0; k < count; ++k)
        if (!posing.poses[k]) unplaced.push_back(k);
    // One photo left out fails the whole panorama; past this point each pose can be read without a
    // check.
    if (!unplaced.empty()) return fail(MergeError::NotOverlapping{std::move(unplaced), count});
    std::vector<Pose> poses;
    for (const auto& p : posing.poses) poses.push_back(*p);

    // 6. Refinement, twice, and levelling.
    say("Lining the photos up…");
    const std::vector<Edge> first = thinned(links);
    const double f1 = geometry::refine(poses, f, first, posing.anchor, kRefineRounds);
    // The first refinement's result judges the matches again, and the second one starts from f1
    // with those that still agree.
    const std::vector<Edge> second = geometry::keep_consistent(first, poses, f1, threshold);
    const double f2 = geometry::refine(poses, f1, second, posing.anchor, kRefineRounds);
    const Mat3 l = geometry::level(poses);
    // Multiplying on the right by the transpose of l turns the world frame under all the cameras
    // alike. The rotation between any two photos stays the same, as the two factors cancel.
    for (Pose& p : poses) p.rotation = geometry::times(p.rotation, geometry::transposed(l));
    if (stopped()) return fail(MergeError::Stopped{});

    // 7. Projection and canvas.
    std::vector<PhotoSize> sizes;
    for (const PhotoFeatures& p : photos) sizes.push_back({p.width, p.height});
    Projection kind = options.projection;
    std::vector<Outline> outlines = collect_outlines(poses, f2, sizes, kind);
    // Coordinates of one projection mean nothing in another, so the outlines are made afresh. The
    // boxes and the canvas must come from the projection finally chosen.
    if (kind == Projection::Perspective && perspective_unfit(outlines)) {
        kind = Projection::Cylindrical;
        outlines = collect_outlines(poses, f2, sizes, kind);
    }
    const std::vector<Box> boxes = outline_bounds(outlines);
    const CanvasFrame canvas = size_canvas(boxes, kind, f2, options.pixel_budget);
    // Photos placed looking along the projection's pole, or strewn far
    // apart, spread over a canvas many times their own size: refuse it
    // before it is made.
    if (const double share = canvas_share(canvas, sizes, f2); !(share <= kMostCanvasShare))
        return fail(MergeError::Failed{fmt::format(
            "the photos don't line up as one panorama: it would be {}×{} pixels, {:.0f} times "
            "the size of the photos",
            canvas.width, canvas.height, share)});

    // The canvas, its coverage mask and the largest photo as loaded must fit
    // together, before any of them is made.
    double largest_photo = 0;
    for (const PhotoFeatures& p : photos)
        largest_photo = std::max(largest_photo, 16.0 * p.width * p.height);
    // Four floats a pixel make 16 bytes, and the mask adds one more on the canvas. A canvas of 100
    // million pixels and a photo of 24 million need 1.7 + 0.384, about 2.1 GB. Working in doubles
    // keeps the products from overflowing.
    const double needed = 17.0 * canvas.width * canvas.height + largest_photo;
    if (needed > static_cast<double>(memory::budget()))
        return fail(MergeError::Failed{fmt::format(
            "the panorama of {}×{} pixels needs {} of memory, more than the {} it may use",
            canvas.width, canvas.height, gigabytes(needed),
            gigabytes(static_cast<double>(memory::budget())))});

    // 8. Exposure.
    say("Evening out the exposures…");
    // The gains come from the thumbnails kept by the analysis, so no photo is loaded for them.
    const std::vector<float> gains = overlap_stats(poses, f2, photos, canvas);

    // 9. Drawing, one photo at a time.
    LinearImage image = LinearImage::zeros(canvas.width, canvas.height);
    // How many full-size photo pixels one canvas pixel spans at the middle. Above 1, sampling the
    // full photo would skip pixels between the samples, so it is reduced first.
    const std::uint32_t reduction = numeric::saturate<std::uint32_t>(f2 / canvas.scale);
    for (std::size_t i = 0; i < count; ++i) {
        if (stopped()) return fail(MergeError::Stopped{});
        say(fmt::format("Drawing photo {} of {}…", i + 1, count));
        auto photo = callbacks.load(i);
        if (!photo) return fail(MergeError::Load{std::move(photo.error())});
        // The poses hold for the photo as it was analysed.
        if (photo->width != photos[i].width || photo->height != photos[i].height)
            return fail(
                MergeError::Load{fmt::format("photo {} changed while it was stitched", i + 1)});
        DrawnPhoto drawn{nullptr, 1, poses[i], f2, gains[i]};
        // Declared outside the branch because `drawn` points to it until `draw` returns.
        LinearImage reduced;
        if (reduction > 1) {
            reduced = photo->downscale(std::max(photo->width, photo->height) / reduction);
            // The factor is read back from the width that came out, not from the one asked for:
            // 6000 pixels reduced to 3000 give 1/2. The max guards against dividing by a width of
            // zero.
            drawn.factor = 1.0 / static_cast<double>(photo->width / std::max(1u, reduced.width));
            *photo = LinearImage{};
            drawn.image = &reduced;
        } else {
            drawn.image = &*photo;
        }
        draw(image, canvas, drawn, boxes[i]);
    }
    // A stop asked while the last photo was drawn is heard too.
    if (stopped()) return fail(MergeError::Stopped{});

    PanoramaResult result;
    result.gains = gains;
    result.focal_length = f2;
    result.projection = kind;
    result.poses = std::move(poses);
    // The frame describes the whole canvas even after a cut: pixel (x, y) of the cut image is
    // canvas pixel (cut.x + x, cut.y + y).
    result.canvas = canvas;
    std::vector<std::uint8_t> mask;
    // The mask takes one byte a pixel and is made only when a cut is asked for.
    if (options.cut_to_edges) mask = coverage(image);
    normalise(image);
    if (options.cut_to_edges) {
        result.cut = largest_filled_rect(mask, canvas.width, canvas.height);
        mask = {};
        // When no block is full there is no rectangle, and the image is returned whole with its
        // transparent borders.
        if (result.cut) image = crop(std::move(image), *result.cut);
    }
    result.image = std::move(image);
    return result;
} catch (const std::bad_alloc&) {
    return fail(MergeError::Failed{"not enough memory for the panorama"});
}

// One entry per photo in the same order, empty where the information or its focal length is
// missing, so that positions still match the photo numbers.
std::vector<std::optional<float>> focal_lengths_35mm(
    std::span<const std::optional<PhotoInfo>> infos) {
    std::vector<std::optional<float>> out;
    out.reserve(infos.size());
    for (const auto& info : infos)
        out.push_back(info && info->focal_length_35mm
                          ? std::optional<float>(static_cast<float>(*info->focal_length_35mm))
                          : std::nullopt);
    return out;
}

}  // namespace orvan::panorama
