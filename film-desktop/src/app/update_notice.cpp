/*
 * Turns the update checker's state into a label or a button, and carries out the restart once that
 * button is clicked. update_notice only reads the state; restart_into_update takes it out of the
 * app, saves, and starts the installer. If the install fails, its error goes both into the status
 * line and into a Failed state.
 */
#include "app/update_notice.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.h"
#include "app/theme.h"
#include "platform/fonts.h"

namespace orvan {

namespace {

// An empty text counts as blank too, so empty or whitespace-only notes give the plain sentence.
bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

}  // namespace

std::string restart_hover_text(const std::optional<std::string>& notes) {
    constexpr std::string_view SENTENCE =
        "Restart Orvan into the new version (your work is saved first)";
    if (!notes || blank(*notes)) return std::string(SENTENCE);
    return fmt::format("{}.\n\n{}", SENTENCE, *notes);
}

void update_notice(App& app) {
    if (const auto* d = std::get_if<update::state::Downloading>(&app.update_state.state)) {
        ImGui::PushFont(fonts::get(fonts::Family::proportional, 11));
        ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(fmt::format("Downloading {}…", d->version).c_str());
        ImGui::PopStyleColor();
        ImGui::PopFont();
        ImGui::SameLine();
        return;
    }
    const auto* ready = std::get_if<update::state::Ready>(&app.update_state.state);
    if (!ready || !ready->update) return;
    const theme::Rgb accent = theme::current().accent;
    ImGui::PushStyleColor(ImGuiCol_Text, accent.vec4());
    ImGui::PushStyleColor(ImGuiCol_Border, accent.vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    const bool clicked =
        ImGui::Button(fmt::format("{} is ready · Restart", ready->update->version).c_str());
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    // Passed through "%s", so a percent sign in the release notes isn't read as a format.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", restart_hover_text(ready->update->notes).c_str());
    ImGui::SameLine();
    // The click is acted on last: the restart replaces the state that `ready` points into, so
    // nothing may read `ready` after it.
    if (clicked) restart_into_update(app);
}

void restart_into_update(App& app, const update::Relaunch& relaunch) {
    // The old state lives on in `taken`, which keeps `ready` valid below while the app's own state
    // is already idle.
    update::UpdateState taken = std::exchange(app.update_state.state, update::state::Idle{});
    auto* ready = std::get_if<update::state::Ready>(&taken);
    if (!ready || !ready->update) return;
    app.save_photo_edit_if_changed();
    (void)app.session_record().save();
    app.status = fmt::format("Installing {}…", ready->update->version);
    const auto installed =
        update::install_and_restart(*ready->update, app.update_state.setup, relaunch);
    if (installed) return;
    app.status = fmt::format("Couldn't update: {}", installed.error());
    app.update_state.state = update::state::Failed{installed.error()};
}

}  // namespace orvan
