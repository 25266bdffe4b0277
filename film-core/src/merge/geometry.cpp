/*
 * Provides small vector and matrix algebra, a dense linear solver, pinhole projection and a random
 * search for the rotation between two photos. The search turns matches into unit bearings, builds
 * a trial rotation from two of them and scores it by projecting every bearing into the second
 * photo, so directions are fitted but errors are measured in pixels. Nothing is kept between calls
 * except the random state, which the caller owns.
 */
#include "merge/geometry.h"

#include <cmath>
#include <utility>

namespace orvan::geometry {
namespace {

constexpr double kTiny = 1e-300;
// Below this squared length two bearings count as parallel.
constexpr double kParallel = 1e-12;
// Nearest a direction may come to the picture plane and still project.
constexpr double kInFront = 1e-9;

}  // namespace

double dot(const Vec3& a, const Vec3& b) noexcept {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross(const Vec3& a, const Vec3& b) noexcept {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 normalised(const Vec3& a) noexcept {
    // The floor makes a zero vector come back as zero instead of NaN.
    const double n = std::max(std::sqrt(dot(a, a)), kTiny);
    return {a[0] / n, a[1] / n, a[2] / n};
}

Vec3 times(const Mat3& m, const Vec3& v) noexcept {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Vec3 times_transposed(const Mat3& m, const Vec3& v) noexcept {
    return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

Mat3 times(const Mat3& a, const Mat3& b) noexcept {
    Mat3 out{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    return out;
}

Mat3 transposed(const Mat3& m) noexcept {
    return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

Mat3 rotation_of(const Vec3& omega) noexcept {
    const double theta = std::sqrt(dot(omega, omega));
    // Avoids dividing by a vanishing angle to get the axis. As an example of the general case, (0,
    // 0, π/2) gives the matrix that carries the x axis onto the y axis.
    if (theta < 1e-12) return kIdentity;
    const Vec3 k{omega[0] / theta, omega[1] / theta, omega[2] / theta};
    const double c = std::cos(theta), s = std::sin(theta), t = 1 - c;
    // cos θ I + sin θ [k]× + (1 − cos θ) k kᵀ
    return {c + t * k[0] * k[0],         -s * k[2] + t * k[0] * k[1], s * k[1] + t * k[0] * k[2],
            s * k[2] + t * k[1] * k[0],  c + t * k[1] * k[1],         -s * k[0] + t * k[1] * k[2],
            -s * k[1] + t * k[2] * k[0], s * k[0] + t * k[2] * k[1],  c + t * k[2] * k[2]};
}

Vec3 row(const Mat3& m, std::size_t r) noexcept { return {m[3 * r], m[3 * r + 1], m[3 * r + 2]}; }

// Both `a` and `b` are overwritten, even when this fails. For rows (0, 2) and (3, 1) with b = (4,
// 5), the pivot search swaps the rows; back substitution then gives x1 = 4 / 2 = 2 and x0 = (5 −
// 2) / 3 = 1.
bool solve(std::vector<double>& a, std::vector<double>& b, std::size_t n, double smallest_pivot) {
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r * n + col]) >= std::fabs(a[pivot * n + col])) pivot = r;
        // Written so that a NaN pivot fails too.
        if (!(std::fabs(a[pivot * n + col]) >= smallest_pivot)) return false;
        if (pivot != col) {
            for (std::size_t c = 0; c < n; ++c) std::swap(a[col * n + c], a[pivot * n + c]);
            // The right-hand side must move with its row, or the equations would be mixed up.
            std::swap(b[col], b[pivot]);
        }
        const double p = a[col * n + col];
        for (std::size_t r = col + 1; r < n; ++r) {
            const double factor = a[r * n + col] / p;
            if (factor == 0.0) continue;
            for (std::size_t c = col; c < n; ++c) a[r * n + c] -= factor * a[col * n + c];
            b[r] -= factor * b[col];
        }
    }
    // From the last row up, so that b[c] for c > k already holds solved values. The test before
    // the decrement lets the unsigned index stop after row 0.
    for (std::size_t k = n; k-- > 0;) {
        double s = b[k];
        for (std::size_t c = k + 1; c < n; ++c) s -= a[k * n + c] * b[c];
        b[k] = s / a[k * n + k];
    }
    return true;
}

Vec3 bearing(double x, double y, double cx, double cy, double f) noexcept {
    return normalised({x - cx, y - cy, f});
}

std::optional<std::array<double, 2>> project(const Vec3& c, double cx, double cy,
                                             double f) noexcept {
    // The negated test turns away a NaN depth as well.
    if (!(c[2] > kInFront)) return std::nullopt;
    // The length of `c` cancels out, so it need not be a unit vector. With f = 1000 and cx = 500,
    // (0.1, 0, 1) lands at x = 600.
    return std::array<double, 2>{f * c[0] / c[2] + cx, f * c[1] / c[2] + cy};
}

std::optional<std::array<double, 2>> transfer(const Pose& from, const Pose& to, double f, double x,
                                              double y) noexcept {
    // A rotation's transpose is its inverse, so this takes the camera vector back to the
    // panorama's frame.
    const Vec3 d = times_transposed(from.rotation, bearing(x, y, from.cx, from.cy, f));
    return project(times(to.rotation, d), to.cx, to.cy, f);
}

std::optional<Mat3> rotation_from_pairs(const Vec3& a1, const Vec3& a2, const Vec3& b1,
                                        const Vec3& b2) noexcept {
    const Vec3 e1 = normalised(b1);
    const Vec3 cb = cross(e1, b2);
    // For unit bearings this is the squared sine of the angle between them, so the limit is about
    // a millionth of a radian. Any closer, and the normal of their plane would be mostly rounding
    // error.
    if (dot(cb, cb) < kParallel) return std::nullopt;
    const Vec3 g1 = normalised(a1);
    const Vec3 ca = cross(g1, a2);
    if (dot(ca, ca) < kParallel) return std::nullopt;
    const Vec3 e2 = normalised(cb), g2 = normalised(ca);
    // The first two axes are perpendicular unit vectors, so the third has length 1 without
    // normalising.
    const Vec3 e3 = cross(e1, e2), g3 = cross(g1, g2);
    // Σ e_k g_kᵀ carries each g_k onto e_k.
    Mat3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            r[3 * i + j] = e1[i] * g1[j] + e2[i] * g2[j] + e3[i] * g3[j];
    return r;
}

// The state must not start at 0: the shifts keep it there, and ransac_rotation would then draw the
// same match twice in every round.
std::uint64_t next_random(std::uint64_t& state) noexcept {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

std::optional<Rotation> ransac_rotation(std::span<const Match> matches,
                                        std::array<double, 2> centre1,
                                        std::array<double, 2> centre2, double f, double threshold,
                                        std::size_t rounds, std::uint64_t& state) {
    const std::size_t n = matches.size();
    if (n < 6) return std::nullopt;
    std::vector<Vec3> a(n), b(n);
    for (std::size_t k = 0; k < n; ++k) {
        a[k] = bearing(matches[k].x1, matches[k].y1, centre1[0], centre1[1], f);
        b[k] = bearing(matches[k].x2, matches[k].y2, centre2[0], centre2[1], f);
    }
    // Compared squared to save a root. With a threshold of 3, an error of (2, 2) gives 8 < 9 and
    // agrees; an error of exactly 3 does not.
    const double limit = threshold * threshold;
    std::optional<Rotation> best;
    std::vector<std::size_t> inliers;
    for (std::size_t round = 0; round < rounds; ++round) {
        const std::size_t p = next_random(state) % n;
        const std::size_t q = next_random(state) % n;
        // Both draws come before this test, so each round advances the state by two steps, used or
        // not. A repeated match still uses up its round.
        if (p == q) continue;
        const auto r = rotation_from_pairs(a[p], a[q], b[p], b[q]);
        if (!r) continue;
        inliers.clear();
        for (std::size_t k = 0; k < n; ++k) {
            const auto at = project(times(*r, a[k]), centre2[0], centre2[1], f);
            if (!at) continue;
            const double dx = (*at)[0] - matches[k].x2, dy = (*at)[1] - matches[k].y2;
            if (dx * dx + dy * dy < limit) inliers.push_back(k);
        }
        // The first usable rotation is taken whatever its count, so callers must look at the
        // number of inliers to judge the result.
        if (!best || inliers.size() > best->inliers.size()) best = Rotation{*r, inliers};
    }
    return best;
}

}  // namespace orvan::geometry
