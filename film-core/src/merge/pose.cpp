// Refinement of all poses at once, the matches they confirm, and levelling.

#include <algorithm>
#include <cmath>

#include "merge/geometry.h"

namespace orvan::geometry {
namespace {

// A projection that is not defined costs this much on each axis.
constexpr double kBehind = 1000.0;
constexpr double kRotationStep = 1e-6;
constexpr double kFocalStep = 1e-5;
constexpr std::size_t kTries = 8;
constexpr double kEnough = 1e-7;
// Horizontal axes whose two smaller scatter eigenvalues lie closer than
// this share of the largest count as parallel: two photos turned by less
// than about 11° about one axis, or a sweep that mostly tilts.
constexpr double kParallel = 0.01;

// The four residuals of one match: photo i's point carried into j minus
// its partner (x, y), then j's carried into i.
std::array<double, 4> residuals(const Match& m, const Pose& pi, const Pose& pj, double f) noexcept {
    std::array<double, 4> r{kBehind, kBehind, kBehind, kBehind};
    if (const auto at = transfer(pi, pj, f, m.x1, m.y1))
        r[0] = (*at)[0] - m.x2, r[1] = (*at)[1] - m.y2;
    if (const auto at = transfer(pj, pi, f, m.x2, m.y2))
        r[2] = (*at)[0] - m.x1, r[3] = (*at)[1] - m.y1;
    return r;
}

// The poses and the focal length at a point of the parameter space: three
// rotation-vector values per photo but the anchor, in photo order, then the
// logarithm of the focal length's scale.
struct Problem {
    std::span<const Pose> start;
    std::span<const Edge> edges;
    std::size_t anchor;
    double f;

    std::size_t size() const { return 3 * (start.size() - 1) + 1; }
    // The first parameter of photo k, or none for the anchor.
    std::optional<std::size_t> slot(std::size_t k) const {
        if (k == anchor) return std::nullopt;
        return 3 * (k - (k > anchor ? 1 : 0));
    }

    std::vector<Pose> poses(const std::vector<double>& p) const {
        std::vector<Pose> out(start.begin(), start.end());
        for (std::size_t k = 0; k < out.size(); ++k)
            if (const auto s = slot(k))
                out[k].rotation =
                    times(rotation_of({p[*s], p[*s + 1], p[*s + 2]}), start[k].rotation);
        return out;
    }
    double focal(const std::vector<double>& p) const { return f * std::exp(p.back()); }

    double cost(const std::vector<double>& p) const {
        const std::vector<Pose> now = poses(p);
        const double fp = focal(p);
        double sum = 0.0;
        for (const Edge& e : edges)
            for (const Match& m : e.matches)
                for (double r : residuals(m, now[e.i], now[e.j], fp)) sum += r * r;
        return sum;
    }

