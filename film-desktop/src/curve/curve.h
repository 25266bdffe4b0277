#pragma once
// The two graph editors of the Light section, with one frame and one way of
// handling the pointer. The print-curve editor (`draw`) moves the five
// heights of the print curve up and down; the point-curve editor
// (`edit_points`) adds, drags and removes the points of one point curve of
// the tone-curve panel. With them come the channel row that picks which of
// the four point curves is edited and the row under the point editor with
// its hint and its "Straighten" button.
//
// The arithmetic (hit tests, insertion, the limits of a drag, the read-outs
// and the sampled curves) is here apart from the toolkit; the editors feed
// it from the frame's input.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/settings/params.h"

namespace orvan::curve {

using ToneRow = std::array<float, 5>;

// A handle or point hits within this many points.
inline constexpr float HIT_RADIUS = 16;
// Dragged points keep this far (in x) from their neighbours.
inline constexpr float GAP = 0.01f;

inline constexpr std::array<std::string_view, 5> ZONES = {"Blacks", "Shadows", "Mids", "Lights",
                                                          "Whites"};
inline constexpr ToneRow STRAIGHT = {0, 0.25f, 0.5f, 0.75f, 1};

// The editors' frame: the available width clamped to 160..320, 0.8 times as
// high; the plot inside it inset by 6 points.
ImVec2 frame_size(float available_width);

struct Plot {
    ImVec2 min, max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    // A curve point (0..1 each) on the screen, and back (unclamped).
    ImVec2 at(CurvePoint p) const;
    CurvePoint point(ImVec2 screen) const;
};
Plot plot_of(ImVec2 frame_min, ImVec2 frame_size);

// The handle nearest a screen position among those within 16 points; the
// lower index on a tie.
std::optional<std::size_t> hit(std::span<const ImVec2> handles, ImVec2 at);

// A drag's state, kept from the press that started it to its end.
struct Drag {
    bool dragging = false;
    std::size_t index = 0;
};

// ---- Print curve ----

std::array<ImVec2, 5> print_handles(const ToneRow& heights, const Plot& plot);
// A dragged handle's height: the pointer's height in the plot, 0..1.
float dragged_height(const Plot& plot, float pointer_y);
// "Mids: 50 → 53": the zone, x in percent and the height × 100.
std::string print_readout(std::size_t handle, float height);
// 65 samples of the print curve (the pipeline's own), clamped to 0..1, on
// the screen.
std::vector<ImVec2> print_curve_points(const ToneRow& heights, const Plot& plot);

// ---- Point curve ----

// The points being edited: the curve's used points in x order, or (0, 0),
// (1, 1) for a curve of fewer than two; never more than 16.
std::vector<CurvePoint> working_list(const PointCurve& curve);
// A point inserted on the curve at a screen x; its index, or none when the
// list is full (16), the x lies outside the end points or within 0.01 of a
// neighbour.
std::optional<std::size_t> insert_at(std::vector<CurvePoint>& points, float screen_x,
                                     const Plot& plot);
// Moves point i under the pointer, x kept 0.01 inside its neighbours;
// true when it moved.
bool drag_point(std::vector<CurvePoint>& points, std::size_t i, ImVec2 pointer, const Plot& plot);
// Removes point i unless it is the first or the last; true when removed.
bool remove_point(std::vector<CurvePoint>& points, std::size_t i);
// "64 → 51": x and y × 255.
std::string point_readout(CurvePoint p);
// 97 samples of the spline through the points, clamped to 0..1, on the screen.
std::vector<ImVec2> spline_points(std::span<const CurvePoint> points, const Plot& plot);

// ---- The widgets ----

// The print-curve editor; true when a height changed this frame.
bool draw(ToneRow& heights);

// A curve drawn behind the edited one.
struct Behind {
    PointCurve curve;
    ImU32 colour;
};
// The point-curve editor of one curve in its colour, with the others behind
// it; true when the curve changed this frame.
bool edit_points(PointCurve& curve, ImU32 colour, std::span<const Behind> others);

// The tone-curve channels: 0 All, 1 Red, 2 Green, 3 Blue.
inline constexpr std::array<std::string_view, 4> CHANNELS = {"All", "Red", "Green", "Blue"};
// Their colours: the theme's accent for All, then red, green and blue.
std::array<ImU32, 4> channel_colours();
// The other three channels' curves with their colours, in channel order.
std::vector<Behind> other_curve_channels(std::uint32_t selected,
                                         std::span<const PointCurve, 4> curves,
                                         std::span<const ImU32, 4> colours);

// The four channel buttons in one line ("Red •" while its curve does
// something); a click selects the channel.
void curve_channel_row(std::span<const PointCurve, 4> curves, std::uint32_t& channel,
                       std::span<const ImU32, 4> colours);

// The hint and, while the selected curve does something, "Straighten", which
// empties it and sets `changed`. A channel above 3 counts as All.
void curve_straighten_row(std::uint32_t channel, std::span<PointCurve, 4> curves, bool& changed);

}  // namespace orvan::curve
