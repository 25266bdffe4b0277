/*
 * Renders small pictures of the open photo on the stocks of a category and draws the picker's
 * cells. keep_thumbnails holds a shrunken copy of the working image and fills a map of textures
 * keyed by stock_source_name; stock_grid finds its pictures by the same key and draws a plain box
 * where none is ready. Running keep_thumbnails first lets a new picture show in the same frame.
 * The source, its key and the textures live in app.stock_picker, so they last from frame to frame.
 */
#include "app/film_picker/grid.h"

#include <fmt/format.h>

#include <cfloat>

#include "app/app.h"
#include "app/widgets.h"
#include "edit/pipeline/render.h"
#include "platform/fonts.h"
#include "rows/steps.h"
#include "sliders/colours.h"

namespace orvan::film_picker {

namespace {

bool same_photo(const std::optional<std::filesystem::path>& a,
                const std::optional<std::filesystem::path>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || settings::paths_equal(*a, *b);
}

platform::Picture opaque_picture(const LinearImage& image) {
    platform::Picture p{image.width, image.height, image.to_srgba8()};
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) p.pixels[i] = 255;
    return p;
}

}  // namespace

EditParams thumbnail_settings(StockCategory category) {
    EditParams s = EditParams::defaults();
    s.film_amount = 1;
    if (category == StockCategory::black_and_white) s.saturation = 0;
    return s;
}

platform::Picture thumbnail_picture(const LinearImage& source, const StockPickerEntry& entry) {
    // apply_preview develops the image in place, and the source is needed again for the other
    // stocks, so it works on a copy.
    LinearImage picture = source;
    (void)pipeline::apply_preview(picture, thumbnail_settings(entry.category), nullptr,
                                  entry.stock.get());
    return opaque_picture(picture);
}

std::vector<std::size_t> unshown_category_stocks(
    std::span<const StockPickerEntry> entries, StockCategory category,
    const std::map<std::string, platform::TextureHandle>& thumbnails) {
    std::vector<std::size_t> out;
    // A key counts even if its texture is null, so that stock isn't loaded again until the map is
    // cleared.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].category == category && !thumbnails.contains(stock_source_name(entries[i])))
            out.push_back(i);
    return out;
}

std::size_t keep_thumbnails(App& app, StockCategory category) {
    if (!app.framed_image) return 0;
    StockPickerState& s = app.stock_picker;
    const LinearImage& working = *app.framed_image;
    const std::array<std::uint32_t, 2> size{working.width, working.height};
    ThumbKey& k = s.thumb_key;
    // Any difference makes the pictures stale, so those of the other categories go too, not just
    // the shown one.
    if (!k.made || !same_photo(k.photo, app.photo) || k.size != size ||
        !(k.framing == app.framing)) {
        s.thumbnails.clear();
        s.thumb_source = working.downscale(THUMB_LIMIT);
        k = ThumbKey{true, app.photo, app.framing, size};
    }
    // Checked after the refresh above, so old thumbnails are dropped even when no texture can be
    // made.
    if (!app.services.textures || !s.thumb_source) return 0;
    const std::vector<std::size_t> missing =
        unshown_category_stocks(s.entries, category, s.thumbnails);
    std::size_t made = 0;
    for (const std::size_t i : missing) {
        if (made == THUMBS_PER_FRAME) break;
        const StockPickerEntry& e = s.entries[i];
        const std::string name = stock_source_name(e);
        s.thumbnails[name] = app.services.textures->load(fmt::format("film_thumb_{}", name),
                                                         thumbnail_picture(*s.thumb_source, e));
        ++made;
    }
    // The list still counts the ones just made, hence the limit rather than 0: five missing are
    // made as 2, 2 and 1, with a wake after the first two frames.
    if (missing.size() > THUMBS_PER_FRAME && app.services.waker) app.services.waker->wake();
    return made;
}

void stock_grid(const GridRow& row, std::span<const StockPickerEntry> entries,
                const std::map<std::string, platform::TextureHandle>& thumbnails,
                const std::optional<std::string>& selected, std::optional<GridChoice>& choice) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                        ImVec2(row.gap, ImGui::GetStyle().ItemSpacing.y));
    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    // ImGui refuses an invisible button of zero size, so the width is at least 1.
    const float w = std::max(row.cell_width, 1.0f), h = std::max(row.thumb_height, 0.0f);
    ImFont* font = fonts::get(fonts::Family::proportional, 11.5f);
    bool first = true;
    for (const std::size_t i : row.indices) {
        if (i >= entries.size()) continue;
        const StockPickerEntry& e = entries[i];
        const std::string name = stock_source_name(e);
        const bool chosen = selected && *selected == name;
        // Follows the first drawn cell rather than the first index, since indices past the end of
        // the list are skipped.
        if (!first) ImGui::SameLine();
        first = false;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::PushID(name.c_str());
        // The 18 pixels under the picture belong to the label, so a click there counts: with a
        // height of 60 the button is 78 tall and the text starts at 63.
        const bool clicked = ImGui::InvisibleButton("cell", ImVec2(w, h + 18));
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        if (h > 0) {
            const ImVec2 end(at.x + w, at.y + h);
            const auto t = thumbnails.find(name);
            if (t != thumbnails.end() && t->second) {
                const rows::steps::Uv uv =
                    rows::steps::cell_crop(static_cast<float>(t->second->width()),
                                           static_cast<float>(t->second->height()), w, h);
                d->AddImage(t->second->id(), at, end, uv.min, uv.max);
            } else {
                d->AddRectFilled(at, end, c.extreme_background);
            }
            if (chosen)
                d->AddRect(ImVec2(at.x + 1, at.y + 1), ImVec2(end.x - 1, end.y - 1), row.selection,
                           0, 0, 2);
            else if (hovered)
                d->AddRect(at, end, c.text, 0, 0, 1);
        }
        const std::string label = widgets::cut_to_width(font, 11.5f, e.short_name, w);
        d->AddText(font, 11.5f, ImVec2(at.x, at.y + h + 3), chosen ? c.strong_text : c.text,
                   label.c_str());
        // The name goes in as an argument because a percent sign in it would otherwise be read as
        // a format.
        if (hovered) ImGui::SetTooltip("%s", e.name.c_str());
        // Without a new click the choice is left alone, so one optional can serve several rows.
        if (clicked && !chosen) choice = GridChoice{e.source, e.category};
    }
    ImGui::PopStyleVar();
}

}  // namespace orvan::film_picker
