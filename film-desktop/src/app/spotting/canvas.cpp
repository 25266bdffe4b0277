/*
 * Draws the spot tool and turns mouse input into edits of the spot list, once per frame.
 * `spot_canvas` maps the photo to the screen, draws the detail picture and rings, then handles a
 * new press and last a held button, so a press on a spot enters the drag step in the same call
 * with no movement yet. The choice, the drag, the next spot's settings and the cached picture live
 * in `app.spot_tool_active`; the spots live in `app.spots`, a shared const list edited through
 * `make_mut_spots`. `visualize` computes the picture on the CPU, and `view_texture` keeps it
 * between frames.
 */
#include "app/spotting/canvas.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/app.h"
#include "app/photo_view.h"
#include "app/theme.h"
#include "merge/features.h"

namespace orvan {

// An open section is not enough: `section_in_sight` also fails when the section is scrolled out of
// the inspector's view.
bool App::spot_canvas_showing() const {
    if (phone || simple || active_tool || !preview || crop_view()) return false;
    return section_in_sight(develop::Section::spot_removal);
}

namespace spotting {

float speck_threshold(float faintness) { return 0.125f * std::pow(0.04f, faintness); }

platform::Picture visualize(const LinearImage& preview, std::span<const Spot> spots,
                            const Framing& framing, float faintness) {
    const std::uint32_t w = preview.width, h = preview.height;
    // The spots covered first, on the unframed preview, so that the specks
    // they heal no longer show.
    LinearImage copy = preview;
    const auto placed = spots::place(spots, Framing{}, CropRect{}, w, h);
    if (!placed.empty()) spots::apply(copy, placed);
    features::GreyMap luma{w, h, std::vector<float>(std::size_t{w} * h)};
    for (std::size_t i = 0; i < luma.values.size(); ++i) {
        const float* p = &copy.pixels[i * 4];
        const float y = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
        // Negative and NaN luma become 0, so no NaN reaches the blurs, which would spread it to
        // the pixels around. The square root gives dark tones more weight: 0.04 to 0.09 is the
        // same step of 0.1 as 0.64 to 0.81.
        luma.values[i] = std::sqrt(std::max(0.0f, y == y ? y : 0.0f));
    }
    // Both blurs agree on flat areas and slow gradients, so their difference keeps only detail of
    // a few pixels, the size of a speck.
    const auto fine = features::gaussian_blur(luma, 0.8f);
    const auto coarse = features::gaussian_blur(luma, 4.0f);
    const float t = speck_threshold(faintness);

    const FramingGeometry g = Framing::geometry(framing, framing.crop, w, h);
    const float cw = static_cast<float>(g.width), ch = static_cast<float>(g.height);
    // Only ever shrinks: a 3300 × 100 crop gets f ≈ 0.485 and becomes 1600 × 48, while a 200 × 100
    // crop keeps its size. The lower limit of 1 below keeps a very thin crop from losing a side.
    const float f = std::min(1.0f, static_cast<float>(VIEW_SIDE) / std::max(cw, ch));
    platform::Picture out;
    out.width = std::max(1u, static_cast<std::uint32_t>(std::floor(cw * f)));
    out.height = std::max(1u, static_cast<std::uint32_t>(std::floor(ch * f)));
    out.pixels.resize(std::size_t{out.width} * out.height * 4);
    for (std::uint32_t j = 0; j < out.height; ++j)
        for (std::uint32_t i = 0; i < out.width; ++i) {
            // Works backwards from the centre of each output pixel to a preview pixel, so turning
            // or shrinking leaves no holes. Dividing by f first undoes the shrinking.
            const Point s = g.inverse({(static_cast<float>(i) + 0.5f) / f,
                                       (static_cast<float>(j) + 0.5f) / f});
            std::uint8_t v = 0;
            // This test has to come before the casts, since a coordinate outside the preview would
            // index outside the blurs. A NaN coordinate fails it too and stays black.
            if (s.x >= 0 && s.y >= 0 && s.x < static_cast<float>(w) &&
                s.y < static_cast<float>(h)) {
                const std::size_t k =
                    static_cast<std::size_t>(s.y) * w + static_cast<std::size_t>(s.x);
                v = std::abs(fine.values[k] - coarse.values[k]) > t ? 255 : 0;
            }
            std::uint8_t* px = &out.pixels[(std::size_t{j} * out.width + i) * 4];
            px[0] = px[1] = px[2] = v;
            px[3] = 255;
        }
    return out;
}

namespace {

// The shadow is drawn first and thicker than the ring over it, so a light ring keeps a dark edge
// on a bright photo.
constexpr ImU32 SHADOW = IM_COL32(0, 0, 0, 130);
constexpr ImU32 RING = IM_COL32(255, 255, 255, 200);
constexpr ImU32 NEW_RING = IM_COL32(255, 255, 255, 160);

float distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Cuts the circle into 24 arcs of 15° and strokes every other one: k = 1 draws 30° to 45°. Each
// stroke also clears the path, which keeps the dashes from being joined.
void dashed_ring(ImDrawList* d, ImVec2 c, float r, ImU32 colour) {
    for (int k = 0; k < 12; ++k) {
        const float a0 = 2 * std::numbers::pi_v<float> * static_cast<float>(2 * k) / 24;
        const float a1 = 2 * std::numbers::pi_v<float> * static_cast<float>(2 * k + 1) / 24;
        d->PathArcTo(c, r, a0, a1, 6);
        d->PathStroke(colour, 0, 1.5f);
    }
}

// The "visualize spots" texture, made again when its inputs changed.
const platform::TextureHandle& view_texture(App& app) {
    auto& cache = app.spot_tool_active.view;
    const std::array<std::uint32_t, 2> size{app.preview->width, app.preview->height};
    const float faint = app.spot_tool_active.spot_view_threshold;
    // The lists are compared as shared pointers, by identity and not by content. The cache holds
    // its list, so that address cannot be reused by a newer one while it is compared.
    if (!(cache && cache->size == size && cache->spots == app.spots && cache->faintness == faint &&
          cache->framing == app.framing)) {
        const std::vector<Spot> none;
        const auto picture =
            visualize(*app.preview, app.spots ? *app.spots : none, app.framing, faint);
        platform::TextureHandle texture;
        // Without a texture service an empty handle is cached, and `spot_canvas` then draws no
        // picture.
        if (app.services.textures) texture = app.services.textures->load("visualize spots", picture);
        cache = SpotTool::View{size, app.spots, faint, app.framing, std::move(texture)};
    }
    return cache->texture;
}

}  // namespace

void spot_canvas(App& app, const view::ImageResponse& response, std::array<float, 4> rect) {
    const auto x = view::photo_to_screen(app, rect);
    if (!x || !app.preview) return;
    SpotTool& tool = app.spot_tool_active;
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImGuiIO& io = ImGui::GetIO();
    const ImU32 accent = theme::palette(theme::current_index()).accent.u32();
    const float scale = (rect[2] - rect[0]) / x->framed_size[0];
    // Spot radii are fractions of the photo's shortest side. On a 300 × 200 photo drawn at one
    // point per pixel, a radius of 0.05 is 10 points.
    const float to_points = x->shortest_side * x->geometry.fill * scale;
    // The crop leaves out the border: with 20 pixels of border a 340 × 240 drawing has its crop
    // from 20 to 320 across, and presses outside that are ignored.
    const ImVec2 crop_min(rect[0] + x->border_offset[0] * scale,
                          rect[1] + x->border_offset[1] * scale);
    const ImVec2 crop_max(crop_min.x + static_cast<float>(x->geometry.width) * scale,
                          crop_min.y + static_cast<float>(x->geometry.height) * scale);

    // 1. The detail picture over the cropped photo.
    if (tool.spot_view)
        if (const auto& texture = view_texture(app))
            d->AddImage(texture->id(), crop_min, crop_max);

    // 2. The rings.
    const std::vector<Spot> none;
    const std::vector<Spot>& list = app.spots ? *app.spots : none;
    // The choice is an index kept apart from the list, so it is checked against the present length
    // before use.
    const bool valid = tool.selected && *tool.selected < list.size();
    d->PushClipRect(ImVec2(rect[0], rect[1]), ImVec2(rect[2], rect[3]), true);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Spot& s = list[i];
        const ImVec2 at = x->to_screen(s.at);
        const float r = s.radius * to_points;
        if (valid && i == *tool.selected) {
            const ImVec2 from = x->to_screen(s.from);
            d->AddLine(from, at, accent, 1);
            d->AddCircle(from, r, SHADOW, 0, 3);
            dashed_ring(d, from, r, accent);
            d->AddCircle(at, r, SHADOW, 0, 3);
            d->AddCircle(at, r, accent, 0, 2);
        } else {
            d->AddCircle(at, r, SHADOW, 0, 3);
            d->AddCircle(at, r, RING, 0, 1);
        }
    }
    const ImVec2 m = io.MousePos;
    const bool in_crop =
        m.x >= crop_min.x && m.x <= crop_max.x && m.y >= crop_min.y && m.y <= crop_max.y;
    const auto under = [&](ImVec2 p) -> std::optional<std::size_t> {
        // Searches from the end because later spots are drawn on top; where two overlap, the later
        // one is hit.
        for (std::size_t i = list.size(); i-- > 0;)
            if (distance(x->to_screen(list[i].at), p) <= list[i].radius * to_points) return i;
        return std::nullopt;
    };
    if (tool.drag.kind == SpotDrag::Kind::none && response.hovered && in_crop && !under(m)) {
        const float r = tool.radius * to_points;
        d->AddCircle(m, r, SHADOW, 0, 3);
        d->AddCircle(m, r, NEW_RING, 0, 1);
    }
    d->PopClipRect();

