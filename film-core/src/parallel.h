#pragma once
// The parallel-loop pool (oneTBB underneath).
//
// Work is always split by the data size, never by the number of threads, and
// every work item writes only its own output, so results are bit-identical
// with one thread and with all of them.

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "support/big_buffer.h"
#include "support/check.h"

namespace orvan {

using Rgb = std::array<float, 3>;

namespace parallel {

// While an Inline lives on a thread, the loops of this header called on that
// thread run their work items there, one after another in order, without
// waking the pool: for work too small to pay for the fan-out (a search's
// trial renders of a thumbnail-sized copy). The work items stay the same,
// so the results do too. Scopes nest.
class Inline {
  public:
    Inline() { ++depth(); }
    ~Inline() { --depth(); }
    Inline(const Inline&) = delete;
    Inline& operator=(const Inline&) = delete;

    // Whether one lives on this thread.
    static bool here() { return depth() != 0; }

  private:
    static int& depth() {
        static thread_local int d = 0;
        return d;
    }
};

// Calls body(begin, end) for the consecutive chunks [i × chunk, (i + 1) ×
// chunk) covering [0, count) (the last one shorter), in parallel. The chunk
// boundaries depend only on count and chunk. Returns when every chunk is done.
template <class Body>
void chunks(std::size_t count, std::size_t chunk, Body&& body) {
    check(chunk != 0, "chunk_size must not be zero");
    if (count == 0) return;
    const std::size_t n = count / chunk + (count % chunk != 0);
    if (n == 1 || Inline::here()) {
        for (std::size_t i = 0; i < n; ++i) body(i * chunk, std::min(count, i * chunk + chunk));
        return;
    }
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

// Grid transposes of `lanes` floats a cell (1 or 4) into `out`, which has the
// length of `grid`.
void transpose_lanes_into(std::span<float> out, std::span<const float> grid, std::size_t width,
                          std::size_t height, std::size_t lanes);

// Calls pass(line, scratch) for each of `count` consecutive lines of `length`
// cells of `lanes` floats in `data`, lines spread over the pool in work items
// of a fixed number of lines; `scratch` belongs to the work item.
template <class Pass>
void lines(std::span<float> data, std::size_t count, std::size_t length, std::size_t lanes,
           Pass&& pass) {
    constexpr std::size_t kLinesPerItem = 8;
    const std::size_t floats = length * lanes;
    chunks(count, kLinesPerItem, [&](std::size_t l0, std::size_t l1) {
        std::vector<float> scratch;
        for (std::size_t l = l0; l < l1; ++l) pass(data.subspan(l * floats, floats), scratch);
    });
}

// Whether `size` floats are exactly width × height cells of `lanes` floats.
bool holds(std::size_t size, std::size_t width, std::size_t height, std::size_t lanes);

// The separable run of a line pass over a grid, in place: along every row,
// then along every row of the transposed grid (the columns), transposed
// back. Columns are never walked with a stride. The grid must hold width ×
// height cells ("grid size must match dimensions"); an empty grid is left
// alone.
template <class Pass>
void separable(std::span<float> grid, std::size_t width, std::size_t height, std::size_t lanes,
               Pass&& pass) {
    check(holds(grid.size(), width, height, lanes), "grid size must match dimensions");
    if (width == 0 || height == 0) return;
    lines(grid, height, width, lanes, pass);
    // Every float of it is written by the transpose, on the pool.
    auto columns = big::uninitialised<float>(grid.size());
    transpose_lanes_into(columns, grid, width, height, lanes);
    lines(columns, width, height, lanes, pass);
    transpose_lanes_into(grid, columns, height, width, lanes);
}

// Line passes of the separable grid filters: a window of 2r + 1 cells
// around each cell, in place, constant work per cell whatever the radius.

// Box mean with the end cells repeated beyond the line: a running sum in
// 64-bit floats, always divided by the whole window.
void box_mean_line(std::span<float> line, std::size_t radius);

// Minimum over the cells of the window that lie inside the line (van Herk /
// Gil-Werman block minima). NaN never wins over a number.
void min_line(std::span<float> line, std::size_t radius);

// Σ f(i) for i in [0, count) in 64-bit floats: partial sums over chunks of a
// fixed size, added in chunk order, so the sum does not depend on the number
// of threads.
template <class F>
double sum(std::size_t count, F&& f) {
    constexpr std::size_t kChunk = 16384;
    std::vector<double> partial(count / kChunk + 1, 0.0);
    chunks(count, kChunk, [&](std::size_t b, std::size_t e) {
        double s = 0.0;
        for (std::size_t i = b; i < e; ++i) s += static_cast<double>(f(i));
        partial[b / kChunk] = s;
    });
    double total = 0.0;
    for (double p : partial) total += p;
    return total;
}

// The grid filters of scalar grids, in place, rows then columns.
void box_mean_grid(std::span<float> grid, std::size_t width, std::size_t height,
                   std::size_t radius);
void min_filter_grid(std::span<float> grid, std::size_t width, std::size_t height,
                     std::size_t radius);

// ---- Element loops ----
//
// Each runs an index range in work items of a fixed size, every index
// computed on its own and written to the same index of an output made
// beforehand; outputs shorter than the inputs are a programming error ("too
// many values pushed to consumer"), and so is a pixel stride of 0 ("chunk
// size must be non-zero").

inline constexpr std::size_t kItemsPerTask = 4096;

// body(i) for every i in [0, count).
template <class Body>
void each(std::size_t count, Body&& body) {
    chunks(count, kItemsPerTask, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) body(i);
    });
}

// out[i] = f(i) for i in [0, count).
template <class Out, class F>
void fill(std::span<Out> out, std::size_t count, F&& f) {
    check(count <= out.size(), "too many values pushed to consumer");
    each(count, [&](std::size_t i) { out[i] = f(i); });
}

// A new list of f(i) for i in [0, count).
template <class F>
auto map(std::size_t count, F&& f) {
    using Out = std::decay_t<decltype(f(std::size_t{0}))>;
    std::vector<Out> out(count);
    fill(std::span<Out>(out), count, f);
    return out;
}

// The same list in storage of a whole picture: nothing is written before
// f's values, so the pages are first touched by the pool, in parallel.
template <class F>
auto big_map(std::size_t count, F&& f) {
    using Out = std::decay_t<decltype(f(std::size_t{0}))>;
    big::Vector<Out> out = big::uninitialised<Out>(count);
    fill(std::span<Out>(out), count, f);
    return out;
}

// The first three floats of each pixel of `stride` floats (at least 3).
std::vector<Rgb> rgb_out(std::span<const float> pixels, std::size_t stride);
// Writes each triple into the first three floats of its pixel; the rest of
// the pixel is left as it is.
void rgb_back(std::span<float> pixels, std::size_t stride, std::span<const Rgb> rgb);

// o += a − b, element by element (the interlayer spread of the film).
void par_add_difference(std::span<Rgb> o, std::span<const Rgb> a, std::span<const Rgb> b);

// Element-wise a × b, x², log2(max(x, 1e-6)).
std::vector<float> product(std::span<const float> a, std::span<const float> b);
std::vector<float> squares(std::span<const float> x);
std::vector<float> log2_floored(std::span<const float> x);
// 1 where x > reference, else 0; 1 where |x − reference| > 0.05, else 0.
std::vector<std::uint8_t> flags_above(std::span<const float> x, float reference);
std::vector<std::uint8_t> flags_apart(std::span<const float> x, float reference);

// Whether any float of the lists is NaN or infinite.
bool any_non_finite(std::initializer_list<std::span<const float>> lists);

// The value at position `rank` (below the count) of the values in ascending
// IEEE total order, as std::nth_element would place it, without reordering
// or copying them: two counting passes over the values' total-order keys,
// by their upper and then their lower 16 bits, in parallel. For the
// percentiles of whole pictures.
float select(std::span<const float> values, std::size_t rank);

}  // namespace parallel
}  // namespace orvan
