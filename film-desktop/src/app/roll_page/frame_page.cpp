// The frame page in the roll page's right panel: the current frame large,
// "Develop this frame", the marks of the chosen frames (stars and bag
// buttons) and, for several chosen frames, the merge buttons.

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/bars.h"
#include "app/merging/merging.h"
#include "app/photo_view.h"
#include "app/roll_page/roll_page.h"
#include "app/theme.h"
#include "persist/settings_folder.h"
#include "platform/fonts.h"

namespace orvan::roll_page {

namespace {

// The frame's picture fitted inside an area as wide as the page and two
// thirds as high, on the sheet's colour.
void preview(App& app, const std::filesystem::path& frame) {
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 size(w, std::round(w * 2 / 3));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + size.x, at.y + size.y);
    d->AddRectFilled(at, end, theme::current().extreme_background.u32());
    const platform::TextureHandle picture = app.frame_thumb(frame);
    if (!picture || picture->width() == 0 || picture->height() == 0) return;
    const auto r = view::photo_rect(at, end, static_cast<float>(picture->width()),
                                    static_cast<float>(picture->height()));
    d->AddImage(picture->id(), ImVec2(r[0], r[1]), ImVec2(r[2], r[3]));
}

// The frame's file name, and its roll folder's name at the right end.
void frame_title_row(const std::filesystem::path& frame) {
    const std::string name = settings::file_name_or_path_text(frame);
    ImGui::PushFont(theme::semibold_heading(13));
    ImGui::TextUnformatted(name.c_str());
    ImGui::PopFont();
    if (!frame.has_parent_path()) return;
    const std::string roll = folder_name(frame.parent_path());
    ImFont* small = fonts::get(fonts::Family::proportional, 10);
    const float tw = small->CalcTextSizeA(10, 1e9f, 0, roll.c_str()).x;
    ImGui::SameLine();
    ImGui::SetCursorPosX(
        std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - tw));
    ImGui::PushFont(small);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
    ImGui::TextUnformatted(roll.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

}  // namespace

void frame_page(App& app) {
    const RollState& s = app.roll_state;
    if (!s.current_frame) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
        ImGui::TextUnformatted("Choose a frame.");
        ImGui::PopStyleColor();
        return;
    }
    const std::filesystem::path frame = *s.current_frame;
    preview(app, frame);
    frame_title_row(frame);
    if (ImGui::Button("Develop this frame  ⏎")) {
        app.develop_frame(frame);
        return;
    }
    const std::string target = target_text(app);
    ImGui::Dummy(ImVec2(0, 8));
    theme::section_heading(fmt::format("Keep · {}", target));
    stars_row(app);
    bag_buttons(app);
    if (app.roll_state.selection.size() > 1) {
        ImGui::Dummy(ImVec2(0, 10));
        theme::section_heading(fmt::format("Merge {}", target));
        merging::merge_menu(app, !app.merge);
    }
}

void frame_panel(App& app) {
    if (ImGui::BeginChild("frame_page_scroll", ImGui::GetContentRegionAvail(), false))
        frame_page(app);
    ImGui::EndChild();
}

}  // namespace orvan::roll_page
