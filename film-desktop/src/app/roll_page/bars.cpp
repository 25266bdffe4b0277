// The roll page's bars and marking rows: the title and right end of the
// top bar (the bag export and the stop buttons), the selection line with
// its choosing buttons, and the frame page's stars row and bag buttons.

#include "app/bars.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <numeric>

#include "app/roll_page/roll_page.h"
#include "app/theme.h"
#include "app/update_notice.h"
#include "platform/fonts.h"
#include "platform/ui_memory.h"

namespace orvan::roll_page {

namespace {

// Draws rows anew every frame from the state in `App` and acts on a click at once: it raises a
// stop flag, sets the export scope, or calls the marking and choosing functions. The top bar and
// the selection line push a group of buttons to the right edge with a width remembered in
// `ui_memory`, measure the group after drawing it, and wake the GUI when the width has changed.
// The stars row and bag buttons show the present mark and pass the new one to `App`.
constexpr float WIDE_STRIP = 540;

// The empty check matters because `all_of` is true for an empty range: without it, both bag
// buttons would look active with nothing chosen.
bool all_chosen_are(const App& app, Keep keep) {
    const auto& chosen = app.roll_state.selection;
    return !chosen.empty() && std::all_of(chosen.begin(), chosen.end(), [&](const auto& p) {
        return app.frame_mark(p).keep == keep;
    });
}

// A button filled with the accent colour while `active`, its text in the
// sheet's colour; an ordinary button otherwise.
bool marked_button(const char* text, bool active) {
    const theme::Palette& p = theme::current();
    if (active) {
        ImGui::PushStyleColor(ImGuiCol_Button, p.accent.vec4());
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, p.accent.vec4(0.85f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, p.accent.vec4(0.7f));
        ImGui::PushStyleColor(ImGuiCol_Text, p.extreme_background.vec4());
    }
    const bool clicked = ImGui::Button(text);
    // Must match the four pushes above, or the ImGui colour stack is left unbalanced.
    if (active) ImGui::PopStyleColor(4);
    return clicked;
}

// A small text button of the selection line.
bool small_text_button(const char* text) {
    ImGui::PushFont(fonts::get(fonts::Family::monospace, 10));
    const bool clicked = ImGui::SmallButton(text);
    ImGui::PopFont();
    return clicked;
}

}  // namespace

void top_bar(App& app) {
    const theme::Palette& p = theme::current();
    ImFont* small = fonts::get(fonts::Family::proportional, 11);
    ImGui::PushFont(small);
    ImGui::PushStyleColor(ImGuiCol_Text, p.weak_text.vec4());
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(title(app).c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();

    // The right end, laid out from the window's right edge with the width
    // it took on the previous frame.
    const std::uint64_t width_id = ui_memory::id("roll_bar_actions_width");
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    // With a right edge of 1000 and a remembered width of 300 the group starts at 700. If the
    // title already reaches 750, the larger value wins, so the buttons never cover the title.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - ui_memory::get_f32(width_id)));
    ImGui::BeginGroup();
    const std::size_t bag = std::accumulate(
        app.roll_state.listed_rolls.begin(), app.roll_state.listed_rolls.end(), std::size_t{0},
        [](std::size_t n, const RollState::Listed& e) { return n + e.bagged; });
    // No second export can be asked for while a batch is present.
    const bool can_export = bag > 0 && !app.batch;
    const std::string label = fmt::format("Export the bag ({})…", bag);
    ImGui::BeginDisabled(!can_export);
    const bool export_clicked =
        can_export ? shell::primary_button(label.c_str()) : ImGui::Button(label.c_str());
    ImGui::EndDisabled();
    shell::hover_text("Every frame in the bag, each in its own look");
    if (export_clicked && can_export) app.export_scope = ExportScope::bag;
    ImGui::SameLine();
    update_notice(app);
    if (app.batch) {
        if (ImGui::Button("Stop")) app.batch->stop->store(true);
        ImGui::SameLine();
    }
    if (app.merge) {
        if (ImGui::Button("Stop the merge")) app.merge->stop->store(true);
        ImGui::SameLine();
    }
    // Each stop button leaves a `SameLine` behind it; this zero-size item takes it up, so the
    // group ends on the same row whichever buttons were drawn.
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::EndGroup();
    const float width = ImGui::GetItemRectSize().x;
    // A button that came or went makes the remembered width stale, and this frame was placed with
    // it, so another frame is asked for. The comparison must come before the new width is stored;
    // once both agree, no more wakes are sent.
    if (width != ui_memory::get_f32(width_id) && app.services.waker) app.services.waker->wake();
    ui_memory::put_f32(width_id, width);
}

void selection_bar(App& app) {
    const auto shown = app.listed_frames();
    const float width = ImGui::GetContentRegionAvail().x;
    std::optional<std::size_t> in_bag;
    // A strip of 540 or less leaves `in_bag` empty and skips the count of marks.
    if (width > WIDE_STRIP)
        in_bag =
            static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [&](const auto& f) {
                return app.frame_mark(f).keep == Keep::bag;
            }));
    const std::string line = selection_text(shown.size(), app.roll_state.selection.size(), in_bag);
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 11));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(line.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();

    const std::uint64_t width_id = ui_memory::id("selection_buttons_width");
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - ui_memory::get_f32(width_id)));
    ImGui::BeginGroup();
    // The text to the left was built before these buttons, so a click changes its numbers on the
    // next frame.
    if (small_text_button("NONE")) choose_none(app);
    ImGui::SameLine();
    if (small_text_button("CHOOSE THE BAG")) choose_bag(app);
    ImGui::SameLine();
    if (small_text_button("CHOOSE ALL")) choose_all(app);
    ImGui::EndGroup();
    const float used = ImGui::GetItemRectSize().x;
    if (used != ui_memory::get_f32(width_id) && app.services.waker) app.services.waker->wake();
    ui_memory::put_f32(width_id, used);
}

