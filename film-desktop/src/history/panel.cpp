/*
 * Draws the history column anew in each frame and turns clicks into moves through the app's
 * history. The panel shows the snapshots, then a header and the newest steps, each titled by
 * comparing a state with the one before it. A clicked row is only reported back while the list is
 * drawn; the jump follows once all rows are done, since the titles read pointers into the history
 * that a jump would invalidate. The state a jump returns is then handed to the app to restore.
 */
#include "history/panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "app/app.h"
#include "app/theme.h"
#include "glue/names.h"
#include "platform/fonts.h"
#include "rows/labels.h"
#include "rows/row_memory.h"
#include "sliders/spec.h"
#include "slots/snapshot_list.h"

namespace orvan::history {

namespace {

constexpr float ROW_HEIGHT = 22;
constexpr std::size_t SHOWN_STEPS = 8;

ImU32 strong_text() {
    const theme::Palette& p = theme::current();
    return p.dark ? IM_COL32(250, 250, 250, 255) : IM_COL32(10, 10, 10, 255);
}

}  // namespace

// An invisible button takes the space and the clicks, and everything visible is painted over its
// rectangle through the draw list. The title sits on the left, the detail on the right in whatever
// room the title leaves.
bool history_row(std::string_view title, const std::optional<std::string>& detail, bool current,
                 bool ahead) {
    const theme::Palette& p = theme::current();
    // The button's own label is the same in every row, so the title goes into its ID. Titles can
    // repeat, so a caller drawing several rows needs an ID of its own around each.
    ImGui::PushID(title.data(), title.data() + title.size());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui asserts on an invisible button of zero size, hence at least 1 in a column with no room
    // left.
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const bool clicked = ImGui::InvisibleButton("row", ImVec2(width, ROW_HEIGHT));
    // This asks about the last item, so it must directly follow the button.
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + width, at.y + ROW_HEIGHT);
    if (current || hovered) d->AddRectFilled(at, end, p.hovered_fill.u32(90));
    if (current) d->AddRectFilled(at, ImVec2(at.x + 2, end.y), p.accent.u32());
    const ImU32 colour = current ? (ahead ? p.weak_text.u32() : strong_text())
                         : ahead ? p.weak_text.u32()
                                 : p.text.u32();
    ImFont* body = fonts::get(fonts::Family::proportional, 12.5f);
    const float body_size = 12.5f;
    const ImVec2 ts =
        body->CalcTextSizeA(body_size, FLT_MAX, 0, title.data(), title.data() + title.size());
    d->AddText(body, body_size, ImVec2(at.x + 10, at.y + (ROW_HEIGHT - ts.y) / 2), colour,
               title.data(), title.data() + title.size());
    if (detail && !detail->empty()) {
        ImFont* mono = fonts::get(fonts::Family::monospace, 11);
        // Leaves 4 at the right edge and 10 on each side of the title: a row 300 wide with a title
        // of 60 has 300 − 4 − 80 = 216 for the detail.
        const float room = width - 4 - (10 + ts.x + 10);
        if (room > 0) {
            // Cut with "…" to the room, never wrapped.
            std::string shown = *detail;
            auto width_of = [&](const std::string& s) {
                return mono->CalcTextSizeA(11, FLT_MAX, 0, s.c_str()).x;
            };
            // Each try shortens the original detail again with a smaller limit, so ellipses don't
            // pile up.
            for (std::size_t n = shown.size(); n > 0 && width_of(shown) > room; --n)
                shown = names::shorten_with_ellipsis(*detail, n);
            // The loop can also end because n reached 0; a detail that is still too wide is left
            // out rather than painted over the title.
            if (width_of(shown) <= room) {
                const ImVec2 ds = mono->CalcTextSizeA(11, FLT_MAX, 0, shown.c_str());
                d->AddText(mono, 11, ImVec2(end.x - 4 - ds.x, at.y + (ROW_HEIGHT - ds.y) / 2),
                           colour, shown.c_str());
            }
        }
    }
    if (hovered)
        ImGui::SetTooltip("%s",
                          current ? "The step you're on" : "Go back (or forward) to this step");
    return clicked;
}

// A disabled button does not report clicks, so the app is called only when the list in question
// has a state. The hover flag is needed because ImGui otherwise reports no hover on disabled
// items, and the shortcut would not show.
void undo_redo_buttons(App& app) {
    ImGui::BeginDisabled(app.history.undo_count() == 0);
    if (ImGui::Button("↶ Undo")) app.undo();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Ctrl+Z");
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(app.history.redo_count() == 0);
    if (ImGui::Button("↷ Redo")) app.redo();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Ctrl+Shift+Z or Ctrl+Y");
    ImGui::EndDisabled();
}

SlotWords row_slot_words() {
    SlotWords w;
    w.label = [](std::uint32_t slot) -> std::optional<std::string> {
        if (auto label = rows::setting_label_at(slot)) return std::move(label->name);
        return std::nullopt;
    };
    // The value goes through the row's spec to a slider position first, as the text is made from
    // the position. A slot whose target is not a setting gives none.
    w.value = [](std::uint32_t slot, float value) -> std::optional<std::string> {
        const row_memory::RowTarget target = row_memory::slot_target(slot);
        const auto* row = std::get_if<row_memory::SettingTarget>(&target);
        if (!row) return std::nullopt;
        return sliders::value_text(row->spec, row->spec.position_of(value));
    };
    return w;
}

std::optional<std::size_t> describe_history_step(const App& app) {
    const auto states = app.history.entries();
    const std::size_t n = states.size(), u = app.history.current_step();
    if (n < 2) {
        ImGui::TextDisabled("No changes yet");
        return std::nullopt;
    }
    const SlotWords words = row_slot_words();
    std::optional<std::size_t> clicked;
    // The window is counted from the end of the list, redo steps included: with 10 states `last`
    // is 2 and the rows run from step 9 down to 2.
    const std::size_t last = n > SHOWN_STEPS ? n - SHOWN_STEPS : 0;
    // The test compares before it decrements, so step 0 is drawn too and the unsigned counter is
    // not used after wrapping.
    for (std::size_t step = n; step-- > last;) {
        // Step 0 has no state before it to compare with, so it gets a fixed title.
        const StepTitle t = step == 0 ? StepTitle{"Opened", std::nullopt}
                                      : describe_change(*states[step - 1], *states[step], words);
        // Two steps may both be called "Exposure"; the step number keeps their rows apart.
        ImGui::PushID(static_cast<int>(step));
        if (history_row(t.title, t.detail, step == u, step > u)) clicked = step;
        ImGui::PopID();
    }
    return clicked;
}

std::string history_header(const History& history) {
    // On step 1 of three states this reads "2 / 3". Before the first record the minimum turns 1
    // into 0, giving "0 / 0".
    const std::size_t n = history.entries().size(), u = history.current_step();
    return fmt::format("HISTORY  {} / {}", std::min(u + 1, n), n);
}

void history_panel(App& app) {
    slots::snapshot_section(app);
    // ImGui takes the ID from "###" on, so the section stays folded or open while the numbers in
    // its title change.
    const std::string header = history_header(app.history) + "###history";
    if (!ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (const auto step = describe_history_step(app)) {
        // The real edit comes back before the jump, so the look before is
        // never recorded as a step.
        app.put_back_parked();
        // None comes back for a click on the current step, and then neither the edit nor the
        // status changes.
        if (auto s = app.history.jump_to(app.edit_state(), *step)) {
            app.restore_edit_state(*s);
            app.status = "Back to an earlier step";
        }
    }
}

}  // namespace orvan::history
