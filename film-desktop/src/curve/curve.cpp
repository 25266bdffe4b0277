/*
 * Draws and edits two kinds of tone graph with Dear ImGui: five fixed columns whose heights move,
 * and a free list of points joined by a spline. Each editor lays down one invisible button,
 * gathers the pointer's state into a Frame, applies the edit, then paints from the edited values,
 * so a change shows in the frame that made it. The small functions between screen and curve space
 * hold the arithmetic and touch no widget. Between frames only the Drag record survives, filed
 * under the button's id; the caller owns the curve data.
 */
#include "curve/curve.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/theme.h"
#include "edit/stages/curves.h"
#include "edit/stages/tone_curve.h"
#include "platform/cursors.h"
#include "platform/fonts.h"
#include "platform/ui_memory.h"
#include "sliders/colours.h"

namespace orvan::curve {

namespace {

// Equal x values fail as well as falling ones, and so does a NaN or infinite coordinate. An empty
// or single-point list passes, so the caller must check the length itself.
bool strictly_rising(std::span<const CurvePoint> points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
        if (i > 0 && !(points[i].x > points[i - 1].x)) return false;
    }
    return true;
}

// The NaN test comes first because std::clamp would hand a NaN straight back: its comparisons are
// all false. Infinities clamp to the ends as usual.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Handle k belongs to point k, so an index returned by hit() can be used on the point list
// directly.
std::vector<ImVec2> handles_of(std::span<const CurvePoint> points, const Plot& plot) {
    std::vector<ImVec2> out;
    out.reserve(points.size());
    for (const CurvePoint& p : points) out.push_back(plot.at(p));
    return out;
}

// Heights fit for drawing: a NaN height shows as its straight value.
ToneRow drawable(const ToneRow& heights) {
    // Works on a copy: a bad height is replaced for drawing only, and the caller's row keeps it
    // until an edit overwrites it.
    ToneRow h = heights;
    for (std::size_t i = 0; i < h.size(); ++i)
        if (!std::isfinite(h[i])) h[i] = STRAIGHT[i];
    return h;
}

// The frame every editor paints first: the plot's ground, its grid, the
// diagonal and the frame line.
void paint_frame(ImDrawList* d, const Plot& plot, const sliders::WidgetColours& c) {
    d->AddRectFilled(plot.min, plot.max, c.extreme_background);
    for (const float f : {0.25f, 0.5f, 0.75f}) {
        // The half puts a line of width 1 on the centre of a pixel column instead of across two.
        // With the plot at 6 and 200 wide, the first line falls at floor(56) + 0.5 = 56.5.
        const float x = std::floor(plot.min.x + f * plot.width()) + 0.5f;
        const float y = std::floor(plot.max.y - f * plot.height()) + 0.5f;
        d->AddLine(ImVec2(x, plot.min.y), ImVec2(x, plot.max.y), c.line, 1);
        d->AddLine(ImVec2(plot.min.x, y), ImVec2(plot.max.x, y), c.line, 1);
    }
    d->AddLine(ImVec2(plot.min.x, plot.max.y), ImVec2(plot.max.x, plot.min.y),
               sliders::faded(c.weak_text, 0.5f), 1);
    d->AddRect(plot.min, plot.max, c.line, 0, 0, 1);
}

void paint_handle(ImDrawList* d, ImVec2 at, float half, ImU32 outline, ImU32 fill) {
    const ImVec2 a(at.x - half, at.y - half), b(at.x + half, at.y + half);
    d->AddRectFilled(a, b, fill);
    // A 2-point outline inside the square's edge.
    d->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(b.x - 0.5f, b.y - 0.5f), outline, 0, 0, 2);
}

void polyline(ImDrawList* d, const std::vector<ImVec2>& points, ImU32 colour, float thickness) {
    d->AddPolyline(points.data(), static_cast<int>(points.size()), colour, ImDrawFlags_None,
                   thickness);
}

void readout(const std::string& text, platform::cursors::Cursor cursor) {
    // The text goes through "%s" so that a percent sign in it could not be read as a format.
    ImGui::SetTooltip("%s", text.c_str());
    platform::cursors::show(cursor);
}

