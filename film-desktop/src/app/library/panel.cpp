/*
 * Draws the library column: the looks above, the history below and a draggable edge between them.
 * Each frame library_panel first brings the entries and then their thumbnails up to date, draws
 * the search box and the chips, and from what those leave works out the matching indexes and their
 * groups. The rows only note clicks in a LookListClick; library_panel acts on them once the list
 * is drawn, so the entries and favourites do not change under the loop. The share of the height
 * given to the history lives in Dear ImGui's storage.
 */
#include "app/library/panel.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/app.h"
#include "app/develop/inspector.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "edit/pipeline/render.h"
#include "history/panel.h"
#include "persist/settings_folder.h"
#include "platform/fonts.h"

namespace orvan::library {

namespace {

// Leaves 4 pixels above and below the 40 pixel thumbnail; the text offsets in look_row are set for
// this height too.
constexpr float ROW_H = 48;
constexpr float THUMB_W = 60, THUMB_H = 40;
constexpr float STAR_SIDE = 20;
// Counted both in lower_part and in the height of the upper child, so that the two parts and the
// edge share out the column.
constexpr float SPLITTER_H = 6;
constexpr ImU32 PLACEHOLDER = IM_COL32(90, 84, 78, 255);

// Order counts: the same files in another order are a different list.
bool same_paths(std::span<const std::filesystem::path> a,
                std::span<const std::filesystem::path> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!settings::paths_equal(a[i], b[i])) return false;
    return true;
}

void weak_text(std::string_view text, float size) {
    ImGui::PushFont(fonts::get(fonts::Family::proportional, size));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::current().weak_text.vec4());
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// The picture's middle cut to the box's 3:2, as texture coordinates.
std::array<float, 4> cover_uv(float w, float h) {
    // Returns left, top, right, bottom. A 400 by 200 picture has the ratio 2 against the wanted
    // 1.5, keeps 0.75 of its width and is shown from 0.125 to 0.875. Both sides must be above
    // zero, which look_row tests first.
    const float want = THUMB_W / THUMB_H;
    const float have = w / h;
    if (have > want) {
        const float keep = want / have;
        return {(1 - keep) / 2, 0, (1 + keep) / 2, 1};
    }
    const float keep = have / want;
    return {0, (1 - keep) / 2, 1, (1 + keep) / 2};
}

void heading_row(App& app) {
    const theme::Palette& p = theme::current();
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, p.accent.vec4());
    ImGui::TextUnformatted("LOOKS");
    ImGui::PopStyleColor();
    ImGui::SameLine(0, 18);
    if (ImGui::SmallButton("⟳")) looks::reload_presets(app);
    if (ImGui::IsItemHovered()) widgets::hover_text("Re-read the presets folder");
    ImGui::SameLine();
    if (ImGui::SmallButton("Compare")) {
        app.show_reference = false;
        develop::toggle_sheet(app, StripKind::presets);
    }
    if (ImGui::IsItemHovered())
        widgets::hover_text("Every look on your photo as a contact sheet; click one to use it");
}

// "◂" in the panel's top right corner.
void fold_button(App& app) {
    const ImVec2 win = ImGui::GetWindowPos();
    // The content region is given relative to the window, so the window's position is added to get
    // screen coordinates.
    const float right = win.x + ImGui::GetWindowContentRegionMax().x;
    const ImVec2 at(right - 22, win.y + ImGui::GetWindowContentRegionMin().y);
    // Put back after the button is drawn, so that the heading row starts where it would have
    // without it.
    const ImVec2 keep = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(at);
    const bool clicked = ImGui::InvisibleButton("fold_library", ImVec2(22, 18));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) widgets::hover_text("Fold this panel (Tab folds both)");
    ImFont* f = fonts::get(fonts::Family::proportional, 14);
    const ImVec2 s = f->CalcTextSizeA(14, 1e9f, 0, "◂");
    const theme::Palette& p = theme::current();
    ImGui::GetWindowDrawList()->AddText(f, 14, ImVec2(at.x + (22 - s.x) / 2, at.y + (18 - s.y) / 2),
                                        hovered ? p.text.u32() : p.weak_text.u32(), "◂");
    ImGui::SetCursorScreenPos(keep);
    // Only sets the flag: the rest of the panel is still drawn in this frame.
    if (clicked) app.camera_folded = true;
}

}  // namespace

