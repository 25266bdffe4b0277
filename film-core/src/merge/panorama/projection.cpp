/*
 * Converts between world directions and flat canvas coordinates, and measures where each photo
 * lands. Photo edges go forwards through `project` into outlines, whose boxes size the canvas and
 * limit the drawing; canvas pixels go back through `CanvasDirections`, which must agree with
 * `unproject`. The number of points in an outline carries meaning: fewer than kFullOutline tells
 * `perspective_unfit` that some could not be projected.
 */
#include "merge/panorama/projection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvan::panorama {
namespace {

using geometry::Vec3;

// Nearer the vertical than this, a direction has no angle about it.
constexpr double kOnAxis = 1e-9;
// The perspective keeps directions at least this far in front of the camera.
constexpr double kInFront = 0.05;
// Beyond this tangent the perspective stretches too much to be drawn.
constexpr double kWidestTangent = 4.0;

}  // namespace

std::optional<Point> project(Projection kind, const Vec3& direction) noexcept {
    // Unit length makes the limits below relative, whatever the length of the input.
    const Vec3 d = geometry::normalised(direction);
    switch (kind) {
        case Projection::Cylindrical: {
            const double h = std::hypot(d[0], d[2]);
            if (!(h > kOnAxis)) return std::nullopt;
            // The direction (1, 1, 1) gives u = π/4 and v = 1/√2, about 0.707.
            return Point{std::atan2(d[0], d[2]), d[1] / h};
        }
        case Projection::Spherical:
            // Rounding can leave a component just beyond ±1, where asin would return NaN.
            return Point{std::atan2(d[0], d[2]), std::asin(std::clamp(d[1], -1.0, 1.0))};
        case Projection::Perspective:
            // 0.05 is the cosine of about 87°, so directions further than that from forward have
            // no point.
            if (!(d[2] > kInFront)) return std::nullopt;
            return Point{d[0] / d[2], d[1] / d[2]};
    }
    return std::nullopt;
}

Vec3 unproject(Projection kind, Point uv) noexcept {
    const auto [u, v] = uv;
    switch (kind) {
        case Projection::Cylindrical:
            return geometry::normalised({std::sin(u), v, std::cos(u)});
        case Projection::Spherical:
            // Already of unit length, as the squares of the sines and cosines sum to 1, so it
            // needs no normalising.
            return {std::sin(u) * std::cos(v), std::sin(v), std::cos(u) * std::cos(v)};
        case Projection::Perspective:
            return geometry::normalised({u, v, 1.0});
    }
    return {0, 0, 1};
}

// u depends only on the column and v only on the row, so the tables hold width + height entries
// instead of one for each pixel.
CanvasDirections::CanvasDirections(const CanvasFrame& canvas) : kind_(canvas.kind) {
    for (std::size_t x = 0; x < canvas.width; ++x) {
        const double u = canvas.at(x, 0)[0];
        u_.push_back(u);
        sin_u_.push_back(std::sin(u));
        cos_u_.push_back(std::cos(u));
    }
    for (std::size_t y = 0; y < canvas.height; ++y) {
        const double v = canvas.at(0, y)[1];
        v_.push_back(v);
        sin_v_.push_back(std::sin(v));
        cos_v_.push_back(std::cos(v));
    }
}

// x and y must lie inside the canvas the tables were built from; they are not checked.
Vec3 CanvasDirections::at(std::size_t x, std::size_t y) const noexcept {
    // As `unproject`, term for term.
    switch (kind_) {
        case Projection::Cylindrical:
            return geometry::normalised({sin_u_[x], v_[y], cos_u_[x]});
        case Projection::Spherical:
            return {sin_u_[x] * cos_v_[y], sin_v_[y], cos_u_[x] * cos_v_[y]};
        case Projection::Perspective:
            return geometry::normalised({u_[x], v_[y], 1.0});
    }
    return {0, 0, 1};
}

Outline outline(const geometry::Pose& pose, double f, std::uint32_t width, std::uint32_t height,
                Projection kind) {
    const double w = width, h = height;
    Outline out;
    out.reserve(kFullOutline);
    const auto add = [&](double x, double y) {
        // The ray through the photo pixel in camera coordinates, turned back to the world by the
        // transpose, which is a rotation's inverse.
        const Vec3 d = geometry::times_transposed(pose.rotation, {x - pose.cx, y - pose.cy, f});
        if (const auto p = project(kind, d)) out.push_back(*p);
    };
    // Both ends are included, so each corner is added twice; 4 × 33 calls make up kFullOutline.
    for (std::size_t j = 0; j <= kOutlineSteps; ++j) {
        const double t = static_cast<double>(j) / kOutlineSteps;
        add(t * w, 0);
        add(t * w, h);
        add(0, t * h);
        add(w, t * h);
    }
    return out;
}

// Outlines keep the order of the poses, and `sizes` needs an entry for each pose.
std::vector<Outline> collect_outlines(std::span<const geometry::Pose> poses, double f,
                                      std::span<const PhotoSize> sizes, Projection kind) {
    std::vector<Outline> out;
    out.reserve(poses.size());
    for (std::size_t i = 0; i < poses.size(); ++i)
        out.push_back(outline(poses[i], f, sizes[i].width, sizes[i].height, kind));
    return out;
}

// A photo lying across u = ±π has points near both ends, such as 3.1 and −3.1, and its box spans
// nearly the whole turn. Drawing tests single pixels, so this costs time but paints nothing extra.
std::vector<Box> outline_bounds(std::span<const Outline> outlines) {
    constexpr double big = std::numeric_limits<double>::max();
    std::vector<Box> out;
    out.reserve(outlines.size());
    for (const Outline& o : outlines) {
        Box b{big, big, -big, -big};
        for (const auto& [u, v] : o) {
            // fmin and fmax pass over a NaN coordinate.
            b.min_u = std::fmin(b.min_u, u);
            b.max_u = std::fmax(b.max_u, u);
            b.min_v = std::fmin(b.min_v, v);
            b.max_v = std::fmax(b.max_v, v);
        }
        out.push_back(b);
    }
    return out;
}

bool perspective_unfit(std::span<const Outline> outlines) {
    for (const Outline& o : outlines) {
        if (o.size() < kFullOutline) return true;
        for (const auto& [u, v] : o)
            if (std::fabs(u) > kWidestTangent || std::fabs(v) > kWidestTangent) return true;
    }
    return false;
}

}  // namespace orvan::panorama
