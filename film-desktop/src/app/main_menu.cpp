// The main menu of the mode bar's ☰ button and its Recent submenu. The menu
// keeps no state: each entry asks the App whether it can be clicked, and a
// click calls an operation at once or sets a flag the next frame acts on
// (the export dialog's scope, the copy-settings dialog).

#include <fmt/format.h>

#include "app/app.h"
#include "app/bars.h"
#include "app/theme.h"
#include "platform/fonts.h"
#include "update/checker.h"

namespace orvan::shell {

// Zero takes the plural: "0 parts", "1 part", "3 parts".
std::string part_count(std::size_t n) {
    return n == 1 ? fmt::format("1 {}", "part") : fmt::format("{} {}s", n, "part");
}

// Counts only the ticked parts: three ticked from a.jpg give "3 parts of a.jpg".
std::string copy_summary(const CopiedSettings& copied) {
    std::size_t parts = 0;
    for (bool ticked : copied.parts) parts += ticked ? 1 : 0;
    return fmt::format("{} of {}", part_count(parts),
                       copied.from ? file_name_text(*copied.from) : std::string());
}

// Batch export needs no open photo, only that no export or batch is under way. Pasting from the
// previous photo asks just for an open photo, not whether there was one before it.
MenuEnabled menu_enabled(const App& app) {
    MenuEnabled e;
    const bool photo = app.photo.has_value();
    e.batch_export = !app.export_receiver && !app.batch;
    e.copy_settings = photo;
    e.paste_settings = photo && app.copied.has_value();
    e.paste_from_previous = photo;
    e.check_now = !app.update_state.running();
    return e;
}

// With nothing copied the entry is disabled, and this text tells the user why.
std::string paste_hover(const App& app) {
    return app.copied ? copy_summary(*app.copied) : "Copy settings first";
}

void recent_menu(App& app) {
    if (app.recent.empty()) return;
    // The choice is copied out and opened after the menu is closed, so open_photo neither runs
    // while the list is being walked nor gets a reference into it.
    std::optional<std::filesystem::path> picked;
    if (ImGui::BeginMenu("Recent")) {
        for (std::size_t i = 0; i < app.recent.size(); ++i) {
            // ImGui derives an entry's identity from its label, and two photos in different
            // folders can share a file name; the index keeps them apart.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::MenuItem(file_name_text(app.recent[i]).c_str())) picked = app.recent[i];
            ImGui::PopID();
        }
        // ImGui wants EndMenu only when BeginMenu returned true.
        ImGui::EndMenu();
    }
    if (picked) app.open_photo(*picked);
}

void main_menu(App& app) {
    // Taken once, before any entry is drawn, so it does not follow changes made by a click further
    // up in the same frame.
    const MenuEnabled on = menu_enabled(app);
    if (ImGui::MenuItem("Open photo…")) app.open_dialog(OpenPurpose::photo);
    recent_menu(app);
    if (ImGui::MenuItem("Batch export…", nullptr, false, on.batch_export))
        app.export_scope = ExportScope::several;
    hover_text("Export several photos with this look and border (not this photo's crop and turn)");
    ImGui::Checkbox("Keep location in exports", &app.keep_location);
    hover_text(
        "Exports always keep the camera, lens, exposure and date. This also keeps where the photo "
        "was taken (GPS).");
    ImGui::Separator();
    // The photo is asked for again because `on` was worked out before the entries above could act.
    if (ImGui::MenuItem("Copy settings…", "Ctrl+Shift+C", false, on.copy_settings) && app.photo)
        app.copy_dialog_open = true;
    hover_text("Choose which parts of this photo's edit to copy");
    if (ImGui::MenuItem("Paste settings", "Ctrl+Shift+V", false, on.paste_settings))
        app.paste_settings();
    hover_text(paste_hover(app));
    if (ImGui::MenuItem("Paste from previous photo", "Ctrl+Alt+V", false, on.paste_from_previous))
        app.paste_from_previous();
    hover_text("The ticked parts of the edit of the photo you had open before this one");
    looks_and_theme(app);
    ImGui::Separator();
    // The box shows the opposite of the stored flag, so it works on a local that is written back,
    // inverted, only when clicked.
    bool checks = !app.no_update_checks;
    if (ImGui::Checkbox("Check for updates", &checks)) app.no_update_checks = !checks;
    hover_text("Once a day, from Orvan's page on GitHub");
    if (ImGui::MenuItem("Check now", nullptr, false, on.check_now))
        update::start_check(app.update_state, app.services.waker);
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 11));
    // The text goes through "%s" so that a percent sign in it is printed and not read as a format.
    ImGui::TextDisabled("%s", update::status_text(app.update_state).c_str());
    ImGui::PopFont();
    // Belongs to the status line just above, and is added only when there is a failure to explain.
    if (const auto reason = update::failure_text(app.update_state)) hover_text(*reason);
}

}  // namespace orvan::shell