// On the current row both colours go up a step: the film label takes the ordinary text colour, and
// the name a stronger one.
LookRowText look_row_text(const theme::Palette& p, bool current) {
    if (!current) return {p.text.u32(), p.weak_text.u32()};
    // The strong text colour: the palette's text pushed to white (dark
    // themes) or black (light ones).
    const ImU32 strong = p.dark ? IM_COL32(255, 255, 255, 255) : IM_COL32(0, 0, 0, 255);
    return {strong, p.text.u32()};
}

namespace {

// Both buttons come before any drawing, because the fill depends on what is hovered and the draw
// list paints in order: fill, thumbnail, text, star. The index must be valid in
// app.library_entries; it also tells the rows' ids apart.
void look_row(const App& app, std::size_t index, LookListClick& click) {
    const LibraryEntry& e = app.library_entries[index];
    const theme::Palette& p = theme::current();
    // InvisibleButton does not take a width of zero, which a very narrow panel could otherwise
    // give.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const ImVec2 b(a.x + width, a.y + ROW_H);
    const float mid = a.y + ROW_H / 2;
    ImGui::PushID(static_cast<int>(index));
    // The star first: where both lie, it takes the pointer from the row.
    const ImVec2 star_at(b.x - 10 - STAR_SIDE / 2, mid - STAR_SIDE / 2);
    ImGui::SetCursorScreenPos(star_at);
    ImGui::PushID("library_star");
    const bool star_clicked = ImGui::InvisibleButton("##star", ImVec2(STAR_SIDE, STAR_SIDE));
    ImGui::PopID();
    const bool star_hovered = ImGui::IsItemHovered();
    if (star_hovered) widgets::hover_text("Star: first in the lists");
    // Back to the row's corner, so that the second button covers the full row and leaves the
    // cursor below it for the next one.
    ImGui::SetCursorScreenPos(a);
    const bool row_clicked = ImGui::InvisibleButton("##row", ImVec2(width, ROW_H));
    // The row's rectangle includes the star, so the star's hover is taken out; otherwise both
    // hover texts could be asked for at once.
    const bool row_hovered = ImGui::IsItemHovered() && !star_hovered;
    if (row_hovered) {
        const std::string tip = e.description
                                    ? fmt::format("{}\nFilm: {}", *e.description, e.film_label)
                                    : e.film_label;
        widgets::hover_text(tip);
    }
    ImGui::PopID();
    if (star_clicked) click.star = preset_id(e.path);
    if (row_clicked) click.row = e.path;

    ImDrawList* d = ImGui::GetWindowDrawList();
    // Compares file names without their folders, so files of the same name in two folders are both
    // marked.
    const bool current = file_name_text(e.path) == app.look_name;
    if (current)
        d->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_Header));
    else if (row_hovered || star_hovered)
        d->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_HeaderHovered));
    float text_x = a.x + 8;
    // Without a preview there is no thumbnail box and the text starts 8 pixels in; with one it
    // starts at 4 + 60 + 8 = 72.
    if (app.preview) {
        const ImVec2 ta(a.x + 4, mid - THUMB_H / 2), tb(ta.x + THUMB_W, ta.y + THUMB_H);
        const auto thumb = app.look_thumbs.find(e.path);
        // The size tests also keep cover_uv from dividing by zero. A look whose thumbnail is not
        // made yet gets the plain box.
        if (thumb != app.look_thumbs.end() && thumb->second && thumb->second->width() > 0 &&
            thumb->second->height() > 0) {
            const auto uv = cover_uv(static_cast<float>(thumb->second->width()),
                                     static_cast<float>(thumb->second->height()));
            d->AddImage(thumb->second->id(), ta, tb, ImVec2(uv[0], uv[1]), ImVec2(uv[2], uv[3]));
        } else {
            d->AddRectFilled(ta, tb, PLACEHOLDER);
        }
        if (current) d->AddRect(ta, tb, p.accent.u32(), 0, 0, 1.5f);
        text_x = tb.x + 8;
    }
    // Ends the text where the star's box begins, 20 pixels from the right edge: a row 200 wide
    // with a thumbnail leaves 200 - 20 - 72 = 108. The 20 does not follow STAR_SIDE by itself.
    const float text_w = b.x - 20 - text_x;
    ImFont* name_font = fonts::get(fonts::Family::proportional, 13);
    ImFont* film_font = fonts::get(fonts::Family::proportional, 11);
    const LookRowText colours = look_row_text(p, current);
    if (text_w > 0) {
        const std::string name = widgets::cut_to_width(name_font, 13, e.name, text_w);
        d->AddText(name_font, 13, ImVec2(text_x, a.y + 7), colours.name, name.c_str());
        const std::string film = widgets::cut_to_width(film_font, 11, e.film_label, text_w);
        d->AddText(film_font, 11, ImVec2(text_x, a.y + 25), colours.film, film.c_str());
    }
    ImFont* star_font = fonts::get(fonts::Family::proportional, 14);
    const bool starred = library_entry_starred(app.favourites, app.library_entries, index);
    // An unstarred row shows its hollow star only under the pointer, but the button is there all
    // the time.
    const char* glyph = starred ? "★" : (row_hovered || star_hovered) ? "☆" : nullptr;
    if (glyph) {
        const ImVec2 s = star_font->CalcTextSizeA(14, 1e9f, 0, glyph);
        d->AddText(star_font, 14,
                   ImVec2(star_at.x + (STAR_SIDE - s.x) / 2, star_at.y + (STAR_SIDE - s.y) / 2),
                   starred ? p.accent.u32() : p.weak_text.u32(), glyph);
    }
}

}  // namespace

