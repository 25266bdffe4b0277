#pragma once
// The histogram of the current preview: red, green and blue bars on a
// square-root scale, with two clipping indicators in its top corners
// (blacks left, whites right) that light up when at least 0.05 % of the
// pixels are clipped. A click on an indicator asks the caller to switch the
// painting of clipped areas on the photo; the view changes nothing itself.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "edit/analysis/histogram.h"

namespace orvan::histogram_view {

inline constexpr float HEIGHT = 72;
// The share of clipped pixels from which an indicator shows its colour.
inline constexpr float CLIPPING = 0.0005f;

enum class Indicator : std::uint8_t { blacks = 0, whites = 1 };

// A bar's height for a bin count on the square-root scale, the tallest bin
// (0 counts as 1) reaching the full height.
float bar_height(std::uint32_t count, std::uint32_t tallest, float height);

// Whether an indicator shows its clipping colour for a share.
bool clipping(float share);

// The indicator squares (10 × 10, centred 9 in from their side and 9 below
// the top) of a view over [min, max].
struct Square {
    ImVec2 min, max;
};
Square indicator_square(Indicator which, ImVec2 min, ImVec2 max);

// The indicator whose square, grown by 6 points, holds the point.
std::optional<Indicator> indicator_at(ImVec2 point, ImVec2 min, ImVec2 max);

// "{:.1}% clipped {}. Click to {} clipped areas on the photo."
std::string hover_text(Indicator which, const Histogram& histogram, bool show_clipping);

// Takes a `width` × 72 area; true when a click landed on an indicator.
bool histogram_view(float width, const std::optional<Histogram>& histogram, bool show_clipping);

void paint(ImDrawList* painter, ImVec2 min, ImVec2 max, const std::optional<Histogram>& histogram,
           bool show_clipping);

}  // namespace orvan::histogram_view
