// The copy-settings dialog: which parts of the open photo's edit the
// settings clipboard takes. The ticks belong to the run: they keep their
// state whether the dialog is confirmed or not, and every start begins
// with the parts that belong to a look.

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.h"
#include "app/dialogs/dialogs.h"

namespace orvan {

namespace dialogs {

develop::SectionFlags default_copy_ticks() {
    using develop::Section;
    // The braces clear every flag, so a section not named below starts unticked.
    develop::SectionFlags t{};
    for (Section s :
         {Section::film, Section::colour, Section::lens_filters, Section::grain_halation,
          Section::print_toning, Section::detail, Section::look_tools})
        t[static_cast<std::size_t>(s)] = true;
    return t;
}

std::string_view copy_part_label(std::size_t id) { return develop::SECTION_NAMES[id]; }

std::string_view frame_page_part_label(std::size_t id) {
    if (id == static_cast<std::size_t>(develop::Section::frame)) return "Crop & turn";
    return copy_part_label(id);
}

// The loop runs by index, so the ids come out ascending. An empty result means nothing is ticked,
// which is the test that disables the Copy button and Enter.
std::vector<std::size_t> ticked_section_ids(const develop::SectionFlags& ticks) {
    std::vector<std::size_t> ids;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i]) ids.push_back(i);
    return ids;
}

std::string count_text(std::size_t n, std::string_view word) {
    // Only exactly 1 takes the singular: 0 gives "0 parts", 3 gives "3 parts".
    return n == 1 ? fmt::format("1 {}", word) : fmt::format("{} {}s", n, word);
}

ButtonRow copy_settings_body(develop::SectionFlags& ticks) {
    dialog_title("Copy settings");
    ImGui::Dummy(ImVec2(0, 6));
    if (ImGui::BeginTable("copy_parts", 2)) {
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            ImGui::TableNextColumn();
            const std::string label(copy_part_label(i));
            ImGui::Checkbox(label.c_str(), &ticks[i]);
        }
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 4));
    // All and None come after the checkboxes, which show the change in the next frame, while the
    // button row below already goes by the new ticks.
    if (ImGui::SmallButton("All")) ticks.fill(true);
    ImGui::SameLine();
    if (ImGui::SmallButton("None")) ticks.fill(false);
    hint(
        "Light, masks, spots, lens corrections and crop belong to each photo: they're off at "
        "first.");
    ImGui::Dummy(ImVec2(0, 8));
    return dialog_button_row("Copy", !ticked_section_ids(ticks).empty());
}

}  // namespace dialogs

void App::copy_dialog(platform::Frame& frame) {
    if (!copy_dialog_open) return;
    // Read before the body is drawn, so Enter is judged by the ticks the user saw. With none
    // ticked it does nothing, like the disabled button.
    const bool any = !dialogs::ticked_section_ids(copy_ticks).empty();
    const bool enter = any && dialogs::enter_pressed(frame);
    dialogs::ButtonRow row;
    const auto response = dialogs::show_modal("copy_settings", dialogs::body_width(), [&] {
        row = dialogs::copy_settings_body(copy_ticks);
    });
    const bool copy = row.primary || enter;
    // Enter leaves the frame on Cancel too, so nothing that handles the frame later acts on the
    // same press.
    if (copy || row.cancel) dialogs::take_enter(frame);
    if (!copy) {
        if (row.cancel || dialogs::response_activated(response, frame)) copy_dialog_open = false;
        return;
    }
    copy_dialog_open = false;
    // Counted again because the body may have changed the ticks since the first count.
    const std::size_t n = dialogs::ticked_section_ids(copy_ticks).size();
    status =
        fmt::format("Copied {} of {}: Ctrl+Shift+V pastes them onto another photo",
                    dialogs::count_text(n, "part"), photo ? file_name_text(*photo) : std::string());
    copied = CopiedSettings{copy_ticks, edit_state(), photo, photo_edit()};
}

}  // namespace orvan
