#include "app/widgets.h"

#include <cfloat>
#include <string>

#include "app/theme.h"
#include "color.h"
#include "platform/fonts.h"
#include "rows/row_memory.h"

namespace orvan::widgets {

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
    const float ox = centre_x + extent.y / 2, oy = top;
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

bool fold_header(std::string_view id, ImVec2 size, std::string_view label,
                 std::string_view symbol) {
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

std::string cut_to_width(ImFont* font, float size, std::string_view text, float width) {
    const auto extent = [&](std::string_view t) {
        return font->CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size()).x;
    };
    if (extent(text) <= width) return std::string(text);
    constexpr std::string_view ELLIPSIS = "…";
    // Whole UTF-8 characters only: a cut never splits one.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        if (extent(std::string(text.substr(0, next)) + std::string(ELLIPSIS)) > width) break;
        keep = next;
        i = next;
    }
    return std::string(text.substr(0, keep)) + std::string(ELLIPSIS);
}

void hover_text(std::string_view text) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void item_hover_text(std::string_view text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) hover_text(text);
}

bool wrapping_choice(std::string_view label, bool selected, bool first) {
    const std::string text(label);
    const ImVec2 size(ImGui::CalcTextSize(text.c_str()).x + 12, ImGui::GetFrameHeight());
    if (!first) {
        ImGui::SameLine();
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        if (ImGui::GetCursorScreenPos().x + size.x > right) ImGui::NewLine();
    }
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    const bool clicked = ImGui::Selectable(text.c_str(), selected, 0, size);
    ImGui::PopStyleVar();
    return clicked;
}

bool clickable_row(std::string_view text) {
    if (row_memory::desktop_rows()) return false;
    return ImGui::SmallButton(std::string(text).c_str());
}

}  // namespace orvan::widgets
