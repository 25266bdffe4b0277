#pragma once
// The film picker's state in the application object: the stocks it offers
// (built from the application's stock file list, rebuilt only when that
// list changes), the small copy of the photo its thumbnails are rendered
// from with what it was made from, one texture per stock, the saturation a
// black-and-white stock put aside, and the category the user clicked.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "edit/geometry/framing.h"
#include "film/stock.h"
#include "history/history.h"
#include "linear_image.h"
#include "platform/textures.h"

namespace orvan::film_picker {

inline constexpr std::array<std::string_view, 4> CATEGORY_LABELS = {"Colour negative", "Slide",
                                                                    "Black & white", "Cinema"};

// One stock the picker offers.
struct StockPickerEntry {
    std::string short_name;                       // the name up to its first " (": the cell's label
    std::string name;                             // the whole name: the cell's hover text
    std::optional<std::filesystem::path> source;  // none: the built-in stock
    StockRef stock;                               // never null here
    StockCategory category = StockCategory::colour_negative;

    static StockPickerEntry make(std::optional<std::filesystem::path> source, FilmStock stock);
};

// What names an entry everywhere in the picker (the selected cell, the
// thumbnails and their textures): the source's file stem, or "builtin".
std::string stock_source_name(const StockPickerEntry& entry);

// When the thumbnails' source was made: never, or for no photo, or a path.
struct ThumbKey {
    bool made = false;
    std::optional<std::filesystem::path> photo;
    Framing framing;
    std::array<std::uint32_t, 2> size{};
};

struct StockPickerState {
    std::vector<StockPickerEntry> entries;
    std::optional<std::vector<std::filesystem::path>> listed_files;
    std::optional<LinearImage> thumb_source;
    ThumbKey thumb_key;
    std::optional<float> remembered_saturation;
    std::map<std::string, platform::TextureHandle> thumbnails;  // by source name
    std::optional<StockCategory> chosen_category;
};

}  // namespace orvan::film_picker
