#pragma once
// X-Trans demosaic: the Markesteijn interpolation in its single-pass,
// four-direction form, in 32-bit floats on samples 0..1. Four directional
// green estimates, chroma filled per direction, CIELAB derivatives,
// homogeneity maps, and the mean of the most homogeneous directions.
//
// The picture is cut into strips of 128 rows, run on the pool; each strip is
// computed in tiles of at most 480 columns with a 16-pixel margin, from the
// mosaic alone, so the result does not depend on which thread takes which
// strip. The outer 8-pixel frame and pictures under 40 × 40 keep
// demosaic::generic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "photo/raw.h"

namespace orvan::xtrans {

// Pattern tables, built once per picture, read-only to every worker.
struct XtransTables {
    std::array<std::array<std::uint8_t, 6>, 6> colour{};  // 0 red, 1 green, 2 blue
    // hexagon[row mod 3][column mod 3][k] = (dy, dx) of the eight neighbours
    std::array<std::array<std::array<std::array<int, 2>, 8>, 3>, 3> hexagon{};
    int solitary_row = 0;
    int solitary_column = 0;

    static XtransTables build(const CfaPattern& pattern);
};

// One thread's buffers, grown to the largest tile and reused.
struct TileScratch {
    std::size_t top = 0, left = 0, rows = 0, cols = 0;
    std::vector<float> samples;                            // T: RGB per tile pixel
    std::vector<float> ceiling;                            // C: one per tile pixel
    std::array<std::vector<float>, 4> direction;           // V0..V3: RGB per tile pixel
    std::vector<float> lab;                                // L, a, b per tile pixel
    std::array<std::vector<float>, 4> derivative;          // D0..D3
    std::array<std::vector<std::uint8_t>, 4> homogeneity;  // M0..M3
    std::vector<float> result;                             // RGB per tile pixel
    std::vector<std::uint16_t> row_sums;                   // homogeneity over rows of 5
    std::array<std::vector<std::uint16_t>, 4> block_sums;  // … and over 5 × 5 blocks
};

// The whole X-Trans path: the RGBA result of an X-Trans mosaic.
big::Vector<float> demosaic(std::span<const float> mosaic, std::size_t width, std::size_t height,
                            const CfaPattern& pattern);

// Rows [first_row, first_row + rows) of `out` (the whole RGBA picture),
// tile by tile. Any order of strips, on any threads, gives the same picture.
void demosaic_strip(TileScratch& scratch, std::span<float> out, std::span<const float> mosaic,
                    std::size_t width, std::size_t height, const XtransTables& tables,
                    std::size_t first_row, std::size_t rows);

// Computes the tile around rows [first_row, first_row + row_count) and
// columns [first_column, first_column + column_count) into `scratch`.
void demosaic_tile(TileScratch& scratch, std::span<const float> mosaic, std::size_t width,
                   std::size_t height, const XtransTables& tables, std::size_t first_row,
                   std::size_t row_count, std::size_t first_column, std::size_t column_count);

}  // namespace orvan::xtrans
