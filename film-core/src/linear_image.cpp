#include "linear_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "color.h"
#include "parallel.h"
#include "photo/resize.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan {
namespace {

// Pixels per work item of the per-pixel conversions: fixed, so the split
// never depends on the thread count.
constexpr std::size_t kPixelChunk = 16384;

// Rows per work item of the resize passes; each item keeps one scratch row.
constexpr std::size_t kRowChunk = 8;

// Output rows per work item of the box downscale.
constexpr std::size_t kDownscaleRows = 4;

}  // namespace

LinearImage LinearImage::zeros(std::uint32_t width, std::uint32_t height) {
    return {width, height, big::zeroed<float>(std::size_t{width} * height * 4)};
}

LinearImage LinearImage::uninitialised(std::uint32_t width, std::uint32_t height) {
    return {width, height, big::uninitialised<float>(std::size_t{width} * height * 4)};
}

LinearImage LinearImage::oriented(LinearImage image, Orientation code) {
    if (code == 0 || code > 7) return image;
    const std::size_t w = image.width, h = image.height;
    const bool swap = code >= 4;
    const std::size_t out_w = swap ? h : w;
    // Every pixel is copied below, on the pool.
    LinearImage out =
        uninitialised(static_cast<std::uint32_t>(out_w), static_cast<std::uint32_t>(swap ? w : h));
    const float* src = image.pixels.data();
    float* dst = out.pixels.data();
    // Every source pixel has its own place in the output, so source rows
    // can be copied in any order.
    parallel::chunks(h, kRowChunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            for (std::size_t x = 0; x < w; ++x) {
                std::size_t col = 0, row = 0;
                switch (code) {
                    case 1:
                        col = w - 1 - x, row = y;
                        break;
                    case 2:
                        col = w - 1 - x, row = h - 1 - y;
                        break;
                    case 3:
                        col = x, row = h - 1 - y;
                        break;
                    case 4:
                        col = y, row = x;
                        break;
                    case 5:
                        col = h - 1 - y, row = x;
                        break;
                    case 6:
                        col = h - 1 - y, row = w - 1 - x;
                        break;
                    default:
                        col = y, row = w - 1 - x;
                        break;
                }
                std::memcpy(dst + (row * out_w + col) * 4, src + (y * w + x) * 4,
                            4 * sizeof(float));
            }
        }
    });
    image.pixels = {};  // the source buffer is released here, not at the caller's end of scope
    return out;
}

LinearImage LinearImage::downscale(std::uint32_t limit) const {
    if (limit == 0) limit = 1;
    const std::uint32_t longest = std::max(width, height);
    const std::uint32_t f = std::max<std::uint32_t>(longest / limit + (longest % limit ? 1 : 0), 1);
    // An empty picture has nothing to average: a block would hold no pixel.
    if (f <= 1 || width == 0 || height == 0) return *this;
    const std::uint32_t out_w = std::max(width / f, 1u);
    const std::uint32_t out_h = std::max(height / f, 1u);
    LinearImage out = uninitialised(out_w, out_h);  // every output pixel is written below
    const std::size_t w = width;
    // Output rows are independent (each sums its own block of source rows
    // in a fixed order), so they run on the pool without changing a bit.
    parallel::chunks(out_h, kDownscaleRows, [&](std::size_t begin, std::size_t end) {
        std::vector<float> sums(std::size_t{out_w} * 4);
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t y0 = i * f, y1 = std::min<std::size_t>(y0 + f, height);
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (std::size_t y = y0; y < y1; ++y) {
                const float* row = pixels.data() + y * w * 4;
                for (std::size_t j = 0; j < out_w; ++j) {
                    const std::size_t x0 = j * f, x1 = std::min<std::size_t>(x0 + f, w);
                    float* s = sums.data() + j * 4;
                    for (std::size_t x = x0; x < x1; ++x) {
                        const float* p = row + x * 4;
                        s[0] += p[0], s[1] += p[1], s[2] += p[2], s[3] += p[3];
                    }
                }
            }
            const float rows_in = static_cast<float>(y1 - y0);
            float* dst = out.pixels.data() + i * out_w * 4;
            for (std::size_t j = 0; j < out_w; ++j) {
                const std::size_t x0 = j * f, x1 = std::min<std::size_t>(x0 + f, w);
                const float n = rows_in * static_cast<float>(x1 - x0);
                for (int c = 0; c < 4; ++c) dst[j * 4 + c] = sums[j * 4 + c] / n;
            }
        }
    });
    return out;
}

LinearImage LinearImage::resized(std::uint32_t target_w, std::uint32_t target_h) const {
    if (target_w == 0) target_w = 1;
    if (target_h == 0) target_h = 1;
    if (target_w == width && target_h == height) return *this;
    // Nothing to sample from: the target size, all zeros.
    if (width == 0 || height == 0) return zeros(target_w, target_h);
    const bool growing = target_w > width || target_h > height;

    const auto horizontal = resize::axis_weights(width, target_w);
    LinearImage mid = uninitialised(target_w, height);  // every pixel written below
    const std::size_t src_row = std::size_t{width} * 4, mid_row = std::size_t{target_w} * 4;
    parallel::chunks(height, kRowChunk, [&](std::size_t begin, std::size_t end) {
        std::vector<float> scratch(growing ? src_row : 0);
        for (std::size_t y = begin; y < end; ++y)
            resize::horizontal_row(std::span(pixels).subspan(y * src_row, src_row),
                                   std::span(mid.pixels).subspan(y * mid_row, mid_row), horizontal,
                                   growing, scratch);
    });

    const auto vertical = resize::axis_weights(height, target_h);
    LinearImage out = zeros(target_w, target_h);  // the vertical pass adds into it
    parallel::rows(target_h, [&](std::size_t y) {
        resize::vertical_row(std::span(out.pixels).subspan(y * mid_row, mid_row), vertical[y],
                             mid.pixels, mid_row, growing);
    });
    return out;
}

std::vector<std::uint16_t> LinearImage::to_srgb16() const {
    const std::size_t n = pixel_count();
    std::vector<std::uint16_t> out(n * 3);
    parallel::chunks(n, kPixelChunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            for (std::size_t c = 0; c < 3; ++c) {
                const float e = color::srgb_encode(numeric::clampf(pixels[i * 4 + c], 0.0f, 1.0f));
                out[i * 3 + c] = numeric::saturate<std::uint16_t>(std::round(e * 65535.0f));
            }
    });
    return out;
}

std::vector<std::uint8_t> LinearImage::to_srgba8() const {
    std::vector<std::uint8_t> out(pixel_count() * 4);
    srgba8_rows(0, height, out);
    return out;
}

void LinearImage::srgba8_rows(std::uint32_t first, std::uint32_t count,
                              std::span<std::uint8_t> out) const {
    const std::size_t at = std::size_t{first} * width, n = std::size_t{count} * width;
    check(std::size_t{first} + count <= height && out.size() == n * 4,
          "the 8-bit rows lie in the picture and fill their buffer");
    const float* in = pixels.data() + at * 4;
    const color::Srgb8Codes& code = color::srgb8_codes();
    parallel::chunks(n, kPixelChunk, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            for (std::size_t c = 0; c < 3; ++c) out[i * 4 + c] = code(in[i * 4 + c]);
            const float a = numeric::clampf(in[i * 4 + 3], 0.0f, 1.0f);
            out[i * 4 + 3] = numeric::saturate<std::uint8_t>(std::round(a * 255.0f));
        }
    });
}

}  // namespace orvan
