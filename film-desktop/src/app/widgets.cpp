/*
 * Builds Dear ImGui controls that cope with narrow columns by shortening, wrapping or moving to
 * the next line, and paints a few pieces of text straight into a draw list. fit_text does the
 * shortening and knows nothing of fonts; cut_to_width gives it a font to measure with, and
 * row_button and begin_combo show the result with the whole text on hover. same_line_if_fits
 * relies on the toolkit's record of the item just laid out, so it belongs between that item and
 * the next.
 */
#include "app/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "app/theme.h"
#include "color.h"
#include "platform/fonts.h"
#include "rows/row_memory.h"

namespace orvan::widgets {

// The text sits 8 points in and its backing reaches 4 points past it, leaving 4 to the photo's
// edge. On the right, an edge at 400 and a text 30 wide put the text at 362 and the backing from
// 358 to 396.
void photo_badge(ImDrawList* painter, ImVec2 min, ImVec2 max, std::string_view text,
                 Placement placement) {
    ImFont* font = fonts::get(fonts::Family::monospace, 11);
    const float size = 11;
    const ImVec2 extent =
        font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    const float x = placement == Placement::left ? min.x + 8 : max.x - 8 - extent.x;
    const ImVec2 at(x, min.y + 8);
    painter->AddRectFilled(ImVec2(at.x - 4, at.y - 4),
                           ImVec2(at.x + extent.x + 4, at.y + extent.y + 4), IM_COL32(0, 0, 0, 160),
                           2);
    painter->AddText(font, size, at, IM_COL32(235, 235, 235, 255), text.data(),
                     text.data() + text.size());
}

void text_turned(ImDrawList* painter, ImFont* font, float size, float centre_x, float top,
                 ImU32 colour, std::string_view text) {
    const ImVec2 extent =
        font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    // After the turn the line's height runs leftwards from ox, so half of it is added to centre
    // the text: a height of 12 about 100 turns at 106 and covers 94 to 106.
    const float ox = centre_x + extent.y / 2, oy = top;
    // An index and not a pointer, because adding text may move the vertex buffer. Only vertices
    // from here on are turned, which leaves earlier drawing alone.
    const int first = painter->VtxBuffer.Size;
    // Laid out upright from the turning point, then turned about it; the
    // upright line may run past the window, so nothing clips it meanwhile.
    painter->PushClipRect(ImVec2(-1e6f, -1e6f), ImVec2(1e6f, 1e6f), false);
    painter->AddText(font, size, ImVec2(ox, oy), colour, text.data(), text.data() + text.size());
    painter->PopClipRect();
    for (int i = first; i < painter->VtxBuffer.Size; ++i) {
        ImDrawVert& v = painter->VtxBuffer[i];
        // Clockwise quarter turn about (ox, oy): (dx, dy) → (−dy, dx).
        const float dx = v.pos.x - ox, dy = v.pos.y - oy;
        v.pos = ImVec2(ox - dy, oy + dx);
    }
}

// An invisible button takes the clicks and the room in the layout; the symbol and the turned label
// are then painted over it.
bool fold_header(std::string_view id, ImVec2 size, std::string_view label,
                 std::string_view symbol) {
    // Read before the button, which moves the cursor on.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(std::string(id).c_str(), size);
    const bool hovered = ImGui::IsItemHovered();
    const theme::Palette& p = theme::current();
    ImDrawList* d = ImGui::GetWindowDrawList();
    if (hovered) d->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), p.hovered_fill.u32());
    const ImU32 colour = hovered ? p.text.u32() : p.weak_text.u32();
    ImFont* sym = fonts::get(fonts::Family::proportional, 14);
    const ImVec2 s =
        sym->CalcTextSizeA(14, FLT_MAX, 0, symbol.data(), symbol.data() + symbol.size());
    d->AddText(sym, 14, ImVec2(at.x + (size.x - s.x) / 2, at.y + 12), colour, symbol.data(),
               symbol.data() + symbol.size());
    text_turned(d, fonts::get(fonts::Family::monospace, 11), 11, at.x + size.x / 2, at.y + 30,
                colour, label);
    if (hovered) ImGui::SetTooltip("Unfold (Tab)");
    return clicked;
}

ImU32 color32_from_linear(float r, float g, float b) {
    return IM_COL32(color::linear_to_srgb8(r), color::linear_to_srgb8(g), color::linear_to_srgb8(b),
                    255);
}