// The editors' widget: the frame as a button that senses clicks and drags.
struct Frame {
    Plot plot;
    ImVec2 min, max;
    ImGuiID id = 0;
    // States of this one frame. `pressed` and `released` mark the single frame where the button
    // became active or stopped being so; `active` holds in between, while the left button is down.
    bool clicked = false, hovered = false, active = false, pressed = false, released = false,
         double_clicked = false, moved = false;
};

// The IsItem queries and GetItemID speak of the last submitted item, so they must stay after
// InvisibleButton with no other widget between them.
Frame frame(const char* name) {
    Frame f;
    const ImVec2 size = frame_size(ImGui::GetContentRegionAvail().x);
    f.min = ImGui::GetCursorScreenPos();
    f.max = ImVec2(f.min.x + size.x, f.min.y + size.y);
    f.clicked = ImGui::InvisibleButton(name, size);
    f.id = ImGui::GetItemID();
    f.plot = plot_of(f.min, size);
    const ImGuiIO& io = ImGui::GetIO();
    f.hovered = ImGui::IsItemHovered();
    f.active = ImGui::IsItemActive() && io.MouseDown[0];
    f.pressed = ImGui::IsItemActivated();
    f.released = ImGui::IsItemDeactivated();
    f.double_clicked = f.hovered && io.MouseDoubleClicked[0];
    // A press that does not move drags nothing: a click on a point leaves it
    // (and the press's own frame carries the pointer's way there).
    f.moved =
        ImGui::IsMousePosValid() && !f.pressed && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0);
    return f;
}

// The handle drawn large and read out: the dragged one while it exists, else
// the one under the pointer; handles.size() for none. A plain index rather than an
// optional: comparing an empty optional in the paint loop had the optimiser
// test its unset value before its flag.
std::size_t shown_handle(const Frame& f, bool dragging, std::size_t dragged,
                         std::span<const ImVec2> handles) {
    // The dragged handle wins even when the pointer has left it, as happens when its height is
    // held at the plot's edge and the pointer goes on.
    if (dragging && dragged < handles.size()) return dragged;
    if (!f.hovered) return handles.size();
    const std::optional<std::size_t> under = hit(handles, ImGui::GetIO().MousePos);
    return under ? *under : handles.size();
}

}  // namespace

// A width of 250 gives 250 × 200; 344 gives 320 × 256. The lower limit also keeps the plot at
// least 148 × 116 after its inset, so the divisions by its width and height never meet zero in the
// editors.
ImVec2 frame_size(float available_width) {
    const float w = std::clamp(available_width, 160.0f, 320.0f);
    return ImVec2(w, 0.8f * w);
}

// Screen y grows downwards and curve y upwards, hence the subtraction from max.y. In a 200 × 200
// plot at (6, 6), the point (0.25, 0.5) lands on (56, 106).
ImVec2 Plot::at(CurvePoint p) const {
    return ImVec2(min.x + p.x * width(), max.y - p.y * height());
}

CurvePoint Plot::point(ImVec2 s) const {
    return {(s.x - min.x) / width(), (max.y - s.y) / height()};
}

// The inset of 6 equals half the largest handle, so one centred on a corner of the plot still fits
// inside the clip rectangle of the frame.
Plot plot_of(ImVec2 frame_min, ImVec2 frame_size) {
    return {ImVec2(frame_min.x + 6, frame_min.y + 6),
            ImVec2(frame_min.x + frame_size.x - 6, frame_min.y + frame_size.y - 6)};
}

