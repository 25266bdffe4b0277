/*
 * Solves a smooth curve once and then reads it many times. Building a Spline copies the knots to
 * doubles and solves for one slope per knot; evaluation needs just those stored knots and slopes.
 * Raw points should pass through ascending_knots first, since the solver divides by each gap in x.
 * The identity tests work on the points alone, without a spline.
 */
#include "edit/stages/curves.h"

#include <algorithm>
#include <cmath>

#include "edit/settings/params.h"
#include "support/check.h"
#include "support/sort.h"

namespace orvan {

Spline Spline::through(std::span<const float> x, std::span<const float> y) {
    check(x.size() >= 2 && x.size() == y.size(), "a spline needs 2 points");
    const std::size_t n = x.size();
    Spline s;
    s.x_.assign(x.begin(), x.end());
    s.y_.assign(y.begin(), y.end());
    s.m_.assign(n, 0.0);

    std::vector<double> h(n - 1), d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = s.x_[i + 1] - s.x_[i];
        d[i] = (s.y_[i + 1] - s.y_[i]) / h[i];
    }
    // With two knots the slopes both equal the chord's, so the curve is a straight line; the
    // general rows below would give the same answer.
    if (n == 2) {
        s.m_[0] = s.m_[1] = d[0];
        return s;
    }

    // Natural end conditions (no bend at either end); tridiagonal rows with
    // a unit diagonal, solved by forward elimination and back substitution.
    std::vector<double> a(n, 0.0), c(n, 0.0), r(n, 0.0);
    c[0] = 0.5;
    r[0] = 1.5 * d[0];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double span = h[i - 1] + h[i];
        a[i] = h[i] / (2.0 * span);
        c[i] = h[i - 1] / (2.0 * span);
        r[i] = 1.5 * (h[i - 1] * d[i] + h[i] * d[i - 1]) / span;
    }
    a[n - 1] = 0.5;
    r[n - 1] = 1.5 * d[n - 2];

    std::vector<double> cp(n, 0.0), rp(n, 0.0);
    cp[0] = c[0];
    rp[0] = r[0];
    for (std::size_t i = 1; i < n; ++i) {
        // No pivoting is needed: a and c are positive and sum to at most 0.5 in the inner rows,
        // which keeps cp below 1 and this divisor above 0.5.
        const double div = 1.0 - a[i] * cp[i - 1];
        cp[i] = c[i] / div;
        rp[i] = (r[i] - a[i] * rp[i - 1]) / div;
    }
    s.m_[n - 1] = rp[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) s.m_[i] = rp[i] - cp[i] * s.m_[i + 1];
    return s;
}

float Spline::at(float xf) const {
    const double x = xf;
    const std::size_t n = x_.size();
    // Written as a negated test so that NaN also lands here and never reaches the search.
    if (!(x > x_[0])) return static_cast<float>(y_[0]);
    if (x >= x_[n - 1]) return static_cast<float>(y_[n - 1]);
    // The early returns leave x strictly inside the knots, so c is from 1 to n - 1 and c - 1 is
    // valid. With knots 0, 0.5, 1 and x = 0.5, c is 1 and t is 1, which gives that knot's y.
    const std::size_t c =
        static_cast<std::size_t>(std::lower_bound(x_.begin(), x_.end(), x) - x_.begin());
    const double h = x_[c] - x_[c - 1];
    const double t = (x - x_[c - 1]) / h;
    const double u = 1.0 - t;
    const double v = u * u * ((3.0 - 2.0 * u) * y_[c - 1] + t * h * m_[c - 1]) +
                     t * t * ((3.0 - 2.0 * t) * y_[c] - u * h * m_[c]);
    return static_cast<float>(v);
}

namespace curves {

std::vector<CurvePoint> ascending_knots(std::vector<CurvePoint> points) {
    sort::by_key(std::span<CurvePoint>(points), [](const CurvePoint& p) { return p.x; });
    std::vector<CurvePoint> distinct;
    distinct.reserve(points.size());
    // The gap is measured from the last kept point, so a run of close points can't vanish whole:
    // 0, 0.6e-6 and 1.2e-6 keep the first and third.
    for (const CurvePoint& p : points)
        if (distinct.empty() || p.x - distinct.back().x >= 1e-6f) distinct.push_back(p);
    return distinct;
}

bool is_identity(std::span<const CurvePoint> points) {
    const std::size_t n = points.size();
    if (n < 2) return true;
    const CurvePoint first = points[0], last = points[n - 1];
    if (!(first.x == 0.0f && first.y == 0.0f && last.x == 1.0f && last.y == 1.0f)) return false;
    for (const CurvePoint& p : points)
        if (!(std::fabs(p.x - p.y) < 1e-6f)) return false;
    return true;
}

bool is_identity(const PointCurve& curve) { return is_identity(curve.used_points()); }

}  // namespace curves

bool PointCurve::is_identity() const { return curves::is_identity(*this); }

}  // namespace orvan
