#pragma once
// The grid filters and element loops of the detail stage and of the local
// tools built like it (tone ranges, presence, texture): guided filters over
// four-float texels, box means cut at the picture's edges, the sharpening
// Gaussian, and the per-element steps between them.
//
// Common rules: a grid is row-major, width × height cells; its length must
// match ("grid size must match dimensions"); filters work in place, rows
// then columns (the columns in strips side by side, never transposed), and
// do nothing for an empty grid. Per-element loops run on the pool and write each index once, so
// results do not depend on the thread count.

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "support/big_buffer.h"

namespace orvan {

using Rgb = std::array<float, 3>;
using Texel = std::array<float, 4>;

namespace detail {

// Two floats a cell: the grids of a guided filter whose texels would hold
// two zeros besides (moments (u, u²), coefficients (a, b)).
using Pair = std::array<float, 2>;

// Box mean of radius r of four-float texels, each output the mean of the
// window's texels that lie inside the grid, in 32-bit running sums (the
// same sums as the shaders' box line).
void box_mean(std::span<Texel> grid, std::size_t width, std::size_t height, std::size_t radius);
// The same of pairs: each float gets the bits its lane of a texel would.
void box_mean(std::span<Pair> grid, std::size_t width, std::size_t height, std::size_t radius);

// Takes the means of a run of cells of one row, in order, and the index of
// the first of them in the grid.
template <std::size_t L>
using Finish = std::function<void(std::span<const std::array<float, L>> means, std::size_t first)>;

// The same box means handed to `finish` in place of being written back, for
// a step that reads each mean once (the grid is left holding the means of
// the rows alone). Every cell is handed over once, in runs of up to 16 or
// 32 cells, runs of different rows and columns possibly at once.
void box_mean(std::span<Texel> grid, std::size_t width, std::size_t height, std::size_t radius,
              const Finish<4>& finish);
void box_mean(std::span<Pair> grid, std::size_t width, std::size_t height, std::size_t radius,
              const Finish<2>& finish);

// e^(−i² k) for every integer i from lo to hi, i² taken exactly and then
// converted; empty when lo > hi.
std::vector<float> gaussian_weights(long lo, long hi, float k);

// Gaussian blur of sigma s truncated at `radius`, edge texels repeated,
// weights normalised by their sum.
void gaussian(std::span<Texel> grid, std::size_t width, std::size_t height, float sigma,
              std::size_t radius);
// The same blur of a plane of one float a cell.
void gaussian_plane(std::span<float> plane, std::size_t width, std::size_t height, float sigma,
                    std::size_t radius);

// ---- Element loops ----

// The picture as colour ratios and brightness: y = max(luma, 0), ratio =
// rgb / (y + 1e-5), v = √y. `pixels` holds pixels of `stride` floats.
struct Split {
    big::Vector<Rgb> ratios;
    big::Vector<float> v;
};
Split split(std::span<const float> pixels, std::size_t stride);
// ratio × (v² + 1e-5).
big::Vector<Rgb> join(std::span<const Rgb> ratios, std::span<const float> v);

// Colour-noise guides: (c, v) and (c · v, v²) per pixel.
struct ChromaGuides {
    big::Vector<Texel> mean;     // (c, v)
    big::Vector<Texel> product;  // (c · v, v²)
};
ChromaGuides chroma_guides(std::span<const Rgb> ratios, std::span<const float> v);
// From the box-meaned guides, in place: variance = max(mean v² − v̄², 0) + ε;
// a = (mean c·v − c̄ v̄) / variance into `mean`, b = c̄ − a v̄ into
// `product` (RGB in the first three lanes, the fourth 0).
void chroma_coeffs(std::span<Texel> mean, std::span<Texel> product, float epsilon);

// v = a v + b with the coefficients (a, b).
void denoise(std::span<float> v, std::span<const Pair> coeffs);
// (u, u²).
big::Vector<Pair> square(std::span<const float> u);
// In place on box-meaned (u, u²): variance = max(mean u² − (mean u)², 0);
// a = variance / (variance + ε); b = mean u × (1 − a).
void luma_coeffs(std::span<Pair> means, float epsilon);
// The same for one pair of means.
Pair luma_coeff(const Pair& means, float epsilon) noexcept;

// log2(max(Rec.709 luma, 1e-5)): the brightness of Texture and Clarity.
float log_luma(const Rgb& rgb) noexcept;

// The guided filter of a brightness: u per pixel, the box means of (u, u²),
// the coefficients and their box means.
struct Guided {
    big::Vector<float> u;
    big::Vector<Pair> moments;  // box means of (u, u²)
    big::Vector<Pair> coeffs;   // (a, b), then their means along the rows
};
// Fills `g` and hands the box means of the coefficients to `finish` as they
// are made (u and the moments are complete by then), for the step that
// reads each of them once.
void guided_log_luma(Guided& g, std::span<const Rgb> rgb, std::size_t width, std::size_t height,
                     std::size_t radius, float epsilon, float (*brightness)(const Rgb&),
                     const Finish<2>& finish);

}  // namespace detail
}  // namespace orvan
