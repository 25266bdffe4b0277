#pragma once
// Pictures for the merge tests: a procedural scene with corners and texture
// at every scale, and views of a source picture taken by turning a camera
// about its centre, rendered exactly through K·R·K⁻¹, so a stitch can be
// held to the focal length and rotations it was made with.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "edit/geometry/framing.h"
#include "linear_image.h"
#include "merge/geometry.h"
#include "parallel.h"

namespace orvan::merge_test {

inline std::uint64_t next(std::uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}
inline double uniform(std::uint64_t& s) { return static_cast<double>(next(s) >> 11) * 0x1p-53; }

// Rectangles and discs of random colours and sizes over a smooth gradient,
// in linear light within 0.02 .. 0.8.
inline LinearImage procedural_scene(std::uint32_t w, std::uint32_t h, std::uint64_t seed = 7) {
    LinearImage img = LinearImage::zeros(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            float* p = img.pixels.data() + (std::size_t{y} * w + x) * 4;
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            p[0] = static_cast<float>(0.15 + 0.1 * std::sin(6 * u + 2 * v));
            p[1] = static_cast<float>(0.18 + 0.1 * std::cos(5 * v - 3 * u));
            p[2] = static_cast<float>(0.2 + 0.08 * std::sin(4 * (u + v)));
            p[3] = 1;
        }
    std::uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    struct Shape {
        double size, cx, cy, aspect;
        bool disc;
        float c[3];
    };
    // Enough shapes to cover the picture about three times over.
    std::vector<Shape> shapes(static_cast<std::size_t>(static_cast<double>(w) * h / 1800));
    for (Shape& sh : shapes) {
        // Half-sizes spread evenly in scale from 3 to 96 pixels; the largest
        // are drawn first, so small ones lie on top and texture reaches
        // everywhere.
        sh.size = 3 * std::pow(2.0, 5 * uniform(s));
        sh.cx = uniform(s) * w, sh.cy = uniform(s) * h;
        sh.aspect = 0.4 + 1.2 * uniform(s);
        sh.disc = uniform(s) < 0.4;
        for (float& c : sh.c) c = static_cast<float>(0.02 + 0.78 * uniform(s));
    }
    std::stable_sort(shapes.begin(), shapes.end(),
                     [](const Shape& a, const Shape& b) { return a.size > b.size; });
    for (const Shape& sh : shapes) {
        const double rx = sh.size, ry = sh.size * sh.aspect;
        const auto x0 = static_cast<std::int64_t>(std::max(0.0, sh.cx - rx));
        const auto x1 = static_cast<std::int64_t>(std::min<double>(w, sh.cx + rx + 1));
        const auto y0 = static_cast<std::int64_t>(std::max(0.0, sh.cy - ry));
        const auto y1 = static_cast<std::int64_t>(std::min<double>(h, sh.cy + ry + 1));
        for (std::int64_t y = y0; y < y1; ++y)
            for (std::int64_t x = x0; x < x1; ++x) {
                const double dx = (x + 0.5 - sh.cx) / rx, dy = (y + 0.5 - sh.cy) / ry;
                if (sh.disc && dx * dx + dy * dy > 1) continue;
                float* p = img.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
                std::copy_n(sh.c, 3, p);
            }
    }
    return img;
}

// The rotation of a camera turned by `yaw` about the vertical (to the
// right), then `pitch` (up) and `roll`, in radians: R carries panorama
// directions into the camera's frame.
inline geometry::Mat3 camera_rotation(double yaw, double pitch, double roll = 0) {
    using geometry::Mat3;
    const Mat3 ry{std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw)};
    const Mat3 rx{
        1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch)};
    const Mat3 rz{std::cos(roll), -std::sin(roll), 0, std::sin(roll), std::cos(roll), 0, 0, 0, 1};
    // camera-to-world = yaw · pitch · roll; R is its transpose.
    return geometry::transposed(geometry::times(ry, geometry::times(rx, rz)));
}

// The view of a w × h camera of focal length f (pixels) turned by R from
// a source picture taken with focal length source_f from the same point
// looking forward, its light scaled by `exposure`; pixels whose direction
// falls outside the source are black.
inline LinearImage render_view(const LinearImage& source, double source_f, const geometry::Mat3& r,
                               std::uint32_t w, std::uint32_t h, double f, float exposure = 1) {
    LinearImage out = LinearImage::zeros(w, h);
    const double scx = source.width / 2.0, scy = source.height / 2.0;
    parallel::rows(h, [&](std::size_t y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const geometry::Vec3 d =
                geometry::times_transposed(r, {x + 0.5 - w / 2.0, y + 0.5 - h / 2.0, f});
            float* p = out.pixels.data() + (std::size_t{y} * w + x) * 4;
            p[3] = 1;
            if (!(d[2] > 0)) continue;
            const double sx = scx + source_f * d[0] / d[2], sy = scy + source_f * d[1] / d[2];
            if (sx < 0 || sy < 0 || sx >= source.width || sy >= source.height) continue;
            const auto s = framing::sample(source, static_cast<float>(sx), static_cast<float>(sy));
            for (int k = 0; k < 3; ++k) p[k] = s[k] * exposure;
        }
    });
    return out;
}

// The angle in degrees of the rotation a · bᵀ.
inline double angle_between(const geometry::Mat3& a, const geometry::Mat3& b) {
    const geometry::Mat3 d = geometry::times(a, geometry::transposed(b));
    const double c = std::clamp((d[0] + d[4] + d[8] - 1) / 2, -1.0, 1.0);
    return std::acos(c) * 180 / 3.14159265358979323846;
}

}  // namespace orvan::merge_test
