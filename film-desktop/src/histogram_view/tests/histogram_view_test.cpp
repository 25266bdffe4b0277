// The histogram view: its square-root bars, the clipping threshold, the
// indicators' reach and hover texts, and a click on an indicator.

#include "histogram_view/histogram_view.h"

#include <gtest/gtest.h>

#include "platform/tests/widget_frames.h"

namespace orvan::histogram_view {
namespace {

TEST(HistogramView, BarsOnASquareRootScale) {
    // The share of the tallest bin goes under the root: sqrt(25 / 100) = 0.5, and 0.5 × 70 = 35.
    EXPECT_FLOAT_EQ(bar_height(25, 100, 70), 35);  // a quarter: half the height
    EXPECT_FLOAT_EQ(bar_height(100, 100, 70), 70);
    EXPECT_FLOAT_EQ(bar_height(0, 0, 70), 0);  // all empty: no bars
    // A tallest bin of 0 is taken as 1, so the ratio stays finite: sqrt(1 / 1) × 70 = 70.
    EXPECT_FLOAT_EQ(bar_height(1, 0, 70), 70);
}

TEST(HistogramView, TheClippingThreshold) {
    EXPECT_FALSE(clipping(0.0004f));
    EXPECT_TRUE(clipping(0.0005f));
    EXPECT_FALSE(clipping(0));
}

TEST(HistogramView, IndicatorsReachSixPointsAroundTheirSquares) {
    const ImVec2 min(0, 0), max(300, 72);
    // The right square's centre is 9 in from x = 300, at 291, and half its side of 10 is 5, hence
    // 286 to 296. Vertically it spans 4 to 14.
    const Square right = indicator_square(Indicator::whites, min, max);
    EXPECT_FLOAT_EQ(right.min.x, 286);
    EXPECT_FLOAT_EQ(right.max.x, 296);
    EXPECT_FLOAT_EQ(right.min.y, 4);
    // The grown square starts at 286 − 6 = 280, so x = 281 still hits and x = 279 on the next line
    // misses.
    EXPECT_EQ(indicator_at(ImVec2(right.min.x - 5, 9), min, max), Indicator::whites);
    EXPECT_EQ(indicator_at(ImVec2(right.min.x - 7, 9), min, max), std::nullopt);
    // Both squares share their vertical span, so the right one's lower edge serves for the left: y
    // = 14 + 5 = 19 lies within the reach of 20.
    EXPECT_EQ(indicator_at(ImVec2(9, right.max.y + 5), min, max), Indicator::blacks);
    EXPECT_EQ(indicator_at(ImVec2(150, 9), min, max), std::nullopt);
}

TEST(HistogramView, HoverTexts) {
    Histogram h;
    // A share of 0.0126 is 1.26 %, which one decimal rounds to 1.3.
    h.clipped_white = 0.0126f;
    h.clipped_black = 0;
    EXPECT_EQ(hover_text(Indicator::whites, h, false),
              "1.3% clipped white. Click to show clipped areas on the photo.");
    EXPECT_EQ(hover_text(Indicator::blacks, h, true),
              "0.0% clipped black. Click to hide clipped areas on the photo.");
}

class HistogramFrames : public testing_widgets::WidgetFrames {};

TEST_F(HistogramFrames, AClickOnAnIndicatorAsksForTheSwitch) {
    std::optional<Histogram> h = Histogram{};
    h->bars[0][10] = 40;
    bool asked = false;
    ImVec2 min;
    // The body may run for several frames per click, so `asked` gathers the results with |= and
    // one later false cannot hide a hit.
    const auto body = [&] {
        min = ImGui::GetCursorScreenPos();
        asked |= histogram_view(300, h, false);
    };
    // `min` is filled in by the body, so it has to run before the click positions are worked out
    // from it.
    settle(body);
    click(ImVec2(min.x + 150, min.y + 30), body);
    EXPECT_FALSE(asked);
    click(ImVec2(min.x + 300 - 9, min.y + 9), body);
    EXPECT_TRUE(asked);
    // Without a histogram the corners take no clicks.
    h.reset();
    // `asked` only gathers, so it is cleared here or the earlier hit would still show.
    asked = false;
    click(ImVec2(min.x + 9, min.y + 9), body);
    EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace orvan::histogram_view
