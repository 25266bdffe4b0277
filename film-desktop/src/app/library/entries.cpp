/*
 * Reads look files into library entries and answers the panels' questions about them, mostly as
 * lists of indexes. Nothing is kept between calls: entries and favourites come in as spans, so an
 * index holds only while the entry list it was made from is unchanged. Star, category and search
 * words each have one test, and the list builders are loops over those tests. The indexes that
 * looks_matching_search picks go on to look_groups, which puts them under titles.
 */
#include "app/library/entries.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/bars.h"
#include "edit/settings/look.h"
#include "glue/names.h"
#include "persist/settings_folder.h"
#include "support/utf8.h"

namespace orvan::library {

namespace {

bool is_category(std::string_view group) {
    return std::find(std::begin(CATEGORIES), std::end(CATEGORIES), group) != std::end(CATEGORIES);
}

// Lowers only the text: the query must come lowered already, as search_query returns it, or a
// capital in it would find nothing.
bool contains(std::string_view text, std::string_view query) {
    return names::lowered(text).find(query) != std::string::npos;
}

}  // namespace

// The folder is left out, so files of the same name in two folders share one star.
std::string preset_id(const std::filesystem::path& path) {
    return fmt::format("preset:{}", file_name_text(path));
}

std::optional<LibraryEntry> look_entry_from_file(const std::filesystem::path& path) {
    auto look = Look::load(path);
    if (!look) return std::nullopt;
    LibraryEntry e;
    e.description = look->description;
    // Copied out before the look is moved into resolve on the next line; the tests below still
    // need it.
    const std::optional<std::string> group = look->group;
    e.look = looks::LoadedLook::resolve(std::move(*look));
    // The first case that fits wins: a look grouped "From Lightroom" says so even with its film
    // off. The test for a null e.look.stock must stay ahead of the cases that read through it.
    if (group && *group == "From Lightroom")
        e.film_label = "Lightroom preset";
    else if (shell::film_off(e.look.params.film_amount))
        e.film_label = shell::NO_FILM;  // as the top bar says once the look is on
    else if (!e.look.stock)
        e.film_label = "Your film";
    else if (e.look.stock->stock)
        e.film_label = e.look.stock->stock->name;
    else
        e.film_label = e.description.value_or("Built-in slide");
    e.path = path;
    e.name = names::display_name(path);
    // A missing or unknown group becomes "Other", so look_groups and chip_names, which walk
    // CATEGORIES and then OTHER, pass over no entry.
    e.category = group && is_category(*group) ? *group : std::string(OTHER);
    return e;
}

std::string search_hint() {
    std::string hint = "Try ";
    for (std::size_t i = 0; i < std::size(SEARCH_EXAMPLES); ++i)
        hint += fmt::format("{}“{}”", i == 0 ? "" : ", ", SEARCH_EXAMPLES[i]);
    return hint;
}

std::string search_query(std::string_view text) { return names::lowered(utf8::trim(text)); }

// The index is not checked; it must lie within the entries.
bool library_entry_starred(std::span<const std::string> favourites,
                           std::span<const LibraryEntry> entries, std::size_t i) {
    const std::string id = preset_id(entries[i].path);
    return std::find(favourites.begin(), favourites.end(), id) != favourites.end();
}

bool library_entry_matches(std::span<const std::string> favourites,
                           std::span<const LibraryEntry> entries,
                           const std::optional<std::string>& category, std::string_view query,
                           std::size_t i) {
    const LibraryEntry& e = entries[i];
    if (category) {
        const bool passes = *category == STARRED ? library_entry_starred(favourites, entries, i)
                                                 : e.category == *category;
        if (!passes) return false;
    }
    if (query.empty()) return true;
    // Each field is searched on its own: "warm slide" does not match a look named "Warm" in the
    // category "Slide".
    return contains(e.name, query) || contains(e.description.value_or(""), query) ||
           contains(e.category, query) || contains(e.film_label, query);
}

bool library_entry_not_in_set(std::span<const LibraryEntry> entries, const LookThumbs& set,
                              std::size_t i) {
    if (set.empty()) return true;
    // Compares every key through settings::paths_equal instead of the map's own lookup, so the
    // time grows with the set.
    return std::none_of(set.begin(), set.end(), [&](const auto& kept) {
        return settings::paths_equal(kept.first, entries[i].path);
    });
}

std::vector<std::size_t> unlisted_look_indices(std::span<const LibraryEntry> entries,
                                               const LookThumbs& thumbs, std::size_t n) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entries.size() && out.size() < n; ++i)
        if (library_entry_not_in_set(entries, thumbs, i)) out.push_back(i);
    return out;
}

