/*
 * Draws single cells and rows into whatever ImGui window is current. Most of the drawing goes
 * through an ImGui item that takes the space and the clicks, with pictures and text painted over
 * it where a plain button is not enough. Clicks are only noted in the caller's slots, so a list is
 * not changed while it is being walked.
 */
#include "app/list_cells.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/photo_view.h"
#include "app/theme.h"
#include "persist/settings_folder.h"
#include "platform/fonts.h"

namespace orvan::list_cells {

// Drops whole characters from the end until the text and its "…" fit, measuring again each time.
// The last byte alone is not enough: "é" is C3 A9 in UTF-8, so A9 goes as a continuation byte and
// then C3 as the lead. If nothing fits, the result is "…" even when that is wider than the width.
std::string fitted(std::string_view text, float width) {
    if (ImGui::CalcTextSize(text.data(), text.data() + text.size()).x <= width)
        return std::string(text);
    std::string cut(text);
    while (!cut.empty()) {
        // The last character: its continuation bytes, then its lead byte.
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
            cut.pop_back();
        if (!cut.empty()) cut.pop_back();
        std::string shown = cut + "…";
        if (ImGui::CalcTextSize(shown.c_str()).x <= width) return shown;
    }
    return "…";
}

void recent_cell(App& app, const std::filesystem::path& photo, ImVec2 size,
                 std::optional<std::filesystem::path>& chosen) {
    const platform::TextureHandle thumb = app.recent_thumb(photo);
    const std::string path = settings::path_text(photo);
    // The whole path is the id, so photos with the same file name in different folders stay apart.
    ImGui::PushID(path.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("cell", ImVec2(size.x, size.y + 18))) chosen = photo;
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetTooltip("%s", path.c_str());
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + size.x, at.y + size.y);
    d->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_FrameBg));
    // Without a usable thumbnail the cell still shows its background, border and name, and can be
    // clicked.
    if (thumb && thumb->width() > 0 && thumb->height() > 0) {
        const auto r = view::photo_rect(ImVec2(at.x + 2, at.y + 2), ImVec2(end.x - 2, end.y - 2),
                                        static_cast<float>(thumb->width()),
                                        static_cast<float>(thumb->height()));
        d->AddImage(thumb->id(), ImVec2(r[0], r[1]), ImVec2(r[2], r[3]));
    }
    d->AddRect(at, end, ImGui::GetColorU32(hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Border));
    // Pushed before fitted is called, because the name is cut and centred by its width in this
    // font.
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 10));
    const std::string name = fitted(settings::file_name_or_path_text(photo), size.x);
    const float nw = ImGui::CalcTextSize(name.c_str()).x;
    d->AddText(ImVec2(at.x + (size.x - nw) / 2, end.y + 4), ImGui::GetColorU32(ImGuiCol_Text),
               name.c_str());
    ImGui::PopFont();
    ImGui::PopID();
}

void keys_row(std::string_view action, std::string_view keys) {
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = theme::MIN_INTERACT_HEIGHT;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Takes up the row's space in the layout; text painted through the draw list does not move the
    // cursor.
    ImGui::Dummy(ImVec2(width, height));
    ImDrawList* d = ImGui::GetWindowDrawList();
    const theme::Palette& p = theme::current();
    ImFont* a = theme::semibold_heading(11.5f);
    const float ay = at.y + (height - 11.5f) / 2 - 1;
    d->AddText(a, 11.5f, ImVec2(at.x, ay), ImGui::GetColorU32(ImGuiCol_Text), action.data(),
               action.data() + action.size());
    // The keys in a column of their own at the row's right.
    ImFont* k = theme::semibold_heading(11);
    // Measured with the font and size it is drawn in, not the current ones, so the keys end
    // exactly at the right edge.
    const float kw = k->CalcTextSizeA(11, FLT_MAX, 0, keys.data(), keys.data() + keys.size()).x;
    d->AddText(k, 11, ImVec2(at.x + width - kw, at.y + (height - 11) / 2 - 1), p.weak_text.u32(),
               keys.data(), keys.data() + keys.size());
}

void file_menu_rows(std::span<const std::filesystem::path> paths,
                    std::optional<std::filesystem::path>& chosen) {
    for (const auto& path : paths) {
        ImGui::PushID(settings::path_text(path).c_str());
        if (ImGui::Button(settings::file_name_or_path_text(path).c_str())) chosen = path;
        ImGui::PopID();
    }
}

void phone_list_rows(std::span<const PhoneEntry> entries, std::size_t first, std::size_t last,
                     float row_height, std::size_t source, PhonePick& pick) {
    const float width = ImGui::GetContentRegionAvail().x;
    // The last row is included, and a range past the end is cut: 0 to 9 over six entries draws
    // rows 0 to 5.
    for (std::size_t i = first; i < std::min(last + 1, entries.size()); ++i) {
        const PhoneEntry& e = entries[i];
        const std::string text = e.folder ? fmt::format("▸ {}", e.name) : e.name;
        ImGui::PushID(static_cast<int>(i));
        // A row height of 30 gives a button of 26. The floor of 1 matters because ImGui reads a
        // height of 0 as automatic and a negative one as measured from the far edge.
        if (ImGui::Button(text.c_str(), ImVec2(width, std::max(1.0f, row_height - 4)))) {
            if (e.folder)
                pick.folder = e.path;
            else
                pick.photo = std::pair{e.path, source};
        }
        ImGui::PopID();
    }
}

void version_time_label(std::string_view age) {
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 11));
    ImGui::TextUnformatted(age.data(), age.data() + age.size());
    ImGui::PopFont();
}

}  // namespace orvan::list_cells
