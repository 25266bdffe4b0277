#pragma once
// Stocks carried by recipe codes. When a code that carries its own stock is
// applied, the stock is kept as a stock file of its own in the user's
// "stocks" folder, "{}_shared.toml", its name "{} (shared)", unless a listed
// stock file already holds the same stock (every field equal but the name;
// numbers compare exactly, so NaN never matches). Applying the same code
// again therefore finds the file written the first time.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "film/stock.h"
#include "persist/folders.h"

namespace orvan::shared_stock {

// The look's stock name to use (a file stem), and the file written when no
// listed file held the stock.
struct Kept {
    std::string stock_name;
    std::optional<std::filesystem::path> written;

    bool operator==(const Kept&) const = default;
};

// Looks through `stock_files` in order (files that do not load are
// skipped); when none holds `stock`, writes it into the writable folder of
// `stocks` under the first free name from the base name of `look_stock`.
// Fails with the writer's error.
std::expected<Kept, std::string> keep(const FilmStock& stock,
                                      const std::optional<std::string>& look_stock,
                                      std::span<const std::filesystem::path> stock_files,
                                      const folders::DataFolders& stocks);

// Every field equal but the name.
bool same_stock(const FilmStock& a, const FilmStock& b);

// The base of a shared stock file's name: the look's stock name without
// every trailing ".toml", each character that is not a letter, a digit,
// '_' or '-' as '_', cut between characters so that "_shared.toml" and a
// free name's "_NN" still fit in a file name; "recipe" when there is no
// name, nothing is left, or what is left is "builtin" in any letter case.
std::string base_name(const std::optional<std::string>& look_stock);

// `wanted` when no file has that name, else the first free one of the stem
// with "_2", "_3", … before the extension. Only a name the system says does
// not exist is free; one that cannot be looked up counts as taken.
std::filesystem::path unique_path(const std::filesystem::path& wanted);

}  // namespace orvan::shared_stock
