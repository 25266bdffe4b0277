/*
 * Draws a button for each slot that holds versions and turns clicks into at most one action a
 * frame. The section serialises the current look, hands it to the row drawing to highlight
 * matching slots, and passes the resulting action on to be carried out. Drawing sees the slots as
 * const, so they change only after the rows are done. The rename text lives in the application,
 * because nothing here survives between frames.
 */
#include "slots/snapshot_list.h"

#include <fmt/format.h>
#include <imgui.h>

#include <chrono>

#include "app/app.h"
#include "app/theme.h"
#include "glue/names.h"
#include "persist/slots.h"
#include "platform/fonts.h"
#include "platform/ui_memory.h"
#include "support/utf8.h"

namespace orvan::slots {

namespace {

std::optional<std::size_t> first_empty(const Slots& slots) {
    for (std::size_t i = 0; i < slots.slots.size(); ++i)
        if (slots.slots[i].versions.empty()) return i;
    return std::nullopt;
}

}  // namespace

std::uint64_t unix_now() {
    // A clock set before 1970 gives a negative count, which the unsigned cast would turn into a
    // huge time.
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

std::optional<Action> save_look_button(const Slots& slots, const std::string& current_look,
                                       std::uint64_t now, std::optional<NameBuffer>& name) {
    // A later assignment replaces an earlier one, which keeps the result to one action.
    std::optional<Action> out;
    const theme::Palette& p = theme::current();
    ImFont* small = fonts::get(fonts::Family::proportional, 11);
    for (std::size_t i = 0; i < slots.slots.size(); ++i) {
        const Slot& s = slots.slots[i];
        if (s.versions.empty()) continue;
        // Counts the empty slots too: with only slots 1 and 3 filled, the rows read 1 and 3, in
        // step with the Shift shortcuts.
        const std::size_t number = i + 1;
        // Every row uses the same pop-up name, so the ID keeps their menus apart; opening and
        // beginning the pop-up must both happen before the PopID.
        ImGui::PushID(static_cast<int>(i));
        // Version 0 gives the highlight, the age and the recall alike; it exists because empty
        // slots were skipped above.
        const bool matches = s.versions.front().look == current_look;
        ImGui::PushStyleColor(ImGuiCol_Text, matches ? p.accent.vec4() : p.text.vec4());
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
        const std::string label = fmt::format("{}  {}", number, s.display_name(number));
        if (ImGui::Button(label.c_str())) out = Recall{i, 0};
        ImGui::PopStyleColor(2);
        // The hover and click checks refer to the last item drawn, so they must come before the
        // age text.
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip(
                "Click or %zu: call it back · Shift+%zu: save the look here · "
                "Right-click: rename, versions",
                number, number);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("snapshot_menu");
        ImGui::SameLine();
        ImGui::PushFont(small);
        ImGui::TextDisabled("%s", names::time_ago(s.versions.front().saved, now).c_str());
        ImGui::PopFont();
        if (ImGui::BeginPopup("snapshot_menu")) {
            std::optional<Action> asked;
            snapshot_panel(i, s, name, asked, current_look, now);
            if (asked) out = std::move(asked);
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }
    const auto empty = first_empty(slots);
    ImGui::BeginDisabled(!empty);
    // The index is zero-based, while the tooltip below adds one; testing `empty` again guards the
    // dereference.
    if (ImGui::Button("+ Save the look") && empty) out = Save{*empty};
    // A disabled button reports no hover without this flag, and the message that all slots are
    // used could not appear.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", empty ? fmt::format("Keeps the look as it is now, to come back "
                                                    "to (Shift+{} does too)",
                                                    *empty + 1)
                                            .c_str()
                                      : "All eight are used: right-click one to save over it");
    ImGui::EndDisabled();
    return out;
}

void carry_out(App& app, const Action& action) {
    if (const auto* a = std::get_if<Save>(&action)) {
        app.save_snapshot(static_cast<std::uint8_t>(a->slot));
    } else if (const auto* r = std::get_if<Recall>(&action)) {
        app.recall_snapshot(static_cast<std::uint8_t>(r->slot), r->version);
    } else if (const auto* n = std::get_if<Rename>(&action)) {
        // Only the stored name is trimmed. The field keeps its own text, as its buffer is refilled
        // only for another slot.
        app.slots.slots[n->slot].name = std::string(utf8::trim(n->name));
        (void)app.slots.save();
    } else if (const auto* c = std::get_if<Clear>(&action)) {
        // Drops name and versions together, after which first_empty can offer the slot again.
        app.slots.slots[c->slot] = Slot{};
        (void)app.slots.save();
        app.status = fmt::format("Snapshot {} cleared", c->slot + 1);
    }
}

std::string snapshots_header(const Slots& slots) {
    std::size_t used = 0;
    for (const Slot& s : slots.slots) used += s.versions.empty() ? 0 : 1;
    return fmt::format("SNAPSHOTS  {} / {}", used, slots.slots.size());
}

void snapshot_section(App& app) {
    const std::string current = app.current_look().to_toml().value_or("");
    // ImGui takes the ID from "###" onwards only, so the header stays open or closed when the
    // count in its title changes.
    const std::string header = snapshots_header(app.slots) + "###snapshots";
    if (!ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (auto action = save_look_button(app.slots, current, unix_now(), app.snapshot_name))
        carry_out(app, *action);
}

}  // namespace orvan::slots
