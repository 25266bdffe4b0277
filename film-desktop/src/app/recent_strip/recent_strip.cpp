/*
 * Draws a row of photo tiles and carries out what is asked on them. A tile only notes a path in
 * `remove` or `open`; `recent_panel` acts on it once the row is finished, because both actions can
 * change the lists behind the tiles. `strip_list` chooses between the current roll's frames and
 * the recent photos. Pictures come from the roll's thumbnails first and then from the cache that
 * `App::recent_thumb` fills.
 */
#include "app/recent_strip/recent_strip.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "app/bars.h"
#include "app/photo_view.h"
#include "app/render_thread.h"
#include "app/theme.h"
#include "persist/photo_edit.h"
#include "persist/recent.h"
#include "persist/settings_folder.h"
#include "photo/photo.h"

namespace orvan {

namespace recent_strip {

namespace {

// The button is laid out before the visibility test, so tiles out of sight still take their place
// in the row and the scroll width stays right. The path serves as the ImGui id, as the button and
// popup names are the same in each tile.
void tile(App& app, const std::filesystem::path& path, std::optional<std::filesystem::path>& remove,
          std::optional<std::filesystem::path>& open) {
    const theme::Palette& p = theme::current();
    const std::string text = settings::path_text(path);
    ImGui::PushID(text.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("tile", ImVec2(TILE_W, TILE_H));
    const bool hovered = ImGui::IsItemHovered();
    const bool is_open = app.photo && settings::paths_equal(*app.photo, path);
    const bool edited = app.edited_photos.contains(path);
    // The text goes through "%s" because a file name may hold a percent sign, which would be read
    // as a format.
    if (hovered)
        ImGui::SetTooltip(
            "%s", edited ? fmt::format("{}\nHas its own edit", text).c_str() : text.c_str());
    if (ImGui::BeginPopupContextItem("remove_photo")) {
        if (ImGui::Selectable("Remove from Orvan")) remove = path;
        shell::hover_text("Orvan forgets it and its edit. The photo file stays where it is.");
        ImGui::EndPopup();
    }
    // A click on the photo that is already open does nothing, so it is not opened again.
    if (clicked && !is_open) open = path;
    ImGui::PopID();
    // A long roll's filmstrip looks up and paints only the tiles on screen.
    if (!ImGui::IsItemVisible()) return;

    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + TILE_W, at.y + TILE_H);
    d->AddRectFilled(at, end, p.faint_background.u32());
    // `recent_thumb` may read a file at its first call, so it comes second and only for visible
    // tiles.
    platform::TextureHandle picture = app.frame_thumb(path);
    if (!picture) picture = app.recent_thumb(path);
    if (picture && picture->width() > 0 && picture->height() > 0) {
        const auto r = view::photo_rect(ImVec2(at.x + 2, at.y + 2), ImVec2(end.x - 2, end.y - 2),
                                        static_cast<float>(picture->width()),
                                        static_cast<float>(picture->height()));
        d->AddImage(picture->id(), ImVec2(r[0], r[1]), ImVec2(r[2], r[3]));
    }
    // The inset of 1 is half the line's thickness, which keeps the whole outline inside the tile.
    if (is_open)
        d->AddRect(ImVec2(at.x + 1, at.y + 1), ImVec2(end.x - 1, end.y - 1), p.accent.u32(), 0, 0,
                   2);
    else
        d->AddRect(at, end, ImGui::GetColorU32(hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Border));
    if (edited) d->AddCircleFilled(ImVec2(end.x - 7, at.y + 7), 3.5f, p.accent.u32());
}

}  // namespace

// The first roll's frames are used only while the bag view is closed and the open photo lies
// directly in that roll's folder; otherwise the recent photos are.
std::vector<std::filesystem::path> strip_list(const App& app) {
    const RollState& s = app.roll_state;
    if (!s.bag_view && !s.rolls.empty() && app.photo &&
        settings::paths_equal(app.photo->parent_path(), s.rolls.front().folder)) {
        std::vector<std::filesystem::path> frames;
        for (const RollFrame& f : s.rolls.front().frames) frames.push_back(f.path);
        return frames;
    }
    return app.recent;
}

void recent_photos(App& app, std::optional<std::filesystem::path>& remove,
                   std::optional<std::filesystem::path>& open) {
    const auto list = strip_list(app);  // a copy: this frame's actions change the lists
    if (list.empty()) {
        ImGui::TextDisabled("Recent photos show here.");
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        tile(app, list[i], remove, open);
    }
}

// `photo` must not refer into the lists changed here, or it could dangle halfway; `recent_panel`
// passes its own copy. For a frame of the first roll `forget_photo` runs as well, not instead. The
// caches are searched with `paths_equal`, so entries go by the same comparison as the frames.
void remove_photo(App& app, const std::filesystem::path& photo) {
    const RollState& s = app.roll_state;
    if (!s.bag_view && !s.rolls.empty()) {
        const auto& frames = s.rolls.front().frames;
        if (std::any_of(frames.begin(), frames.end(),
                        [&](const RollFrame& f) { return settings::paths_equal(f.path, photo); }))
            app.forget_photo(photo);
    }
    app.recent = recent::remove_recent(photo).entries;
    photo_edit::remove_edit(photo);
    app.forget_history(photo);
    std::erase_if(app.recent_thumbnails,
                  [&](const auto& e) { return settings::paths_equal(e.first, photo); });
    std::erase_if(app.edited_photos,
                  [&](const auto& p) { return settings::paths_equal(p, photo); });
    app.status = fmt::format("Removed {} from Orvan (the file is still there)",
                             settings::file_name_or_path_text(photo));
}

void recent_panel(App& app) {
    std::optional<std::filesystem::path> remove, open;
    // The height includes the scrollbar, which would otherwise cover the foot of the tiles.
    const float height = TILE_H + ImGui::GetStyle().ScrollbarSize + 2;
    if (ImGui::BeginChild("recent_tiles", ImVec2(0, height), false,
                          ImGuiWindowFlags_HorizontalScrollbar))
        recent_photos(app, remove, open);
    // ImGui needs this call even when `BeginChild` returned false.
    ImGui::EndChild();
    if (remove) remove_photo(app, *remove);
    if (open) app.open_photo(*open);
}

}  // namespace recent_strip

// Loads on the calling thread the first time and answers from the cache afterwards.
platform::TextureHandle App::recent_thumb(const std::filesystem::path& photo_path) {
    if (const auto at = recent_thumbnails.find(photo_path); at != recent_thumbnails.end())
        return at->second;
    platform::TextureHandle made;
    if (auto image = load_photo(recent::thumb_to_read(photo_path)); image && services.textures)
        made = services.textures->load(fmt::format("thumb {}", settings::path_text(photo_path)),
                                       render::to_picture(*image));
    // A failed load is stored too, as an empty handle, so an unreadable photo is not tried again
    // in every frame. The entry stays until it is erased, as `remove_photo` does.
    recent_thumbnails[photo_path] = made;
    return made;
}

}  // namespace orvan
