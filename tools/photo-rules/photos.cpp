// Synthetic photos for fitting the photo rules. Each is a tone plane in
// stops made from its own seed:
//
// - a size: the longer side 256..448 pixels, aspect 1..1.6, either way up;
// - a scene: a broad gradient (sky to ground), four to nine soft-edged
//   ellipses and rectangles (objects, windows, shadows) at tones spread over
//   the scene's range, a few small bright spots (lamps, sun glints) in half
//   of the photos, multi-octave value noise (texture from 0.03 to 0.6 stops)
//   and a little pixel noise;
// - an exposure: the scene is scaled so that its 0.1 % to 100 % range spans
//   5.5..10.5 stops, its brightest tone between −4 and +1.5
//   stops; a third of the photos clip at white (a pile of equal tones
//   at the top, as ordinary camera pictures have), and nothing goes below
//   the darkest tone, −14.
#include "photos.h"

#include <algorithm>
#include <cmath>

#include "random.h"

namespace photo_rules_gen {
namespace {

double smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Value noise: a lattice of random values every `cell` pixels, blended
// smoothly between lattice points.
struct ValueNoise {
    std::size_t cols, rows;
    double cell;
    std::vector<double> lattice;

    ValueNoise(Random& rng, std::size_t w, std::size_t h, double cell_size)
        : cols(static_cast<std::size_t>(w / cell_size) + 2),
          rows(static_cast<std::size_t>(h / cell_size) + 2),
          cell(cell_size),
          lattice(cols * rows) {
        for (double& v : lattice) v = rng.uniform(-1, 1);
    }
    double at(double x, double y) const {
        const double fx = x / cell, fy = y / cell;
        const auto ix = static_cast<std::size_t>(fx), iy = static_cast<std::size_t>(fy);
        const double tx = smoothstep(0, 1, fx - double(ix)), ty = smoothstep(0, 1, fy - double(iy));
        const auto v = [&](std::size_t cx, std::size_t cy) { return lattice[cy * cols + cx]; };
        const double top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
        const double bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
        return top + (bottom - top) * ty;
    }
};

struct Shape {
    double cx, cy, rx, ry, edge, tone;
    bool box;
    // 1 inside, 0 outside, a soft ramp of `edge` pixels across the border.
    double cover(double x, double y) const {
        double d;
        if (box) {
            d = std::max(std::fabs(x - cx) - rx, std::fabs(y - cy) - ry);
        } else {
            const double u = (x - cx) / rx, v = (y - cy) / ry;
            d = (std::sqrt(u * u + v * v) - 1) * std::min(rx, ry);
        }
        return 1 - smoothstep(-edge / 2, edge / 2, d);
    }
};

}  // namespace

TonePlane synthetic_photo(std::uint64_t index) {
    Random rng{0x5eed0000ull + index * 7919};
    TonePlane p;
    const int longer = rng.between(256, 448);
    const double aspect = rng.uniform(1.0, 1.6);
    const int shorter = std::max(8, static_cast<int>(std::lround(longer / aspect)));
    const bool upright = rng.chance(0.3);
    p.width = static_cast<std::size_t>(upright ? shorter : longer);
    p.height = static_cast<std::size_t>(upright ? longer : shorter);
    const double w = double(p.width), h = double(p.height);

    // The scene in arbitrary units of about one per "range".
    const double angle = rng.uniform(0, 6.283185307179586);
    const double gradient = rng.uniform(0.1, 0.8);
    std::vector<Shape> shapes(static_cast<std::size_t>(rng.between(4, 9)));
    for (Shape& s : shapes) {
        s.cx = rng.uniform(0, w);
        s.cy = rng.uniform(0, h);
        s.rx = rng.uniform(0.04, 0.35) * w;
        s.ry = rng.uniform(0.04, 0.35) * h;
        s.edge = std::exp(rng.uniform(std::log(0.7), std::log(12.0)));
        s.tone = rng.uniform(-1, 1);
        s.box = rng.chance(0.5);
    }
    std::vector<Shape> spots;
    if (rng.chance(0.5)) {
        spots.resize(static_cast<std::size_t>(rng.between(1, 6)));
        for (Shape& s : spots) {
            s.cx = rng.uniform(0, w);
            s.cy = rng.uniform(0, h);
            s.rx = s.ry = rng.uniform(1.5, 10);
            s.edge = rng.uniform(1, 5);
            s.tone = rng.uniform(0.3, 1.2);
            s.box = false;
        }
    }
    const double texture = std::exp(rng.uniform(std::log(0.03), std::log(0.6)));
    const double grain = rng.uniform(0.005, 0.08);
    const double cell = rng.uniform(6, 40);
    const ValueNoise coarse(rng, p.width, p.height, cell);
    const ValueNoise fine(rng, p.width, p.height, cell / 4);
    const ValueNoise finest(rng, p.width, p.height, 2.5);

    std::vector<double> scene(p.width * p.height);
    for (std::size_t y = 0; y < p.height; ++y)
        for (std::size_t x = 0; x < p.width; ++x) {
            const double px = double(x) + 0.5, py = double(y) + 0.5;
            const double along =
                ((px / w - 0.5) * std::cos(angle) + (py / h - 0.5) * std::sin(angle));
            double v = gradient * along;
            for (const Shape& s : shapes) v += (s.tone - v) * s.cover(px, py);
            double light = 0;
            for (const Shape& s : spots) light = std::max(light, s.tone * s.cover(px, py));
            v += light;
            scene[y * p.width + x] = v;
        }

    // Exposure: the 0.1 % .. 100 % range of the scene onto `range` stops.
    std::vector<double> sorted = scene;
    std::sort(sorted.begin(), sorted.end());
    const double lo = sorted[static_cast<std::size_t>(0.001 * double(sorted.size() - 1))];
    const double hi = sorted.back();
    const double range = rng.uniform(5.5, 10.5);
    const double middle = rng.uniform(-4.0, 1.5) - range / 2;
    const double scale = range / std::max(hi - lo, 1e-3);
    const bool clipped = rng.chance(1.0 / 3.0);
    const double white = middle + range / 2 - rng.uniform(0.0, 1.5);

    p.tones.resize(scene.size());
    for (std::size_t y = 0; y < p.height; ++y)
        for (std::size_t x = 0; x < p.width; ++x) {
            const std::size_t i = y * p.width + x;
            const double px = double(x), py = double(y);
            double t = middle + (scene[i] - (lo + hi) / 2) * scale;
            t += texture *
                 (0.6 * coarse.at(px, py) + 0.3 * fine.at(px, py) + 0.25 * finest.at(px, py));
            t += grain * rng.normal();
            if (clipped) t = std::min(t, white);
            p.tones[i] = static_cast<float>(std::max(t, -14.0));
        }
    return p;
}

}  // namespace photo_rules_gen
