/*
 * Draws one slot's menu and reports a click or an edit by setting the caller's action, which stays
 * untouched when nothing happens. The name field works on a buffer owned by the caller and tied to
 * a slot number, while the slot itself is only read. Version rows are marked by comparing their
 * stored look, as text, with the current one.
 */
#include "slots/snapshot_menu.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/theme.h"
#include "glue/names.h"
#include "persist/slots.h"
#include "platform/fonts.h"

namespace orvan::slots {

namespace {

void weak_heading(std::string_view text) {
    ImGui::PushFont(fonts::get(fonts::Family::monospace, fonts::text_sizes().monospace));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // The end is passed explicitly because a string_view need not end in a null character.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

std::string source_name(std::string from) {
    if (from.empty()) return "your look";
    while (from.ends_with(".toml")) from.resize(from.size() - 5);
    // Runs after the suffixes are gone: "warm_film.toml.toml" becomes "warm_film", then "warm
    // film".
    std::replace(from.begin(), from.end(), '_', ' ');
    return from;
}

}  // namespace

std::string version_label(const Version& version, std::string_view current_look,
                          std::uint64_t now) {
    return fmt::format("{}{} · {}", version.look == current_look ? "● " : "   ",
                       source_name(version.from), names::time_ago(version.saved, now));
}

void snapshot_panel(std::size_t slot, const Slot& contents, std::optional<NameBuffer>& buffer,
                    std::optional<Action>& action, std::string_view current_look,
                    std::uint64_t now) {
    weak_heading(fmt::format("SNAPSHOT {}", slot + 1));
    // Refilling on every frame would overwrite what is being typed, so it happens only for a first
    // use or a change of slot.
    if (!buffer || buffer->slot != slot) buffer = NameBuffer{contents.name, slot};
    const std::string hint = contents.display_name(slot + 1);
    // One field per slot: a field still active for another slot keeps its
    // text to itself.
    ImGui::PushID(static_cast<int>(slot));
    ImGui::SetNextItemWidth(180);
    // True on each frame in which the text changed, so every edit sends the whole new name: typing
    // "s" after "Beach" asks for "Beachs". The menu stays open for the next key.
    if (ImGui::InputTextWithHint("##snapshot_name", hint.c_str(), &buffer->text))
        action = Rename{slot, buffer->text};
    ImGui::PopID();
    if (ImGui::Button(fmt::format("Save the look here (Shift+{})", slot + 1).c_str())) {
        action = Save{slot};
        ImGui::CloseCurrentPopup();
    }
    ImGui::Separator();
    weak_heading("VERSIONS");
    for (std::size_t i = 0; i < contents.versions.size(); ++i) {
        // Two versions with the same source and age have equal labels, so the index tells their
        // buttons apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Button(version_label(contents.versions[i], current_look, now).c_str())) {
            action = Recall{slot, i};
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
    }
    ImGui::Separator();
    if (ImGui::Button("Clear this snapshot")) {
        action = Clear{slot};
        ImGui::CloseCurrentPopup();
    }
}

}  // namespace orvan::slots
