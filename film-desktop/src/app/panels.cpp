/*
 * Draws panels by carving strips off free_, so the order of calls is the layout: an earlier strip
 * spans the whole side that is left, and later ones share the remainder. Top and bottom strips are
 * placed with the height kept in ui_memory from an earlier draw, then measured again while their
 * content runs. A changed measure sets resized_. The central area takes free_ without shrinking
 * it, so it belongs after the strips.
 */
#include "app/panels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui_memory.h"

namespace orvan::panels {

namespace {

// Position and size are set anew on each draw, so the user may not move or resize these windows
// and ImGui does not save their settings.
constexpr ImGuiWindowFlags PANEL =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoScrollWithMouse;

// The floor gives a strip with no stored height, or with very little content, MIN_BAR points.
float measured(std::string_view id) {
    const float h = ui_memory::get_f32(ui_memory::id("panel_height", ui_memory::id(id)));
    return std::max(MIN_BAR, h);
}

}  // namespace

Layout::Layout() {
    const ImGuiViewport* v = ImGui::GetMainViewport();
    free_ = {v->WorkPos.x, v->WorkPos.y, v->WorkSize.x, v->WorkSize.y};
}

void Layout::window(std::string_view id, Rect r, const std::function<void()>& content, bool measure,
                    std::optional<ImU32> fill) {
    ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
    // At least one point a side: ImGui reads a size of 0 as a request to fit that axis to the
    // content.
    ImGui::SetNextWindowSize(ImVec2(std::max(r.w, 1.0f), std::max(r.h, 1.0f)));
    if (fill) ImGui::PushStyleColor(ImGuiCol_WindowBg, *fill);
    const std::string name(id);
    if (ImGui::Begin(name.c_str(), nullptr, PANEL)) {
        content();
        if (measure) {
            // After the last item the cursor has already moved on by one item spacing, which is
            // taken off, and the bottom padding is added. With the cursor at 40, spacing 4 and
            // padding 8, the strip needs 44.
            const float used = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y +
                               ImGui::GetStyle().WindowPadding.y;
            const std::uint64_t key = ui_memory::id("panel_height", ui_memory::id(id));
            // (A strip's first measure is no change: nothing was shown at
            // another height.)
            const float before = ui_memory::get_f32(key);
            if (before > 0 && std::abs(before - used) > 0.5f) resized_ = true;
            ui_memory::put_f32(key, used);
        }
    }
    // ImGui wants End after Begin even when Begin returned false, so it stands outside the if.
    ImGui::End();
    if (fill) ImGui::PopStyleColor();
}

void Layout::top(std::string_view id, const std::function<void()>& content) {
    // Capped at the height left: with 15 points free, a 20-point strip gets 15 and free_.h ends at
    // 0, not below.
    const float h = std::min(measured(id), free_.h);
    window(id, {free_.x, free_.y, free_.w, h}, content, true);
    free_.y += h;
    free_.h -= h;
}

void Layout::bottom(std::string_view id, const std::function<void()>& content) {
    const float h = std::min(measured(id), free_.h);
    // Placed from the lower edge: with free_ at y 30 and 570 high, a 20-point strip starts at 580.
    // Only free_.h shrinks, as the top of the free area does not move.
    window(id, {free_.x, free_.y + free_.h - h, free_.w, h}, content, true);
    free_.h -= h;
}

void Layout::left(std::string_view id, float width, const std::function<void()>& content) {
    const float w = std::min(width, free_.w);
    window(id, {free_.x, free_.y, w, free_.h}, content, false);
    free_.x += w;
    free_.w -= w;
}

void Layout::right(std::string_view id, float width, const std::function<void()>& content) {
    const float w = std::min(width, free_.w);
    window(id, {free_.x + free_.w - w, free_.y, w, free_.h}, content, false);
    free_.w -= w;
}

void Layout::central(std::string_view id, ImU32 fill, const std::function<void()>& content) {
    window(id, free_, content, false, fill);
}

}  // namespace orvan::panels
