// Removing photos, rolls and frames from the program's knowledge. The
// program never deletes a photo file: every text says the files stay.

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialogs/dialogs.h"
#include "app/roll_page/roll_page.h"

namespace orvan {

namespace dialogs {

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

}  // namespace dialogs

void App::remove_frames_flow(platform::Frame& frame) {
    if (!remove_frames_dialog) return;
    RollState& s = roll_state;
    if (s.bag_view || s.rolls.empty()) {
        remove_frames_dialog = false;
        return;
    }
    // A copy: the frames are forgotten from the roll while the list is walked.
    const std::vector<std::filesystem::path> out = roll_page::out_frames(s.rolls.front());
    const std::string roll_name = file_name_text(s.rolls.front().folder);
    dialogs::ButtonRow row;
    const auto response =
        dialogs::show_modal("remove_frames", dialogs::body_width(dialogs::REMOVE_WIDTH),
                            [&] { row = dialogs::remove_frames_body(out.size(), roll_name); });
    // Enter does nothing here: removing is for good, so only the button does it.
    if (!row.primary) {
        if (row.cancel || dialogs::response_activated(response, frame))
            remove_frames_dialog = false;
        return;
    }
    remove_frames_dialog = false;
    const std::size_t at = selection_index();
    for (const auto& f : out) forget_photo(f);
    rebuild_frame_list(at);
    start_thumbnail_loader();
    status = fmt::format("Removed {} from Orvan (the files are still there)",
                         dialogs::count_text(out.size(), "frame"));
}

}  // namespace orvan
