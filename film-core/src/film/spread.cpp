#include "film/spread.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
    const std::size_t L = kernel.taps.size();
    const std::vector<Rgb>& k = kernel.taps;
    std::vector<Rgb> temp(picture.size(), Rgb{0.0f, 0.0f, 0.0f});
    float* const src = picture.data()->data();
    float* const tmp = temp.data()->data();

    // Rows: each row is padded with copies of its edge pixels so that the taps
    // read p(clamp(x ± t)) without a test per tap.
    parallel::chunks(h, kRowsPerItem, [&](std::size_t y0, std::size_t y1) {
        const std::size_t pad = L - 1;
        std::vector<float> padded(3 * (w + 2 * pad));
        for (std::size_t y = y0; y < y1; ++y) {
            const float* row = src + 3 * w * y;
            for (std::size_t i = 0; i < w + 2 * pad; ++i) {
                const std::size_t x = std::clamp(i, pad, pad + w - 1) - pad;
                std::copy_n(row + 3 * x, 3, padded.data() + 3 * i);
            }
            float* out = tmp + 3 * w * y;
            const float* mid = padded.data() + 3 * pad;
            lanes::scale_rgb(out, mid, k[0], w);
            for (std::size_t t = 1; t < L; ++t)
                lanes::add_pair_rgb(out, mid - 3 * t, mid + 3 * t, k[t], w);
        }
    });

    // Columns: whole output rows, gathered from the rows above and below.
    parallel::chunks(h, kRowsPerItem, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            float* out = src + 3 * w * y;
            lanes::scale_rgb(out, tmp + 3 * w * y, k[0], w);
            for (std::size_t t = 1; t < L; ++t) {
                const std::size_t above = y >= t ? y - t : 0;
                const std::size_t below = std::min(y + t, h - 1);
                lanes::add_pair_rgb(out, tmp + 3 * w * above, tmp + 3 * w * below, k[t], w);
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
