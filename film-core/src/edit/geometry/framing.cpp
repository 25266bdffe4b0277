/*
 * Maps points between a photo and its framed picture, and renders the latter. `geometry` reduces
 * the settings and a size to a `FramingGeometry`; `render` sends the centre of each output pixel
 * through `inverse` and reads the photo there with `sample`, so no output pixel is left without a
 * value. `inverse` undoes the steps of `forward` in the opposite order, so a change to one needs
 * its counterpart in the other.
 */
#include "edit/geometry/framing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan {
namespace {

// A crop side in whole pixels: rounded, saturated, then at least 1 and at
// most the turned side (itself at least 1).
std::uint32_t crop_pixels(float fraction, float turned) {
    const std::uint32_t limit = numeric::saturate<std::uint32_t>(std::max(turned, 1.0f));
    // Half of 3001 is 1500.5 and rounds to 1501. A crop whose right lies left of its left gives a
    // negative size, which ends as 1 pixel.
    const std::uint32_t n = numeric::saturate<std::uint32_t>(std::round(fraction * turned));
    return std::clamp<std::uint32_t>(n, 1, limit);
}

}  // namespace

namespace framing {

float clamped_angle(float degrees) noexcept {
    // NaN is the one value not equal to itself; `std::clamp` would let it through to the sine and
    // cosine.
    if (!(degrees == degrees)) return 0.0f;
    return std::clamp(degrees, -MAX_STRAIGHTEN, MAX_STRAIGHTEN);
}

float fill_scale(float w, float h, float sin, float cos) noexcept {
    // A side of 0 (an empty picture) counts as 1, so the ratio stays finite.
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
    // Mapped back, a frame corner reaches (w cos + h |sin|) / 2 across, which must not exceed fill
    // × w / 2; the height gives the same with w / h. The larger ratio satisfies both: 3000 × 2000
    // at 10° needs 0.985 + 1.5 × 0.174 = 1.245.
    return cos + std::max(h / w, w / h) * std::fabs(sin);
}

Bilinear bilinear(float fx, float fy, std::size_t w, std::size_t h) noexcept {
    // w − 1 is unsigned and would wrap for a side of 0, so callers must rule out empty pictures
    // first.
    fx = numeric::clampf(fx, 0.0f, static_cast<float>(w - 1));
    fy = numeric::clampf(fy, 0.0f, static_cast<float>(h - 1));
    Bilinear b;
    b.x0 = numeric::index_in(fx, w - 1);
    b.y0 = numeric::index_in(fy, h - 1);
    // On the last column both neighbours are the same pixel, so nothing is read past the row.
    b.x1 = std::min(b.x0 + 1, w - 1);
    b.y1 = std::min(b.y0 + 1, h - 1);
    // A NaN weight would spread through `blend` into the result.
    b.tx = fx == fx ? fx - static_cast<float>(b.x0) : 0.0f;
    b.ty = fy == fy ? fy - static_cast<float>(b.y0) : 0.0f;
    return b;
}

std::array<float, 4> sample(const LinearImage& image, float x, float y) noexcept {
    const std::size_t w = image.width;
    // Pixel i has its centre at i + 0.5, so x = 2.5 becomes grid position 2 and returns that pixel
    // unblended.
    const Bilinear n = bilinear(x - 0.5f, y - 0.5f, w, image.height);
    const float* p = image.pixels.data();
    const float* a = p + (n.y0 * w + n.x0) * 4;
    const float* b = p + (n.y0 * w + n.x1) * 4;
    const float* c = p + (n.y1 * w + n.x0) * 4;
    const float* d = p + (n.y1 * w + n.x1) * 4;
    std::array<float, 4> out;
    for (int k = 0; k < 4; ++k) out[k] = Bilinear::blend(a[k], b[k], c[k], d[k], n.tx, n.ty);
    return out;
}

}  // namespace framing

