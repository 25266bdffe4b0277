/*
 * Each frame `view::photo_view` measures the panel and runs down a chain of views, where the first
 * one that applies draws and returns, so the order of the tests decides which view wins. The
 * fitted views share `photo_rect` for placing the picture and `ImageResponse` for what the pointer
 * did, and hand both to the tool drawn on top. The `App` predicates say which tool may show, and
 * the chain relies on them. The 100 % view lives in `App::zoom`: `toggle_zoom` sets the anchor,
 * `zoom_view` pans it, and resetting the state returns to the fitted photo.
 */
#include "app/photo_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/bars.h"
#include "app/masking/canvas.h"
#include "app/spotting/canvas.h"
#include "app/theme.h"
#include "app/view_modes.h"
#include "app/widgets.h"
#include "edit/local/masks.h"
#include "edit/pipeline/render.h"
#include "photo/photo.h"

namespace orvan {

// ---- ViewXform ----

ViewXform ViewXform::make(std::array<float, 4> rect, std::uint32_t w, std::uint32_t h,
                          const Framing& framing, const CropRect& crop,
                          const std::optional<Border>& shown_border) {
    // The geometry has to be set before the border, whose widths are worked out from the cropped
    // output and not from the preview. `sides` runs left, top, right, bottom. With an output of
    // 600 × 400 and 20 pixels on each side, `border_offset` is (20, 20) and `framed_size` is 640 ×
    // 440.
    ViewXform x;
    x.rect = rect;
    x.photo_size = {static_cast<float>(w), static_cast<float>(h)};
    x.shortest_side = static_cast<float>(std::max<std::uint32_t>(std::min(w, h), 1));
    x.geometry = Framing::geometry(framing, crop, w, h);
    Border::Sides sides{};
    if (shown_border) sides = Border::sides(*shown_border, x.geometry.width, x.geometry.height);
    x.border_offset = {static_cast<float>(sides[0]), static_cast<float>(sides[1])};
    x.framed_size = {
        static_cast<float>(x.geometry.width) + static_cast<float>(sides[0] + sides[2]),
        static_cast<float>(x.geometry.height) + static_cast<float>(sides[1] + sides[3])};
    return x;
}

ImVec2 ViewXform::to_screen(Point p) const {
    const Point q = geometry.forward({p.x * photo_size[0], p.y * photo_size[1]});
    const float tx = (border_offset[0] + q.x) / framed_size[0];
    const float ty = (border_offset[1] + q.y) / framed_size[1];
    return ImVec2(rect[0] + tx * (rect[2] - rect[0]), rect[1] + ty * (rect[3] - rect[1]));
}

// The steps of `to_screen` in reverse order; a change to one must be made in the other. `rect`
// needs a width and a height, as both are divided by. The result is not clamped, so a point on the
// border or beside the picture comes out beyond the crop.
Point ViewXform::to_image(ImVec2 s) const {
    const float tx = (s.x - rect[0]) / (rect[2] - rect[0]);
    const float ty = (s.y - rect[1]) / (rect[3] - rect[1]);
    const Point p = geometry.inverse(
        {tx * framed_size[0] - border_offset[0], ty * framed_size[1] - border_offset[1]});
    return {p.x / photo_size[0], p.y / photo_size[1]};
}

// ---- The application's side ----

bool App::crop_view() const {
    // The open state of the Frame section is itself the crop switch; no second flag has to be kept
    // in step with it.
    return open_sections[static_cast<std::size_t>(develop::Section::frame)];
}

// Closing also clears `scroll_to_frame`, so a scroll still waiting from the opening is dropped.
void App::set_crop_view(bool open) {
    open_sections[static_cast<std::size_t>(develop::Section::frame)] = open;
    scroll_to_frame = open;
}

// On a phone the inspector page decides and the section's open state is ignored; elsewhere the
// section must be open and the simple view off.
bool App::crop_overlay_showing() const {
    if (!preview) return false;
    if (phone) return inspector_page == develop::InspectorPage::FRAME;
    return crop_view() && !simple;
}

// Asked only when the 100 % view is to be turned on. The views it rules out work on the fitted
// photo or put something else in its place.
bool App::zoom_allowed() const {
    return photo.has_value() && !live_view && !active_tool && !crop_overlay_showing();
}

// An open section can be scrolled out of view, so both flags have to hold.
bool App::section_in_sight(develop::Section s) const {
    const auto i = static_cast<std::size_t>(s);
    return open_sections[i] && sections_in_sight[i];
}

// The mask that can be edited on the photo right now, or none. The selected index is compared with
// the list's present size, as the selection may outlive the mask it pointed to. A sheet or the
// crop overlay takes the photo first, which matches the order in `view::photo_view`.
std::optional<std::size_t> App::active_mask_index() const {
    if (phone || simple || !masks) return std::nullopt;
    if (!section_in_sight(develop::Section::masks)) return std::nullopt;
    if (!active_mask.selected || *active_mask.selected >= masks->size()) return std::nullopt;
    if (active_tool || crop_overlay_showing()) return std::nullopt;
    return active_mask.selected;
}

// `fx` and `fy` are fractions of the picture as drawn and become the point held at the centre of
// the panel. Turning off comes before the `zoom_allowed` test, so the view can be left even when
// it could not be entered now.
void App::toggle_zoom(float fx, float fy) {
    if (zoom.shown) {
        zoom = ZoomState{};
        return;
    }
    if (!zoom_allowed()) return;
    zoom = ZoomState{};
    zoom.shown = true;
    zoom.anchor = {fx, fy};
    // rendered_for is clear: the next settled frame starts a full-size render.
}

void App::photo_view() {
    // A band held under the right button shows alone, in the strip's place.
    std::optional<view::Peek> peek;
    // The label is read from the cell, so an index past the end of the present cells gives no peek
    // and the photo stays.
    if (strip.shown_band && strip.held_cell && *strip.held_cell < strip.cells.size())
        peek = view::Peek{strip.shown_band, strip.cells[*strip.held_cell].label};
    view::photo_view(*this, peek);
}

namespace view {

namespace {

constexpr float MARGIN = 12;

// The text centred both ways, broken between words into lines no wider
// than the area (a narrow phone view) and each line centred.
void centred_label(ImVec2 min, ImVec2 max, std::string_view text) {
    // The lines are views into `text`, nothing is copied. ImGui's wrap call wants a scale and not
    // a size, hence the division by the font's own size.
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize(), width = std::max(max.x - min.x, 1.0f);
    std::vector<std::string_view> lines;
    for (const char* at = text.data(); at < text.data() + text.size();) {
        const char* end = font->CalcWordWrapPositionA(size / font->FontSize, at,
                                                      text.data() + text.size(), width);
        // When the wrap finds no room for even one character it may not advance; this step keeps
        // the loop from running forever.
        if (end == at) ++end;
        std::string_view line(at, static_cast<std::size_t>(end - at));
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.push_back(line);
        at = end;
        while (at < text.data() + text.size() && *at == ' ') ++at;
    }
    const float line_height = ImGui::GetTextLineHeight();
    // The block of lines is centred as a whole: two lines of 20 points in an area from 0 to 200
    // start at (0 + 200 - 40) / 2 = 80.
    float y = (min.y + max.y - line_height * static_cast<float>(lines.size())) / 2;
    for (const std::string_view line : lines) {
        const ImVec2 s = ImGui::CalcTextSize(line.data(), line.data() + line.size());
        ImGui::GetWindowDrawList()->AddText(ImVec2((min.x + max.x - s.x) / 2, y),
                                            theme::current().weak_text.u32(), line.data(),
                                            line.data() + line.size());
        y += line_height;
    }
}

// The panel's area inside its margin.
std::pair<ImVec2, ImVec2> panel_area() {
    // In a panel smaller than two margins the far corner stops at the near one, so the area
    // shrinks to nothing but never turns inside out.
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    return {ImVec2(pos.x + MARGIN, pos.y + MARGIN),
            ImVec2(pos.x + std::max(MARGIN, size.x - MARGIN),
                   pos.y + std::max(MARGIN, size.y - MARGIN))};
}

float longer(std::uint32_t a, std::uint32_t b) { return static_cast<float>(std::max(a, b)); }

}  // namespace

// The smaller of the two scales fits both sides. A 400 × 400 picture in a 200 × 100 area has
// scales 0.5 and 0.25; 0.25 wins, giving 100 × 100 with 50 points free on the left and right.
std::array<float, 4> photo_rect(ImVec2 min, ImVec2 max, float w, float h) {
    const float rw = max.x - min.x, rh = max.y - min.y;
    // A picture without width or height has no place of its own.
    if (!(w > 0) || !(h > 0)) return {min.x, min.y, max.x, max.y};
    // A ratio that is not a number, as from infinity over infinity, leaves the choice to the other
    // one. If neither gives a finite scale, the test below falls back to the area.
    float s = std::min(rw / w, rh / h);
    if (std::isnan(rw / w)) s = rh / h;
    if (std::isnan(rh / h)) s = rw / w;
    if (!std::isfinite(s)) return {min.x, min.y, max.x, max.y};
    const float pw = w * s, ph = h * s;
    const float x = min.x + (rw - pw) / 2, y = min.y + (rh - ph) / 2;
    return {x, y, x + pw, y + ph};
}

// Only paints: no ImGui item is laid out, so the cursor stays put and nothing is sensed. The
// texture must not be null here or in `image_in_rect_b`.
void image_in_rect(const platform::TextureHandle& texture) {
    const auto [min, max] = panel_area();
    const auto r = photo_rect(min, max, static_cast<float>(texture->width()),
                              static_cast<float>(texture->height()));
    ImGui::GetWindowDrawList()->AddImage(texture->id(), ImVec2(r[0], r[1]), ImVec2(r[2], r[3]));
}

// The button covers the whole area, so presses on the empty bands beside the picture count too; a
// caller that cares must test the pointer against `photo_rect`. ImGui does not accept a button of
// zero size, hence the minimum of 1.
ImageResponse image_in_rect_b(const platform::TextureHandle& texture) {
    const auto [min, max] = panel_area();
    ImageResponse out{min, max};
    ImGui::SetCursorScreenPos(min);
    ImGui::InvisibleButton("photo_area",
                           ImVec2(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y)));
    out.hovered = ImGui::IsItemHovered();
    // This is true in the frame of the press, not of the release. `dragging` depends on `active`
    // and not on hovering, so a drag goes on when the pointer leaves the area.
    out.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    out.double_clicked = out.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    out.active = ImGui::IsItemActive();
    out.dragging = out.active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    const auto r = photo_rect(min, max, static_cast<float>(texture->width()),
                              static_cast<float>(texture->height()));
    ImGui::GetWindowDrawList()->AddImage(texture->id(), ImVec2(r[0], r[1]), ImVec2(r[2], r[3]));
    return out;
}

// The anchor is the fraction of the picture that lies at the centre of the area. Dragging right by
// 100 points over a picture 2000 points wide lowers `cx` by 0.05, so the picture follows the
// pointer.
void zoom_view(App& app, ImVec2 min, ImVec2 max, const platform::TextureHandle& texture, float w,
               float h) {
    ImGui::SetCursorScreenPos(min);
    const ImVec2 size(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y));
    ImGui::InvisibleButton("zoom_area", size);
    const bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        // Nothing is painted in this frame; the next one takes the fitted view.
        app.zoom = ZoomState{};
        return;
    }
    auto& [cx, cy] = app.zoom.anchor;
    // The threshold of 0 lets the pan start with the first movement, without ImGui's usual dead
    // zone.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0)) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        cx -= d.x / w;
        cy -= d.y / h;
    }
    // Keeps the picture's edges from coming inside the area. For an area of 500 and a length of
    // 2000 the anchor stays within 0.125 and 0.875; a picture shorter than the area is centred. A
    // NaN is caught because `std::clamp` would pass it on.
    const auto clamp_axis = [](float c, float area, float length) {
        if (area >= length) return 0.5f;
        const float lo = area / 2 / length, hi = 1 - area / 2 / length;
        return std::isnan(c) ? 0.5f : std::clamp(c, lo, hi);
    };
    cx = clamp_axis(cx, size.x, w);
    cy = clamp_axis(cy, size.y, h);
    const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
    const ImVec2 at(centre.x - cx * w, centre.y - cy * h);
    ImDrawList* d = ImGui::GetWindowDrawList();
    // The picture is usually larger than the panel and would otherwise paint over its neighbours.
    d->PushClipRect(min, max, true);
    d->AddImage(texture->id(), at, ImVec2(at.x + w, at.y + h));
    d->PopClipRect();
    if (active)
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    else if (hovered)
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// Each `Selectable` is given the size of its own text; without one it would stretch over the rest
// of the row. Only CROP sets `changed`, the two zoom entries act on `app.zoom` alone.
void zoom_bar(App& app, bool& changed) {
    ImGui::PushFont(theme::semibold_heading(11));
    if (ImGui::Selectable("100%", app.zoom.shown, 0, ImGui::CalcTextSize("100%")))
        app.toggle_zoom(0.5f, 0.5f);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Z");
    ImGui::SameLine();
    if (ImGui::Selectable("FIT", false, 0, ImGui::CalcTextSize("FIT"))) app.zoom = ZoomState{};
    ImGui::SameLine();
    if (ImGui::Selectable("CROP", app.crop_view(), 0, ImGui::CalcTextSize("CROP"))) {
        app.set_crop_view(!app.crop_view());
        changed = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Opens Frame: turn, straighten and crop");
    ImGui::PopFont();
}

// When the whole frame is shown, the crop is replaced by the default one and the border left out.
// The map must follow what is drawn, or tools would land beside the points under the pointer.
std::optional<ViewXform> photo_to_screen(const App& app, std::array<float, 4> rect) {
    if (!app.preview) return std::nullopt;
    const bool whole = app.whole_frame();
    std::optional<Border> shown;
    if (app.border.style != BorderStyle::None && !whole) shown = app.border;
    return ViewXform::make(rect, app.preview->width, app.preview->height, app.framing,
                           whole ? CropRect{} : app.framing.crop, shown);
}

void photo_view(App& app, const std::optional<Peek>& peek) {
    const auto [min, max] = panel_area();
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    // In framebuffer pixels, not points: 800 points at a scale of 2 make 1600.
    app.view_pixels = {(max.x - min.x) * scale.x, (max.y - min.y) * scale.y};
    ImDrawList* d = ImGui::GetWindowDrawList();
    const platform::TextureHandle& photo = app.shown_photo();
    // 1. Nothing to show yet.
    if (!photo) {
        if (app.pending_open) {
            centred_label(min, max, "Opening…");
        } else if (app.phone || app.photo) {
            centred_label(min, max, "Open a photo (or drop one here) to start");
        } else {
            // The start page, centred below half the height it leaves.
            std::optional<std::filesystem::path> clicked;
            ImGui::Dummy(
                ImVec2(0, shell::start_page_offset(ImGui::GetWindowHeight(), !app.recent.empty())));
            shell::start_page(app, shell::START_CARD, clicked);
            if (clicked) app.open_photo(*clicked);
        }
        return;
    }
    // 2. The 100 % view.
    if (app.zoom.shown) {
        // The lower limit guards the division by `ppp` below against a scale of zero.
        const float ppp = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1e-3f);
        const platform::TextureHandle& shown = app.zoom.texture ? app.zoom.texture : photo;
        float w = static_cast<float>(shown->width()), h = static_cast<float>(shown->height());
        if (!app.zoom.texture) {
            // Until the full-size texture arrives, the fitted photo is enlarged in its place.
            // Comparing the longer sides gives the same factor whether or not the photo is turned
            // by a quarter: 6000 × 4000 against a preview of 1500 × 1000 gives 4.
            const float factor = app.preview && app.preview->width && app.preview->height
                                     ? longer(app.photo_size[0], app.photo_size[1]) /
                                           longer(app.preview->width, app.preview->height)
                                     : 1.0f;
            w *= factor;
            h *= factor;
        }
        zoom_view(app, min, max, shown, w / ppp, h / ppp);
        widgets::photo_badge(
            d, min, max,
            app.zoom.pending || !app.zoom.texture ? "100% · rendering full size…" : "100%",
            widgets::Placement::left);
        return;
    }
    // 3. The look-match reference in the photo's place while it is asked for.
    if (app.show_reference && app.matcher.reference_texture) {
        const platform::TextureHandle& reference = app.matcher.reference_texture;
        const ImageResponse shown = image_in_rect_b(reference);
        const auto rr = photo_rect(shown.min, shown.max, static_cast<float>(reference->width()),
                                   static_cast<float>(reference->height()));
        widgets::photo_badge(d, ImVec2(rr[0], rr[1]), ImVec2(rr[2], rr[3]),
                             fmt::format("REFERENCE · {}", app.matcher.reference_name),
                             widgets::Placement::left);
        return;
    }
    // 4. The photo (or the held variation) fitted.
    const platform::TextureHandle& texture = peek && peek->texture ? peek->texture : photo;
    // A peek whose texture is missing falls back to the photo but still shows its name.
    const ImageResponse response = image_in_rect_b(texture);
    const auto r = photo_rect(response.min, response.max, static_cast<float>(texture->width()),
                              static_cast<float>(texture->height()));
    const ImVec2 pmin(r[0], r[1]), pmax(r[2], r[3]);
    if (app.parked_edit)
        widgets::photo_badge(d, pmin, pmax, "SPACE · the look before", widgets::Placement::left);
    if (peek) {
        widgets::photo_badge(d, pmin, pmax, fmt::format("{} · let go to go back", peek->name),
                             widgets::Placement::left);
        // No tool sees the pointer while a peek is up.
        return;
    }
    if (app.active_tool) {
        // The area is stored as left, top, width, height, unlike `r`, which holds two corners:
        // (10, 20, 110, 90) becomes (10, 20, 100, 70). It is set before `cell_sheet` so that the
        // sheet finds this frame's place.
        app.strip.area = {r[0], r[1], r[2] - r[0], r[3] - r[1]};
        cell_sheet(app, response, r);
        return;
    }
    if (app.crop_overlay_showing()) {
        app.crop_overlay(response, r);
        return;
    }
    if (app.grey_picker) {
        app.white_balance_picker(response, r);
        return;
    }
    if (app.active_mask_index()) {
        masking::mask_canvas(app, response, r);
        return;
    }
    if (app.spot_canvas_showing()) {
        spotting::spot_canvas(app, response, r);
        return;
    }
    // A true result means this view has taken the frame, so a double-click there does not reach
    // the zoom below.
    if (before_after_view(app, response, r)) return;
    // The plain photo zooms on a double-click inside the photo (edges
    // included).
    if (response.double_clicked) {
        // The response also covers the empty bands, hence the test against the picture. The last
        // two comparisons rule out a division by zero. A double-click at x = 200 in a picture from
        // 100 to 500 gives 0.25.
        const ImVec2 m = ImGui::GetIO().MousePos;
        if (m.x >= r[0] && m.x <= r[2] && m.y >= r[1] && m.y <= r[3] && r[2] > r[0] && r[3] > r[1])
            app.toggle_zoom((m.x - r[0]) / (r[2] - r[0]), (m.y - r[1]) / (r[3] - r[1]));
    }
}

}  // namespace view
}  // namespace orvan