void stars_row(App& app) {
    const theme::Palette& p = theme::current();
    const RollState& s = app.roll_state;
    const std::uint8_t now = s.current_frame ? app.frame_mark(*s.current_frame).stars : 0;
    const std::string target = target_text(app);
    ImFont* star = fonts::get(fonts::Family::proportional, 15);
    for (std::uint8_t i = 1; i <= 5; ++i) {
        if (i > 1) ImGui::SameLine();
        // The five buttons share one label, so the pushed number is what gives each its own ImGui
        // identity.
        ImGui::PushID(i);
        ImGui::PushFont(star);
        ImGui::PushStyleColor(ImGuiCol_Text, i <= now ? ImGui::ColorConvertU32ToFloat4(STAR_COLOUR)
                                                      : p.weak_text.vec4());
        // Measured while the star font is pushed: a glyph 15 wide gives 23 and is raised to 28,
        // one 24 wide gives 32.
        const ImVec2 size(std::max(28.0f, ImGui::CalcTextSize("★").x + 8), 28);
        const bool clicked = ImGui::Button("★", size);
        ImGui::PopStyleColor();
        ImGui::PopFont();
        shell::hover_text(fmt::format("{} ★ on {}", i, target));
        ImGui::PopID();
        // The first argument is true only when a single frame is chosen and the clicked star
        // equals the current frame's count. With one frame at 3 stars, clicking 3 passes true and
        // clicking 4 passes false; with two frames chosen it is false for every star.
        if (clicked) app.mark_selected_as(s.selection.size() == 1 && now == i, i);
    }
}

void bag_buttons(App& app) {
    // Both are read before either button acts, so a click on the first cannot change the second
    // within the same frame. With a mixed choice both are false, and either button then gives all
    // chosen frames one mark.
    const bool in_bag = all_chosen_are(app, Keep::bag), out = all_chosen_are(app, Keep::out);
    if (marked_button(in_bag ? "In the bag  ✓" : "Put in the bag", in_bag))
        app.mark_selected(in_bag ? Keep::undecided : Keep::bag);
    shell::hover_text("B");
    ImGui::SameLine();
    if (marked_button(out ? "Left out  ✓" : "Leave out", out))
        app.mark_selected(out ? Keep::undecided : Keep::out);
    shell::hover_text("X");
}

}  // namespace orvan::roll_page
