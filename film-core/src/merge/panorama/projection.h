#pragma once
// The flat canvas of a panorama: one of three projections of the sphere of
// directions around the camera, both ways, the outline and box of a placed
// photo on it, and the canvas's own frame.
//
// World directions are in the levelled panorama's frame: x to the right, y
// down, z forward. Projection coordinates (u, v) grow like the canvas, u to
// the right and v down; u lies in −π .. π for the cylinder and the sphere.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "merge/geometry.h"

namespace orvan::panorama {

enum class Projection : std::uint8_t {
    Cylindrical = 0,  // u the angle about the vertical, v the tangent of the elevation
    Spherical = 1,    // u the angle about the vertical, v the elevation
    Perspective = 2,  // u = x / z, v = y / z
};

using Point = std::array<double, 2>;

// A direction's (u, v), or none: straight up or down on the cylinder, not
// clearly in front (z ≤ 0.05 of its length) for the perspective.
std::optional<Point> project(Projection kind, const geometry::Vec3& direction) noexcept;

// The unit direction of (u, v).
geometry::Vec3 unproject(Projection kind, Point uv) noexcept;

// Points on the photo's edges (33 a side, top, bottom, left, right in turn
// for each step along them) that project, at most 132.
using Outline = std::vector<Point>;
inline constexpr std::size_t kOutlineSteps = 32;
inline constexpr std::size_t kFullOutline = 4 * (kOutlineSteps + 1);

Outline outline(const geometry::Pose& pose, double f, std::uint32_t width, std::uint32_t height,
                Projection kind);

struct PhotoSize {
    std::uint32_t width = 0, height = 0;
};
std::vector<Outline> collect_outlines(std::span<const geometry::Pose> poses, double f,
                                      std::span<const PhotoSize> sizes, Projection kind);

struct Box {
    double min_u, min_v, max_u, max_v;
};
// One box per outline; an empty outline gives an inverted box (+largest,
// +largest, −largest, −largest) that widens no union.
std::vector<Box> outline_bounds(std::span<const Outline> outlines);

// Whether a set outlined under the perspective must be drawn on the
// cylinder instead: an outline lost a point behind the plane, or a point
// lies more than 4 (about 76°) from the forward direction on either axis.
bool perspective_unfit(std::span<const Outline> outlines);

// The canvas: W × H pixels, pixel (x, y) standing for (X0 + (x + 0.5) / s,
// Y0 + (y + 0.5) / s).
struct CanvasFrame {
    Projection kind = Projection::Cylindrical;
    double x0 = 0, y0 = 0, scale = 1;
    std::uint32_t width = 0, height = 0;

    Point at(std::size_t x, std::size_t y) const noexcept {
        return {x0 + (static_cast<double>(x) + 0.5) / scale,
                y0 + (static_cast<double>(y) + 0.5) / scale};
    }
    geometry::Vec3 direction(std::size_t x, std::size_t y) const noexcept {
        return unproject(kind, at(x, y));
    }
};

// The directions of a canvas's pixels, the sines and cosines taken once per
// column and row: the very values `CanvasFrame::direction` gives.
class CanvasDirections {
  public:
    explicit CanvasDirections(const CanvasFrame& canvas);
    geometry::Vec3 at(std::size_t x, std::size_t y) const noexcept;

  private:
    Projection kind_;
    std::vector<double> u_, sin_u_, cos_u_;  // per column
    std::vector<double> v_, sin_v_, cos_v_;  // per row
};

}  // namespace orvan::panorama