// Text that is empty or fits comes back unchanged. Otherwise the result is the longest shortened
// form that fits, down to a lone "…", which is returned even where that is still too wide.
std::string fit_text(std::string_view text, float width, Cut cut, const Extent& extent) {
    if (text.empty() || extent(text) <= width) return std::string(text);
    constexpr std::string_view ELLIPSIS = "…";
    // Where each whole UTF-8 character starts: a cut never splits one.
    std::vector<std::size_t> starts;
    // Bytes of the form 10xxxxxx continue a character and are skipped, so "é", two bytes long,
    // adds one start.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    const std::size_t count = starts.size();
    // "IMG_0042.jpg" gives 4. A dot at the very start doesn't count, so ".config" has no extension
    // to keep.
    std::size_t extension = 0;  // characters from the last dot on
    if (cut == Cut::middle)
        if (const auto dot = text.rfind('.'); dot != std::string_view::npos && dot > 0)
            extension = static_cast<std::size_t>(
                starts.end() - std::lower_bound(starts.begin(), starts.end(), dot));
    // The text keeping `kept` of its characters; each one more is as wide
    // or wider, so the most that fit are found by halving.
    const auto shortened = [&](std::size_t kept) {
        // A middle cut favours the extension, then shares evenly. For "IMG_0042.jpg", keeping 6
        // gives a tail of 4 and "IM….jpg"; keeping 10 gives a tail of 5 and "IMG_0…2.jpg".
        const std::size_t tail =
            cut == Cut::end ? 0 : std::min(kept, std::max(extension, kept / 2));
        const std::size_t head = kept - tail;
        const std::size_t head_end = head < count ? starts[head] : text.size();
        const std::size_t tail_start = tail > 0 ? starts[count - tail] : text.size();
        std::string out(text.substr(0, head_end));
        while (!out.empty() && out.back() == ' ') out.pop_back();  // "word…", not "word …"
        out += ELLIPSIS;
        out += text.substr(tail_start);
        return out;
    };
    // The whole text has already failed to fit, so at least one character must go.
    std::size_t lo = 0, hi = count - 1;  // the most that fit lies in lo..=hi
    while (lo < hi) {
        // Rounded up, because with lo = 4 and hi = 5 rounding down would try 4 again and never
        // end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (extent(shortened(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return shortened(lo);
}

float text_width(ImFont* font, float size, std::string_view text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

std::string cut_to_width(ImFont* font, float size, std::string_view text, float width, Cut cut) {
    return fit_text(text, width, cut,
                    [&](std::string_view t) { return text_width(font, size, t); });
}

// Wraps at 24 times the font size, 312 points for a font of 13. The text is passed with its end,
// so it needs no terminating zero.
void hover_text(std::string_view text) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// A disabled item still shows its text, which the toolkit's plain hover test would refuse.
void item_hover_text(std::string_view text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) hover_text(text);
}

// Does nothing when the item won't fit, which leaves it to start a new line. If the last item
// ended at 200, with a gap of 8 and an edge at 300, a width of 90 stays and 95 wraps. A negative
// spacing means the style's own, as it does for SameLine.
void same_line_if_fits(float width, float spacing) {
    // Measured before moving, since a step back to the line would count
    // its gap as content past the edge.
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float gap = spacing < 0 ? ImGui::GetStyle().ItemSpacing.x : spacing;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (window->DC.CursorPosPrevLine.x + gap + width <= right) ImGui::SameLine(0, spacing);
}

namespace {

// Drops the toolkit's id suffix, so "Save##2" is measured and shown as "Save".
std::string_view shown_part(std::string_view label) {
    return label.substr(0, std::min(label.find("##"), label.size()));
}

// A small button has no padding above and below, the same at its sides.
float padding_x() { return ImGui::GetStyle().FramePadding.x; }

}  // namespace

float button_width(std::string_view label) {
    const std::string_view shown = shown_part(label);
    return ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x + 2 * padding_x();
}

bool row_button(std::string_view label, RowButton how) {
    if (!how.first) same_line_if_fits(button_width(label));
    const std::string_view whole = shown_part(label);
    // The toolkit lays a label out up to a point wider than its text.
    const float room = ImGui::GetContentRegionAvail().x - 2 * padding_x() - 1;
    // The room may be negative in a very narrow column; 0 then leaves just the ellipsis.
    const std::string shown =
        widgets::cut_to_width(ImGui::GetFont(), ImGui::GetFontSize(), whole, std::max(room, 0.0f));
    // A shortened label keeps the whole one's id.
    const std::string text =
        shown == whole ? std::string(label) : shown + "###" + std::string(label);
    const bool clicked = how.small ? ImGui::SmallButton(text.c_str()) : ImGui::Button(text.c_str());
    if (shown != whole) item_hover_text(whole);
    return clicked;
}

// As with the toolkit's own combo, the caller ends it with EndCombo only when this returns true.
bool begin_combo(const char* label, std::string_view preview) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The toolkit's room for it: from the left padding to the arrow.
    const float room = ImGui::CalcItemWidth() - ImGui::GetFrameHeight() - style.FramePadding.x;
    const std::string shown =
        cut_to_width(ImGui::GetFont(), ImGui::GetFontSize(), preview, std::max(room, 0.0f));
    const bool open = ImGui::BeginCombo(label, shown.c_str());
    // The whole text is offered only while the list is closed, so the tooltip doesn't cover the
    // choices.
    if (!open && shown != preview && ImGui::IsItemHovered()) hover_text(preview);
    return open;
}

// A label that fits makes an ordinary checkbox. A longer one becomes a bare box with wrapped text
// beside it, and both halves toggle the value.
bool wrapping_checkbox(std::string_view label, bool* value) {
    const std::string text(label);
    const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
    if (ImGui::CalcTextSize(text.c_str(), nullptr, true).x + box <=
        ImGui::GetContentRegionAvail().x)
        return ImGui::Checkbox(text.c_str(), value);
    const std::string_view whole = shown_part(label);
    // The leading "##" hides the label while still giving the box an id of its own.
    bool clicked = ImGui::Checkbox(("##" + text).c_str(), value);
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(whole.data(), whole.data() + whole.size());
    ImGui::PopTextWrapPos();
    // Plain text doesn't react to clicks, so the toggle is done by hand here.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        *value = !*value;
        clicked = true;
    }
    return clicked;
}

// The extra 12 points leave 6 on either side of the centred text.
bool wrapping_choice(std::string_view label, bool selected, bool first) {
    const std::string text(label);
    const ImVec2 size(ImGui::CalcTextSize(text.c_str()).x + 12, ImGui::GetFrameHeight());
    if (!first) same_line_if_fits(size.x);
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    const bool clicked = ImGui::Selectable(text.c_str(), selected, 0, size);
    ImGui::PopStyleVar();
    return clicked;
}

// With desktop rows on, nothing is drawn and the answer is false.
bool clickable_row(std::string_view text) {
    if (row_memory::desktop_rows()) return false;
    return row_button(text, {.small = true});
}

}  // namespace orvan::widgets
