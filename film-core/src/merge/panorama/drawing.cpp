/*
 * Paints photos onto the panorama canvas and cuts the result to a filled rectangle. For each
 * canvas pixel in a photo's box, the pixel's direction is turned into the photo and the colour
 * found there is added with a weight, so the canvas holds sums until `normalise` divides them.
 * Drawing must therefore be finished before normalising. Coverage is read from the fourth float,
 * and the rectangle search works on that mask in coarse blocks before `crop` moves the rows.
 */
#include "merge/panorama/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "edit/geometry/framing.h"
#include "parallel.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan::panorama {
namespace {

// Pixels per work item of the whole-canvas passes.
constexpr std::size_t kPixelsPerItem = 1 << 16;
// Blocks per work item of the full-block test.
constexpr std::size_t kBlocksPerItem = 256;
// The smallest weight a photo gives, so that its very edge still counts.
constexpr float kEdgeWeight = 1e-6f;

}  // namespace

// Rounds outwards, low edges down and high edges up, so a partly covered pixel is kept. With scale
// 100 and canvas.x0 = −1, a box from u = −0.5 to 0.255 gives columns 50 to 126, the last one
// excluded.
PixelBox canvas_box(const Box& box, const CanvasFrame& canvas) noexcept {
    const double s = canvas.scale;
    PixelBox out;
    out.x0 = numeric::saturate<std::uint32_t>(std::floor((box.min_u - canvas.x0) * s));
    out.y0 = numeric::saturate<std::uint32_t>(std::floor((box.min_v - canvas.y0) * s));
    out.x1 = std::min(canvas.width,
                      numeric::saturate<std::uint32_t>(std::ceil((box.max_u - canvas.x0) * s)));
    out.y1 = std::min(canvas.height,
                      numeric::saturate<std::uint32_t>(std::ceil((box.max_v - canvas.y0) * s)));
    return out;
}

void draw_row(std::span<float> row, std::size_t y, std::uint32_t x0, std::uint32_t x1,
              const CanvasDirections& directions, const DrawnPhoto& photo) noexcept {
    const LinearImage& image = *photo.image;
    const double w = image.width, h = image.height;
    const geometry::Mat3& r = photo.pose.rotation;
    for (std::uint32_t x = x0; x < x1; ++x) {
        // The rotation takes world directions to the camera; `outline` uses its transpose for the
        // way back.
        const geometry::Vec3 c = geometry::times(r, directions.at(x, y));
        // Directions behind or beside the camera would mirror into the picture or divide by zero.
        // Written as a negation, the test also drops a NaN.
        if (!(c[2] > 1e-9)) continue;
        const double px = photo.factor * (photo.pose.cx + photo.f * c[0] / c[2]);
        const double py = photo.factor * (photo.pose.cy + photo.f * c[1] / c[2]);
        // The box is only a bound, so pixels inside it can still miss the photo. The half-open
        // range also keeps the tent below between 0 and 1.
        if (!(px >= 0 && px < w && py >= 0 && py < h)) continue;
        const auto s = framing::sample(image, static_cast<float>(px), static_cast<float>(py));
        // At a quarter of the width and half the height the tent is 0.5 × 1, and its square gives
        // a weight of 0.25. At px = 0 it is 0, and kEdgeWeight alone keeps the pixel counted as
        // covered.
        const double tent = (1 - std::fabs(2 * px / w - 1)) * (1 - std::fabs(2 * py / h - 1));
        const float weight = static_cast<float>(tent * tent) + kEdgeWeight;
        float* p = row.data() + std::size_t{x} * 4;
        // The gain scales the colour but not the weight, so it survives the division in
        // `normalise`.
        for (int k = 0; k < 3; ++k) p[k] += s[k] * weight * photo.gain;
        p[3] += weight;
    }
}

// Calls for different photos must not overlap in time: they add to the same canvas floats without
// a lock. Within one call, the rows are disjoint.
void draw(LinearImage& canvas_image, const CanvasFrame& canvas, const DrawnPhoto& photo,
          const Box& box) {
    const PixelBox b = canvas_box(box, canvas);
    if (b.empty()) return;
    const CanvasDirections directions(canvas);
    const std::size_t floats = std::size_t{canvas_image.width} * 4;
    parallel::rows(b.y1 - b.y0, [&](std::size_t r) {
        const std::size_t y = b.y0 + r;
        draw_row({canvas_image.pixels.data() + y * floats, floats}, y, b.x0, b.x1, directions,
                 photo);
    });
}

std::vector<std::uint8_t> coverage(const LinearImage& canvas_image) {
    const std::size_t n = canvas_image.pixel_count();
    std::vector<std::uint8_t> mask(n);
    parallel::chunks(n, kPixelsPerItem, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) mask[i] = canvas_image.pixels[i * 4 + 3] > 0.0f;
    });
    return mask;
}

