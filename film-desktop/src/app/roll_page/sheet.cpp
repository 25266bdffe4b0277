// The contact sheet: the frames shown, as a grid of cells with their
// pictures, marks and looks, where frames are chosen (click, Ctrl- or
// Shift-click) and opened (double-click). Only the rows on screen are laid
// out, so a roll of thousands of frames costs what one screen does.

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/photo_view.h"
#include "app/roll_page/roll_page.h"
#include "app/theme.h"
#include "persist/settings_folder.h"
#include "platform/fonts.h"

namespace orvan::roll_page {

namespace {

// In each GUI frame `sheet_panel` works out the grid from the width it has, lets a list clipper
// pick the rows in view, and has `cell` draw each frame in them. A cell carries nothing out
// itself: it notes a click or double-click in `Requests`, and the panel acts on that once the
// child window and its styles are closed. The clipper and `bring_into_view` both count in this
// step, 136 + 14 = 150 points, so a row's scroll position and its place in the layout agree only
// while the item spacing pushed in `sheet_panel` is the same gap.
constexpr float ROW_STEP = CELL_H + SHEET_GAP_Y;

// Filled while the cells are drawn and read afterwards, since opening or choosing a frame changes
// state the cells are drawn from. `add` means something only together with `click`.
struct Requests {
    std::optional<std::filesystem::path> open;
    std::optional<std::filesystem::path> click;
    bool add = false;
};

void centred_text(ImDrawList* d, ImVec2 min, ImVec2 max, std::string_view text, float size,
                  ImU32 colour) {
    ImFont* f = fonts::get(fonts::Family::proportional, size);
    const ImVec2 s = f->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    // Text wider than the box sticks out equally at both sides: 200 points in a cell of 150 start
    // 25 to the left of it.
    d->AddText(f, size, ImVec2((min.x + max.x - s.x) / 2, (min.y + max.y - s.y) / 2), colour,
               text.data(), text.data() + text.size());
}

void cell(App& app, const std::filesystem::path& frame, Requests& requests) {
    const RollState& s = app.roll_state;
    const theme::Palette& p = theme::current();
    const std::string path = settings::path_text(frame);
    ImGui::PushID(path.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("cell", ImVec2(CELL_W, CELL_H));
    const bool hovered = ImGui::IsItemHovered();
    // ImGui reports a double-click at the second press but the button's click at the release, so
    // the first click of the pair has normally chosen the frame before the second opens it.
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        requests.open = frame;
    } else if (clicked) {
        requests.click = frame;
        // Ctrl and Shift do the same; Shift does not choose a range.
        requests.add = ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeyShift;
    }
    ImGui::PopID();
    // The button has already taken the cell's place in the layout and the id is popped, so leaving
    // here is balanced. Marks, edits and pictures are not asked for when the cell is out of view.
    if (!ImGui::IsItemVisible()) return;
    if (hovered) ImGui::SetTooltip("%s", path.c_str());

    const Mark mark = app.frame_mark(frame);
    const auto edit = app.frame_edit(frame);
    const platform::TextureHandle picture = app.frame_thumb(frame);
    ImDrawList* d = ImGui::GetWindowDrawList();
    // Cuts long names off at the cell, with 2 points to spare around it. There must be no return
    // between this and the `PopClipRect` at the end.
    d->PushClipRect(ImVec2(at.x - 2, at.y - 2), ImVec2(at.x + CELL_W + 2, at.y + CELL_H + 2), true);
    const ImVec2 thumb_end(at.x + CELL_W, at.y + THUMB_H);
    const ImU32 sheet = p.extreme_background.u32();
    d->AddRectFilled(at, thumb_end, sheet);
    if (!picture || picture->width() == 0 || picture->height() == 0) {
        // Tells a thumbnail that failed from one that is still to come.
        const bool failed = s.failed_thumbnails.contains(frame);
        centred_text(d, at, thumb_end, failed ? "Can't read" : "…", 11, p.weak_text.u32());
    } else {
        const auto r = view::photo_rect(at, thumb_end, static_cast<float>(picture->width()),
                                        static_cast<float>(picture->height()));
        const ImVec2 p0(r[0], r[1]), p1(r[2], r[3]);
        // Left-out frames are dimmed among the others, but not under the filter that shows just
        // them, where the whole sheet would be dim. The tint of 90 brings colour and opacity to
        // about 35 % (90 / 255).
        const bool faded = mark.keep == Keep::out && s.filter != FrameFilter::left_out;
        d->AddImage(picture->id(), p0, p1, ImVec2(0, 0), ImVec2(1, 1),
                    faded ? IM_COL32(90, 90, 90, 90) : IM_COL32_WHITE);
    }
    if (mark.keep == Keep::bag)
        frame_badge(d, thumb_end.x, at.y, "BAG", p.accent.u32(), sheet);
    else if (mark.keep == Keep::out)
        frame_badge(d, thumb_end.x, at.y, "✕ OUT", sheet, p.weak_text.u32());
    if (edit) d->AddCircleFilled(ImVec2(at.x + 8, at.y + 8), 3.5f, p.accent.u32());

    const auto is = [&](const std::optional<std::filesystem::path>& q) {
        return q && settings::paths_equal(*q, frame);
    };
    const bool chosen = std::any_of(s.selection.begin(), s.selection.end(),
                                    [&](const auto& q) { return settings::paths_equal(q, frame); });
    // One outline at most, the strongest first: a current frame that is also chosen gets the
    // accent colour. It goes round the picture area, not the text below.
    if (is(s.current_frame))
        d->AddRect(ImVec2(at.x + 1, at.y + 1), ImVec2(thumb_end.x - 1, thumb_end.y - 1),
                   p.accent.u32(), 0, 0, 2);
    else if (chosen)
        d->AddRect(ImVec2(at.x + 1, at.y + 1), ImVec2(thumb_end.x - 1, thumb_end.y - 1),
                   p.text.u32(), 0, 0, 2);
    else if (hovered)
        d->AddRect(ImVec2(at.x + 0.5f, at.y + 0.5f), ImVec2(thumb_end.x - 0.5f, thumb_end.y - 0.5f),
                   p.weak_text.u32(), 0, 0, 1);

    // The picture ends at 100; the name and stars share the line from about 104, and the look
    // stands at 120, inside the cell's 136.
    ImFont* small = fonts::get(fonts::Family::proportional, 10);
    const std::string name = settings::file_name_or_path_text(frame);
    d->AddText(small, 10, ImVec2(at.x, at.y + 104), p.weak_text.u32(), name.c_str());
    if (mark.stars > 0) {
        std::string stars;
        for (int i = 0; i < std::min<int>(mark.stars, 5); ++i) stars += "★";
        ImFont* f = fonts::get(fonts::Family::proportional, 11);
        // Measured so that the stars end at the cell's right edge, however many there are.
        const float sw = f->CalcTextSizeA(11, FLT_MAX, 0, stars.c_str()).x;
        d->AddText(f, 11, ImVec2(at.x + CELL_W - sw, at.y + 103), STAR_COLOUR, stars.c_str());
    }
    const std::string look = look_line(edit);
    d->AddText(fonts::get(fonts::Family::proportional, 11), 11, ImVec2(at.x, at.y + 120),
               edit ? ImGui::GetColorU32(ImGuiCol_Text) : p.weak_text.u32(), look.c_str());
    d->PopClipRect();
}

// Scrolls just enough to bring row `row` into view; true when it moved.
bool bring_into_view(std::size_t row) {
    // Works on the current window, so it must be called inside the sheet's child. In a window 500
    // high scrolled to 0, row 4 spans 600 to 736 and the target is 236, its bottom edge; scrolled
    // to 400, row 1 lies above and the target is its top, 150.
    const float top = static_cast<float>(row) * ROW_STEP;
    const float bottom = top + CELL_H;
    const float scroll = ImGui::GetScrollY(), height = ImGui::GetWindowHeight();
    float target = scroll;
    if (top < scroll)
        target = top;
    else if (bottom > scroll + height)
        target = bottom - height;
    if (target == scroll) return false;
    ImGui::SetScrollY(target);
    return true;
}

}  // namespace

void frame_badge(ImDrawList* d, float right, float top, std::string_view text, ImU32 fill,
                 ImU32 text_colour) {
    ImFont* f = fonts::get(fonts::Family::proportional, 10);
    const ImVec2 s = f->CalcTextSizeA(10, FLT_MAX, 0, text.data(), text.data() + text.size());
    // The right edge stays 4 points inside the area and the box grows to the left. With `right` at
    // 150 and text 22 wide, it runs from 116 to 146.
    const ImVec2 box(right - 4 - (s.x + 8), top + 4);
    d->AddRectFilled(box, ImVec2(box.x + s.x + 8, box.y + s.y + 2), fill);
    d->AddText(f, 10, ImVec2(box.x + 4, box.y + 1), text_colour, text.data(),
               text.data() + text.size());
}

void sheet_panel(App& app) {
    RollState& s = app.roll_state;
    ImGui::SetCursorPos(ImVec2(SHEET_MARGIN, SHEET_MARGIN));
    const auto shown = app.listed_frames();
    if (shown.empty()) {
        ImGui::PushFont(theme::semibold_heading(14));
        const std::string_view hint = empty_roll_hint(app);
        ImGui::TextUnformatted(hint.data(), hint.data() + hint.size());
        ImGui::PopFont();
        // Drops the request, so it does not make a list that fills later jump.
        s.scroll_to_current = false;
        return;
    }
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The cursor gave the margin at the left and top; this leaves it at the right and bottom. The
    // floor of 64 keeps the size positive in a tiny window, where ImGui would read a negative one
    // as measured from the far edge.
    const ImVec2 size(std::max(64.0f, avail.x - SHEET_MARGIN),
                      std::max(64.0f, avail.y - SHEET_MARGIN));
    // Read and cleared at once, so the sheet scrolls to the current frame a single time and the
    // user can then scroll away.
    const bool scroll = std::exchange(s.scroll_to_current, false);
    Requests requests;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("sheet", size, false)) {
        const std::size_t columns = sheet_columns(ImGui::GetContentRegionAvail().x);
        // Rounded up for a last row that is not full. A width of 800 gives floor(812 / 162) = 5
        // columns, and 12 frames give (12 + 4) / 5 = 3 rows. `sheet_columns` returns at least 1,
        // so the division holds.
        const std::size_t rows = (shown.size() + columns - 1) / columns;
        // A current frame that the filter hides is not found, and the sheet stays where it is.
        if (scroll && s.current_frame) {
            for (std::size_t i = 0; i < shown.size(); ++i)
                if (settings::paths_equal(shown[i], *s.current_frame)) {
                    // The scroll takes effect on the next frame: ask for it.
                    if (bring_into_view(i / columns) && app.services.waker)
                        app.services.waker->wake();
                    break;
                }
        }
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(SHEET_GAP_X, SHEET_GAP_Y));
        ImGuiListClipper clipper;
        // Given the row height, the clipper needs no row to measure, but it trusts the number: a
        // cell of another height would put the rows out of place.
        clipper.Begin(static_cast<int>(rows), ROW_STEP);
        while (clipper.Step())
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const std::size_t first = static_cast<std::size_t>(row) * columns;
                // The last row stops at the end of the list: with 12 frames in 5 columns, row 2
                // draws frames 10 and 11.
                for (std::size_t i = first; i < std::min(first + columns, shown.size()); ++i) {
                    if (i > first) ImGui::SameLine();
                    cell(app, shown[i], requests);
                }
            }
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // Done after the pushes above are undone, so a change of page or choice does not meet a
    // half-drawn sheet. Opening goes before choosing.
    if (requests.open) {
        app.develop_frame(*requests.open);
    } else if (requests.click) {
        click_frame(s, *requests.click, requests.add);
    }
}

}  // namespace orvan::roll_page
