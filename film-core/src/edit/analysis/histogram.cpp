/*
 * Counts a linear RGBA image into 128 display-value bins per channel, tallies clipped pixels in
 * the same pass, and paints such pixels for the overlay. Histogram::of samples a grid of pixels,
 * lets TBB share out blocks of sampled rows and adds up their integer counts, so the result does
 * not depend on how the work was split. The overlay applies the same two clipping tests as the
 * count.
 */
#include "edit/analysis/histogram.h"

#include <algorithm>
#include <tbb/parallel_reduce.h>

#include "color.h"
#include "parallel.h"

namespace orvan::histogram {
namespace {

// Sampled rows per work item; fixed, so the split never depends on the
// thread count (the counts do not either, being sums of integers).
constexpr std::size_t kRowsPerItem = 16;

struct Partial {
    std::array<std::array<std::uint32_t, BINS>, 3> bars{};
    std::uint64_t seen = 0, white = 0, black = 0;

    void add(const Partial& o) {
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t b = 0; b < BINS; ++b) bars[c][b] += o.bars[c][b];
        seen += o.seen;
        white += o.white;
        black += o.black;
    }
};

// White needs one channel at its limit, black all three, and CLIP_LOW lies below CLIP_HIGH, so no
// pixel is both. A NaN channel fails either comparison.
bool is_white(const float* p) { return p[0] >= CLIP_HIGH || p[1] >= CLIP_HIGH || p[2] >= CLIP_HIGH; }
bool is_black(const float* p) { return p[0] <= CLIP_LOW && p[1] <= CLIP_LOW && p[2] <= CLIP_LOW; }

}  // namespace

std::size_t bin(float v) noexcept {
    const float e = color::srgb_encode_table()[color::table_index(v)];
    // An encoded 0.5 goes to bin 64; an encoded 1.0 would give 128, one past the end, so the cap
    // puts it in bin 127.
    return std::min<std::size_t>(static_cast<std::size_t>(e * static_cast<float>(BINS)), BINS - 1);
}

Histogram Histogram::of(const LinearImage& image, std::size_t step) {
    step = std::max<std::size_t>(step, 1);
    // At least 4, so an image of width 0 does not cause a division by zero below.
    const std::size_t row = std::max<std::size_t>(std::size_t{image.width} * 4, 4);
    const std::size_t floats = image.pixels.size();
    const std::size_t rows = (floats + row - 1) / row;  // a short last piece counts as a row
    const std::size_t sampled = (rows + step - 1) / step;
    // With 250 rows and a step of 2, 125 rows are sampled and make 8 items, the last one holding
    // 13.
    const std::size_t items = (sampled + kRowsPerItem - 1) / kRowsPerItem;
    const Partial total = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, items, 1), Partial{},
        [&](const tbb::blocked_range<std::size_t>& r, Partial acc) {
            for (std::size_t item = r.begin(); item < r.end(); ++item) {
                Partial part;
                const std::size_t s_end = std::min(sampled, (item + 1) * kRowsPerItem);
                for (std::size_t s = item * kRowsPerItem; s < s_end; ++s) {
                    const std::size_t begin = s * step * row;
                    const std::size_t end = std::min(floats, begin + row);
                    // Asks for three floats only, so a last pixel cut off before its alpha still
                    // counts.
                    for (std::size_t at = begin; at + 3 <= end; at += step * 4) {
                        const float* p = image.pixels.data() + at;
                        for (std::size_t c = 0; c < 3; ++c) ++part.bars[c][bin(p[c])];
                        ++part.seen;
                        part.white += is_white(p);
                        part.black += is_black(p);
                    }
                }
                acc.add(part);
            }
            return acc;
        },
        [](Partial a, const Partial& b) {
            a.add(b);
            return a;
        });
    Histogram h;
    h.bars = total.bars;
    // At least 1, so an empty image gives shares of 0 instead of NaN.
    const double seen = static_cast<double>(std::max<std::uint64_t>(total.seen, 1));
    h.clipped_white = static_cast<float>(static_cast<double>(total.white) / seen);
    h.clipped_black = static_cast<float>(static_cast<double>(total.black) / seen);
    return h;
}

std::uint32_t Histogram::tallest(const Histogram& histogram) noexcept {
    std::uint32_t most = 0;
    for (const auto& channel : histogram.bars)
        for (std::uint32_t v : channel) most = std::max(most, v);
    return most;
}

LinearImage mark_clipping(const LinearImage& image) {
    LinearImage out = image;
    parallel::each(out.pixel_count(), [&](std::size_t i) {
        float* p = out.pixels.data() + i * 4;
        if (is_white(p)) p[0] = 1, p[1] = 0, p[2] = 0;
        else if (is_black(p)) p[0] = 0, p[1] = 0.1f, p[2] = 1;
    });
    return out;
}

}  // namespace orvan::histogram
