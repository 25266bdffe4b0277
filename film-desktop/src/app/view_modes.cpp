/*
 * Draws the ways of comparing versions of a photo and turns clicks on them into changes of the
 * App's state. mode_line works out the hint and the lit button from active_tool, strip_view,
 * strip_shown and split; which_is_better draws them and hands a click to choose_mode, which
 * rewrites those same fields for the next frame. cell_sheet and before_after_view paint inside a
 * rectangle their caller gives and read the mouse against it. Both take the clicks and drags that
 * belong to them in the same call that paints.
 */
#include "app/view_modes.h"

#include <SDL_scancode.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/bars.h"
#include "app/develop/sections.h"
#include "app/input.h"
#include "app/photo_view.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "edit/pipeline/render.h"
#include "glue/names.h"
#include "platform/fonts.h"
#include "rows/labels.h"
#include "strip/strip.h"

namespace orvan::view {

namespace {

constexpr float DIVIDER_REACH = 14;
constexpr float MODE_GAP = 14;  // between the mode buttons
constexpr float STAR_BOX = 22;
constexpr float STAR_INSET = 6;
constexpr ImU32 OUTLINE = IM_COL32(0, 0, 0, 140);
constexpr std::string_view WAITING = "rendering…";

// Nine ways is laid out as a grid whatever strip_grid says; other tools follow strip_grid, and
// without a tool the answer is false.
bool grid_layout(const App& app) {
    return app.active_tool && (app.active_tool->kind == StripKind::nine_ways || app.strip_grid);
}

// The 0 turns wrapping off, and 10000 points is far beyond the width of a cell's label, so the
// text is measured as one line.
ImVec2 text_size(ImFont* font, float size, std::string_view text) {
    return font->CalcTextSizeA(size, 10000, 0, text.data(), text.data() + text.size());
}

}  // namespace

// The order of the tests decides: nine ways wins over strip_view, and strip_view wins over the
// split. A tool of another kind under strip_view falls through to the request to choose a setting.
ModeLine mode_line(const App& app) {
    const auto& tool = app.active_tool;
    if (tool && tool->kind == StripKind::nine_ways)
        return {"Which looks better? Click it, and it becomes the middle; hold the right button "
                "on one to see it big. Click the middle to stop.",
                ModeButton::nine_ways};
    if (app.strip_view) {
        if (tool && tool->kind == StripKind::camera_dial)
            return {"That control, in steps. Click the band you like.", ModeButton::strip};
        if (tool && tool->kind == StripKind::setting) {
            const auto label = rows::setting_label_at(tool->slot);
            return {fmt::format("{}, in steps. Click the band you like.",
                                label ? label->name : std::string("The setting")),
                    ModeButton::strip};
        }
        return {"Choose a setting on the right to see it in steps here.", ModeButton::strip};
    }
    // With no tool, or with strip_shown set, the photo itself is what the line describes, so only
    // the split matters here. A tool that gets past this test lights no button, which leaves all
    // four clickable.
    if (!tool || app.strip_shown) {
        if (app.split)
            return {"Left: the photo as it came out of the camera. Right: yours.",
                    ModeButton::before_after};
        return {"", ModeButton::photo};
    }
    return {"Click one to use it. PHOTO (or Esc) goes back to your photo.", ModeButton::none};
}

// The comparison is strict, so a bar that fits exactly keeps the long label.
const char* nine_ways_label(float available_width, float whole_bar) {
    return available_width < whole_bar ? "BETTER?" : "WHICH IS BETTER?";
}

// Adds a gap after each label, then takes the last one off. With an item spacing of 8 the gaps
// come to 4 × 14 + 3 × 8 − 8 = 72 points on top of the text. The long label is measured even when
// the short one is shown, so the choice between them can't flip back and forth.
float mode_bar_width() {
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    float w = 0;
    for (const char* label : {"WHICH IS BETTER?", "STRIP", "BEFORE | AFTER", "PHOTO"})
        w += ImGui::CalcTextSize(label).x + MODE_GAP;
    for (const char* label : {"100%", "FIT", "CROP"}) w += ImGui::CalcTextSize(label).x + gap;
    return w - gap;
}

// Sets the fields mode_line reads, so what the previous mode left behind can't light the wrong
// button. Nine ways is the one mode that starts with a tool; the strip starts with none and so
// first asks for a setting.
void choose_mode(App& app, ModeButton button) {
    app.strip_view = button == ModeButton::strip;
    app.show_reference = false;
    app.split = button == ModeButton::before_after;
    // A divider left within a twentieth of either edge would hide one side, so it returns to the
    // middle: 0.02 becomes 0.5, while 0.3 stays. The negated test also catches a NaN.
    if (app.split && !(app.split_at >= 0.05f && app.split_at <= 0.95f)) app.split_at = 0.5f;
    if (button == ModeButton::nine_ways) {
        app.nine_ways_axes = develop::strip_controls();
        app.active_tool = ToolId{StripKind::nine_ways, 0, 0};
    } else {
        app.active_tool.reset();
    }
    app.strip_shown = false;
    app.needs_render = true;
}

// The line is worked out once at the top, so the hint and the lit button agree within a frame even
// if the options drawn between them change the state.
bool which_is_better(App& app) {
    bool changed = false;
    const ModeLine line = mode_line(app);
    if (!line.hint.empty()) {
        ImGui::PushFont(fonts::get(fonts::Family::proportional, 12));
        ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted(line.hint.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        ImGui::PopFont();
    }
    if (app.active_tool && app.active_tool->kind != StripKind::nine_ways)
        changed |= app.view_mode_hints();

    struct Entry {
        ModeButton button;
        const char* label;
        const char* hover;
    };
    // Pushed before the entries are built, because mode_bar_width measures in the current font and
    // would otherwise compare the wrong width.
    ImGui::PushFont(theme::semibold_heading(11));
    const Entry entries[] = {
        {ModeButton::nine_ways, nine_ways_label(ImGui::GetContentRegionAvail().x, mode_bar_width()),
         "Your photo nine ways: warmer, brighter, more colour… Click the one you like."},
        {ModeButton::strip, "STRIP",
         "The setting you chose on the right, in steps across the photo (hold T: the last camera "
         "control)"},
        {ModeButton::before_after, "BEFORE | AFTER", "The photo as it came, and yours, side by side"},
        {ModeButton::photo, "PHOTO", "Just your photo"},
    };
    // Only remembered inside the loop and applied after it, so the buttons of one frame are all
    // drawn from the same state.
    std::optional<ModeButton> clicked;
    for (const Entry& e : entries) {
        const bool lit = line.lit == e.button;
        if (ImGui::Selectable(e.label, lit, 0, ImGui::CalcTextSize(e.label)) && !lit)
            clicked = e.button;
        shell::hover_text(e.hover);
        // The last button gets this too, which puts the zoom bar on the same line.
        ImGui::SameLine(0, MODE_GAP);
    }
    ImGui::PopFont();
    if (clicked) {
        choose_mode(app, *clicked);
        changed = true;
    }
    zoom_bar(app, changed);
    if (changed) app.needs_render = true;
    return changed;
}

// Takes 12 points off for margins and counts 7.2 points a character: 100 wide gives 88 / 7.2 =
// 12.2, so 12. Narrow, negative or NaN widths give 3, which also keeps the conversion to an
// unsigned type in range.
std::size_t label_chars(float width) {
    const float n = std::floor((width - 12) / 7.2f);
    return n > 3 ? static_cast<std::size_t>(n) : 3;
}

// A cell with its right edge at 200 and its top at 50 gives {172, 56, 194, 78}. Painting and
// clicking both use this box, so the star is pressed where it is seen.
std::array<float, 4> star_box(std::array<float, 4> cell) {
    const float right = cell[2] - STAR_INSET, top = cell[1] + STAR_INSET;
    return {right - STAR_BOX, top, right, top + STAR_BOX};
}

bool in_box(std::array<float, 4> box, ImVec2 p) {
    return p.x >= box[0] && p.x <= box[2] && p.y >= box[1] && p.y <= box[3];
}

// Paints all the cells first and handles the click afterwards, because a click may change the
// strip that the loop is reading.
void cell_sheet(App& app, const ImageResponse& response, std::array<float, 4> rect) {
    const auto& cells = app.strip.cells;
    if (cells.empty()) return;
    const bool grid = grid_layout(app);
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    // cell_rect answers in fractions of the sheet; these are scaled to the photo's rectangle and
    // moved to its corner.
    const auto cell_on_screen = [&](std::size_t i) {
        const strip::CellRect c = strip::cell_rect(grid, i, cells.size());
        return std::array<float, 4>{rect[0] + c.left * w, rect[1] + c.top * h,
                                    rect[0] + c.right * w, rect[1] + c.bottom * h};
    };
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const auto first = cell_on_screen(0);
    // One limit, taken from the first cell, serves all the labels.
    const std::size_t chars = label_chars(first[2] - first[0]);
    const theme::Rgb accent = theme::current().accent;
    ImFont* label_font = fonts::get(fonts::Family::proportional, 12);
    ImFont* star_font = fonts::get(fonts::Family::proportional, 15);
    // cell_pictures is matched to the cells by index and may be shorter; a cell past its end shows
    // no waiting text.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const StripCell& cell = cells[i];
        const auto r = cell_on_screen(i);
        const std::string label = names::shorten_with_ellipsis(cell.label, chars);
        const ImVec2 ts = text_size(label_font, 12, label);
        const ImVec2 centre((r[0] + r[2]) / 2, r[3] - 14);
        const ImVec2 at(centre.x - ts.x / 2, centre.y - ts.y / 2);
        d->AddRectFilled(ImVec2(at.x - 4, at.y - 2), ImVec2(at.x + ts.x + 4, at.y + ts.y + 2),
                         IM_COL32(0, 0, 0, 170), 3);
        d->AddText(label_font, 12, at, IM_COL32(255, 255, 255, 255), label.c_str());
        // A cell whose render is still under way says so in its middle.
        if (i < app.strip.cell_pictures.size() && !app.strip.cell_pictures[i]) {
            const ImVec2 ws = text_size(label_font, 12, WAITING);
            d->AddText(label_font, 12, ImVec2((r[0] + r[2] - ws.x) / 2, (r[1] + r[3] - ws.y) / 2),
                       IM_COL32(200, 200, 200, 255), WAITING.data(),
                       WAITING.data() + WAITING.size());
        }
        // Grid cells get a full outline each. Bands of a strip get only a line at their left, and
        // the first none, so neighbours share a single line.
        if (grid)
            d->AddRect(ImVec2(r[0], r[1]), ImVec2(r[2], r[3]), OUTLINE, 0, 0, 1);
        else if (i > 0)
            d->AddLine(ImVec2(r[0], r[1]), ImVec2(r[0], r[3]), OUTLINE, 1);
        if (cell.current)
            d->AddRect(ImVec2(r[0] + 1, r[1] + 1), ImVec2(r[2] - 1, r[3] - 1), accent.u32(), 0, 0,
                       2);
        // The right and bottom edges are left out, so a pointer on the border between two cells
        // hovers only one of them.
        const bool hovered = mouse.x >= r[0] && mouse.x < r[2] && mouse.y >= r[1] && mouse.y < r[3];
        const bool favourite =
            cell.favourite_id && std::find(app.favourites.begin(), app.favourites.end(),
                                           *cell.favourite_id) != app.favourites.end();
        // A favourite keeps its star in view; other cells show an empty one only under the
        // pointer, and a cell without a favourite_id has none.
        if (cell.favourite_id && (favourite || hovered)) {
            const auto box = star_box(r);
            const ImVec2 c((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
            d->AddCircleFilled(c, 11, IM_COL32(0, 0, 0, in_box(box, mouse) ? 220 : 150));
            const char* star = favourite ? "★" : "☆";
            const ImVec2 ss = text_size(star_font, 15, star);
            d->AddText(star_font, 15, ImVec2(c.x - ss.x / 2, c.y - ss.y / 2),
                       favourite ? accent.u32() : IM_COL32(230, 230, 230, 255), star);
        }
    }
    // The size test comes before the divisions by w and h below; written this way it also turns
    // away NaN.
    if (!response.clicked || !(w > 0) || !(h > 0)) return;
    if (!(mouse.x >= rect[0] && mouse.x <= rect[2] && mouse.y >= rect[1] && mouse.y <= rect[3]))
        return;
    const strip::CellHit hit =
        strip::cell_at(grid, (mouse.x - rect[0]) / w, (mouse.y - rect[1]) / h, cells.size());
    if (!hit.valid) return;
    const StripCell& cell = cells[hit.index];
    // The star is tested before the cell and returns, so starring a look doesn't apply it as well.
    if (cell.favourite_id && in_box(star_box(cell_on_screen(hit.index)), mouse)) {
        app.toggle_favourite(*cell.favourite_id);
        return;
    }
    // A copy, because `cell` refers into app.strip.cells and apply_pick is free to change the app.
    const strip::Pick pick = cell.pick;
    app.apply_pick(pick);
}

// For a rectangle from 100 to 500 and a split of 0.25 this is 200, and near_divider then accepts
// 186 to 214.
float divider_x(std::array<float, 4> rect, float split) {
    return rect[0] + split * (rect[2] - rect[0]);
}

bool near_divider(std::array<float, 4> rect, float split, float x) {
    return std::abs(x - divider_x(rect, split)) <= DIVIDER_REACH;
}

// The drag is settled before `held` is worked out, so a press on the divider moves it instead of
// showing the whole original. A false return means nothing was painted over the photo.
bool before_after_view(App& app, const ImageResponse& response, std::array<float, 4> rect) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 mouse = io.MousePos;
    const bool inside =
        mouse.x >= rect[0] && mouse.x <= rect[2] && mouse.y >= rect[1] && mouse.y <= rect[3];
    const float width = rect[2] - rect[0];
    // 1. The divider's drag.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && app.split && inside &&
        near_divider(rect, app.split_at, mouse.x))
        app.dragging_divider = true;
    // Tested without regard to where the pointer is, so letting go outside the photo ends the drag
    // too.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) app.dragging_divider = false;
    // A drag that began inside goes on outside the photo; the clamp then parks the divider on the
    // nearer edge.
    if (app.dragging_divider && width > 0)
        app.split_at = std::clamp((mouse.x - rect[0]) / width, 0.0f, 1.0f);
    if (app.dragging_divider || (app.split && inside && near_divider(rect, app.split_at, mouse.x)))
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // 2. Held to compare: the photo pressed (not on the divider), or
    // Backslash while no widget has the keys.
    const ImVec2 pressed_at = io.MouseClickedPos[ImGuiMouseButton_Left];
    // Looks at where the press began, not where the pointer is now, so the comparison lasts when
    // the pointer wanders off the photo.
    const bool pressed_inside = pressed_at.x >= rect[0] && pressed_at.x <= rect[2] &&
                                pressed_at.y >= rect[1] && pressed_at.y <= rect[3];
    const bool held = (response.active && pressed_inside && !app.dragging_divider) ||
                      (input::held(SDL_SCANCODE_BACKSLASH) && !app.typing());
    if (!held && !app.split) return false;
    // 4. The unedited photo, framed and bordered as the edit is, made once
    // per preview.
    if (!app.original_texture || app.original_for != app.photo_texture) {
        // photo_texture serves as the cache key. While no original exists the test above stays
        // true, so a call that finds no framed image or no texture service tries again next time.
        app.original_texture.reset();
        app.original_for = app.photo_texture;
        if (app.framed_image && app.services.textures) {
            Border border = app.border;
            // Raised to at least 0 first, because converting a negative float to an unsigned type
            // is undefined. It is set on a copy, which leaves app.border as it was.
            border.iso = static_cast<std::uint32_t>(std::max(0.0f, std::round(app.film_speed())));
            auto [picture, hist] = render::preview_picture(
                render::PreviewOptions{},
                render::RenderOutput{Border::apply(border, *app.framed_image)});
            app.original_texture = app.services.textures->load("original", picture);
        }
    }
    if (!app.original_texture) return false;
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec2 pmin(rect[0], rect[1]), pmax(rect[2], rect[3]);
    // Holding comes before the split: the original covers the whole photo until it is let go.
    if (held) {
        d->AddImage(app.original_texture->id(), pmin, pmax);
        widgets::photo_badge(d, pmin, pmax, "BEFORE", widgets::Placement::left);
        return true;
    }
    const float x = divider_x(rect, app.split_at);
    // The texture is cut at the same fraction as the rectangle, so the original is cropped and not
    // squeezed: a split of 0.25 shows its left quarter over the photo's left quarter.
    d->AddImage(app.original_texture->id(), pmin, ImVec2(x, pmax.y), ImVec2(0, 0),
                ImVec2(app.split_at, 1));
    const ImU32 accent = theme::current().accent.u32();
    d->AddLine(ImVec2(x, pmin.y), ImVec2(x, pmax.y), accent, 2);
    const float cy = (pmin.y + pmax.y) / 2;
    d->AddRectFilled(ImVec2(x - 5, cy - 14), ImVec2(x + 5, cy + 14), accent);
    widgets::photo_badge(d, pmin, pmax, "BEFORE", widgets::Placement::left);
    widgets::photo_badge(d, pmin, pmax, "AFTER", widgets::Placement::right);
    return true;
}

}  // namespace orvan::view
