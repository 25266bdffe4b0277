/*
 * Covers spots with picture content taken from elsewhere. place turns spots given in photo
 * fractions into circles in framed pixels, and apply blends source pixels over them, weighted by
 * cover. For healing spots, ring first measures how the surroundings of both places differ and
 * membrane spreads that difference over the inside. find_source stands apart and proposes a source
 * by comparing brightness around candidate places. Ring entries are matched by index, so ring,
 * profile and membrane must all take their angles from direction.
 */
#include "edit/local/spots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "parallel.h"
#include "support/numeric.h"

namespace orvan::spots {
namespace {

constexpr float kTau = 2 * std::numbers::pi_v<float>;

Point direction(std::size_t k, std::size_t count) {
    const float a = kTau * static_cast<float>(k) / static_cast<float>(count);
    return {std::cos(a), std::sin(a)};
}

// The sum of the reads at centre + d × radius × (1, 1.1, 1.2).
std::array<float, 3> around(const LinearImage& picture, Point centre, Point d, float radius) {
    std::array<float, 3> sum{};
    for (const float f : {1.0f, 1.1f, 1.2f}) {
        const auto s = framing::sample(picture, centre.x + d.x * radius * f,
                                       centre.y + d.y * radius * f);
        for (int c = 0; c < 3; ++c) sum[c] += s[c];
    }
    // Left as a sum: ring takes the ratio of two such sums, where the count cancels.
    return sum;
}

// In logs equal ratios are equal differences; doubling the light adds about 0.693. The floor keeps
// black and negative channels from breaking the log.
float log_luma(const std::array<float, 4>& s) {
    return std::log(0.2126f * std::max(s[0], 1e-5f) + 0.7152f * std::max(s[1], 1e-5f) +
                    0.0722f * std::max(s[2], 1e-5f));
}

// The 32 log brightnesses around a point at 1.1 r.
std::array<float, RING> profile(const LinearImage& image, Point c, float r) {
    std::array<float, RING> l;
    for (std::size_t k = 0; k < RING; ++k) {
        const Point d = direction(k, RING);
        // Just outside the radius, so what the spot itself covers doesn't enter the comparison.
        l[k] = log_luma(framing::sample(image, c.x + 1.1f * r * d.x, c.y + 1.1f * r * d.y));
    }
    return l;
}

float mean(const std::array<float, RING>& v) {
    float s = 0;
    for (float x : v) s += x;
    return s / static_cast<float>(RING);
}

}  // namespace

std::vector<Placed> place(std::span<const Spot> spots, const Framing& framing, const CropRect& crop,
                          std::uint32_t width, std::uint32_t height) {
    const FramingGeometry g = Framing::geometry(framing, crop, width, height);
    const float cw = static_cast<float>(g.width), ch = static_cast<float>(g.height);
    const float short_side = static_cast<float>(std::max(std::min(width, height), 1u));
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    std::vector<Placed> out;
    // The limit comes before the skips below, so a spot that is dropped still uses up a place.
    // Indices in the result can therefore differ from those in the list.
    for (const Spot& s : spots.first(std::min(spots.size(), MAX_SPOTS))) {
        // Written as negations so that NaN is dropped too.
        if (!(s.opacity > 0) || !(s.radius > 0)) continue;
        Placed p;
        p.centre = g.forward({s.at.x * W, s.at.y * H});
        p.origin = g.forward({s.from.x * W, s.from.y * H});
        // Fraction of the short side to photo pixels, then scaled by the framing's fill.
        p.radius = s.radius * short_side * g.fill;
        const float r = p.radius;
        // Drops circles whose bounding square misses the picture: with r = 10 a centre at x = -9
        // stays, one at -10 goes. Only the destination is tested, not the origin.
        if (!(p.centre.x > -r && p.centre.y > -r && p.centre.x < cw + r && p.centre.y < ch + r))
            continue;
        p.feather = numeric::clampf(s.feather, 0, 1);
        p.opacity = std::min(s.opacity, 1.0f);
        p.heal = s.kind == Spot::Kind::Heal ? 1.0f : 0.0f;
        out.push_back(p);
    }
    return out;
}

Ring ring(const LinearImage& picture, const Placed& spot) {
    Ring changes{};
    // Clone spots get zeros, which keeps the rings in step with the placed spots.
    if (!(spot.heal > 0.5f) || picture.pixel_count() == 0) return changes;
    for (std::size_t k = 0; k < RING; ++k) {
        const Point d = direction(k, RING);
        const auto here = around(picture, spot.centre, d, spot.radius);
        const auto there = around(picture, spot.origin, d, spot.radius);
        // The log of the gain that would bring the source's surroundings to the destination's: 0.6
        // here against 0.3 there gives 0.693, a doubling once exponentiated. The floors keep the
        // ratio positive.
        for (int c = 0; c < 3; ++c)
            changes[k][c] = std::log(std::max(here[c], 1e-5f) / std::max(there[c], 1e-5f));
    }
    return changes;
}

float cover(const Placed& spot, float dx, float dy) noexcept {
    const float t = std::hypot(dx, dy) / spot.radius;
    // Nothing on or beyond the radius, nor for a NaN distance.
    if (!(t < 1)) return 0;
    // The flat middle. With feather 0.5 it reaches t = 0.5, and t = 0.75 gives half the opacity.
    // Feather 0 ends here, before the division.
    if (t <= 1 - spot.feather) return spot.opacity;
    const float s = numeric::clampf((1 - t) / std::max(spot.feather, 1e-6f), 0, 1);
    return spot.opacity * s * s * (3 - 2 * s);
}

// Mean value interpolation: ring points count more the nearer they are and the wider the angle
// they span. At the centre the weights are equal and the result is the ring's average. Dividing by
// their sum makes a constant ring return that constant.
std::array<float, 3> membrane(const Ring& ring, float radius, float dx, float dy) noexcept {
    std::array<Point, RING> q;
    for (std::size_t j = 0; j < RING; ++j) {
        const Point d = direction(j, RING);
        // Vectors from the pixel to the ring points, as (dx, dy) is measured from the spot's
        // centre.
        q[j] = {d.x * radius - dx, d.y * radius - dy};
    }
    // The signed angle from a to b, from their cross and dot products.
    const auto theta = [](Point a, Point b) {
        return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
    };
    std::array<float, 3> sum{};
    float weights = 0;
    for (std::size_t k = 0; k < RING; ++k) {
        const Point& here = q[k];
        const float len = std::hypot(here.x, here.y);
        // On a ring point: its own change, without dividing by zero.
        if (len < 1e-4f) return ring[k];
        // k is unsigned, so RING is added before subtracting would wrap; k = 0 reaches the last
        // entry.
        const Point& before = q[(k + RING - 1) % RING];
        const Point& after = q[(k + 1) % RING];
        const float w = (std::tan(theta(before, here) / 2) + std::tan(theta(here, after) / 2)) / len;
        weights += w;
        for (int c = 0; c < 3; ++c) sum[c] += w * ring[k][c];
    }
    // When the weights cancel there is no usable average; a change of 0 means a gain of 1.
    if (std::fabs(weights) < 1e-12f) return {0, 0, 0};
    return {sum[0] / weights, sum[1] / weights, sum[2] / weights};
}

void apply(LinearImage& image, std::span<const Placed> placed) {
    if (placed.empty() || image.pixel_count() == 0) return;
    // Sources are read from this copy while rows are written, so the result depends neither on
    // thread timing nor on a source that another spot has already covered.
    const LinearImage copy = image;
    std::vector<Ring> rings(placed.size());
    // Measured once per spot ahead of the parallel rows, which then only read them.
    for (std::size_t i = 0; i < placed.size(); ++i) rings[i] = ring(copy, placed[i]);
    const std::size_t w = image.width;
    parallel::rows(image.height, [&](std::size_t y) {
        float* row = image.pixels.data() + y * w * 4;
        const float py = static_cast<float>(y) + 0.5f;
        // The spots whose square crosses this row, in list order: the same
        // test as per pixel, made once a row.
        std::vector<std::size_t> here;
        for (std::size_t i = 0; i < placed.size(); ++i)
            if (std::fabs(py - placed[i].centre.y) < placed[i].radius) here.push_back(i);
        if (here.empty()) return;
        for (std::size_t x = 0; x < w; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            float* p = row + x * 4;
            // Carried through the spots in list order, so a later spot blends over the result of
            // an earlier one.
            std::array<float, 3> rgb{p[0], p[1], p[2]};
            for (const std::size_t i : here) {
                const Placed& s = placed[i];
                const float dx = px - s.centre.x, dy = py - s.centre.y;
                if (!(std::fabs(dx) < s.radius && std::fabs(dy) < s.radius)) continue;
                const float c = cover(s, dx, dy);
                if (!(c > 0)) continue;
                const auto taken = framing::sample(copy, s.origin.x + dx, s.origin.y + dy);
                std::array<float, 3> t{taken[0], taken[1], taken[2]};
                if (s.heal > 0.5f) {
                    const auto m = membrane(rings[i], s.radius, dx, dy);
                    // The change is a log, so its exponential is a gain per channel: 0.2 with a
                    // change of 0.693 becomes 0.4.
                    for (int k = 0; k < 3; ++k) t[k] = std::max(t[k], 1e-5f) * std::exp(m[k]);
                }
                // Moves the share c of the way: from 0.8 towards 0.4 at c = 0.25 gives 0.7. Alpha
                // is never written.
                for (int k = 0; k < 3; ++k) rgb[k] = rgb[k] + (t[k] - rgb[k]) * c;
            }
            p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2];
        }
    });
}

