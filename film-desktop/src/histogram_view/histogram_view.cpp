/*
 * Draws a three-channel histogram with a clipping square in each top corner and reports clicks on
 * those squares. histogram_view reserves the area with an invisible button, then paint draws over
 * it. Painting and hit-testing both take their squares from indicator_square, so they agree. No
 * state is kept here: the caller passes show_clipping in and gets only a click result back.
 */
#include "histogram_view/histogram_view.h"

#include <fmt/format.h>

#include <cmath>

#include "sliders/colours.h"

namespace orvan::histogram_view {

namespace {

// Pixels added on each side of a square for the pointer, making a 10-pixel square a 22-pixel
// target.
constexpr float GROWN = 6;

ImU32 bar_colour(std::size_t channel) {
    // Premultiplied and translucent, so overlapping bars mix.
    switch (channel) {
        // Premultiplied components may not exceed their alpha, here 110.
        case 0:
            return sliders::from_premultiplied(99, 30, 26, 110);
        case 1:
            return sliders::from_premultiplied(39, 86, 39, 110);
        default:
            return sliders::from_premultiplied(35, 56, 104, 110);
    }
}

float share_of(Indicator which, const Histogram& h) {
    return which == Indicator::blacks ? h.clipped_black : h.clipped_white;
}

}  // namespace

// Square roots keep small counts visible: 25 against a tallest of 100 in a height of 80 gives 5 /
// 10 * 80 = 40, not 20. A tallest of 0 counts as 1 to avoid dividing by zero.
float bar_height(std::uint32_t count, std::uint32_t tallest, float height) {
    const double top = tallest == 0 ? 1.0 : static_cast<double>(tallest);
    return static_cast<float>(std::sqrt(static_cast<double>(count)) / std::sqrt(top) * height);
}

bool clipping(float share) { return share >= CLIPPING; }

Square indicator_square(Indicator which, ImVec2 min, ImVec2 max) {
    const float cx = which == Indicator::blacks ? min.x + 9 : max.x - 9, cy = min.y + 9;
    return {ImVec2(cx - 5, cy - 5), ImVec2(cx + 5, cy + 5)};
}

// Edges count as inside, and blacks win where the grown squares overlap in a narrow view.
std::optional<Indicator> indicator_at(ImVec2 p, ImVec2 min, ImVec2 max) {
    for (const Indicator which : {Indicator::blacks, Indicator::whites}) {
        const Square s = indicator_square(which, min, max);
        if (p.x >= s.min.x - GROWN && p.x <= s.max.x + GROWN && p.y >= s.min.y - GROWN &&
            p.y <= s.max.y + GROWN)
            return which;
    }
    return std::nullopt;
}

std::string hover_text(Indicator which, const Histogram& h, bool show_clipping) {
    return fmt::format("{:.1f}% clipped {}. Click to {} clipped areas on the photo.",
                       share_of(which, h) * 100.0f, which == Indicator::blacks ? "black" : "white",
                       show_clipping ? "hide" : "show");
}

void paint(ImDrawList* d, ImVec2 min, ImVec2 max, const std::optional<Histogram>& histogram,
           bool show_clipping) {
    const sliders::WidgetColours c = sliders::widget_colours();
    const float w = max.x - min.x, h = max.y - min.y;
    d->AddRectFilled(min, max, c.extreme_background);
    for (const float f : {0.25f, 0.5f, 0.75f})
        d->AddLine(ImVec2(std::floor(min.x + f * w) + 0.5f, min.y),
                   ImVec2(std::floor(min.x + f * w) + 0.5f, max.y), c.line, 1);
    d->AddRect(min, max, c.line, 0, 0, 1);
    // Without data the background, grid and frame still show.
    if (!histogram) return;
    // One maximum scales all three channels, so their heights can be compared.
    const std::uint32_t tallest = Histogram::tallest(*histogram);
    const float bin = w / static_cast<float>(histogram::BINS);
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const ImU32 colour = sliders::styled(bar_colour(channel));
        for (std::size_t i = 0; i < histogram::BINS; ++i) {
            const std::uint32_t count = histogram->bars[channel][i];
            if (count == 0) continue;
            const float x = min.x + static_cast<float>(i) * bin;
            // The tallest bar ends at min.y + 1, which keeps the bars off the top and bottom frame
            // lines.
            const float top = max.y - 1 - bar_height(count, tallest, h - 2);
            d->AddRectFilled(ImVec2(x, top), ImVec2(x + bin + 0.5f, max.y - 1), colour);
        }
    }
    for (const Indicator which : {Indicator::blacks, Indicator::whites}) {
        const Square s = indicator_square(which, min, max);
        const ImU32 lit =
            which == Indicator::blacks ? IM_COL32(60, 110, 255, 255) : IM_COL32(255, 60, 50, 255);
        // Drawn after the bars so that they can't cover the squares.
        d->AddRectFilled(
            s.min, s.max,
            clipping(share_of(which, *histogram)) ? sliders::styled(lit) : c.inactive_fill);
        if (show_clipping)
            d->AddRect(ImVec2(s.min.x - 2, s.min.y - 2), ImVec2(s.max.x + 2, s.max.y + 2), c.text,
                       0, 0, 1);
    }
}

bool histogram_view(float width, const std::optional<Histogram>& histogram, bool show_clipping) {
    // Read before the button is added, because that moves the cursor.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // InvisibleButton needs a width other than zero.
    const float w = std::max(width, 1.0f);
    const ImVec2 max(min.x + w, min.y + HEIGHT);
    const bool clicked = ImGui::InvisibleButton("histogram", ImVec2(w, HEIGHT));
    paint(ImGui::GetWindowDrawList(), min, max, histogram, show_clipping);
    // Also guards the dereference below.
    if (!histogram) return false;
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    const auto over = indicator_at(pointer, min, max);
    if (ImGui::IsItemHovered() && over)
        ImGui::SetTooltip("%s", hover_text(*over, *histogram, show_clipping).c_str());
    // Clicks elsewhere on the plot don't count.
    return clicked && over.has_value();
}

}  // namespace orvan::histogram_view
