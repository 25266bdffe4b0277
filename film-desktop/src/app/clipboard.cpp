// The settings clipboard: pasting the parts copied last, or the ticked
// parts of the photo open before this one. Runs on the GUI thread; every
// outcome is told in the status line.

#include <fmt/format.h>

#include <vector>

#include "app/app.h"
#include "app/bars.h"
#include "app/develop/copy_sections.h"
#include "persist/settings_folder.h"

namespace orvan {

namespace {

std::vector<develop::Section> ticked_parts(const develop::SectionFlags& ticks) {
    std::vector<develop::Section> parts;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i]) parts.push_back(static_cast<develop::Section>(i));
    return parts;
}

}  // namespace

void App::paste_settings() {
    if (!copied) {
        status = "Nothing copied yet: Ctrl+Shift+C copies settings";
        return;
    }
    if (!photo) return;
    const std::vector<develop::Section> parts = ticked_parts(copied->parts);
    apply_pasted_parts(develop::copy_sections(copied->edit, photo_edit(), parts));
    status = fmt::format("Pasted {} from {}", shell::part_count(parts.size()),
                         copied->from ? file_name_text(*copied->from) : std::string());
}

void App::paste_from_previous() {
    if (!photo) return;
    const std::filesystem::path* previous = nullptr;
    for (const auto& p : recent)
        if (!settings::paths_equal(p, *photo)) {
            previous = &p;
            break;
        }
    if (!previous) {
        status = "No photo was open before this one";
        return;
    }
    const std::string name = file_name_text(*previous);
    // An edit held because it could not be written yet is newer than the
    // photo's file.
    std::optional<PhotoEdit> edit;
    for (const auto& [path, held] : pending_frame_edits)
        if (settings::paths_equal(path, *previous)) edit = held;
    if (!edit) edit = PhotoEdit::load(*previous);
    if (!edit) {
        status = fmt::format("{} has no edit to paste", name);
        return;
    }
    const std::vector<develop::Section> parts = ticked_parts(copy_ticks);
    if (parts.empty()) {
        status = "No parts ticked: tick some in Copy settings (Ctrl+Shift+C)";
        return;
    }
    apply_pasted_parts(develop::copy_sections(*edit, photo_edit(), parts));
    status = fmt::format("Pasted {} from {}", shell::part_count(parts.size()), name);
}

void App::apply_pasted_parts(const PhotoEdit& edit) {
    if (!parked_edit) look_before = edit_state();
    take_photo_edit(edit);
    needs_render = true;
}

}  // namespace orvan
