#pragma once
// The Film section: choose the stock of the open photo's look, turn the
// film on and set how much of it is seen, and set the film's development.
// On the desktop the full picker: the stock categories, a grid of the
// photo developed on each stock, the compare row, the film amount, the
// rating, process and expiry rows and a "More" fold with the development
// rows. In the phone layout the compact picker: a combo box of the stock
// files, the compare button and the rows unfolded.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/film_picker/grid.h"
#include "app/film_picker/state.h"
#include "edit/settings/params.h"

namespace orvan {
class App;
}

namespace orvan::film_picker {

void section(App& app);

// Stock files whose stem starts "example_" or is exactly "vivid_slide".
bool stock_name_hidden(const std::filesystem::path& path);
// The entry of a stock file, or none when it does not load.
std::optional<StockPickerEntry> stock_entry_from_file(const std::filesystem::path& path);
// The entries of the listed files that are not hidden and load, added in
// list order. Two files of one stem (a user's copy beside a built-in
// file) give one entry: the user's.
void stock_picker_entries(std::vector<StockPickerEntry>& entries,
                          std::span<const std::filesystem::path> files);
// By box speed (floats in total order), then short name byte by byte;
// stable.
void sort_stock_picker_entries(std::vector<StockPickerEntry>& entries);
std::vector<std::size_t> category_stock_indices(std::span<const StockPickerEntry> entries,
                                                StockCategory category);
// A category button's hover text: "1 film", "{} films".
std::string category_hover_text(std::size_t count);

// The entries brought up to date with the application's stock files:
// rebuilt (the built-in stock first) when the list changed.
void keep_entries(App& app);

// The stock name of the current look ("builtin" for the built-in stock)
// without trailing ".toml"s; the selected cell's name while the film is on.
std::string current_stock_name(const App& app);
std::optional<std::string> selected_name(const App& app);

// The category the grid shows: the one clicked, else that of the selected
// stock, else Colour negative; a category without stocks gives way to the
// first that has some.
StockCategory shown_category(const StockPickerState& state,
                             const std::optional<std::string>& selected);

// After a stock of `category` was chosen: a black-and-white stock puts the
// saturation aside and sets it to 0; any other gives a put-aside value
// back where the saturation is still 0, and forgets it.
void apply_saturation_memory(StockPickerState& state, EditParams& settings, StockCategory category);

// A cell of the grid chosen: the stock used, the saturation memory applied
// when it loaded, the strip subject touched.
void choose_stock(App& app, const GridChoice& choice);

// The stock contact sheet on or off (both forms' compare buttons).
void toggle_stock_sheet(App& app);

}  // namespace orvan::film_picker