    // 3. A press: the source, a spot, or a new spot.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && (response.hovered || response.active) &&
        in_crop) {
        const Point p = x->to_image(m);
        // The chosen spot's source wins over any spot beneath it; otherwise a source lying on
        // another spot could not be grabbed.
        const bool on_source =
            valid && distance(x->to_screen(list[*tool.selected].from), m) <=
                         list[*tool.selected].radius * to_points;
        if (const auto hit = under(m)) {
            if (!on_source) tool.selected = *hit;
            const Spot& s = list[*tool.selected];
            tool.drag = {on_source ? SpotDrag::Kind::move_source : SpotDrag::Kind::move_spot, p,
                         s.at, s.from};
        } else if (on_source) {
            const Spot& s = list[*tool.selected];
            tool.drag = {SpotDrag::Kind::move_source, p, s.at, s.from};
        } else if (list.size() >= spots::MAX_SPOTS) {
            app.status = fmt::format("A photo can have {} spots at most", spots::MAX_SPOTS);
        } else {
            Spot spot;
            spot.kind = tool.kind;
            spot.at = p;
            spot.from = spots::find_source(*app.preview, p, tool.radius, list);
            spot.radius = tool.radius;
            spot.feather = tool.feather;
            spot.opacity = tool.opacity;
            // This may put another list into `app.spots`, so `list` must not be read from here on.
            auto& changed = make_mut_spots(app.spots);
            changed.push_back(spot);
            tool.selected = changed.size() - 1;
            // A new spot starts no drag: moving on with the button still down leaves it where it
            // was put.
            tool.drag = SpotDrag{};
            app.needs_render = true;
            return;
        }
    }

