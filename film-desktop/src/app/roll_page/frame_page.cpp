// The frame page in the roll page's right panel: the current frame large,
// "Develop this frame", the marks of the chosen frames (stars and bag
// buttons), for several chosen frames the merge buttons, a look from the
// library given to the chosen frames, and parts of the current frame's
// edit copied onto the others. Each give or copy can be taken back once.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "app/bars.h"
#include "app/develop/copy_sections.h"
#include "app/dialogs/dialogs.h"
#include "app/library/entries.h"
#include "app/library/panel.h"
#include "app/merging/merging.h"
#include "app/photo_view.h"
#include "app/roll_page/roll_page.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "edit/settings/look.h"
#include "glue/names.h"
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

// The sections whose switch is on, in section order.
std::vector<develop::Section> ticked(const develop::SectionFlags& ticks) {
    std::vector<develop::Section> out;
    for (std::size_t i = 0; i < ticks.size(); ++i)
        if (ticks[i]) out.push_back(static_cast<develop::Section>(i));
    return out;
}

void weak_label(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// A frame's saved edit as a give or copy starts from it. The open photo's
// edit is the one on screen: it is saved first (as the autosave would), so
// the take-back list never holds an edit older than what the user saw.
std::optional<PhotoEdit> present_edit(App& app, const std::filesystem::path& frame) {
    if (app.photo && settings::paths_equal(*app.photo, frame)) {
        app.save_photo_edit_if_changed();
        if (!app.edited_photos.contains(frame)) return std::nullopt;
        return app.photo_edit();
    }
    return app.frame_edit(frame);
}

// One row of the look choice; true when its name was clicked.
bool look_choice_row(const library::LibraryEntry& entry) {
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const std::string_view film = library::short_film_label(entry.film_label);
    ImFont* small = fonts::get(fonts::Family::proportional, 11);
    const float film_w =
        small->CalcTextSizeA(11, 1e9f, 0, film.data(), film.data() + film.size()).x;
    ImGui::PushID(entry.path.native().c_str());
    const bool clicked =
        ImGui::Selectable(entry.name.c_str(), false, 0,
                          ImVec2(std::max(ImGui::GetContentRegionAvail().x - film_w - 8, 1.0f), 0));
    ImGui::PopID();
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, right - film_w),
                                     ImGui::GetCursorScreenPos().y));
    ImGui::PushFont(small);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
    ImGui::TextUnformatted(film.data(), film.data() + film.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    if (ImGui::IsItemHovered()) widgets::hover_text(entry.film_label);
    return clicked;
}

// The library's looks, starred first, narrowed by the search words; the
// look file picked, if any.
std::optional<std::filesystem::path> look_choice_list(App& app) {
    ImGui::SetNextItemWidth(-1);
    ImGui::InputTextWithHint("##find_a_look", "Find a look", &app.roll_look_search);
    const std::string words = library::search_query(app.roll_look_search);
    library::refresh_entries(app);
    std::vector<std::size_t> shown;
    for (const std::size_t i : library::starred_first(app.library_entries, app.favourites)) {
        const library::LibraryEntry& e = app.library_entries[i];
        if (words.empty() || names::lowered(e.name).find(words) != std::string::npos ||
            names::lowered(e.film_label).find(words) != std::string::npos)
            shown.push_back(i);
    }
    // As high as its rows, between 64 and 180.
    const float rows_h =
        static_cast<float>(shown.size()) * ImGui::GetTextLineHeightWithSpacing() + 4;
    std::optional<std::filesystem::path> picked;
    if (ImGui::BeginChild("look_choice", ImVec2(0, std::clamp(rows_h, 64.0f, 180.0f)), false))
        for (const std::size_t i : shown)
            if (look_choice_row(app.library_entries[i])) picked = app.library_entries[i].path;
    ImGui::EndChild();
    return picked;
}

void copy_part(App& app) {
    if (ImGui::BeginTable("frame_copy_parts", 2)) {
        for (std::size_t i = 0; i < app.copy_ticks.size(); ++i) {
            ImGui::TableNextColumn();
            const std::string label(dialogs::frame_page_part_label(i));
            ImGui::Checkbox(label.c_str(), &app.copy_ticks[i]);
        }
        ImGui::EndTable();
    }
    const auto others = other_frame_paths(app.roll_state.selection, *app.roll_state.current_frame);
    const std::size_t parts = ticked(app.copy_ticks).size();
    ImGui::BeginDisabled(others.empty() || parts == 0);
    if (ImGui::Button(copy_button_text(parts, others.size()).c_str())) copy_to_chosen(app);
    ImGui::EndDisabled();
}

}  // namespace

std::string copy_button_text(std::size_t parts, std::size_t frames) {
    if (frames == 0) return "Ctrl-click frames to copy to";
    return fmt::format("Copy {} to {}", counted(parts, "part"), counted(frames, "frame"));
}

void give_look(App& app, const std::filesystem::path& look_file) {
    // The look as its file holds it now, in its canonical text.
    std::optional<std::string> text;
    if (auto look = Look::load(look_file))
        if (auto written = look->to_toml()) text = std::move(*written);
    if (!text) {
        app.status = fmt::format("Could not read {}", file_name_text(look_file));
        return;
    }
    const std::vector<std::filesystem::path> chosen = app.roll_state.selection;
    auto& before = app.roll_state.roll_undo;
    before.clear();
    for (const auto& frame : chosen) before.emplace_back(frame, present_edit(app, frame));
    for (const auto& [frame, edit] : before) {
        PhotoEdit given = edit.value_or(PhotoEdit{});
        given.look = *text;
        given.look_name = file_name_text(look_file);
        app.keep_frame_edit(frame, std::move(given));
    }
    app.status = fmt::format("{} on {} (Ctrl+Z takes it back)", names::display_name(look_file),
                             counted(chosen.size(), "frame"));
}

void copy_to_chosen(App& app) {
    if (!app.roll_state.current_frame) return;
    const std::filesystem::path current = *app.roll_state.current_frame;
    const auto others = other_frame_paths(app.roll_state.selection, current);
    const std::vector<develop::Section> parts = ticked(app.copy_ticks);
    if (others.empty() || parts.empty()) return;
    const PhotoEdit source = present_edit(app, current).value_or(PhotoEdit{});
    auto& before = app.roll_state.roll_undo;
    before.clear();
    for (const auto& frame : others) before.emplace_back(frame, present_edit(app, frame));
    for (const auto& [frame, edit] : before)
        app.keep_frame_edit(frame,
                            develop::copy_sections(source, edit.value_or(PhotoEdit{}), parts));
    app.status = fmt::format("Copied {} to {} (Ctrl+Z takes it back)",
                             counted(parts.size(), "part"), counted(others.size(), "frame"));
}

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
    ImGui::Dummy(ImVec2(0, 10));
    theme::section_heading(fmt::format("Give {} a look", target));
    if (const auto picked = look_choice_list(app)) give_look(app, *picked);
    ImGui::Dummy(ImVec2(0, 10));
    theme::section_heading(
        fmt::format("Copy from {} to the chosen", settings::file_name_or_path_text(frame)));
    copy_part(app);
    weak_label(
        "Light, masks, spots, lens corrections and crop are off at first: they belong to "
        "each frame.");
}

void frame_panel(App& app) {
    if (ImGui::BeginChild("frame_page_scroll", ImGui::GetContentRegionAvail(), false))
        frame_page(app);
    ImGui::EndChild();
}

}  // namespace orvan::roll_page