    // JᵀJ and Jᵀr by forward differences. A residual of edge (i, j) moves
    // only with the parameters of i, j and the focal length, so only those
    // are stepped; the others' differences would be exactly 0.
    void normal_equations(const std::vector<double>& p, std::vector<double>& a,
                          std::vector<double>& g) const {
        const std::size_t n = size();
        a.assign(n * n, 0.0);
        g.assign(n, 0.0);
        const std::vector<Pose> now = poses(p);
        const double fp = focal(p);
        std::vector<double> raised_focal = p;
        raised_focal.back() += kFocalStep;
        const double f_step = focal(raised_focal);
        // stepped[k][c]: photo k with parameter c raised.
        std::vector<std::array<Pose, 3>> stepped(now.size());
        for (std::size_t k = 0; k < now.size(); ++k)
            if (const auto s = slot(k))
                for (std::size_t c = 0; c < 3; ++c) {
                    Vec3 omega{p[*s], p[*s + 1], p[*s + 2]};
                    omega[c] += kRotationStep;
                    stepped[k][c] = now[k];
                    stepped[k][c].rotation = times(rotation_of(omega), start[k].rotation);
                }

        std::array<std::size_t, 7> cols{};
        std::array<std::array<double, 4>, 7> jac{};
        for (const Edge& e : edges) {
            for (const Match& m : e.matches) {
                const auto base = residuals(m, now[e.i], now[e.j], fp);
                std::size_t used = 0;
                const auto column = [&](std::size_t col, const std::array<double, 4>& moved,
                                        double step) {
                    cols[used] = col;
                    for (std::size_t r = 0; r < 4; ++r) jac[used][r] = (moved[r] - base[r]) / step;
                    ++used;
                };
                if (const auto s = slot(e.i))
                    for (std::size_t c = 0; c < 3; ++c)
                        column(*s + c, residuals(m, stepped[e.i][c], now[e.j], fp), kRotationStep);
                if (const auto s = slot(e.j))
                    for (std::size_t c = 0; c < 3; ++c)
                        column(*s + c, residuals(m, now[e.i], stepped[e.j][c], fp), kRotationStep);
                column(n - 1, residuals(m, now[e.i], now[e.j], f_step), kFocalStep);
                for (std::size_t u = 0; u < used; ++u) {
                    double gu = 0.0;
                    for (std::size_t r = 0; r < 4; ++r) gu += jac[u][r] * base[r];
                    g[cols[u]] += gu;
                    for (std::size_t v = 0; v < used; ++v) {
                        double s = 0.0;
                        for (std::size_t r = 0; r < 4; ++r) s += jac[u][r] * jac[v][r];
                        a[cols[u] * n + cols[v]] += s;
                    }
                }
            }
        }
    }
};

}  // namespace

double refine(std::span<Pose> poses, double f, std::span<const Edge> edges, std::size_t anchor,
              std::size_t rounds) {
    if (poses.empty() || anchor >= poses.size()) return f;
    const std::vector<Pose> start(poses.begin(), poses.end());
    const Problem problem{start, edges, anchor, f};
    const std::size_t n = problem.size();
    std::vector<double> params(n, 0.0);
    double cost = problem.cost(params);
    double lambda = 1e-3;
    std::vector<double> a, g, damped, step;
    for (std::size_t round = 0; round < rounds; ++round) {
        problem.normal_equations(params, a, g);
        bool moved = false;
        double decrease = 0.0;
        for (std::size_t t = 0; t < kTries && !moved; ++t) {
            damped = a;
            for (std::size_t d = 0; d < n; ++d)
                damped[d * n + d] = damped[d * n + d] * (1 + lambda) + 1e-12;
            step.resize(n);
            for (std::size_t d = 0; d < n; ++d) step[d] = -g[d];
            if (solve(damped, step, n)) {
                std::vector<double> trial = params;
                for (std::size_t d = 0; d < n; ++d) trial[d] += step[d];
                const double c = problem.cost(trial);
                if (c < cost) {
                    decrease = (cost - c) / std::max(cost, 1e-300);
                    lambda = std::max(0.3 * lambda, 1e-9);
                    params = std::move(trial);
                    cost = c;
                    moved = true;
                    break;
                }
            }
            lambda *= 10;
        }
        if (!moved || !(decrease > kEnough)) break;
    }
    const std::vector<Pose> out = problem.poses(params);
    std::copy(out.begin(), out.end(), poses.begin());
    return problem.focal(params);
}

std::vector<Edge> keep_consistent(std::span<const Edge> edges, std::span<const Pose> poses,
                                  double f, double threshold) {
    std::vector<Edge> out;
    out.reserve(edges.size());
    for (const Edge& e : edges) {
        Edge kept{e.i, e.j, {}};
        for (const Match& m : e.matches) {
            const auto at = transfer(poses[e.i], poses[e.j], f, m.x1, m.y1);
            if (at && std::hypot((*at)[0] - m.x2, (*at)[1] - m.y2) < threshold)
                kept.matches.push_back(m);
        }
        out.push_back(std::move(kept));
    }
    return out;
}

Mat3 level(std::span<const Pose> poses) {
    Vec3 sum_y{}, sum_z{};
    Mat3 s{};
    for (const Pose& p : poses) {
        const Vec3 x = row(p.rotation, 0), y = row(p.rotation, 1), z = row(p.rotation, 2);
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c) s[3 * r + c] += x[r] * x[c];
            sum_y[r] += y[r];
            sum_z[r] += z[r];
        }
    }

    // Jacobi rotations on the symmetric scatter matrix.
    Mat3 v = kIdentity;
    constexpr std::array<std::array<std::size_t, 2>, 3> pairs{{{0, 1}, {0, 2}, {1, 2}}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        std::size_t p = 0, q = 1;
        double largest = -1.0;
        for (const auto& [i, j] : pairs)
            if (std::fabs(s[3 * i + j]) > largest) largest = std::fabs(s[3 * i + j]), p = i, q = j;
        if (largest < 1e-15) break;
        const double phi = std::atan2(2 * s[3 * p + q], s[3 * q + q] - s[3 * p + p]) / 2;
        Mat3 j = kIdentity;
        j[3 * p + p] = j[3 * q + q] = std::cos(phi);
        j[3 * p + q] = std::sin(phi);
        j[3 * q + p] = -std::sin(phi);
        s = times(transposed(j), times(s, j));
        v = times(v, j);
    }
    std::size_t smallest = 0, largest = 0;
    for (std::size_t d = 1; d < 3; ++d) {
        if (s[4 * d] < s[4 * smallest]) smallest = d;
        if (s[4 * d] > s[4 * largest]) largest = d;
    }
    const Vec3 normal{v[smallest], v[3 + smallest], v[6 + smallest]};
    // The middle eigenvalue says how far the horizontal axes spread out of
    // a line. Axes all but parallel (a vertical sweep, copies of one photo)
    // span no plane, and its normal would be whatever rounding makes it:
    // such a set is levelled as one photo is, by its own vertical.
    const double middle = s[0] + s[4] + s[8] - s[4 * smallest] - s[4 * largest];
    const bool parallel = middle - s[4 * smallest] < kParallel * s[4 * largest];

    Vec3 vertical;
    if (poses.size() == 1 || parallel) {
        vertical = normalised(sum_y);
    } else {
        vertical = normal;
        if (dot(vertical, sum_y) < 0) vertical = {-vertical[0], -vertical[1], -vertical[2]};
    }
    const double along = dot(sum_z, vertical);
    const Vec3 forward = normalised({sum_z[0] - along * vertical[0], sum_z[1] - along * vertical[1],
                                     sum_z[2] - along * vertical[2]});
    const Vec3 right = cross(vertical, forward);
    return {right[0],    right[1],   right[2],   vertical[0], vertical[1],
            vertical[2], forward[0], forward[1], forward[2]};
}

}  // namespace orvan::geometry