std::vector<std::size_t> starred_preset_indices(std::span<const LibraryEntry> entries,
                                                std::span<const std::string> favourites) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (library_entry_starred(favourites, entries, i)) out.push_back(i);
    return out;
}

std::vector<std::size_t> other_preset_indices(std::span<const LibraryEntry> entries,
                                              std::span<const std::string> favourites,
                                              std::string_view group) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].category == group && !library_entry_starred(favourites, entries, i))
            out.push_back(i);
    return out;
}

std::vector<std::size_t> looks_matching_search(std::span<const LibraryEntry> entries,
                                               std::span<const std::string> favourites,
                                               const std::optional<std::string>& category,
                                               std::string_view query) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (library_entry_matches(favourites, entries, category, query, i)) out.push_back(i);
    return out;
}

// A starred entry is listed under "Starred" and not again under its category. With 0, 1 and 2
// matching, all in "Slide" and 1 starred, the groups are "Starred" {1} and "Slide" {0, 2}.
std::vector<LookGroup> look_groups(std::span<const LibraryEntry> entries,
                                   std::span<const std::string> favourites,
                                   std::span<const std::size_t> matching) {
    std::vector<LookGroup> groups;
    LookGroup starred{std::string(STARRED), {}};
    for (const std::size_t i : matching)
        if (library_entry_starred(favourites, entries, i)) starred.entries.push_back(i);
    if (!starred.entries.empty()) groups.push_back(std::move(starred));
    auto add = [&](std::string_view title) {
        LookGroup g{std::string(title), {}};
        for (const std::size_t i : matching)
            if (entries[i].category == title && !library_entry_starred(favourites, entries, i))
                g.entries.push_back(i);
        if (!g.entries.empty()) groups.push_back(std::move(g));
    };
    for (const std::string_view c : CATEGORIES) add(c);
    add(OTHER);
    return groups;
}

// A category counts its starred entries too, so its chip stays when all of them are starred. A
// favourite whose file is not among the entries does not bring up the "Starred" chip.
std::vector<std::string> chip_names(std::span<const LibraryEntry> entries,
                                    std::span<const std::string> favourites) {
    std::vector<std::string> out;
    if (!starred_preset_indices(entries, favourites).empty()) out.emplace_back(STARRED);
    auto add = [&](std::string_view c) {
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const LibraryEntry& e) { return e.category == c; }))
            out.emplace_back(c);
    };
    for (const std::string_view c : CATEGORIES) add(c);
    add(OTHER);
    return out;
}

std::string_view chip_label(std::string_view category) {
    struct Label {
        std::string_view category, label;
    };
    static constexpr Label LABELS[] = {
        {"Starred", "★"},
        {"Colour negative", "Negative"},
        {"Slide", "Slide"},
        {"Black & white", "B&W"},
        {"Cinema", "Cinema"},
        {"Instant & odd", "Instant"},
        {"Starting points", "Basics"},
        {"From Lightroom", "Lightroom"},
        {"Other", "Other"},
    };
    for (const Label& l : LABELS)
        if (l.category == category) return l.label;
    // An unknown category comes back as the caller's own view, so its text must outlive the label.
    return category;
}

std::vector<std::size_t> starred_first(std::span<const LibraryEntry> entries,
                                       std::span<const std::string> favourites) {
    std::vector<std::size_t> out(entries.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
    // The stable form keeps list order on both sides: of four entries with 2 starred, the result
    // is 2, 0, 1, 3.
    std::stable_partition(out.begin(), out.end(), [&](std::size_t i) {
        return library_entry_starred(favourites, entries, i);
    });
    return out;
}

// The result points into the label passed in and is valid only as long as that text. "Slide
// (soft)" gives "Slide".
std::string_view short_film_label(std::string_view label) {
    const auto cut = label.find(" (");
    return cut == std::string_view::npos ? label : label.substr(0, cut);
}

}  // namespace orvan::library
