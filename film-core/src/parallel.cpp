/*
 * Supplies the non-template half of the parallel helpers: grid transposes, whole-grid filters,
 * element-wise loops over floats and pixels, and rank selection. The public transposes check sizes
 * first and then share one tiled kernel, which trusts its arguments. The grid filters hand a line
 * pass to `separable`, which itself comes back here to transpose between rows and columns. The
 * element-wise functions run through `each`, `fill` or `map`, so an output index depends only on
 * the same index of the inputs. `select` finds one ranked value in two dependent counting passes,
 * the second needing the bin and the reduced rank left by the first.
 */
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/sort.h"

namespace orvan::parallel {
namespace {

constexpr std::size_t kBlock = 32;

// Sizes are the caller's duty: only a zero height is refused here. `Lanes` is a template argument
// so that the copy of each cell has a size fixed at compile time.
template <std::size_t Lanes>
void transpose_lanes(float* out, const float* in, std::size_t width, std::size_t height) {
    // Output row x has `height` cells; a work item is 32 output rows.
    check(kBlock * height != 0, "chunk_size must not be zero");
    // Splitting by input column makes each work item the sole writer of output rows x0 to x1. A
    // width of 70 gives the items 0–32, 32–64 and 64–70.
    chunks(width, kBlock, [&](std::size_t x0, std::size_t x1) {
        for (std::size_t y0 = 0; y0 < height; y0 += kBlock) {
            const std::size_t y1 = std::min(height, y0 + kBlock);
            for (std::size_t y = y0; y < y1; ++y) {
                // With width 100, x0 = 32, y = 2 and four lanes, reading starts at float (200 +
                // 32) × 4 = 928, then moves on one cell per column.
                const float* src = in + (y * width + x0) * Lanes;
                for (std::size_t x = x0; x < x1; ++x, src += Lanes)
                    std::memcpy(out + (x * height + y) * Lanes, src, Lanes * sizeof(float));
            }
        }
    });
}

}  // namespace

// The products are checked for overflow because a wrapped one could equal `size` by chance and let
// the kernel run outside the grid.
bool holds(std::size_t size, std::size_t width, std::size_t height, std::size_t lanes) {
    std::size_t cells = 0;
    std::size_t floats = 0;
    return !__builtin_mul_overflow(width, height, &cells) &&
           !__builtin_mul_overflow(cells, lanes, &floats) && floats == size;
}

void transpose_lanes_into(std::span<float> out, std::span<const float> grid, std::size_t width,
                          std::size_t height, std::size_t lanes) {
    check(holds(grid.size(), width, height, lanes), "grid size must match dimensions");
    check(out.size() == grid.size(), "grid size must match dimensions");
    check(lanes == 1 || lanes == 4, "a grid cell is 1 or 4 floats");
    if (lanes == 1)
        transpose_lanes<1>(out.data(), grid.data(), width, height);
    else
        transpose_lanes<4>(out.data(), grid.data(), width, height);
}

void transpose_into(std::span<float> out, std::span<const float> grid, std::size_t width,
                    std::size_t height) {
    check(holds(grid.size(), width, height, 1), "grid size must match dimensions");
    check(out.size() == grid.size(), "grid size must match dimensions");
    transpose_lanes<1>(out.data(), grid.data(), width, height);
}

std::vector<float> transpose(std::span<const float> grid, std::size_t width, std::size_t height) {
    std::vector<float> out(grid.size());
    transpose_into(out, grid, width, height);
    return out;
}

std::vector<float> transpose_cells(std::span<const float> grid, std::size_t width,
                                   std::size_t height) {
    // The kernel doesn't compare the grid with its dimensions, so this has to come before it.
    check(holds(grid.size(), width, height, 4), "grid size must match dimensions");
    std::vector<float> out(grid.size());
    transpose_lanes<4>(out.data(), grid.data(), width, height);
    return out;
}

void box_mean_grid(std::span<float> grid, std::size_t width, std::size_t height,
                   std::size_t radius) {
    separable(grid, width, height, 1, [radius](std::span<float> line, std::vector<float>&) {
        box_mean_line(line, radius);
    });
}

void min_filter_grid(std::span<float> grid, std::size_t width, std::size_t height,
                     std::size_t radius) {
    separable(grid, width, height, 1,
              [radius](std::span<float> line, std::vector<float>&) { min_line(line, radius); });
}

namespace {

void check_stride(std::size_t stride) {
    check(stride != 0, "chunk size must be non-zero");
    check(stride >= 3, "a pixel holds at least three floats");
}

template <class Out, class F>
std::vector<Out> map_of(std::span<const float> x, F&& f) {
    std::vector<Out> out(x.size());
    fill(std::span<Out>(out), x.size(), [&](std::size_t i) { return f(x[i]); });
    return out;
}

}  // namespace

std::vector<Rgb> rgb_out(std::span<const float> pixels, std::size_t stride) {
    check_stride(stride);
    // The division rounds down, so floats after the last whole pixel are ignored: 10 floats at
    // stride 4 give two triples.
    return map(pixels.size() / stride, [&](std::size_t i) {
        const float* p = &pixels[i * stride];
        return Rgb{p[0], p[1], p[2]};
    });
}

void rgb_back(std::span<float> pixels, std::size_t stride, std::span<const Rgb> rgb) {
    check_stride(stride);
    // Fewer triples than pixels are accepted, and the pixels beyond them keep their values.
    check(rgb.size() <= pixels.size() / stride, "too many values pushed to consumer");
    each(rgb.size(), [&](std::size_t i) {
        float* p = &pixels[i * stride];
        p[0] = rgb[i][0];
        p[1] = rgb[i][1];
        p[2] = rgb[i][2];
    });
}

void par_add_difference(std::span<Rgb> o, std::span<const Rgb> a, std::span<const Rgb> b) {
    check(a.size() == o.size() && b.size() == o.size(), "too many values pushed to consumer");
    each(o.size(), [&](std::size_t i) {
        for (int c = 0; c < 3; ++c) o[i][c] = o[i][c] + (a[i][c] - b[i][c]);
    });
}

std::vector<float> product(std::span<const float> a, std::span<const float> b) {
    check(a.size() == b.size(), "too many values pushed to consumer");
    return map(a.size(), [&](std::size_t i) { return a[i] * b[i]; });
}

std::vector<float> squares(std::span<const float> x) {
    return map_of<float>(x, [](float v) { return v * v; });
}

std::vector<float> log2_floored(std::span<const float> x) {
    // `fmax` returns the number when the other argument is NaN, so NaN, zero and negative values
    // all come out as log2(1e-6), about -19.93.
    return map_of<float>(x, [](float v) { return std::log2(std::fmax(v, 1e-6f)); });
}

std::vector<std::uint8_t> flags_above(std::span<const float> x, float reference) {
    return map_of<std::uint8_t>(x, [=](float v) { return std::uint8_t{v > reference}; });
}

// A NaN compares false and so gets 0, as it does in `flags_above`.
std::vector<std::uint8_t> flags_apart(std::span<const float> x, float reference) {
    return map_of<std::uint8_t>(
        x, [=](float v) { return std::uint8_t{std::fabs(v - reference) > 0.05f}; });
}

bool any_non_finite(std::initializer_list<std::span<const float>> lists) {
    for (std::span<const float> list : lists)
        for (float v : list)
            if (!std::isfinite(v)) return true;
    return false;
}

namespace {

// Counts of 16 bits of the keys, of the values whose upper 16 bits are
// `upper` (or of all values), added up over work items in a fixed order.
std::vector<std::size_t> key_counts(std::span<const float> values, bool lower,
                                    std::uint32_t upper) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    constexpr std::size_t kBins = 1 << 16;
    // The extra one covers a partial last chunk and keeps one table for an empty input. When the
    // size is an exact multiple of the chunk, the last table just stays zero.
    const std::size_t items = values.size() / kChunk + 1;
    std::vector<std::size_t> counts(items * kBins, 0);
    chunks(values.size(), kChunk, [&](std::size_t b, std::size_t e) {
        // Each chunk counts into its own table of 65536 bins, found from where the chunk begins,
        // so no counter is shared between threads.
        std::size_t* c = &counts[b / kChunk * kBins];
        for (std::size_t i = b; i < e; ++i) {
            const std::uint32_t key = sort::total_key(values[i]);
            if (!lower)
                ++c[key >> 16];
            else if ((key >> 16) == upper)
                ++c[key & 0xFFFF];
        }
    });
    for (std::size_t item = 1; item < items; ++item)
        for (std::size_t bin = 0; bin < kBins; ++bin) counts[bin] += counts[item * kBins + bin];
    // The totals were gathered in the first table, so cutting the list to one table leaves just
    // them.
    counts.resize(kBins);
    return counts;
}

// The bin holding position `rank` of the counted values; `rank` becomes the
// position within that bin.
std::uint32_t bin_of(std::span<const std::size_t> counts, std::size_t& rank) {
    // `rank` must be below the sum of the counts, as nothing else stops the loop. With counts 2,
    // 0, 3 and rank 3, it passes two bins and returns bin 2 with rank 1.
    std::uint32_t bin = 0;
    while (rank >= counts[bin]) rank -= counts[bin++];
    return bin;
}

}  // namespace

float select(std::span<const float> values, std::size_t rank) {
    check(rank < values.size(), "rank must lie below the count");
    if (values.size() < (std::size_t{1} << 16)) {
        // Fewer values than bins: a copy is cheaper than counting.
        std::vector<float> copy(values.begin(), values.end());
        // Total order also ranks NaNs, which a plain `<` can't do consistently, as `nth_element`
        // requires.
        std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(rank), copy.end(),
                         sort::float_total_less);
        return copy[rank];
    }
    // Order matters: this call reduces `rank` to a position among the values sharing `upper`,
    // which are exactly those the next pass counts.
    const std::uint32_t upper = bin_of(key_counts(values, false, 0), rank);
    const std::uint32_t lower = bin_of(key_counts(values, true, upper), rank);
    // A set top bit marks a non-negative float and is cleared; otherwise every bit is flipped
    // back. Key 0xBF800000 gives 0x3F800000, which is 1.0, and key 0x407FFFFF gives 0xBF800000,
    // which is -1.0.
    const std::uint32_t key = upper << 16 | lower;
    // The inverse of sort::total_key.
    const std::uint32_t bits = (key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key;
    return std::bit_cast<float>(bits);
}

}  // namespace orvan::parallel
