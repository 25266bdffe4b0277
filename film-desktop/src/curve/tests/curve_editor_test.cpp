// The curve editors: hit tests, insertion and its refusals, the limits of a
// drag, removal, the read-outs, and the editors driven in headless frames.

#include <gtest/gtest.h>

#include <array>

#include "curve/curve.h"
#include "platform/tests/widget_frames.h"

namespace orvan::curve {
namespace {

const Plot PLOT = plot_of(ImVec2(0, 0), ImVec2(212, 212));  // a 200 × 200 plot at 6, 6

std::vector<CurvePoint> diagonal() { return {{0, 0}, {1, 1}}; }

TEST(Curve, TheFrameAndItsPlot) {
    EXPECT_EQ(frame_size(344).x, 320);
    EXPECT_EQ(frame_size(100).x, 160);
    EXPECT_FLOAT_EQ(frame_size(250).y, 200);
    EXPECT_FLOAT_EQ(PLOT.min.x, 6);
    EXPECT_FLOAT_EQ(PLOT.width(), 200);
    // 6 + 0.25 × 200 = 56 across, and 206 - 0.5 × 200 = 106 down.
    EXPECT_FLOAT_EQ(PLOT.at({0.25f, 0.5f}).x, 56);
    EXPECT_FLOAT_EQ(PLOT.at({0.25f, 0.5f}).y, 106);
}

TEST(Curve, TheNearestHandleWithinSixteenPointsAndTheLowerOnATie) {
    const std::array<ImVec2, 3> handles = {ImVec2(10, 10), ImVec2(30, 10), ImVec2(100, 100)};
    EXPECT_EQ(hit(handles, ImVec2(20, 10)), 0u);  // a tie
    EXPECT_EQ(hit(handles, ImVec2(21, 10)), 1u);
    // Exactly 16 away: the radius itself still counts, and one point further is a miss.
    EXPECT_EQ(hit(handles, ImVec2(100, 116)), 2u);
    EXPECT_EQ(hit(handles, ImVec2(100, 117)), std::nullopt);
    EXPECT_EQ(hit({}, ImVec2(0, 0)), std::nullopt);
}

TEST(Curve, AClickAddsAPointOnTheCurveBetweenItsEnds) {
    std::vector<CurvePoint> points = diagonal();
    // Only x is taken from this position, so the 0 given for the height has no effect on the
    // inserted point.
    const auto at = insert_at(points, PLOT.at({0.3f, 0}).x, PLOT);
    ASSERT_EQ(at, 1u);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_NEAR(points[1].x, 0.3f, 1e-6f);
    EXPECT_NEAR(points[1].y, 0.3f, 1e-6f);  // on the diagonal
    // A point on the straight line does not bend it, so the curve still counts as doing nothing.
    EXPECT_TRUE(PointCurve::from_points(points).is_identity());
    // Within 0.01 of a point, or outside the ends: nothing.
    EXPECT_FALSE(insert_at(points, PLOT.at({0.305f, 0}).x, PLOT));
    EXPECT_FALSE(insert_at(points, PLOT.at({0.005f, 0}).x, PLOT));
    // Ten points left of the plot clamps to x = 0 and falls before every inner gap. Ten to the
    // right clamps to 1, where the search finds the last point itself and the gap test refuses.
    EXPECT_FALSE(insert_at(points, PLOT.at({0, 0}).x - 10, PLOT));
    EXPECT_FALSE(insert_at(points, PLOT.at({1, 0}).x + 10, PLOT));
    EXPECT_EQ(points.size(), 3u);
}

TEST(Curve, SixteenPointsTakeNoMore) {
    std::vector<CurvePoint> points;
    for (int i = 0; i < 16; ++i) points.push_back({i / 15.0f, i / 15.0f});
    // 0.03 lies between the points at 0 and 0.067, more than 0.01 from both, so the refusal can
    // come only from the count.
    EXPECT_FALSE(insert_at(points, PLOT.at({0.03f, 0}).x, PLOT));
    EXPECT_EQ(points.size(), 16u);
}

TEST(Curve, ADraggedPointStopsShortOfItsNeighbours) {
    std::vector<CurvePoint> points = {{0, 0}, {0.3f, 0.3f}, {0.6f, 0.6f}, {1, 1}};
    EXPECT_TRUE(drag_point(points, 1, PLOT.at({0.9f, 0.5f}), PLOT));
    // The neighbour at 0.6 less the gap of 0.01.
    EXPECT_NEAR(points[1].x, 0.59f, 1e-6f);
    EXPECT_NEAR(points[1].y, 0.5f, 1e-6f);
    EXPECT_TRUE(drag_point(points, 0, PLOT.at({0.8f, 1.5f}), PLOT));
    // The limit follows from the neighbour's new place: 0.59 - 0.01.
    EXPECT_NEAR(points[0].x, 0.58f, 1e-6f);  // the first moves sideways too
    EXPECT_EQ(points[0].y, 1);               // above the plot: 1
    EXPECT_FALSE(drag_point(points, 9, PLOT.at({0.5f, 0.5f}), PLOT));
    // The last point is dragged to where it already is, which must not count as a change.
    EXPECT_FALSE(drag_point(points, 3, PLOT.at({1, 1}), PLOT));  // no move
}

TEST(Curve, OnlyMiddlePointsAreRemoved) {
    std::vector<CurvePoint> points = {{0, 0}, {0.5f, 0.6f}, {1, 1}};
    EXPECT_FALSE(remove_point(points, 0));
    EXPECT_FALSE(remove_point(points, 2));
    EXPECT_TRUE(remove_point(points, 1));
    EXPECT_EQ(points.size(), 2u);
}

TEST(Curve, ReadOuts) {
    EXPECT_EQ(print_readout(2, 0.53f), "Mids: 50 → 53");
    EXPECT_EQ(print_readout(0, 0), "Blacks: 0 → 0");
    EXPECT_EQ(print_readout(4, 1), "Whites: 100 → 100");
    // 0.25 × 255 = 63.75 rounds to 64, and 0.2 × 255 is 51.
    EXPECT_EQ(point_readout({0.25f, 0.2f}), "64 → 51");
}

TEST(Curve, TheWorkingListOfACurve) {
    EXPECT_EQ(working_list(PointCurve{}).size(), 2u);
    const std::array<CurvePoint, 3> three = {{{0, 0.1f}, {0.5f, 0.6f}, {1, 0.9f}}};
    EXPECT_EQ(working_list(PointCurve::from_points(three)).size(), 3u);
    // A record out of order (not made by the builder) is tidied first.
    PointCurve muddled;
    // The fields are set directly, past from_points, so the x order 1, 0, 0.5 reaches working_list
    // as it stands.
    muddled.count = 3;
    muddled.points[0] = {1, 1};
    muddled.points[1] = {0, 0};
    muddled.points[2] = {0.5f, 0.7f};
    const auto list = working_list(muddled);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].x, 0);
    EXPECT_EQ(list[2].x, 1);
    EXPECT_EQ(spline_points(list, PLOT).size(), 97u);
    EXPECT_EQ(print_curve_points(STRAIGHT, PLOT).size(), 65u);
}