// Takes and returns fractions of the picture, with radius as a fraction of its short side. The
// lowest score wins; if no candidate fits, the point 2.2 r to the right is used, clamped into the
// picture.
Point find_source(const LinearImage& image, Point at, float radius, std::span<const Spot> others) {
    const float W = static_cast<float>(image.width), H = static_cast<float>(image.height);
    const float short_side = std::min(W, H);
    const float r = std::max(short_side * radius, 1.0f);
    const Point c{at.x * W, at.y * H};
    const auto fraction = [&](Point p) {
        // An empty picture has no place to look: the spot's own point.
        if (!(W > 0 && H > 0)) return Point{numeric::clampf(at.x, 0, 1), numeric::clampf(at.y, 0, 1)};
        return Point{numeric::clampf(p.x / W, 0, 1), numeric::clampf(p.y / H, 0, 1)};
    };
    const Point fallback{c.x + 2.2f * r, c.y};
    if (image.pixel_count() == 0) return fraction(fallback);

    const auto reference = profile(image, c, r);
    const float mu = mean(reference);
    std::optional<Point> best;
    float best_score = 0;
    for (int n = 0; n < 3; ++n) {
        // Rings at 2.2, 3.4 and 4.6 r; even the nearest leaves a gap of 0.2 r between the source
        // and the spot.
        const float ring_radius = (2.2f + 1.2f * static_cast<float>(n)) * r;
        for (int i = 0; i < 24; ++i) {
            // Steps of 15 degrees, with the middle ring turned by half a step.
            const float a = (static_cast<float>(i) + 0.5f * static_cast<float>(n)) * kTau / 24;
            const Point p{c.x + ring_radius * std::cos(a), c.y + ring_radius * std::sin(a)};
            // Leaves room for the profile reads at 1.1 r, so candidates are compared on real
            // picture content.
            const float margin = 1.2f * r;
            if (!(margin <= p.x && p.x <= W - margin && margin <= p.y && p.y <= H - margin))
                continue;
            // The candidate's circle may not touch another spot. If the list holds this very spot
            // at the same radius it doesn't block, since 2.2 r exceeds 2 r.
            const bool clear = std::ranges::all_of(others, [&](const Spot& o) {
                return std::hypot(p.x - o.at.x * W, p.y - o.at.y * H) > o.radius * short_side + r;
            });
            if (!clear) continue;
            const auto there = profile(image, p, r);
            const float mu2 = mean(there);
            float shape = 0;
            for (std::size_t k = 0; k < RING; ++k) {
                // Each ring's mean is taken off first, so shape compares the pattern alone and
                // overall brightness is scored separately.
                const float d = (there[k] - mu2) - (reference[k] - mu);
                shape += d * d;
            }
            // A mean difference of 0.5 adds 1.6, while the farthest ring adds just 0.04, so
            // distance matters only between near equals.
            const float score =
                6.4f * (mu2 - mu) * (mu2 - mu) + shape + 0.02f * static_cast<float>(n);
            // The strict comparison keeps the earlier candidate on a tie, which favours the nearer
            // ring.
            if (!best || score < best_score) {
                best = p;
                best_score = score;
            }
        }
    }
    return fraction(best.value_or(fallback));
}

std::string_view kind_name(Spot::Kind kind) noexcept {
    return kind == Spot::Kind::Clone ? "clone" : "heal";
}

// Matches the names kind_name gives, exactly and case-sensitively; other text yields no kind
// rather than a default.
std::optional<Spot::Kind> kind_from_name(std::string_view name) noexcept {
    if (name == "heal") return Spot::Kind::Heal;
    if (name == "clone") return Spot::Kind::Clone;
    return std::nullopt;
}

}  // namespace orvan::spots
