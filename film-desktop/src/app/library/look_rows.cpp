/*
 * Draws one row of a look list and writes its clicks into the caller's LookRowClick, which it does
 * not clear, so one value can serve a whole list.
 */
#include "app/library/look_rows.h"

#include <imgui.h>

#include "app/app.h"
#include "app/theme.h"
#include "glue/names.h"

namespace orvan::library {

void look_rows(bool favourite, std::string_view id, const std::filesystem::path& preset,
               std::string_view look_name, LookRowClick& click) {
    // Keeps apart the star buttons of different rows, which share their labels.
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::PushStyleColor(ImGuiCol_Text, favourite ? theme::current().accent.vec4()
                                                   : theme::current().weak_text.vec4());
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    if (ImGui::SmallButton(favourite ? "★" : "☆")) click.star = std::string(id);
    ImGui::PopStyleColor(2);
    // Asks about the last item, so it must stay ahead of the name.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Favourite: first in the lists");
    ImGui::SameLine();
    const std::string name = names::display_name(preset);
    const bool chosen = file_name_text(preset) == look_name;
    if (ImGui::Selectable(name.c_str(), chosen)) click.preset = preset;
    ImGui::PopID();
}

}  // namespace orvan::library
