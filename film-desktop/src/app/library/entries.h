#pragma once
// The looks of the library as the panels list them: one entry per look file
// that reads, the tests that pick entries (starred, category and search
// words, not yet in a set) and the lists built from them each frame: the
// groups, the category chips and the frame page's order.
//
// A look is starred by its preset id, "preset:{}" with its file name
// (extension included); ids compare byte for byte.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/looks.h"
#include "platform/textures.h"

namespace orvan::library {

// The seven categories a look's group may name, in the order the library
// shows them; any other group is "Other".
inline constexpr std::string_view CATEGORIES[] = {
    "Colour negative", "Slide",           "Black & white",  "Cinema",
    "Instant & odd",   "Starting points", "From Lightroom",
};
inline constexpr std::string_view OTHER = "Other";
inline constexpr std::string_view STARRED = "Starred";

struct LibraryEntry {
    std::filesystem::path path;
    std::string name;        // the file's display name
    std::string category;    // one of CATEGORIES, or "Other"
    std::string film_label;  // the film the look develops with
    std::optional<std::string> description;
    looks::LoadedLook look;
};

// The look thumbnails by look file.
using LookThumbs = std::map<std::filesystem::path, platform::TextureHandle>;

std::string preset_id(const std::filesystem::path& path);

// The entry of a look file, or none when it does not read as a look. Its
// stock and LUT are loaded; one that does not load leaves the entry listed
// (the film label then says "Your film" for a stock).
std::optional<LibraryEntry> look_entry_from_file(const std::filesystem::path& path);

// The words the search box suggests; each finds a built-in look.
inline constexpr std::string_view SEARCH_EXAMPLES[] = {"warm", "grainy", "soft"};
// The search box's hint: "Try “warm”, “grainy”, “soft”".
std::string search_hint();

// The library's search words from the search box: white space cut from
// both ends, lower-cased in full.
std::string search_query(std::string_view text);

bool library_entry_starred(std::span<const std::string> favourites,
                           std::span<const LibraryEntry> entries, std::size_t i);
// The category test (when one is chosen; "Starred" asks for a star), then
// the query as one piece inside the name, description, category or film
// label, each lower-cased in full. An empty query passes every entry.
bool library_entry_matches(std::span<const std::string> favourites,
                           std::span<const LibraryEntry> entries,
                           const std::optional<std::string>& category, std::string_view query,
                           std::size_t i);
// True when the set is empty or lacks the entry's path.
bool library_entry_not_in_set(std::span<const LibraryEntry> entries, const LookThumbs& set,
                              std::size_t i);

// ---- Lists of indexes into the entries, each in list order ----

// At most `n` entries without a thumbnail.
std::vector<std::size_t> unlisted_look_indices(std::span<const LibraryEntry> entries,
                                               const LookThumbs& thumbs, std::size_t n);
std::vector<std::size_t> starred_preset_indices(std::span<const LibraryEntry> entries,
                                                std::span<const std::string> favourites);
// The entries of `group` that are not starred.
std::vector<std::size_t> other_preset_indices(std::span<const LibraryEntry> entries,
                                              std::span<const std::string> favourites,
                                              std::string_view group);
std::vector<std::size_t> looks_matching_search(std::span<const LibraryEntry> entries,
                                               std::span<const std::string> favourites,
                                               const std::optional<std::string>& category,
                                               std::string_view query);

struct LookGroup {
    std::string title;
    std::vector<std::size_t> entries;
};
// Of the matching entries: "Starred" first, then each category and
// "Other" with its entries that are not starred; empty groups left out.
std::vector<LookGroup> look_groups(std::span<const LibraryEntry> entries,
                                   std::span<const std::string> favourites,
                                   std::span<const std::size_t> matching);

// The chips offered over all entries: "Starred" when something is starred,
// each category some entry has, "Other" last when some entry has it.
std::vector<std::string> chip_names(std::span<const LibraryEntry> entries,
                                    std::span<const std::string> favourites);
// The short label a chip shows ("★", "Negative", "B&W", …).
std::string_view chip_label(std::string_view category);

// Every entry, the starred ones first, otherwise in list order.
std::vector<std::size_t> starred_first(std::span<const LibraryEntry> entries,
                                       std::span<const std::string> favourites);

// The film label up to its first " (", or whole when it has none.
std::string_view short_film_label(std::string_view label);

}  // namespace orvan::library
