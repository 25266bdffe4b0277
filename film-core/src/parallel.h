#pragma once
// The parallel-loop pool (oneTBB underneath).
//
// Work is always split by the data size, never by the number of threads, and
// every work item writes only its own output, so results are bit-identical
// with one thread and with all of them.

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "support/check.h"

namespace orvan::parallel {

// Calls body(begin, end) for the consecutive chunks [i × chunk, (i + 1) ×
// chunk) covering [0, count) (the last one shorter), in parallel. The chunk
// boundaries depend only on count and chunk. Returns when every chunk is done.
template <class Body>
void chunks(std::size_t count, std::size_t chunk, Body&& body) {
    check(chunk != 0, "chunk_size must not be zero");
    if (count == 0) return;
    const std::size_t n = count / chunk + (count % chunk != 0);
    tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
        const std::size_t begin = i * chunk;
        body(begin, std::min(count, begin + chunk));
    });
}

// Calls body(y) for every row y in [0, height), rows spread over the pool.
template <class Body>
void rows(std::size_t height, Body&& body) {
    chunks(height, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) body(y);
    });
}

// One T per thread of the pool, made on a thread's first `local()` and kept
// until the PerThread ends: scratch buffers that work items reuse. What a
// work item leaves in it must not change what the next one computes.
template <class T>
using PerThread = tbb::enumerable_thread_specific<T>;

// Grid transposes. A grid is row-major, `width` cells a row; the transposed
// grid is `height` cells wide and `width` tall and holds input cell (x, y) at
// (y, x). The output is written in work items of 32 output rows, reading the
// input in 32 × 32 tiles. A height of 0 would make the work item empty and is
// refused ("chunk_size must not be zero"); the length must be width × height
// cells ("grid size must match dimensions").

// Scalar cells.
std::vector<float> transpose(std::span<const float> grid, std::size_t width, std::size_t height);

// Four-float cells (RGBA pixels): `grid` holds 4 × width × height floats.
std::vector<float> transpose_cells(std::span<const float> grid, std::size_t width,
                                   std::size_t height);

// The scalar transpose written into `out` (same length as `grid`), for callers
// that keep their buffer.
void transpose_into(std::span<float> out, std::span<const float> grid, std::size_t width,
                    std::size_t height);

// Line passes of the separable grid filters: a window of 2r + 1 cells
// around each cell, in place, constant work per cell whatever the radius.

// Box mean with the end cells repeated beyond the line: a running sum in
// 64-bit floats, always divided by the whole window.
void box_mean_line(std::span<float> line, std::size_t radius);

// Minimum over the cells of the window that lie inside the line (van Herk /
// Gil-Werman block minima). NaN never wins over a number.
void min_line(std::span<float> line, std::size_t radius);

}  // namespace orvan::parallel
