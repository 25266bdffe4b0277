#include "film/spread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "film/lanes.h"
#include "parallel.h"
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

// The rows pass over h rows of w pixels from `in` into `out`: each row is first copied with its
// edge pixels repeated beyond both ends, so that the taps read p(clamp(x ± t)) without a test per
// tap.
void blur_rows(const float* in, float* out, std::size_t w, std::size_t h, const std::vector<Rgb>& k,
               const std::vector<lanes::F4>& lk) {
    parallel::chunks(h, kRowsPerItem, [&](std::size_t y0, std::size_t y1) {
        const std::size_t pad = k.size() - 1;
        std::vector<float> padded(3 * (w + 2 * pad));
        for (std::size_t y = y0; y < y1; ++y) {
            const float* row = in + 3 * w * y;
            for (std::size_t i = 0; i < w + 2 * pad; ++i) {
                const std::size_t x = std::clamp(i, pad, pad + w - 1) - pad;
                std::copy_n(row + 3 * x, 3, padded.data() + 3 * i);
            }
            const float* mid = padded.data() + 3 * pad;
            blur_line(out + 3 * w * y, w, k, lk, [&](std::size_t t) {
                return std::pair{mid - 3 * t, mid + 3 * t};
            });
        }
    });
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

void blur_layers(std::span<Rgb> picture, std::size_t width, const RgbKernel& kernel) {
    if (picture.empty() || width == 0) return;
    check(picture.size() % width == 0, "buffer size must match dimensions");
    check(!kernel.taps.empty() && kernel.taps.size() <= MAX_TAPS, "kernel must have 1 to 144 taps");
    const std::size_t w = width;
    const std::size_t h = picture.size() / width;
    const std::vector<Rgb>& k = kernel.taps;
    float* const data = picture.data()->data();
    std::vector<float> temp(3 * picture.size());
    const float* const rows = temp.data();
    blur_rows(data, temp.data(), w, h, k, lane_taps(k));
    // Columns: whole output rows, gathered from the rows above and below.
    parallel::chunks(h, kRowsPerItem, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            float* out = data + 3 * w * y;
            lanes::scale_rgb(out, rows + 3 * w * y, k[0], w);
            for (std::size_t t = 1; t < k.size(); ++t) {
                const std::size_t above = y >= t ? y - t : 0;
                const std::size_t below = std::min(y + t, h - 1);
                lanes::add_pair_rgb(out, rows + 3 * w * above, rows + 3 * w * below, k[t], w);
            }
        }
    });
}

void around_map(std::span<Rgb> densities, std::size_t width, const LayerKernels& kernels) {
    if (densities.empty() || width == 0) return;
    std::vector<Rgb> far(densities.begin(), densities.end());
    blur_layers(far, width, kernels.far);
    // The one-tap kernel [1] copies the picture exactly: no blur needed.
    const bool spot_is_copy =
        kernels.spot.taps.size() == 1 && kernels.spot.taps[0] == Rgb{1.0f, 1.0f, 1.0f};
    std::vector<Rgb> spot;
    if (!spot_is_copy) {
        spot.assign(densities.begin(), densities.end());
        blur_layers(spot, width, kernels.spot);
    }
    const std::size_t h = densities.size() / width;
    parallel::chunks(h, kRowsPerItem, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t i = y0 * width; i < y1 * width; ++i) {
            const Rgb& s = spot_is_copy ? densities[i] : spot[i];
            densities[i] = around(densities[i], far[i], s);
        }
    });
}

}  // namespace orvan::spread
