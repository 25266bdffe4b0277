#pragma once
// Light spread inside the film as separable Gaussian blurs: the interlayer
// spread of the dye densities and the film's softness.
//
// Lengths are micrometres on a 36 mm frame; a length becomes pixels as
// µm / 36000 × the longer side of the picture. Kernels are one-sided, centre
// tap first, so the GPU blur pass uploads the very same taps; both blurs sum
// the centre first and then the symmetric pairs outwards, each pair added
// before it is multiplied by its tap.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace orvan::spread {

using Rgb = std::array<float, 3>;

inline constexpr float FRAME_WIDTH_UM = 36000.0f;
inline constexpr float SMALLEST_SPREAD_PX = 0.2f;
inline constexpr std::size_t MAX_RADIUS = 143;
inline constexpr std::size_t MAX_TAPS = MAX_RADIUS + 1;
// The caller's spread of the scattered light alone, on a 36 mm frame.
inline constexpr float SPOT_SPREAD_UM = 5.0f;

// One-sided taps of three channels (red, green, blue), centre first; each
// channel sums to 1 over the full two-sided kernel. 1 to 144 taps.
struct RgbKernel {
    std::vector<Rgb> taps;
};

// The two kernels of the layer spread: the interlayer spread and the
// scattered light alone.
struct LayerKernels {
    RgbKernel far;
    RgbKernel spot;
};

// One-sided Gaussian taps for a spread in µm on a picture whose longer side is
// `side` pixels; none when the spread is under 0.2 px or not a number.
std::optional<std::vector<float>> gaussian_kernel(float spread_um, float side);

// The layer spread's kernels; none when the far kernel is none. A spot kernel
// that would be none is the one tap [1].
std::optional<LayerKernels> layer_kernels(float far_um, float spot_um, float side);

// Film softness per channel; none when all three channels are under 0.2 px.
// A channel under 0.2 px passes unblurred.
std::optional<RgbKernel> scatter_kernel(float red_um, float green_um, float blue_um, float side);

// Blurs a row-major picture of RGB triples, `width` a row, in place: rows,
// then columns, positions beyond the picture clamped to its edge. An empty
// picture or a width of 0 is left as it is. The picture holds whole rows.
void blur_layers(std::span<Rgb> picture, std::size_t width, const RgbKernel& kernel);
// The same blur of `from` into `to`, of the same length (which may be `from`).
void blur_layers(std::span<const Rgb> from, std::span<Rgb> to, std::size_t width,
                 const RgbKernel& kernel);
// The same blur of the colours of RGBA pixels (four floats each, `width` a
// row) in place; alpha is left as it is.
void blur_colours(std::span<float> pixels, std::size_t width, const RgbKernel& kernel);

// The density around a texel: its own density plus what the far spread brings
// minus what the scattered light alone brings.
inline Rgb around(const Rgb& own, const Rgb& far, const Rgb& spot) {
    return {(far[0] - spot[0]) + own[0], (far[1] - spot[1]) + own[1], (far[2] - spot[2]) + own[2]};
}

// Replaces every texel of a density map by the density around it.
void around_map(std::span<Rgb> densities, std::size_t width, const LayerKernels& kernels);
// The densities around each texel of `own` into `out`, a buffer of the same
// length apart from `own`.
void around_map(std::span<const Rgb> own, std::span<Rgb> out, std::size_t width,
                const LayerKernels& kernels);

}  // namespace orvan::spread
