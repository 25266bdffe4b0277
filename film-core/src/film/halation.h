#pragma once
// Halation: light reflected at the back of the film base that comes back to
// expose the film around bright parts of the picture.
//
// Two renderings: the halo, a kernel from the geometry of the base, gathered
// on a coarse grid of cells (Halo, HaloMap); and a glow map blurred by three
// box passes that approximate a Gaussian (box_blur), a blur the diffusion
// filter and the scan stage's maps share. The GPU passes walk each line with
// the same running sum and gather the halo with the same cells and weights.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/big_buffer.h"
#include "support/vector_math.h"

namespace orvan::halation {

using Rgb = std::array<float, 3>;

inline constexpr float FRAME_WIDTH_UM = 36000.0f;
// Cells gathered each way by the halo; 17 weights a side.
inline constexpr std::size_t HALO_REACH = 16;
inline constexpr std::size_t HALO_SIDE = HALO_REACH + 1;
inline constexpr float BASE_INDEX = 1.48f;

// The box radius whose three passes have the variance of a Gaussian of sigma
// σ pixels: round((√(12σ²/3 + 1) − 1) / 2), at least 0 (NaN gives 0).
std::size_t box_radius(float sigma);

// One box pass of radius r over a line, in place; values beyond the line
// count as 0 (no light). `scratch` holds the copy the pass reads from.
void box_blur_line(std::span<float> line, std::size_t radius, std::vector<float>& scratch);

// Three box passes over every row and then every column of a width × height
// map, in place. A radius of 0 or an empty map leaves it as it is.
void box_blur(std::span<float> map, std::size_t width, std::size_t height, float sigma);

// Entry i is the share of the three-box kernel of σ centred at i that falls
// inside 0..n−1: the blur of an all-ones picture is across[x] · down[y].
std::vector<float> blurred_ones(std::size_t n, float sigma);

// The halo's cell size and weights. weights[|dy|][|dx|] over the full
// 33 × 33 neighbourhood (each weight once for every sign combination) sums
// to 1. The GPU packs weight k = |dy|·17 + |dx| as element k mod 4 of group
// k / 4.
struct Halo {
    std::uint32_t factor = 1;  // pixels per cell, at least 1
    std::array<std::array<float, HALO_SIDE>, HALO_SIDE> weights{};

    // For a halo radius in µm on a 36 mm frame and the picture's longer side
    // in pixels.
    static Halo make(float radius_um, float side);

    // Each cell of a columns × rows grid gathers the 33 × 33 cells around it;
    // beyond the grid it goes on like its edge.
    big::Vector<Rgb> spread(std::span<const Rgb> cells, std::size_t columns,
                            std::size_t rows) const;
};

// The spread halo read back at any pixel by bilinear interpolation.
struct HaloMap {
    big::Vector<Rgb> cells;  // row-major, columns × rows
    std::size_t columns = 0;
    std::size_t rows = 0;
    float pixels_per_cell = 1.0f;

    // At a pixel position (pixel centres at x + 0.5); beyond the last cell
    // the edge cell.
    Rgb at(float x, float y) const;
};

// HaloMap::at at the pixel centres of a picture `width` pixels wide, eight
// pixels of a row at a time: each column's cells and fraction are found
// once for the picture and each row's once for the row. Every value has
// at()'s bits. The map must outlive the reader.
class HaloRows {
  public:
    HaloRows(const HaloMap& map, std::size_t width);

    // The two rows of cells and the fraction between them of pixel row y
    // (centre y + 0.5).
    struct Row {
        const Rgb* above = nullptr;
        const Rgb* below = nullptr;
        float fy = 0.0f;
    };
    Row row(std::size_t y) const;

    // at(x + 0.5, y + 0.5) of the pixels x = x0 … x0 + 7 of `row`, a Lanes
    // a channel; lanes past the picture's last pixel repeat it.
    std::array<vector_math::Lanes, 3> at(const Row& row, std::size_t x0) const;

  private:
    const HaloMap* map_;
    // Per column, padded to whole runs of eight with the last column.
    std::vector<std::uint32_t> left_, right_;
    std::vector<float> fx_;
};

}  // namespace orvan::halation
