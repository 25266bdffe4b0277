/*
 * Shows the selected mask over the photo and turns presses and drags into changes of its shape.
 * Each frame mask_canvas takes a copy of the mask, draws the coverage and outline from it, and
 * lets press and drag_to edit the copy; only a copy that differs goes back, in a fresh list, with
 * a render requested. What lasts between frames sits in the App's `active_mask`: the selection,
 * the drag under way and the cached coverage picture. Shape points are fractions of the photo's
 * width and height, radii and brush sizes are in units of its shorter side, and handles are
 * hit-tested in screen points.
 */
#include "app/masking/canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/app.h"
#include "app/photo_view.h"
#include "app/theme.h"

namespace orvan {

// Gives the new copy for writing; a null list becomes an empty one. Every call copies all masks
// and puts another list in place, so take the reference once per change and do not keep it across
// calls.
std::vector<Mask>& make_mut_masks(MaskList& list) {
    // Always a fresh list: its identity tells every holder of the old one
    // (renders, history steps, caches) that it changed.
    auto fresh = list ? std::make_shared<std::vector<Mask>>(*list)
                      : std::make_shared<std::vector<Mask>>();
    // From here `list` shares ownership, which keeps the returned reference valid after `fresh`
    // goes. Holders of the old list still see its old contents.
    list = fresh;
    return *fresh;
}

// The same contract as make_mut_masks, for the spots.
std::vector<Spot>& make_mut_spots(SpotList& list) {
    auto fresh = list ? std::make_shared<std::vector<Spot>>(*list)
                      : std::make_shared<std::vector<Spot>>();
    list = fresh;
    return *fresh;
}

void App::add_mask(Shape shape) {
    // Asked before `shape` is moved into the mask; the status text at the end needs it.
    const bool brush = std::holds_alternative<Shape::Brush>(shape.form);
    Mask mask;
    mask.shape = std::move(shape);
    auto& list = make_mut_masks(masks);
    list.push_back(std::move(mask));
    active_mask.selected = list.size() - 1;
    active_mask.overlay_shown = true;
    // Makes the first press draw the shape from scratch, even if it lands on a handle of the shape
    // the mask starts with.
    active_mask.new_mask_pending = true;
    // A drag begun on the mask selected before must not carry on in this one.
    active_mask.drag = MaskDrag{};
    needs_render = true;
    status = brush ? "Paint on the photo; Alt takes away. Then set what it changes"
                   : "Drag on the photo to place it, then set what it changes";
}

namespace masking {

namespace {

constexpr ImU32 SHADOW = IM_COL32(0, 0, 0, 120);
constexpr float DEG = std::numbers::pi_v<float> / 180;

float distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The distance from p to the segment a–b.
float segment_distance(ImVec2 p, ImVec2 a, ImVec2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // The position along the segment, 0 at a and 1 at b. When both ends coincide it stays 0, which
    // avoids a division by zero and measures to that point.
    float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    // Keeps the nearest point between the ends: for a (0,0), b (10,0) and p (13,4), t is 1.3,
    // becomes 1, and the distance is 5.
    t = std::clamp(t, 0.0f, 1.0f);
    return distance(p, ImVec2(a.x + t * dx, a.y + t * dy));
}

// Photo points to short-side units and back, for a w × h preview.
struct Units {
    // `m` is the shorter side. On a 3000 × 2000 photo the point (0.5, 0.5) becomes (0.75, 0.5):
    // one unit is the same length on both axes, so circles stay round and angles hold.
    float w, h, m;
    std::array<float, 2> to_short(Point p) const { return {p.x * w / m, p.y * h / m}; }
    Point to_photo(float a, float b) const { return {a * m / w, b * m / h}; }
};

// With a side that is not above zero, `m` is 1, so to_short never divides by zero.
Units units_of(const ViewXform& x) {
    return {x.photo_size[0], x.photo_size[1], std::min(x.photo_size[0], x.photo_size[1]) > 0
                                                  ? std::min(x.photo_size[0], x.photo_size[1])
                                                  : 1.0f};
}

// The screen point of c + R(θ)·(a, b) in short-side units.
ImVec2 radial_point(const ViewXform& x, const Units& u, const Shape::Radial& r, float a, float b) {
    // The rotation is done in short-side units; in photo fractions it would skew the ellipse on
    // any photo that is not square.
    const float t = r.angle * DEG, c = std::cos(t), s = std::sin(t);
    const auto centre = u.to_short(r.centre);
    const float px = centre[0] + a * c - b * s, py = centre[1] + a * s + b * c;
    return x.to_screen(u.to_photo(px, py));
}

// The dark disc is wider than the ring, so a rim of it keeps the handle visible on a light photo.
void handle(ImDrawList* d, ImVec2 at, ImU32 accent, bool filled) {
    d->AddCircleFilled(at, 6.5f, SHADOW);
    if (filled) d->AddCircleFilled(at, 5, accent);
    d->AddCircle(at, 5, accent, 0, 1.5f);
}

void shadowed_line(ImDrawList* d, ImVec2 a, ImVec2 b, ImU32 accent, float width) {
    // The shadow goes first, since ImGui paints in call order and the accent must lie on top.
    d->AddLine(a, b, SHADOW, 3.5f);
    d->AddLine(a, b, accent, width);
}

// A brush mask gets nothing here; mask_canvas draws its rings at the pointer instead.
void draw_outline(ImDrawList* d, const ViewXform& x, const Mask& mask, ImU32 accent) {
    const Units u = units_of(x);
    if (const auto* l = std::get_if<Shape::Linear>(&mask.shape.form)) {
        const ImVec2 a = x.to_screen(l->from), b = x.to_screen(l->to);
        ImVec2 v(b.x - a.x, b.y - a.y);
        // With both ends on one point the direction stays zero rather than becoming NaN.
        if (const float len = std::hypot(v.x, v.y); len > 0) v = ImVec2(v.x / len, v.y / len);
        // At right angles to the direction: (1, 0) gives (0, 4000). The lines run far past the
        // photo, and the clip rectangle set by mask_canvas cuts them.
        const ImVec2 n(-v.y * 4000, v.x * 4000);
        for (const ImVec2 p : {a, b}) shadowed_line(d, ImVec2(p.x - n.x, p.y - n.y),
                                                    ImVec2(p.x + n.x, p.y + n.y), accent, 1.5f);
        d->AddLine(a, b, accent, 1);
        handle(d, a, accent, true);
        handle(d, b, accent, false);
    } else if (const auto* r = std::get_if<Shape::Radial>(&mask.shape.form)) {
        // The outer ellipse has the full radii and the inner one is scaled by 1 − feather: a
        // radius of 0.4 with feather 0.25 gives an inner 0.3. At feather 0 the two coincide.
        for (const float s : {1.0f, 1 - std::clamp(r->feather, 0.0f, 1.0f)}) {
            // 72 steps of 5° and one point more: the last repeats the first, which closes the
            // curve without a closing flag.
            std::array<ImVec2, 73> outline;
            for (std::size_t i = 0; i < outline.size(); ++i) {
                const float t = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 72;
                outline[i] = radial_point(x, u, *r, s * r->radii[0] * std::cos(t),
                                          s * r->radii[1] * std::sin(t));
            }
            d->AddPolyline(outline.data(), static_cast<int>(outline.size()), SHADOW, 0, 3.5f);
            d->AddPolyline(outline.data(), static_cast<int>(outline.size()), accent, 0,
                           s == 1.0f ? 1.5f : 1.0f);
        }
        handle(d, x.to_screen(r->centre), accent, true);
        // These two ends must match the `ends` in press, where index 0 stands for `radii[0]` and
        // index 1 for `radii[1]`.
        handle(d, radial_point(x, u, *r, r->radii[0], 0), accent, false);
        handle(d, radial_point(x, u, *r, 0, r->radii[1]), accent, false);
    }
}

// The coverage picture of the mask, made again when the mask, the framing
// or the preview size changed.
const platform::TextureHandle* overlay_texture(App& app, const Mask& mask) {
    // `app.preview` must be set; mask_canvas checks it before calling. The pointer returned leads
    // into this cache and lasts until the picture is replaced.
    auto& cache = app.active_mask.overlay;
    const std::array<std::uint32_t, 2> size{app.preview->width, app.preview->height};
    if (cache && cache->mask == mask && cache->framing == app.framing && cache->size == size)
        return &cache->texture;
    // Measured on a copy that is switched on and stripped of its own settings, so the coverage
    // shows even for a mask that is off or changes nothing yet.
    Mask measured = mask;
    measured.on = true;
    measured.settings = Local{};
    // With an exposure of 1 the first value of the light map can be read as the coverage itself,
    // which is how mask_overlay_pixels takes it.
    measured.settings.exposure = 1;
    const auto maps = LocalMaps::masks_only(std::span(&measured, 1), app.framing,
                                            app.whole_frame() ? CropRect{} : app.framing.crop,
                                            size[0], size[1]);
    // A mask that does not render shows nothing; the cache stays as it was.
    if (!maps || !maps->light) return nullptr;
    const auto pixels = mask_overlay_pixels(*maps->light);
    // Sized by the map, not the preview; drawing stretches it over the photo.
    platform::Picture picture{maps->map_width, maps->map_height, {}};
    // Half the alpha is added before dividing so that the result rounds: at alpha 60 a stored red
    // of 54 gives (54 × 255 + 30) / 60 = 230. Alpha itself, and pixels with alpha 0, are copied as
    // they are, so nothing is divided by zero.
    picture.pixels.reserve(pixels.size() * 4);
    // The window blends straight alpha: the premultiplied red is divided
    // back so that it shows as the red it stands for.
    for (const auto& p : pixels)
        for (int c = 0; c < 4; ++c)
            picture.pixels.push_back(
                c == 3 || p[3] == 0 ? p[c]
                                    : static_cast<std::uint8_t>(std::min(
                                          255, (p[c] * 255 + p[3] / 2) / p[3])));
    platform::TextureHandle texture;
    // Without a texture service the handle stays empty and is cached like that; mask_canvas tests
    // it before drawing.
    if (app.services.textures) texture = app.services.textures->load("mask overlay", picture);
    cache = MaskCanvas::Overlay{mask, app.framing, size, std::move(texture)};
    return &cache->texture;
}

// What a press on the photo grabs of the mask.
MaskDrag press(const ViewXform& x, Mask& mask, ImVec2 pointer, bool just_added, const App& app) {
    MaskDrag drag;
    // Kept as a photo point. Together with the ends copied below it lets drag_to work from the
    // state at the press, so rounding does not build up over the frames.
    drag.start = x.to_image(pointer);
    const Units u = units_of(x);
    if (auto* l = std::get_if<Shape::Linear>(&mask.shape.form)) {
        drag.from = l->from;
        drag.to = l->to;
        // Compared on screen, so the reach of a handle is the same at any zoom.
        const ImVec2 a = x.to_screen(l->from), b = x.to_screen(l->to);
        // The order decides: a new mask is drawn afresh whatever lies under the pointer, the end
        // handles win over the line between them, and a press elsewhere starts the shape anew.
        if (just_added)
            drag.kind = MaskDrag::Kind::new_shape;
        else if (distance(pointer, a) < HANDLE_REACH)
            drag.kind = MaskDrag::Kind::linear_from;
        else if (distance(pointer, b) < HANDLE_REACH)
            drag.kind = MaskDrag::Kind::linear_to;
        else if (segment_distance(pointer, a, b) < SEGMENT_REACH)
            drag.kind = MaskDrag::Kind::move;
        else
            drag.kind = MaskDrag::Kind::new_shape;
    } else if (auto* r = std::get_if<Shape::Radial>(&mask.shape.form)) {
        drag.from = r->centre;
        const std::array<ImVec2, 2> ends{radial_point(x, u, *r, r->radii[0], 0),
                                         radial_point(x, u, *r, 0, r->radii[1])};
        if (just_added) {
            drag.kind = MaskDrag::Kind::new_shape;
        } else if (distance(pointer, x.to_screen(r->centre)) < HANDLE_REACH) {
            // The centre is tried before the radius handles, so an ellipse smaller than the reach
            // is moved, not resized.
            drag.kind = MaskDrag::Kind::move;
        } else if (const auto h = handle_at_pointer(ends, pointer)) {
            drag.kind = MaskDrag::Kind::radius;
            drag.handle = static_cast<std::uint8_t>(*h);
        } else {
            drag.kind = MaskDrag::Kind::new_shape;
        }
    } else if (auto* b = std::get_if<Shape::Brush>(&mask.shape.form)) {
        // For a brush the press itself changes the mask: the stroke starts with one point, so a
        // click without movement still leaves a dab.
        Stroke stroke;
        stroke.points.push_back(drag.start);
        stroke.size = app.active_mask.brush_size;
        stroke.feather = app.active_mask.feather;
        stroke.flow = app.active_mask.flow;
        // Alt counts only at the press; letting go of it midway does not change the stroke. Size,
        // feather and flow are fixed here in the same way.
        stroke.erase = app.active_mask.erase || ImGui::GetIO().KeyAlt;
        b->strokes.push_back(std::move(stroke));
        drag.kind = MaskDrag::Kind::painting;
    }
    return drag;
}

// The drag carried on to the photo point p.
void drag_to(const ViewXform& x, Mask& mask, const MaskDrag& drag, Point p) {
    const Units u = units_of(x);
    // Measured from the press, not from the last frame, so it is added to the saved ends and never
    // to the current ones.
    const Point delta{p.x - drag.start.x, p.y - drag.start.y};
    if (auto* l = std::get_if<Shape::Linear>(&mask.shape.form)) {
        switch (drag.kind) {
            case MaskDrag::Kind::new_shape: l->from = drag.start, l->to = p; break;
            case MaskDrag::Kind::linear_from: l->from = p; break;
            case MaskDrag::Kind::linear_to: l->to = p; break;
            case MaskDrag::Kind::move:
                l->from = {drag.from.x + delta.x, drag.from.y + delta.y};
                l->to = {drag.to.x + delta.x, drag.to.y + delta.y};
                break;
            default: break;
        }
    } else if (auto* r = std::get_if<Shape::Radial>(&mask.shape.form)) {
        switch (drag.kind) {
            case MaskDrag::Kind::new_shape: {
                r->centre = drag.start;
                // On a 3000 × 2000 photo, a drag from (0.5, 0.5) to (0.6, 0.6) gives the radii
                // 0.15 and 0.1.
                const auto a = u.to_short(drag.start), b = u.to_short(p);
                r->radii = {std::max(std::abs(b[0] - a[0]), MIN_RADIUS),
                            std::max(std::abs(b[1] - a[1]), MIN_RADIUS)};
                // The radii were just measured along the photo's own axes, so an older rotation
                // would no longer fit them.
                r->angle = 0;
                break;
            }
            case MaskDrag::Kind::move:
                r->centre = {drag.from.x + delta.x, drag.from.y + delta.y};
                break;
            case MaskDrag::Kind::radius: {
                const auto c = u.to_short(r->centre), q = u.to_short(p);
                const float dx = q[0] - c[0], dy = q[1] - c[1];
                // Turns the pointer's offset back by the ellipse's angle to measure along its own
                // axes. At 90° an offset of (0, 0.3) gives `radii[0]` = 0.3. The absolute value
                // lets the handle be pulled across the centre.
                const float t = r->angle * DEG, cs = std::cos(t), sn = std::sin(t);
                if (drag.handle == 0)
                    r->radii[0] = std::max(std::abs(dx * cs + dy * sn), MIN_RADIUS);
                else
                    r->radii[1] = std::max(std::abs(dy * cs - dx * sn), MIN_RADIUS);
                break;
            }
            default: break;
        }
    } else if (auto* b = std::get_if<Shape::Brush>(&mask.shape.form)) {
        if (drag.kind == MaskDrag::Kind::painting && !b->strokes.empty())
            paint_towards(b->strokes.back(), p, x.photo_size[0], x.photo_size[1]);
    }
}

}  // namespace

std::vector<std::array<std::uint8_t, 4>> mask_overlay_pixels(
    std::span<const LocalMaps::Cell> cells) {
    std::vector<std::array<std::uint8_t, 4>> out;
    out.reserve(cells.size());
    for (const auto& cell : cells) {
        // std::clamp passes NaN through, and converting that to an integer is undefined, so NaN
        // counts as no coverage.
        const float c = std::isnan(cell[0]) ? 0.0f : std::clamp(cell[0], 0.0f, 1.0f);
        // Full coverage gives alpha 120, so the photo stays visible through the red; half gives
        // 60. The fraction is cut off, so coverage below 1/120 shows nothing.
        const auto a = static_cast<std::uint8_t>(c * 120);
        if (a == 0) {
            out.push_back({0, 0, 0, 0});
            continue;
        }
        // Premultiplies one channel: at full coverage 230 becomes 108 and 40 becomes 19.
        const auto pre = [a](int v) {
            return static_cast<std::uint8_t>(std::lround(static_cast<float>(v * a) / 255.0f));
        };
        out.push_back({pre(230), pre(40), pre(40), a});
    }
    return out;
}

// Returns the first point within reach, not the nearest, so the order of `points` settles
// overlaps.
std::optional<std::size_t> handle_at_pointer(std::span<const ImVec2> points, ImVec2 pointer) {
    for (std::size_t i = 0; i < points.size(); ++i)
        if (distance(points[i], pointer) < HANDLE_REACH) return i;
    return std::nullopt;
}

// Adds evenly spaced points from the stroke's last point towards p. The rest of the way is left
// for the next call, which starts from the last point added: with size 0.1 the spacing is 0.02, so
// a way of 0.05 adds points at 0.02 and 0.04.
bool paint_towards(Stroke& stroke, Point p, float w, float h) {
    // Written as !(w > 0) so that a NaN side is refused as well.
    if (stroke.points.empty() || !(w > 0) || !(h > 0)) return false;
    const Units u{w, h, std::min(w, h)};
    const auto q = u.to_short(stroke.points.back()), t = u.to_short(p);
    const float dx = t[0] - q[0], dy = t[1] - q[1], len = std::hypot(dx, dy);
    // The lower bound keeps a brush of size 0 from dividing by zero below.
    const float spacing = std::max(0.2f * stroke.size, 0.0001f);
    if (!(len >= spacing)) return false;  // NaN sizes and points add nothing
    // The cap bounds the work of one call; while the button is held, later frames go on from where
    // this one stopped.
    const auto n = std::min(static_cast<std::size_t>(std::floor(len / spacing)), MAX_STEP_POINTS);
    for (std::size_t k = 1; k <= n; ++k) {
        const float f = static_cast<float>(k) * spacing / len;
        stroke.points.push_back(u.to_photo(q[0] + dx * f, q[1] + dy * f));
    }
    return n > 0;
}

void mask_canvas(App& app, const view::ImageResponse& response, std::array<float, 4> rect) {
    const auto x = view::photo_to_screen(app, rect);
    if (!x || !app.active_mask.selected || !app.masks) return;
    const std::size_t index = *app.active_mask.selected;
    // The selection is an index and can outlast the mask it pointed to.
    if (index >= app.masks->size()) return;
    Mask mask = (*app.masks)[index];
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImGuiIO& io = ImGui::GetIO();
    const ImU32 accent = theme::palette(theme::current_index()).accent.u32();
    // Screen points per unit of the framed picture, taken from the width and used for both axes.
    const float scale = (rect[2] - rect[0]) / x->framed_size[0];

    // 1. The coverage in red over the cropped photo, inside the border.
    if (app.active_mask.overlay_shown && app.preview)
        if (const auto* texture = overlay_texture(app, mask); texture && *texture) {
            const ImVec2 at(rect[0] + x->border_offset[0] * scale,
                            rect[1] + x->border_offset[1] * scale);
            d->AddImage((*texture)->id(), at,
                        ImVec2(at.x + static_cast<float>(x->geometry.width) * scale,
                               at.y + static_cast<float>(x->geometry.height) * scale));
        }

    // 2. The outline and handles, or the brush's rings at the pointer.
    d->PushClipRect(ImVec2(rect[0], rect[1]), ImVec2(rect[2], rect[3]), true);
    // Drawn from the mask as the frame began; what a drag changes in step 3 shows in the next
    // frame.
    draw_outline(d, *x, mask, accent);
    const ImVec2 m = io.MousePos;
    const bool inside = m.x >= rect[0] && m.x <= rect[2] && m.y >= rect[1] && m.y <= rect[3];
    if (std::holds_alternative<Shape::Brush>(mask.shape.form) && inside) {
        // The rings and the small cross below take the place of the system cursor.
        ImGui::SetMouseCursor(ImGuiMouseCursor_None);
        const float r =
            app.active_mask.brush_size * x->shortest_side * x->geometry.fill * scale;
        const float inner = (1 - std::clamp(app.active_mask.feather, 0.0f, 1.0f)) * r;
        d->AddCircle(m, r, SHADOW, 0, 3.5f);
        d->AddCircle(m, r, accent, 0, 1.5f);
        d->AddCircle(m, inner, SHADOW, 0, 3.5f);
        d->AddCircle(m, inner, accent, 0, 1.0f);
        d->AddLine(ImVec2(m.x - 3, m.y), ImVec2(m.x + 4, m.y), accent, 1);
        d->AddLine(ImVec2(m.x, m.y - 3), ImVec2(m.x, m.y + 4), accent, 1);
    }
    d->PopClipRect();

    // 3. A press starts a drag; a held button carries it on.
    const Mask before = mask;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && (response.hovered || response.active)) {
        const bool just_added = app.active_mask.new_mask_pending;
        // Used up by the first press on the view, even one that falls outside `rect` and starts no
        // drag.
        app.active_mask.new_mask_pending = false;
        if (inside) app.active_mask.drag = press(*x, mask, m, just_added, app);
    }
    // Also true in the frame of the press, so drag_to runs right after press with the pointer
    // still at the start.
    if (io.MouseDown[ImGuiMouseButton_Left]) {
        if (app.active_mask.drag.kind != MaskDrag::Kind::none &&
            ImGui::IsMousePosValid(&io.MousePos))
            drag_to(*x, mask, app.active_mask.drag, x->to_image(m));
    } else {
        // Releasing the button ends the drag wherever the pointer is.
        app.active_mask.drag = MaskDrag{};
    }
    // An unchanged mask must not reach make_mut_masks: a new list would tell its holders of a
    // change that did not happen.
    if (!(mask == before)) {
        auto& list = make_mut_masks(app.masks);
        if (index < list.size()) {
            list[index] = std::move(mask);
            app.needs_render = true;
        }
    }
}

}  // namespace masking
}  // namespace orvan