// A second call changes nothing, since covered pixels then have weight 1 and the others are
// already zero.
void normalise(LinearImage& canvas_image) {
    parallel::chunks(canvas_image.pixel_count(), kPixelsPerItem, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            float* p = canvas_image.pixels.data() + i * 4;
            const float weight = p[3];
            if (weight > 0.0f) {
                p[0] /= weight, p[1] /= weight, p[2] /= weight, p[3] = 1.0f;
            } else {
                p[0] = p[1] = p[2] = p[3] = 0.0f;
            }
        }
    });
}

std::uint32_t rect_block(std::uint32_t width, std::uint32_t height) noexcept {
    // Dividing by 32 and then by 25 rounds down as dividing by 800 does: 6000 gives 187, then 7.
    // The longer side is thus cut into fewer than 1600 blocks once it reaches 800 pixels, which
    // bounds the search.
    return std::max<std::uint32_t>(1, std::max(width, height) / 32 / 25);
}

bool block_full(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height,
                std::uint32_t block, std::uint32_t bx, std::uint32_t by) noexcept {
    const std::size_t x0 = std::size_t{bx} * block, y0 = std::size_t{by} * block;
    // Blocks at the right and bottom edges may be cut short; only their pixels inside the canvas
    // are tested.
    const std::size_t x1 = std::min<std::size_t>(x0 + block, width);
    const std::size_t y1 = std::min<std::size_t>(y0 + block, height);
    for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x)
            if (!mask[y * width + x]) return false;
    return true;
}

std::optional<Rect> largest_filled_rect(std::span<const std::uint8_t> mask, std::uint32_t width,
                                        std::uint32_t height) {
    const std::uint32_t block = rect_block(width, height);
    const std::size_t cols = (std::size_t{width} + block - 1) / block;
    const std::size_t rows = (std::size_t{height} + block - 1) / block;
    std::vector<std::uint8_t> full(cols * rows);
    parallel::chunks(full.size(), kBlocksPerItem, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            full[i] = block_full(mask, width, height, block, static_cast<std::uint32_t>(i % cols),
                                 static_cast<std::uint32_t>(i / cols));
    });

    // The largest rectangle under each row's histogram of full blocks.
    std::vector<std::size_t> heights(cols, 0), stack;
    std::size_t best = 0, left = 0, top = 0, best_w = 0, best_h = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        // heights[c] counts the full blocks standing on row r in column c, carried over from the
        // row above and reset by a block that is not full.
        for (std::size_t c = 0; c < cols; ++c) heights[c] = full[r * cols + c] ? heights[c] + 1 : 0;
        stack.clear();
        // The stack holds columns whose heights never fall from bottom to top. The extra position
        // past the last column has height 0 and pops all columns with a height. Heights 2, 1, 2
        // give areas 2, 2 and, at the end, 1 × 3 = 3, which wins.
        for (std::size_t pos = 0; pos <= cols; ++pos) {
            const std::size_t current = pos < cols ? heights[pos] : 0;
            while (!stack.empty() && heights[stack.back()] > current) {
                const std::size_t h = heights[stack.back()];
                stack.pop_back();
                // The popped height reaches left to just after the column now on top of the stack.
                // Among equal heights the first one pushed is popped last and gets the full width.
                const std::size_t start = stack.empty() ? 0 : stack.back() + 1;
                const std::size_t w = pos - start;
                if (h * w > best)
                    best = h * w, left = start, top = r + 1 - h, best_w = w, best_h = h;
            }
            stack.push_back(pos);
        }
    }
    if (best == 0) return std::nullopt;
    Rect out;
    out.x = static_cast<std::uint32_t>(block * left);
    out.y = static_cast<std::uint32_t>(block * top);
    // The last block may reach past the canvas: a width of 1601 with blocks of 2 gives 801 blocks,
    // or 1602 pixels, so the size is clipped.
    out.width = static_cast<std::uint32_t>(std::min<std::size_t>(block * best_w, width - out.x));
    out.height = static_cast<std::uint32_t>(std::min<std::size_t>(block * best_h, height - out.y));
    return out;
}

LinearImage crop(LinearImage image, const Rect& rect) {
    // Widening to std::size_t first keeps the sums from wrapping round in 32 bits.
    check(std::size_t{rect.x} + rect.width <= image.width &&
              std::size_t{rect.y} + rect.height <= image.height,
          "a crop lies inside its picture");
    const std::size_t from = std::size_t{image.width} * 4, to = std::size_t{rect.width} * 4;
    float* p = image.pixels.data();
    // Row r moves to or before where it was, and after every row above it
    // has moved: rows go in order.
    for (std::size_t r = 0; r < rect.height; ++r)
        std::memmove(p + r * to, p + (rect.y + r) * from + std::size_t{rect.x} * 4,
                     to * sizeof(float));
    // The tail is dropped only now, because the rows moved above were read from it.
    image.pixels.resize(to * rect.height);
    image.width = rect.width;
    image.height = rect.height;
    return image;
}

}  // namespace orvan::panorama
