// Fitting a LUT to example pairs. The unknowns are the offsets x from the
// identity table; per channel they solve
//   (AᵀA + λ·L + 0.1·λ·I) x = Aᵀ t
// with A the trilinear sampling of the pairs' inputs, t the wanted offsets
// and L the Laplacian of the six-neighbour lattice, by conjugate gradients
// run for the three channels side by side. Everything is in 32-bit floats.

#include <algorithm>
#include <cmath>

#include "interchange/lut.h"
#include "support/numeric.h"

namespace orvan {
namespace {

constexpr int kMaxIterations = 500;
constexpr float kTolerance = 1e-12f;
constexpr float kFloor = 1e-30f;

// Where a pair samples the lattice, worked out once before the loop.
struct Footprint {
    std::array<std::uint32_t, 8> corner;
    std::array<float, 8> weight;
    Rgb target;  // after minus the clamped before
};

float unit(float v) noexcept { return std::isnan(v) ? 0.0f : numeric::clampf(v, 0.0f, 1.0f); }

Footprint footprint(std::uint32_t n, const Rgb& before, const Rgb& after) {
    std::uint32_t i[3];
    float f[3];
    Footprint fp;
    for (int c = 0; c < 3; ++c) {
        const float p = unit(before[c]);
        const float t = static_cast<float>(n - 1) * p;
        i[c] = static_cast<std::uint32_t>(numeric::index_in(t, n - 2));
        f[c] = t - static_cast<float>(i[c]);
        fp.target[c] = after[c] - p;
    }
    // Corner k takes i + 1 on red for bit 0, green for bit 1, blue for bit 2.
    for (std::uint32_t k = 0; k < 8; ++k) {
        const std::uint32_t r = i[0] + (k & 1), g = i[1] + ((k >> 1) & 1), b = i[2] + (k >> 2);
        fp.corner[k] = r + n * g + n * n * b;
        float w = 1;
        for (int c = 0; c < 3; ++c) w *= (k >> c) & 1 ? f[c] : 1 - f[c];
        fp.weight[k] = w;
    }
    return fp;
}

// q = (AᵀA + λ·L + 0.1·λ·I) d, all channels at once.
void apply_operator(std::uint32_t n, std::span<const Footprint> prints, float lambda,
                    std::span<const Rgb> d, std::span<Rgb> q) {
    const float pull = 0.1f * lambda;
    for (std::size_t p = 0; p < d.size(); ++p)
        for (int c = 0; c < 3; ++c) q[p][c] = pull * d[p][c];
    for (const Footprint& fp : prints) {
        Rgb v{0, 0, 0};
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 3; ++c) v[c] += fp.weight[k] * d[fp.corner[k]][c];
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 3; ++c) q[fp.corner[k]][c] += fp.weight[k] * v[c];
    }
    const std::size_t plane = std::size_t{n} * n;
    std::size_t p = 0;
    for (std::uint32_t b = 0; b < n; ++b)
        for (std::uint32_t g = 0; g < n; ++g)
            for (std::uint32_t r = 0; r < n; ++r, ++p) {
                const auto neighbour = [&](bool exists, std::size_t other) {
                    if (!exists) return;
                    for (int c = 0; c < 3; ++c) q[p][c] += lambda * (d[p][c] - d[other][c]);
                };
                neighbour(r > 0, p - 1);
                neighbour(r + 1 < n, p + 1);
                neighbour(g > 0, p - n);
                neighbour(g + 1 < n, p + n);
                neighbour(b > 0, p - plane);
                neighbour(b + 1 < n, p + plane);
            }
}

Rgb squares(std::span<const Rgb> v) {
    Rgb s{0, 0, 0};
    for (const Rgb& e : v)
        for (int c = 0; c < 3; ++c) s[c] += e[c] * e[c];
    return s;
}

float largest(const Rgb& v) { return std::max({v[0], v[1], v[2]}); }

}  // namespace

Lut3d Lut3d::fit(std::uint32_t n, std::span<const std::pair<Rgb, Rgb>> pairs, float smoothness,
                 std::optional<std::string> title) {
    const std::size_t u = std::size_t{n} * n * n;
    std::vector<Footprint> prints;
    prints.reserve(pairs.size());
    for (const auto& [before, after] : pairs) prints.push_back(footprint(n, before, after));

    std::vector<Rgb> rhs(u, Rgb{0, 0, 0});
    for (const Footprint& fp : prints)
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 3; ++c) rhs[fp.corner[k]][c] += fp.weight[k] * fp.target[c];

    const float m = static_cast<float>(std::max<std::size_t>(pairs.size(), 1));
    const float lambda = smoothness * std::max(m / static_cast<float>(u), 1.0f);

    std::vector<Rgb> x(u, Rgb{0, 0, 0}), r = rhs, d = rhs, q(u);
    Rgb rho = squares(r);
    const float tolerance = kTolerance * largest(rho);
    for (int it = 0; it < kMaxIterations && largest(rho) > tolerance; ++it) {
        apply_operator(n, prints, lambda, d, q);
        Rgb dq{0, 0, 0};
        for (std::size_t p = 0; p < u; ++p)
            for (int c = 0; c < 3; ++c) dq[c] += d[p][c] * q[p][c];
        Rgb alpha;
        for (int c = 0; c < 3; ++c) alpha[c] = rho[c] / std::max(dq[c], kFloor);
        for (std::size_t p = 0; p < u; ++p)
            for (int c = 0; c < 3; ++c) {
                x[p][c] += alpha[c] * d[p][c];
                r[p][c] -= alpha[c] * q[p][c];
            }
        const Rgb next = squares(r);
        for (int c = 0; c < 3; ++c) {
            const float beta = next[c] / std::max(rho[c], kFloor);
            for (std::size_t p = 0; p < u; ++p) d[p][c] = r[p][c] + beta * d[p][c];
        }
        rho = next;
    }

    Lut3d lut = identity(n);
    for (std::size_t p = 0; p < u; ++p)
        for (int c = 0; c < 3; ++c) lut.entries_[p][c] = unit(lut.entries_[p][c] + x[p][c]);
    lut.title_ = std::move(title);
    return lut;
}

}  // namespace orvan
