#pragma once
// The film picker's grid: one cell per stock of the shown category, each a
// small picture of the open photo developed on that stock (neutral settings
// at full film, nothing of the photo's own look) with the stock's short name
// under it. The pictures are rendered on the GUI thread from a 192-pixel
// copy of the working image, two a frame, and kept as textures until the
// photo, its framing or the stock list changes.

#include <imgui.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/film_picker/state.h"
#include "edit/settings/params.h"

namespace orvan {
class App;
}

namespace orvan::film_picker {

inline constexpr std::uint32_t THUMB_LIMIT = 192;
inline constexpr std::size_t THUMBS_PER_FRAME = 2;

// Neutral settings with the film at full amount; black and white for a
// black-and-white stock.
EditParams thumbnail_settings(StockCategory category);

// The source developed on the entry's stock with its thumbnail settings, as
// an opaque 8-bit sRGB picture.
platform::Picture thumbnail_picture(const LinearImage& source, const StockPickerEntry& entry);

// The entries of a category without a texture yet, in list order.
std::vector<std::size_t> unshown_category_stocks(
    std::span<const StockPickerEntry> entries, StockCategory category,
    const std::map<std::string, platform::TextureHandle>& thumbnails);

// Remakes the thumbnails' source when the photo, its size or its framing
// changed (dropping every thumbnail), renders the first two missing ones of
// the category and asks for another frame when more are missing. The
// number rendered.
std::size_t keep_thumbnails(App& app, StockCategory category);

// A cell's choice: the entry's source (none for the built-in stock) and
// its category.
struct GridChoice {
    std::optional<std::filesystem::path> source;
    StockCategory category = StockCategory::colour_negative;
};

struct GridRow {
    float gap = 6;
    std::span<const std::size_t> indices;  // up to three entries
    float cell_width = 0;
    float thumb_height = 0;  // 0: labels only
    ImU32 selection = 0;
};

// One row of cells; a click on a cell that is not selected stores its
// choice.
void stock_grid(const GridRow& row, std::span<const StockPickerEntry> entries,
                const std::map<std::string, platform::TextureHandle>& thumbnails,
                const std::optional<std::string>& selected, std::optional<GridChoice>& choice);

}  // namespace orvan::film_picker