std::optional<std::size_t> hit(std::span<const ImVec2> handles, ImVec2 at) {
    std::optional<std::size_t> best;
    float best_distance = HIT_RADIUS;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        // `!best` lets in a first handle at exactly 16, which the strict comparison with the
        // starting distance would refuse.
        const float distance = std::hypot(handles[i].x - at.x, handles[i].y - at.y);
        // Strictly nearer replaces: the lower index wins a tie.
        if (distance <= HIT_RADIUS && (!best || distance < best_distance)) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

// The columns stand at x = 0, 0.25, 0.5, 0.75 and 1; only the heights vary.
std::array<ImVec2, 5> print_handles(const ToneRow& heights, const Plot& plot) {
    const ToneRow h = drawable(heights);
    std::array<ImVec2, 5> out;
    for (std::size_t i = 0; i < 5; ++i) out[i] = plot.at({static_cast<float>(i) / 4, h[i]});
    return out;
}

// The pointer's x plays no part. In a plot from y 6 to 206, a pointer at 106 gives 0.5 and one at
// -40 gives 1.
float dragged_height(const Plot& plot, float pointer_y) {
    return clamp01((plot.max.y - pointer_y) / plot.height());
}

// std::round takes halves away from zero before formatting, which alone would round them to even:
// a height of 0.125 reads 13, not 12.
std::string print_readout(std::size_t handle, float height) {
    return fmt::format("{}: {:.0f} → {:.0f}", ZONES[std::min<std::size_t>(handle, 4)],
                       static_cast<double>(handle) * 25, std::round(height * 100.0));
}

// The tangents depend on the heights alone, so they are worked out once for all samples. With 64
// steps, every sixteenth sample falls on a handle's column, so the line passes through the
// handles.
std::vector<ImVec2> print_curve_points(const ToneRow& heights, const Plot& plot) {
    const ToneRow h = drawable(heights);
    const ToneRow m = pipeline::curve_tangents(h);
    std::vector<ImVec2> out;
    out.reserve(65);
    for (int j = 0; j <= 64; ++j) {
        const float x = static_cast<float>(j) / 64;
        out.push_back(plot.at({x, clamp01(pipeline::curve_at(h, m, x))}));
    }
    return out;
}

// Returns a copy that the editor may change freely. `tidy` is declared outside the branch because
// `used` may view its points until the final copy is made. The length is checked last, so whatever
// the tidying leaves, callers get at least two points.
std::vector<CurvePoint> working_list(const PointCurve& curve) {
    std::span<const CurvePoint> used = curve.used_points();
    PointCurve tidy;
    if (!strictly_rising(used)) {
        // A record not made by the curve builder (a hand-edited file): tidied
        // the builder's way before it is drawn or edited.
        tidy = PointCurve::from_points(used);
        used = tidy.used_points();
    }
    if (used.size() < 2) return {{0, 0}, {1, 1}};
    return {used.begin(), used.end()};
}

// Only the screen x matters: the height is read off the spline through the present points, so the
// new point starts on the line wherever the click was. On any refusal the list is untouched.
std::optional<std::size_t> insert_at(std::vector<CurvePoint>& points, float screen_x,
                                     const Plot& plot) {
    if (points.size() > 15 || points.size() < 2) return std::nullopt;
    const float x = clamp01((screen_x - plot.min.x) / plot.width());
    const float y = clamp01(Spline::through_points<CurvePoint>(points).at(x));
    // Finds the first point at or right of x, so the neighbours are `index - 1` and `index`. The
    // check for the two ends must come before the gap test, which reads both.
    const auto at = std::lower_bound(points.begin(), points.end(), x,
                                     [](const CurvePoint& p, float v) { return p.x < v; });
    const auto index = static_cast<std::size_t>(at - points.begin());
    if (index == 0 || index == points.size()) return std::nullopt;
    if (std::fabs(points[index].x - x) <= GAP || std::fabs(points[index - 1].x - x) <= GAP)
        return std::nullopt;
    points.insert(at, CurvePoint{x, y});
    return index;
}

// Expects the list in x order and keeps it so, which is what lets a drag's index name the same
// point from one frame to the next.
bool drag_point(std::vector<CurvePoint>& points, std::size_t i, ImVec2 pointer, const Plot& plot) {
    if (i >= points.size()) return false;
    const CurvePoint u = plot.point(pointer);
    // An end point has no neighbour on its outer side, so 0 or 1 bounds it there. It may move
    // inwards like the others.
    const float lo = i > 0 ? points[i - 1].x + GAP : 0.0f;
    const float hi = i + 1 < points.size() ? points[i + 1].x - GAP : 1.0f;
    // std::clamp needs its lower limit not above its upper one, and neighbours closer than two
    // gaps would break that. Between 0.50 and 0.515 the limits are 0.51 and 0.505, so the point is
    // held at 0.51.
    const CurvePoint moved{std::clamp(clamp01(u.x), lo, std::max(lo, hi)), clamp01(u.y)};
    if (moved == points[i]) return false;
    points[i] = moved;
    return true;
}

// The second test also turns away an index past the end. Since both ends stay, a list of two never
// shrinks.
bool remove_point(std::vector<CurvePoint>& points, std::size_t i) {
    if (i == 0 || i + 1 >= points.size()) return false;
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

std::string point_readout(CurvePoint p) {
    return fmt::format("{:.0f} → {:.0f}", std::round(p.x * 255.0), std::round(p.y * 255.0));
}

// The spline needs two points; with fewer the result is empty and nothing is drawn.
std::vector<ImVec2> spline_points(std::span<const CurvePoint> points, const Plot& plot) {
    std::vector<ImVec2> out;
    if (points.size() < 2) return out;
    const Spline s = Spline::through_points(points);
    out.reserve(97);
    for (int j = 0; j <= 96; ++j) {
        const float x = static_cast<float>(j) / 96;
        out.push_back(plot.at({x, clamp01(s.at(x))}));
    }
    return out;
}

// Input is applied in a fixed order: press, move, release, double-click. The second press of a
// double-click therefore first starts a drag, which the double-click branch then cancels.
bool draw(ToneRow& heights) {
    const Frame f = frame("print_curve");
    const ImGuiIO& io = ImGui::GetIO();
    Drag& drag = ui_memory::record<Drag>(ui_memory::id("print_curve_drag", std::uint64_t{f.id}));
    bool changed = false;
    if (f.pressed) {
        // A press away from the handles clears the record, so moving on with the button held drags
        // nothing.
        const auto i = hit(print_handles(heights, f.plot), io.MousePos);
        drag = i ? Drag{true, *i} : Drag{};
    }
    if (f.active && f.moved && drag.dragging && drag.index < 5) {
        const float h = dragged_height(f.plot, io.MousePos.y);
        // A NaN height compares unequal to any number, so dragging its handle always replaces it
        // and reports a change.
        if (h != heights[drag.index]) {
            heights[drag.index] = h;
            changed = true;
        }
    }
    if (f.released) drag.dragging = false;
    if (f.double_clicked) {
        if (const auto i = hit(print_handles(heights, f.plot), io.MousePos);
            i && heights[*i] != STRAIGHT[*i]) {
            heights[*i] = STRAIGHT[*i];
            changed = true;
        }
        // Still held: the reset handle must not follow the pointer after.
        drag.dragging = false;
        ImGui::ClearActiveID();
    }

    // Taken again after the edits; the positions used for the hit tests may be out of date by now.
    const auto handles = print_handles(heights, f.plot);
    const std::size_t shown = shown_handle(f, drag.dragging && f.active, drag.index, handles);

    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    d->PushClipRect(f.min, f.max, true);
    paint_frame(d, f.plot, c);
    polyline(d, print_curve_points(heights, f.plot), c.accent, 2);
    for (std::size_t i = 0; i < handles.size(); ++i)
        paint_handle(d, handles[i], shown == i ? 6.0f : 4.5f, c.accent, c.extreme_background);
    d->PopClipRect();
    if (shown < handles.size())
        readout(print_readout(shown, drawable(heights)[shown]),
                platform::cursors::Cursor::vertical_resize);
    return changed;
}

// The list is built anew from the curve each frame and written back only after an edit, so showing
// a curve never alters it. The index in `drag` outlives the list, so it relies on the x order that
// insert_at and drag_point keep.
bool edit_points(PointCurve& curve, ImU32 colour, std::span<const Behind> others) {
    const Frame f = frame("point_curve");
    const ImGuiIO& io = ImGui::GetIO();
    Drag& drag = ui_memory::record<Drag>(ui_memory::id("point_curve_drag", std::uint64_t{f.id}));
    std::vector<CurvePoint> points = working_list(curve);
    bool changed = false;
    if (f.pressed) {
        const ImVec2 at = io.MouseClickedPos[0];
        // An existing point has precedence over a new one: a press within its hit radius grabs it.
        if (const auto i = hit(handles_of(points, f.plot), at)) {
            drag = {true, *i};
        } else if (const auto inserted = insert_at(points, at.x, f.plot)) {
            // The new point follows the pointer at once.
            drag = {true, *inserted};
            changed = true;
        } else {
            drag = {};
        }
    } else if (f.clicked && !hit(handles_of(points, f.plot), io.MousePos)) {
        // The release that ends a plain click also comes here. After a press at (0.4, 0.9) on a
        // straight curve the new point sits at (0.4, 0.4), out of reach of the pointer, and
        // insert_at refuses a second one because the x is the same.
        changed |= insert_at(points, io.MousePos.x, f.plot).has_value();
    }
    if (f.active && f.moved && drag.dragging)
        changed |= drag_point(points, drag.index, io.MousePos, f.plot);
    if (f.released) drag.dragging = false;
    if (f.double_clicked) {
        if (const auto i = hit(handles_of(points, f.plot), io.MousePos))
            changed |= remove_point(points, *i);
        // The drag's index may name another point now.
        drag.dragging = false;
        ImGui::ClearActiveID();
    }
    if (changed) curve = PointCurve::from_points(points);

    const auto handles = handles_of(points, f.plot);
    const std::size_t shown = shown_handle(f, drag.dragging && f.active, drag.index, handles);

    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    d->PushClipRect(f.min, f.max, true);
    paint_frame(d, f.plot, c);
    // The other channels are painted before the edited curve so that it lies on top. Identity
    // curves are left out, as the diagonal already shows their shape.
    for (const Behind& other : others)
        if (!other.curve.is_identity())
            polyline(d, spline_points(working_list(other.curve), f.plot),
                     sliders::faded(sliders::styled(other.colour), 0.45f), 1);
    const ImU32 own = sliders::styled(colour);
    polyline(d, spline_points(points, f.plot), own, 2);
    for (std::size_t i = 0; i < handles.size(); ++i)
        paint_handle(d, handles[i], shown == i ? 5.5f : 4.0f, own, c.extreme_background);
    d->PopClipRect();
    if (shown < points.size())
        readout(point_readout(points[shown]), platform::cursors::Cursor::open_hand);
    return changed;
}

std::array<ImU32, 4> channel_colours() {
    return {theme::current().accent.u32(), IM_COL32(224, 90, 74, 255), IM_COL32(90, 184, 90, 255),
            IM_COL32(90, 140, 224, 255)};
}

// Each entry holds its own copy of the curve, so the result may outlive the span. A `selected`
// above 3 leaves nothing out.
std::vector<Behind> other_curve_channels(std::uint32_t selected,
                                         std::span<const PointCurve, 4> curves,
                                         std::span<const ImU32, 4> colours) {
    std::vector<Behind> out;
    for (std::uint32_t i = 0; i < 4; ++i)
        if (i != selected) out.push_back({curves[i], colours[i]});
    return out;
}

void curve_channel_row(std::span<const PointCurve, 4> curves, std::uint32_t& channel,
                       std::span<const ImU32, 4> colours) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (i > 0) ImGui::SameLine(0, 4);
        const std::string shown =
            fmt::format("{}{}", CHANNELS[i], curves[i].is_identity() ? "" : " •");
        const bool selected = channel == i;
        // Kept in a constant because the click below may change `channel`, and the pop must match
        // the push. All and the selected channel keep the normal text colour.
        const bool coloured = i > 0 && !selected;
        if (coloured) ImGui::PushStyleColor(ImGuiCol_Text, colours[i]);
        // The id stays the channel's while the bullet comes and goes.
        const std::string label = fmt::format("{}###channel{}", shown, i);
        // The size comes from the visible text, without the "###" part that serves only as the id.
        if (ImGui::Selectable(label.c_str(), selected, 0, ImGui::CalcTextSize(shown.c_str())))
            channel = i;
        if (coloured) ImGui::PopStyleColor();
    }
}

void curve_straighten_row(std::uint32_t channel, std::span<PointCurve, 4> curves, bool& changed) {
    const std::uint32_t i = channel > 3 ? 0 : channel;
    const bool bent = !curves[i].is_identity();
    constexpr const char* BUTTON = "Straighten";
    const ImGuiStyle& style = ImGui::GetStyle();
    // The hint wraps before the button rather than push it out of the panel.
    const float button = ImGui::CalcTextSize(BUTTON).x + 2 * style.FramePadding.x;
    const float hint_width =
        ImGui::GetContentRegionAvail().x - (bent ? button + style.ItemSpacing.x : 0);
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 11));
    // The floor of 40 keeps the wrap position to the right of the cursor in a narrow panel, where
    // the space left beside the button may be negative.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(hint_width, 40.0f));
    ImGui::TextDisabled("Click to add a point, drag it, double-click to remove.");
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    if (!bent) return;
    ImGui::SameLine();
    if (ImGui::SmallButton(BUTTON)) {
        // `changed` is only ever set here, never cleared, so the caller must reset it. The button
        // disappears on the next frame, when `bent` is worked out again.
        curves[i] = PointCurve{};
        changed = true;
    }
}

}  // namespace orvan::curve
