// Removing photos, rolls and frames from the program's knowledge. The
// program never deletes a photo file: every text says the files stay.

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialogs/dialogs.h"

namespace orvan::dialogs {

ButtonRow remove_frames_body(std::size_t left_out, std::string_view roll_name) {
    dialog_title(fmt::format("Remove {} from Orvan?", count_text(left_out, "left-out frame")));
    ImGui::Dummy(ImVec2(0, 6));
    const std::string text = fmt::format(
        "They come off the roll \"{}\" for good, and Orvan forgets their edits and marks. The "
        "photo files stay in the folder: nothing is deleted.",
        roll_name);
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::Dummy(ImVec2(0, 10));
    return dialog_button_row("Remove", true);
}

void remove_entry(const std::filesystem::path& path, std::string_view hover,
                  std::optional<std::filesystem::path>& slot) {
    if (ImGui::Button("Remove from Orvan")) {
        slot = path;
        ImGui::CloseCurrentPopup();
    }
    hover_text(hover);
}

}  // namespace orvan::dialogs
