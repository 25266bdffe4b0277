#pragma once
// Demosaicing: sensor data of a RAW photo into full RGBA in camera colours.
//
// Common rules of the family: mosaics are width × height floats, row-major,
// one sample per photosite, its colour class taken from the pattern code
// (0 red, 2 blue, 1 and 3 green). Results are width × height × 4 floats,
// row-major R, G, B, A with alpha 1. Every whole-picture stage runs rows (or,
// for X-Trans, strips of rows) on the parallel pool with work fixed by the
// picture size, so results are bit-identical with any number of threads. Allocation failure surfaces as std::bad_alloc.

#include <cstddef>
#include <span>
#include <vector>

#include "linear_image.h"
#include "photo/raw.h"

namespace orvan::demosaic {

// Bayer patterns go to RCD, X-Trans patterns to Markesteijn, any other
// pattern to the neighbourhood average; several samples per pixel are
// spread into RGBA (the fourth dropped), mono samples into grey.
LinearImage demosaic(RawImage raw);

// The neighbourhood average: each photosite keeps its own sample in its own
// channel; the other two channels average that colour's samples over the
// 3 × 3 neighbourhood (5 × 5 when the 3 × 3 one lacks a colour, 0 when even
// that has none). Also the border and starting picture of RCD and X-Trans.
big::Vector<float> generic(std::span<const float> samples, std::size_t width, std::size_t height,
                           const CfaPattern& pattern);

// Row y of `generic` into `out` (width × 4 floats). Allocates nothing.
void generic_row(std::span<const float> samples, std::size_t width, std::size_t height,
                 const CfaPattern& pattern, std::size_t y, std::span<float> out);

// Only columns x0 .. x1 − 1 of that row; the rest of `out` is left alone.
void generic_columns(std::span<const float> samples, std::size_t width, std::size_t height,
                     const CfaPattern& pattern, std::size_t y, std::size_t x0, std::size_t x1,
                     std::span<float> out);

}  // namespace orvan::demosaic