// Called each frame, but reads the look files only when the list of paths has changed.
void refresh_entries(App& app) {
    if (same_paths(app.presets, app.library_entries_source)) return;
    app.library_entries.clear();
    for (const auto& file : app.presets)
        if (auto e = look_entry_from_file(file)) app.library_entries.push_back(std::move(*e));
    // Keeps the whole list, including files that did not read as looks, so that those are not
    // tried again every frame.
    app.library_entries_source = app.presets;
    // Keys left over from old entries would also upset the count at the end of make_thumbnails.
    app.look_thumbs.clear();
}

// Returns true while looks still lack a thumbnail. Needs refresh_entries to have run first, since
// it renders from the entries.
bool make_thumbnails(App& app) {
    if (!app.preview) return false;
    App::LookThumbKey key{app.photo, app.framing, app.preview->width, app.preview->height};
    // Another photo, framing or preview size makes every thumbnail stale, so all are dropped and
    // the small source picture is made anew.
    if (app.look_thumb_key != key) {
        app.look_thumbs.clear();
        app.look_thumb_source = app.preview->downscale(THUMB_SOURCE_SIDE);
        app.look_thumb_key = std::move(key);
    }
    // Returning false here keeps the panel from asking for frame after frame when nothing can be
    // made.
    if (!app.look_thumb_source || !app.services.textures) return false;
    for (const std::size_t i :
         unlisted_look_indices(app.library_entries, app.look_thumbs, THUMBS_PER_FRAME)) {
        const LibraryEntry& e = app.library_entries[i];
        // A look without camera settings of its own is rendered with the default controls.
        const EditParams params = e.look.camera.value_or(CameraControls{}).apply(e.look.params);
        // The render works in place, and the one source serves all the looks, so each gets its own
        // copy.
        LinearImage copy = *app.look_thumb_source;
        // A render that fails leaves the copy as it came: still a thumbnail.
        (void)pipeline::apply_preview(copy, params, e.look.lut ? e.look.lut->lut.get() : nullptr,
                                      e.look.stock ? e.look.stock->stock.get() : nullptr);
        app.look_thumbs[e.path] = app.services.textures->load(fmt::format("look_thumb_{}", e.name),
                                                              render::to_picture(copy));
    }
    return app.look_thumbs.size() < app.library_entries.size();
}

void look_filter_chips(std::span<const std::string> names, std::optional<std::string>& category) {
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 11.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    if (widgets::wrapping_choice("All", !category, true)) category.reset();
    for (const std::string& name : names) {
        const bool selected = category && *category == name;
        // The id comes from the full name, so chips stay apart even if two names had the same
        // short label.
        ImGui::PushID(name.c_str());
        const bool clicked = widgets::wrapping_choice(chip_label(name), selected, false);
        ImGui::PopID();
        if (ImGui::IsItemHovered()) widgets::hover_text(name);
        if (!clicked) continue;
        // A second click on the chosen chip goes back to all looks.
        if (selected)
            category.reset();
        else
            category = name;
    }
    ImGui::PopStyleVar();
    ImGui::PopFont();
}

// The rows come from the groups; the matching list only decides whether to show the message. Both
// must be built from the current app.library_entries, as the indexes are used unchecked.
void look_list(const App& app, std::span<const std::size_t> matching,
               std::span<const LookGroup> groups, LookListClick& click) {
    if (matching.empty()) {
        weak_text("No look has those words.", fonts::text_sizes().body);
        return;
    }
    for (const LookGroup& g : groups) {
        ImGui::Dummy(ImVec2(0, 6));
        weak_text(g.title, 10);
        for (const std::size_t i : g.entries) look_row(app, i, click);
    }
}

