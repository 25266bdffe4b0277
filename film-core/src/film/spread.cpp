#include "film/spread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "film/lanes.h"
#include "parallel.h"
#include "support/big_buffer.h"
#include "support/check.h"
#include "support/numeric.h"

namespace orvan::spread {
namespace {

// Rows a work item of the blur passes; any split gives the same result.
constexpr std::size_t kRowsPerItem = 8;

RgbKernel same_in_all_channels(const std::vector<float>& taps) {
    RgbKernel k;
    k.taps.reserve(taps.size());
    for (float t : taps) k.taps.push_back({t, t, t});
    return k;
}

// Each tap as three lane patterns: 4 pixels of RGB are 12 floats, so the
// channels repeat as (r g b r) (g b r g) (b r g b).
std::vector<lanes::F4> lane_taps(const std::vector<Rgb>& taps) {
    std::vector<lanes::F4> out;
    out.reserve(3 * taps.size());
    for (const Rgb& k : taps) {
        out.push_back(lanes::F4{k[0], k[1], k[2], k[0]});
        out.push_back(lanes::F4{k[1], k[2], k[0], k[1]});
        out.push_back(lanes::F4{k[2], k[0], k[1], k[2]});
    }
    return out;
}

// One output line of n pixels: out = k0 · centre + Σ over t ≥ 1 of
// k_t · (a_t + b_t), where source(t) gives the lines a_t and b_t (t = 0: the
// centre line twice). Runs of 8 pixels keep their sums in registers through
// all taps; every value is still summed centre first, then pair by pair.
template <class Source>
void blur_line(float* out, std::size_t n, const std::vector<Rgb>& k,
               const std::vector<lanes::F4>& lk, Source&& source) {
    constexpr std::size_t kRun = 8;  // pixels: 24 floats, six lanes of four
    const std::size_t taps = k.size();
    std::size_t x0 = 0;
    for (; x0 + kRun <= n; x0 += kRun) {
        lanes::F4 sum[6];
        const float* c = source(0).first + 3 * x0;
#pragma GCC unroll 6
        for (std::size_t j = 0; j < 6; ++j) sum[j] = lk[j % 3] * lanes::load(c + 4 * j);
        for (std::size_t t = 1; t < taps; ++t) {
            const auto [a, b] = source(t);
            const lanes::F4* kt = lk.data() + 3 * t;
#pragma GCC unroll 6
            for (std::size_t j = 0; j < 6; ++j)
                sum[j] +=
                    kt[j % 3] * (lanes::load(a + 3 * x0 + 4 * j) + lanes::load(b + 3 * x0 + 4 * j));
        }
        for (std::size_t j = 0; j < 6; ++j) lanes::store(out + 3 * x0 + 4 * j, sum[j]);
    }
    if (x0 == n) return;
    lanes::scale_rgb(out + 3 * x0, source(0).first + 3 * x0, k[0], n - x0);
    for (std::size_t t = 1; t < taps; ++t) {
        const auto [a, b] = source(t);
        lanes::add_pair_rgb(out + 3 * x0, a + 3 * x0, b + 3 * x0, k[t], n - x0);
    }
}

// The rows pass over h rows of w pixels of `stride` floats (colour first) from `in` into `out`
// (three floats a pixel): each row is first copied with its edge pixels repeated beyond both ends,
// so that the taps read p(clamp(x ± t)) without a test per tap.
void blur_rows(const float* in, std::size_t stride, float* out, std::size_t w, std::size_t h,
               const std::vector<Rgb>& k, const std::vector<lanes::F4>& lk) {
    parallel::chunks(h, kRowsPerItem, [&](std::size_t y0, std::size_t y1) {
        const std::size_t pad = k.size() - 1;
        std::vector<float> padded(3 * (w + 2 * pad));
        for (std::size_t y = y0; y < y1; ++y) {
            const float* row = in + stride * w * y;
            for (std::size_t i = 0; i < w + 2 * pad; ++i) {
                const std::size_t x = std::clamp(i, pad, pad + w - 1) - pad;
                std::copy_n(row + stride * x, 3, padded.data() + 3 * i);
            }
            const float* mid = padded.data() + 3 * pad;
            blur_line(out + 3 * w * y, w, k, lk, [&](std::size_t t) {
                return std::pair{mid - 3 * t, mid + 3 * t};
            });
        }
    });
}

// The separable blur of h rows of w pixels of `stride` floats (3, or 4 with alpha) from `in`
// into `out` of the same stride, which may be `in`; a pixel's floats past its colour are left
// as they are in `out`. The rows pass goes to a buffer of its own; the columns pass gathers each
// output row from the rows above and below it.
void blur(const float* in, float* out, std::size_t stride, std::size_t w, std::size_t h,
          const std::vector<Rgb>& k) {
    auto temp = big::uninitialised<float>(3 * w * h);
    const float* const rows = temp.data();
    blur_rows(in, stride, temp.data(), w, h, k, lane_taps(k));
    parallel::chunks(h, kRowsPerItem, [&](std::size_t y0, std::size_t y1) {
        std::vector<float> line(stride == 3 ? 0 : 3 * w);
        for (std::size_t y = y0; y < y1; ++y) {
            float* sum = stride == 3 ? out + 3 * w * y : line.data();
            lanes::scale_rgb(sum, rows + 3 * w * y, k[0], w);
            for (std::size_t t = 1; t < k.size(); ++t) {
                const std::size_t above = y >= t ? y - t : 0;
                const std::size_t below = std::min(y + t, h - 1);
                lanes::add_pair_rgb(sum, rows + 3 * w * above, rows + 3 * w * below, k[t], w);
            }
            if (stride == 3) continue;
            float* row = out + stride * w * y;
            for (std::size_t x = 0; x < w; ++x) std::copy_n(sum + 3 * x, 3, row + stride * x);
        }
    });
}

void check_kernel(const RgbKernel& kernel) {
    check(!kernel.taps.empty() && kernel.taps.size() <= MAX_TAPS, "kernel must have 1 to 144 taps");
}

}  // namespace

std::optional<std::vector<float>> gaussian_kernel(float spread_um, float side) {
    const float sigma = spread_um / FRAME_WIDTH_UM * side;
    if (!(sigma >= SMALLEST_SPREAD_PX)) return std::nullopt;  // also NaN
    const std::size_t radius = std::min<std::size_t>(
        numeric::saturate<std::uint32_t>(std::ceil(3.0f * sigma)), MAX_RADIUS);
    std::vector<float> taps(radius + 1);
    for (std::size_t t = 0; t <= radius; ++t) {
        const float q = static_cast<float>(t) / sigma;
        taps[t] = std::exp(-0.5f * (q * q));
    }
    float outer = 0.0f;
    for (std::size_t t = 1; t <= radius; ++t) outer += taps[t];
    const float total = taps[0] + 2.0f * outer;
    for (float& t : taps) t /= total;
    return taps;
}

std::optional<LayerKernels> layer_kernels(float far_um, float spot_um, float side) {
    auto far = gaussian_kernel(far_um, side);
    if (!far) return std::nullopt;
    // NaN spot: std::min keeps the far spread, the spot is then the far kernel.
    auto spot = gaussian_kernel(std::min(far_um, spot_um), side);
    LayerKernels k;
    k.far = same_in_all_channels(*far);
    k.spot = same_in_all_channels(spot ? *spot : std::vector<float>{1.0f});
    return k;
}

std::optional<RgbKernel> scatter_kernel(float red_um, float green_um, float blue_um, float side) {
    const std::array<std::optional<std::vector<float>>, 3> channel = {
        gaussian_kernel(red_um, side), gaussian_kernel(green_um, side),
        gaussian_kernel(blue_um, side)};
    std::size_t length = 0;
    for (const auto& c : channel)
        if (c) length = std::max(length, c->size());
    if (length == 0) return std::nullopt;
    RgbKernel k;
    k.taps.assign(length, Rgb{0.0f, 0.0f, 0.0f});
    for (std::size_t c = 0; c < 3; ++c) {
        if (!channel[c]) {
            k.taps[0][c] = 1.0f;  // identity: the channel stays sharp
            continue;
        }
        for (std::size_t t = 0; t < channel[c]->size(); ++t) k.taps[t][c] = (*channel[c])[t];
    }
    return k;
}

void blur_layers(std::span<const Rgb> from, std::span<Rgb> to, std::size_t width,
                 const RgbKernel& kernel) {
    check(to.size() == from.size(), "buffer size must match dimensions");
    if (from.empty() || width == 0) {
        std::copy(from.begin(), from.end(), to.begin());
        return;
    }
    check(from.size() % width == 0, "buffer size must match dimensions");
    check_kernel(kernel);
    blur(from.data()->data(), to.data()->data(), 3, width, from.size() / width, kernel.taps);
}

void blur_layers(std::span<Rgb> picture, std::size_t width, const RgbKernel& kernel) {
    if (picture.empty() || width == 0) return;
    blur_layers(picture, picture, width, kernel);
}

void blur_colours(std::span<float> pixels, std::size_t width, const RgbKernel& kernel) {
    if (pixels.empty() || width == 0) return;
    check(pixels.size() % (4 * width) == 0, "buffer size must match dimensions");
    check_kernel(kernel);
    blur(pixels.data(), pixels.data(), 4, width, pixels.size() / (4 * width), kernel.taps);
}

void around_map(std::span<const Rgb> own, std::span<Rgb> out, std::size_t width,
                const LayerKernels& kernels) {
    check(out.size() == own.size(), "buffer size must match dimensions");
    if (own.empty() || width == 0) {
        std::copy(own.begin(), own.end(), out.begin());
        return;
    }
    check(own.data() != out.data(), "the densities around need their own buffer");
    // The far spread goes straight into `out`, which is then finished in place.
    blur_layers(own, out, width, kernels.far);
    // The one-tap kernel [1] copies the picture exactly: no blur needed.
    const bool spot_is_copy =
        kernels.spot.taps.size() == 1 && kernels.spot.taps[0] == Rgb{1.0f, 1.0f, 1.0f};
    big::Vector<Rgb> spot;
    if (!spot_is_copy) {
        spot = big::uninitialised<Rgb>(own.size());
        blur_layers(own, spot, width, kernels.spot);
    }
    const std::size_t h = own.size() / width;
    parallel::chunks(h, kRowsPerItem, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * width; i < y1 * width; ++i) {
            const Rgb& s = spot_is_copy ? own[i] : spot[i];
            out[i] = around(own[i], out[i], s);
        }
    });
}

void around_map(std::span<Rgb> densities, std::size_t width, const LayerKernels& kernels) {
    if (densities.empty() || width == 0) return;
    const auto own =
        parallel::big_map(densities.size(), [&](std::size_t i) { return densities[i]; });
    around_map(own, densities, width, kernels);
}

}  // namespace orvan::spread
