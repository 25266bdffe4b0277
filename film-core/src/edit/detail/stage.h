#pragma once
// The detail stage of the render: noise reduction, sharpening and the
// Lightroom-style local tone tools (Dehaze, Texture, Clarity) on the
// lens-corrected picture, before any film processing. The passes run in a
// fixed order, each on the result of the one before, as the plan of the
// render says; the GPU's detail passes run the same order.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "edit/detail/filters.h"
#include "edit/detail/plan.h"
#include "edit/frame.h"

namespace orvan {

struct EditParams;
struct LinearImage;
namespace pipeline {
struct PhotoMeasures;
}

namespace detail {

inline constexpr float EPS = 1e-5f;
inline constexpr float CLARITY_CENTRE = -3.5f;
inline constexpr float CLARITY_MIDTONES = 2.0f;
inline constexpr float CLARITY_MAX_STOPS = 2.0f;
inline constexpr float SCENE_SOFT_CENTRE = -1.0f;
inline constexpr float SCENE_SOFT_WIDTH = 3.0f;
inline constexpr float SCENE_SOFTEN = 0.46f;
inline constexpr float SCENE_FLOOR = -8.0f;

// Changes red, green and blue of every pixel in place; alpha stays. A plan
// with nothing to do leaves the picture bit for bit.
void apply(LinearImage& image, const EditParams& params, const Frame& frame,
           const pipeline::PhotoMeasures& measures);

// apply in two halves, for a render session that keeps the first while
// Dehaze, Texture or Clarity move: `sharpened` is the noise reduction and
// sharpening, the picture's colours after them (none when the plan has
// nothing to do); `presence` the rest (the photo map's gains, Dehaze,
// Texture, Clarity), from those colours into `image`'s red, green and
// blue. apply is presence of sharpened.
std::optional<big::Vector<Rgb>> sharpened(const LinearImage& image, const EditParams& params,
                                          const Frame& frame,
                                          const pipeline::PhotoMeasures& measures);
void presence(big::Vector<Rgb> rgb, LinearImage& image, const EditParams& params,
              const Frame& frame, const pipeline::PhotoMeasures& measures);

// Whether sharpened reads none of the settings of Dehaze, Texture and
// Clarity (nor the exposure, which Texture and Clarity read) and always
// acts: the film on (no Lightroom tools) and noise reduction or sharpening
// on.
bool presence_apart(const EditParams& params);

// log2 of the scene light of the encoded luma, at least −8.
float scene_luma(const Rgb& rgb) noexcept;

// The colour ratio moved toward its guided estimate a · v + b by `mix`.
Rgb chroma_output(const Rgb& ratio, float v, const Texel& a, const Texel& b, float mix) noexcept;

// Half the difference of the neighbours at i − 1 and i + 1 of a line of n
// values `stride` apart, the ends clamped to the line.
float edge_slope(const float* line, std::size_t i, std::size_t n, std::size_t stride) noexcept;

// The sharpened brightness at pixel (x, y) of the blurred brightness.
float sharpen(float v, std::span<const float> blurred, std::size_t x, std::size_t y,
              std::size_t width, std::size_t height, const DetailPlan& plan) noexcept;

// Clarity on the log brightness u, from the box means of (u, u²) and of the
// coefficients (a, b).
Rgb clarity(const Rgb& rgb, float u, const Pair& moments, const Pair& coeffs,
            const DetailPlan& plan) noexcept;
// Lightroom's negative Clarity on scene light.
Rgb scene_clarity(const Rgb& rgb, float u, const Pair& coeffs, const DetailPlan& plan) noexcept;

}  // namespace detail
}  // namespace orvan