// A whole of 600 with a share of 0.3 asks for 180, then the limits apply. The upper limit is never
// below MIN_LOWER_H, as std::clamp requires, so in a column too short for both parts the lower one
// keeps its minimum. A share that is not finite gives that minimum as well.
float lower_part(float whole, float share) {
    const float most = std::max(MIN_LOWER_H, whole - MIN_UPPER_H - SPLITTER_H);
    const float wanted = std::isfinite(share) ? std::round(whole * share) : MIN_LOWER_H;
    return std::clamp(wanted, MIN_LOWER_H, most);
}

void library_panel(App& app, platform::Frame& frame) {
    // The lower part's share of the column, kept by the GUI while the
    // program runs: a share, so that a smaller window shrinks both parts.
    ImGuiStorage* memory = ImGui::GetStateStorage();
    // The storage and the id both belong to the outer window, so they are taken before BeginChild
    // makes another window current.
    const ImGuiID share_key = ImGui::GetID("library_lower_share");
    const float whole = ImGui::GetContentRegionAvail().y;
    float lower = lower_part(whole, memory->GetFloat(share_key, DEFAULT_LOWER_SHARE));
    // BeginChild reads a height of zero or less as a share of the space left, hence the floor of
    // 40. With a whole of 600 and a lower part of 180 the child gets 414.
    if (ImGui::BeginChild("library_looks", ImVec2(0, std::max(whole - lower - SPLITTER_H, 40.0f)),
                          false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        fold_button(app);
        heading_row(app);
        refresh_entries(app);
        // Asks for another frame while thumbnails are missing, so that the rest follow without
        // waiting for input.
        if (make_thumbnails(app)) frame.request_repaint();
        ImGui::SetNextItemWidth(-1);
        ImGui::InputTextWithHint("##library_search", library::search_hint().c_str(),
                                 &app.library_search);
        const std::vector<std::string> chips = chip_names(app.library_entries, app.favourites);
        look_filter_chips(chips, app.library_category);
        // When the last star goes, the "Starred" chip goes with it; the filter is dropped before
        // matching, or the list would stay empty with no chip showing why.
        if (app.library_category && *app.library_category == STARRED &&
            starred_preset_indices(app.library_entries, app.favourites).empty())
            app.library_category.reset();
        const std::string query = search_query(app.library_search);
        const std::vector<std::size_t> matching =
            looks_matching_search(app.library_entries, app.favourites, app.library_category, query);
        weak_text(fmt::format("{} / {}", matching.size(), app.library_entries.size()), 11);
        const std::vector<LookGroup> groups =
            look_groups(app.library_entries, app.favourites, matching);
        LookListClick click;
        if (ImGui::BeginChild("look_list", ImVec2(0, 0), false))
            look_list(app, matching, groups, click);
        // EndChild is due whatever BeginChild returned, so it stands outside the test, here and
        // for the other two children.
        ImGui::EndChild();
        // A star click goes ahead of a row click, so starring a look does not also apply it.
        if (click.star)
            app.toggle_favourite(*click.star);
        else if (click.row)
            app.apply_pick(strip::Pick{strip::Pick::Preset{*click.row}});
    }
    ImGui::EndChild();
    // The edge between the two parts: dragged, it moves.
    ImGui::InvisibleButton("library_split", ImVec2(-1, SPLITTER_H));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    if (ImGui::IsItemActive() && whole > 0) {
        // Dragging down shrinks the lower part: from 180 of 600, a move of 12 gives 168, within
        // the limits. The limited height is what gets stored, so pulling past an end does not add
        // up. The upper child is already laid out, so the change shows in the next frame.
        lower = lower_part(whole, (lower - ImGui::GetIO().MouseDelta.y) / whole);
        memory->SetFloat(share_key, lower / whole);
    }
    {
        // Reads the rectangle of the last item, so it must come before the history child.
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const float y = (a.y + b.y) / 2;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, y), ImVec2(b.x, y),
                                            theme::current().line.u32());
    }
    // Takes the height that is left; the lower part's height acts only through the size of the
    // upper child.
    if (ImGui::BeginChild("library_history", ImVec2(0, 0), false)) history::history_panel(app);
    ImGui::EndChild();
}

}  // namespace orvan::library