Point FramingGeometry::forward(Point p) const noexcept {
    const float W = source_width, H = source_height;
    float x = p.x, y = p.y;
    // For a 3000 × 2000 photo turned once, (100, 50) becomes (1950, 100) in the 2000 × 3000
    // picture.
    switch (quarter_turns) {
        case 1: x = H - p.y, y = p.x; break;
        case 2: x = W - p.x, y = H - p.y; break;
        case 3: x = p.y, y = W - p.x; break;
        default: break;
    }
    if (mirrored) x = turned_width - x;
    // Within ±45° the sine is 0 only for a zero angle, where cosine and fill are both 1, so
    // skipping the step changes nothing.
    if (sin != 0.0f) {
        const float cx = turned_width / 2, cy = turned_height / 2;
        const float dx = x - cx, dy = y - cy;
        x = cx + fill * (dx * cos - dy * sin);
        y = cy + fill * (dx * sin + dy * cos);
    }
    return {x - crop_origin.x, y - crop_origin.y};
}

Point FramingGeometry::inverse(Point p) const noexcept {
    float x = crop_origin.x + p.x, y = crop_origin.y + p.y;
    if (sin != 0.0f) {
        const float cx = turned_width / 2, cy = turned_height / 2;
        // The fill is divided out first, then the rotation is applied with the sine's sign
        // reversed.
        const float dx = (x - cx) / fill, dy = (y - cy) / fill;
        x = cx + dx * cos + dy * sin;
        y = cy - dx * sin + dy * cos;
    }
    if (mirrored) x = turned_width - x;
    const float W = source_width, H = source_height;
    switch (quarter_turns) {
        case 1: return {y, H - x};
        case 2: return {W - x, H - y};
        case 3: return {W - y, x};
        default: return {x, y};
    }
}

FramingGeometry Framing::geometry(const Framing& framing, const CropRect& crop,
                                  std::uint32_t width, std::uint32_t height) {
    FramingGeometry g;
    g.source_width = static_cast<float>(width);
    g.source_height = static_cast<float>(height);
    g.quarter_turns = framing.quarter_turns % 4;
    g.mirrored = framing.mirrored;
    const bool odd = g.quarter_turns % 2 == 1;
    g.turned_width = odd ? g.source_height : g.source_width;
    g.turned_height = odd ? g.source_width : g.source_height;
    g.width = crop_pixels(crop.right - crop.left, g.turned_width);
    g.height = crop_pixels(crop.bottom - crop.top, g.turned_height);
    // The origin may fall inside a pixel, such as 0.1 × 3001 = 300.1; sampling then blends
    // neighbours.
    g.crop_origin = {crop.left * g.turned_width, crop.top * g.turned_height};
    const float theta = framing::clamped_angle(framing.straighten) * std::numbers::pi_v<float> / 180;
    g.sin = std::sin(theta);
    g.cos = std::cos(theta);
    g.fill = framing::fill_scale(g.turned_width, g.turned_height, g.sin, g.cos);
    return g;
}

LinearImage Framing::render(const Framing& framing, const LinearImage& image,
                            const CropRect& crop) {
    const FramingGeometry g = geometry(framing, crop, image.width, image.height);
    LinearImage out = LinearImage::zeros(g.width, g.height);
    // `sample` needs at least one source pixel, while the output is never smaller than 1 × 1.
    if (image.pixel_count() == 0) return out;
    const std::size_t w = g.width;
    parallel::rows(g.height, [&](std::size_t j) {
        float* row = out.pixels.data() + j * w * 4;
        for (std::size_t i = 0; i < w; ++i) {
            const Point s = g.inverse({static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f});
            const auto px = framing::sample(image, s.x, s.y);
            std::copy(px.begin(), px.end(), row + i * 4);
        }
    });
    return out;
}

Framing Framing::turn(const Framing& framing, std::uint8_t by) {
    Framing out = framing;
    const CropRect& c = framing.crop;
    if (by == 1) {
        out.quarter_turns = static_cast<std::uint8_t>((framing.quarter_turns % 4 + 1) % 4);
        out.crop = {1 - c.bottom, c.left, 1 - c.top, c.right};
    } else {
        // Three turns clockwise equal one anticlockwise, and adding 3 avoids a negative remainder:
        // 0 becomes 3.
        out.quarter_turns = static_cast<std::uint8_t>((framing.quarter_turns % 4 + 3) % 4);
        out.crop = {c.top, 1 - c.right, c.bottom, 1 - c.left};
    }
    return out;
}

}  // namespace orvan
