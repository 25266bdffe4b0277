#pragma once
// Curves through control points and the fitted tone tables behind the
// Lightroom-style sliders.
//
// Every smooth curve through control points is a natural cubic spline
// (`Spline`): knots in rising x, evaluated as a cubic Hermite between them and
// held flat outside them. Points come in as 32-bit floats and are solved in
// 64-bit floats.
//
// The fitted tables map a slider value and a display level (an sRGB-encoded
// value, 0 black, 1 white) to a new level or a change in stops. Lookups are
// bilinear, clamp their slider to the table's rows and allocate nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace orvan {

struct PointCurve;
struct CurvePoint;

class Spline {
  public:
    // The natural spline through `x`, `y` (same length, x strictly rising).
    // Fewer than two points is a programming error and stops the program.
    static Spline through(std::span<const float> x, std::span<const float> y);

    // The same from any list of points with float members `x` and `y`.
    template <class Point>
    static Spline through_points(std::span<const Point> points) {
        std::vector<float> xs, ys;
        xs.reserve(points.size());
        ys.reserve(points.size());
        for (const Point& p : points) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        return through(xs, ys);
    }

    // The value at x: y of the first knot at or below it (and for NaN), of the
    // last knot at or above the last.
    float at(float x) const;

    std::size_t size() const { return x_.size(); }
    std::span<const double> tangents() const { return m_; }

  private:
    std::vector<double> x_, y_, m_;
};

namespace curves {

// A point curve that changes nothing: fewer than two points, or the first at
// exactly (0, 0), the last at exactly (1, 1) and every point within 1e-6 of
// the diagonal. The curve table skips such a curve the same way.
bool is_identity(const PointCurve& curve);
bool is_identity(std::span<const CurvePoint> points);

// Keeps the points whose coordinates are both finite, each clamped to 0..1,
// in their order.
template <class Point>
std::vector<Point> points_in_unit_square(std::span<const Point> points);

// The points sorted by x (stable, total order), every point within 1e-6 in
// x of the last one kept dropped: knots a spline can run through (equal x
// would divide by zero).
std::vector<CurvePoint> ascending_knots(std::vector<CurvePoint> points);

// 16 points at x_k = first + (last − first) · k / 15 with y_k the spline's
// value clamped to 0..1.
template <class Point>
std::array<Point, 16> resample_sixteen(float first, float last, const Spline& spline);

}  // namespace curves
}  // namespace orvan

// ---- templates ----
#include <cmath>

namespace orvan::curves {

template <class Point>
std::vector<Point> points_in_unit_square(std::span<const Point> points) {
    std::vector<Point> kept;
    kept.reserve(points.size());
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        Point q = p;
        q.x = std::fmin(std::fmax(p.x, 0.0f), 1.0f);
        q.y = std::fmin(std::fmax(p.y, 0.0f), 1.0f);
        kept.push_back(q);
    }
    return kept;
}

template <class Point>
std::array<Point, 16> resample_sixteen(float first, float last, const Spline& spline) {
    std::array<Point, 16> out{};
    for (int k = 0; k < 16; ++k) {
        const float x = first + (last - first) * static_cast<float>(k) / 15.0f;
        out[k].x = x;
        out[k].y = std::fmin(std::fmax(spline.at(x), 0.0f), 1.0f);
    }
    return out;
}

}  // namespace orvan::curves