    // 4. A held button carries the drag on.
    if (!io.MouseDown[ImGuiMouseButton_Left]) {
        tool.drag = SpotDrag{};
        return;
    }
    // ImGui reports a far-off position when it has no mouse, which would fling the spot away. The
    // index is checked again because the list may differ from the one the drag began on.
    if (tool.drag.kind == SpotDrag::Kind::none || !ImGui::IsMousePosValid(&io.MousePos) ||
        !app.spots || !tool.selected || *tool.selected >= app.spots->size())
        return;
    const Point p = x->to_image(m);
    // Measured from the press, not the last frame, so rounding does not add up and a spot gripped
    // off-centre does not jump. Moving 30 points on a 300-point-wide photo takes a spot from 0.52
    // to 0.62 and its source from 0.9 to 1.0.
    const Point delta{p.x - tool.drag.start.x, p.y - tool.drag.start.y};
    Spot s = (*app.spots)[*tool.selected];
    const Spot before = s;
    s.from = {tool.drag.from.x + delta.x, tool.drag.from.y + delta.y};
    if (tool.drag.kind == SpotDrag::Kind::move_spot)
        s.at = {tool.drag.at.x + delta.x, tool.drag.at.y + delta.y};
    // A button held still makes no new list and asks for no render.
    if (!(s == before)) {
        make_mut_spots(app.spots)[*tool.selected] = s;
        app.needs_render = true;
    }
}

}  // namespace spotting
}  // namespace orvan