class CurveFrames : public testing_widgets::WidgetFrames {};

TEST_F(CurveFrames, APrintHandleDraggedAboveThePlotIsOneAndADoubleClickPutsItBack) {
    ToneRow heights = STRAIGHT;
    Plot plot{};
    const auto body = [&] {
        // Worked out before the editor moves the layout cursor, so the test aims at the very plot
        // the editor is about to use. It is valid only once the body has run.
        plot = plot_of(ImGui::GetCursorScreenPos(), frame_size(ImGui::GetContentRegionAvail().x));
        draw(heights);
    };
    settle(body);
    const ImVec2 mids = plot.at({0.5f, 0.5f});
    // Three points off the centre is still within the hit radius; a press that took over the
    // pointer's height at once would show in the next check.
    move(ImVec2(mids.x + 3, mids.y + 3), body);
    press(body);
    EXPECT_EQ(heights[2], 0.5f);  // a press alone moves nothing
    move(ImVec2(mids.x, plot.min.y - 40), body);
    release(body);
    EXPECT_EQ(heights[2], 1);
    EXPECT_EQ(heights[1], 0.25f);
    // The handle now stands at the top, so the double-click must be aimed there.
    move(plot.at({0.5f, 1}), body);
    press(body);
    release(body);
    press(body);
    release(body);
    EXPECT_EQ(heights[2], 0.5f);
}

