#pragma once
// A coloured filter in front of the lens: an even lens filter, a gel that
// tints mostly the bright parts, a graduated colour filter over the top of
// the frame, or a contrast filter of black-and-white film. Prepared once per
// render from the settings, applied to every pixel as the last step of the
// scene light (and by the sources of the glow and diffusion maps).

#include <array>
#include <cstdint>

#include "edit/frame.h"

namespace orvan {

struct EditParams;
using Rgb = std::array<float, 3>;

namespace pipeline {

inline constexpr float FILTER_STOPS = 2.0f;
inline constexpr float BW_FILTER_STOPS = 5.0f;

enum class FilterKind : std::uint8_t { lens = 0, gel = 1, graduated = 2, grey = 3 };

// `filter_kind` rounded halves away from zero (NaN 0); codes other than
// 0..3 act as the lens filter.
FilterKind filter_kind(float code);

struct ColourFilter {
    enum class Kind : std::uint8_t { none, lens, gel, graduated, grey };
    Kind kind = Kind::none;
    // Gains (lens, gel), passed light (graduated) or grey weights.
    Rgb values{1, 1, 1};

    bool operator==(const ColourFilter&) const = default;
};

ColourFilter prepare_colour_filter(const EditParams& p);

// The share of the graduated filters at v = y / height: 1 above the edge
// at `grad_nd_position`, 0 below it, a smooth step across the softness (a
// hard edge for softness ≤ 0).
float grad_nd_cover(float v, const EditParams& p);

// y is the pixel centre's row (row + 0.5). `None` returns the light bit for
// bit.
Rgb colour_filter(const ColourFilter& filter, const Rgb& rgb, float y, const Frame& frame,
                  const EditParams& p);

}  // namespace pipeline
}  // namespace orvan
