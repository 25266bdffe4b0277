#pragma once
// Painting the panorama by inverse mapping, and cutting it to its edges.
//
// While photos are drawn, a canvas pixel's first three floats hold the
// weighted sums of red, green and blue and its fourth the sum of the
// weights; a photo's weight falls as a squared tent from 1 at its centre to
// nearly 0 (never 0) at its edges, so seams blend softly. Normalising
// divides by the weights and leaves uncovered pixels transparent black.
//
// Photos are drawn one after another; within one, rows run on the parallel
// pool, each row whole by one work item that writes only that row.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "linear_image.h"
#include "merge/geometry.h"
#include "merge/panorama/projection.h"

namespace orvan::panorama {

// One photo as it is drawn.
struct DrawnPhoto {
    const LinearImage* image = nullptr;  // as loaded, or reduced by a whole number
    double factor = 1;                   // image pixels per full-size pixel (1 / the reduction)
    geometry::Pose pose;                 // centre in full-size pixels
    double f = 1;                        // full-size pixels
    float gain = 1;
};

// The canvas columns [x0, x1) and rows [y0, y1) that a projection box
// covers; empty when x1 ≤ x0 or y1 ≤ y0.
struct PixelBox {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const noexcept { return x1 <= x0 || y1 <= y0; }
};
PixelBox canvas_box(const Box& box, const CanvasFrame& canvas) noexcept;

// Adds the photo to columns [x0, x1) of canvas row y (`row` holds the
// whole row, four floats a pixel).
void draw_row(std::span<float> row, std::size_t y, std::uint32_t x0, std::uint32_t x1,
              const CanvasDirections& directions, const DrawnPhoto& photo) noexcept;

// Adds the photo to every row of its box.
void draw(LinearImage& canvas_image, const CanvasFrame& canvas, const DrawnPhoto& photo,
          const Box& box);

// One flag per canvas pixel: whether any weight reached it.
std::vector<std::uint8_t> coverage(const LinearImage& canvas_image);

// Divides the sums by the weights in place: (r, g, b, 1), or (0, 0, 0, 0)
// where nothing was drawn.
void normalise(LinearImage& canvas_image);

struct Rect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// The side of the blocks the rectangle search works on:
// max(1, ⌊max(W, H) / 800⌋).
std::uint32_t rect_block(std::uint32_t width, std::uint32_t height) noexcept;

// Whether every pixel of block (bx, by) of side `block` is covered.
bool block_full(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height,
                std::uint32_t block, std::uint32_t bx, std::uint32_t by) noexcept;

// The largest rectangle of full blocks (of equal areas the first found: the
// higher bottom edge, then the one ending further left), in pixels; none
// when no block is full.
std::optional<Rect> largest_filled_rect(std::span<const std::uint8_t> mask, std::uint32_t width,
                                        std::uint32_t height);

// The part of the image inside the rectangle, made in the image's own
// storage (rows moved up in place), so a canvas is never held twice.
LinearImage crop(LinearImage image, const Rect& rect);

}  // namespace orvan::panorama