TEST_F(CurveFrames, AClickAddsAPointADragMovesItADoubleClickRemovesIt) {
    PointCurve curve;
    Plot plot{};
    const auto body = [&] {
        plot = plot_of(ImGui::GetCursorScreenPos(), frame_size(ImGui::GetContentRegionAvail().x));
        edit_points(curve, IM_COL32(255, 255, 255, 255), {});
    };
    settle(body);
    click(plot.at({0.4f, 0.9f}), body);
    // Three and not four: the press adds the point, and the release of the same click must not add
    // another.
    ASSERT_EQ(curve.used(), 3u);
    EXPECT_NEAR(curve.points[1].x, 0.4f, 1e-3f);
    EXPECT_TRUE(curve.is_identity());  // on the diagonal until moved
    // The click was at height 0.9 but the point lies on the curve at 0.4, so the pointer has to go
    // there to grab it.
    move(plot.at({0.4f, 0.4f}), body);
    press(body);
    move(plot.at({0.45f, 0.7f}), body);
    release(body);
    EXPECT_FALSE(curve.is_identity());
    EXPECT_NEAR(curve.points[1].y, 0.7f, 1e-3f);
    move(plot.at({0.45f, 0.7f}), body);
    press(body);
    release(body);
    press(body);
    release(body);
    // The second press counts as the double-click and takes the middle point out, leaving the two
    // ends.
    EXPECT_EQ(curve.used(), 2u);
}

TEST_F(CurveFrames, StraightenShowsOnlyForACurveThatDoesSomething) {
    std::array<PointCurve, 4> curves{};
    const std::array<CurvePoint, 3> bent = {{{0, 0}, {0.5f, 0.7f}, {1, 1}}};
    curves[2] = PointCurve::from_points(bent);
    bool changed = false;
    bool shown = false;
    ImVec2 button;
    const auto body = [&] {
        curve_straighten_row(2, curves, changed);
        // The item queries see the last widget submitted, which is the hint when no button follows
        // it. The width tells the two apart.
        shown = ImGui::GetItemRectSize().x < 120;  // the button, not the hint
        button = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                        (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
    };
    settle(body);
    ASSERT_TRUE(shown);
    click(button, body);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(curves[2].is_identity());
    EXPECT_EQ(curves[2], PointCurve{});
    // The clicked frame had already decided to show the button, so its absence can be seen only
    // one frame later.
    frame(body);
    EXPECT_FALSE(shown);
}

TEST(Curve, TheOtherChannelsInOrder) {
    std::array<PointCurve, 4> curves{};
    // Marks the blue curve, so that the last check can tell that curves and colours stay paired.
    curves[3].count = 2;
    const std::array<ImU32, 4> colours = {1, 2, 3, 4};
    const auto others = other_curve_channels(1, curves, colours);
    ASSERT_EQ(others.size(), 3u);
    EXPECT_EQ(others[0].colour, 1u);
    EXPECT_EQ(others[1].colour, 3u);
    EXPECT_EQ(others[2].colour, 4u);
    EXPECT_EQ(others[2].curve.count, 2);
}

}  // namespace
}  // namespace orvan::curve
