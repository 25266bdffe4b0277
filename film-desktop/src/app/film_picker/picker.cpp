/*
 * Draws the film section of the panel and keeps the list of stocks behind it. The desktop form
 * first brings the entries in app.stock_picker up to date with the application's file list, then
 * works out the selected name and the category to show, and draws the buttons and the grid from
 * those. A click in the grid waits in a local until the drawing is done and then goes through
 * choose_stock. Rows write to app.settings or app.camera_controls in place, and a changed one sets
 * needs_render. The compact form skips the entries and works straight from the file list.
 */
#include "app/film_picker/picker.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/app.h"
#include "app/develop/inspector.h"
#include "app/film_picker/film_rows.h"
#include "app/film_picker/grid.h"
#include "app/looks.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "film/stock_file.h"
#include "glue/names.h"
#include "persist/folders.h"
#include "persist/settings_folder.h"
#include "platform/fonts.h"
#include "rows/choice_row.h"
#include "rows/row_memory.h"

namespace orvan::film_picker {

namespace {

// The total order of floats as a key: negative numbers below positive
// ones, NaN at the ends by their sign.
std::int32_t total_order(float f) {
    const auto bits = std::bit_cast<std::int32_t>(f);
    // The magnitude bits of a negative float grow as its value falls, so they are flipped to make
    // the key fall too: -1.0 gives 0xC07FFFFF and -2.0 gives 0xBFFFFFFF, which is less as a signed
    // integer. -0.0 becomes -1, just below +0.0 at 0.
    return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7FFFFFFF) : bits;
}

std::string stem_text(const std::filesystem::path& p) { return settings::path_text(p.stem()); }

// Holds only for files directly in the user's stocks folder, not in a folder below it, and is
// false when there is no such folder.
bool in_user_folder(const std::filesystem::path& p) {
    const auto user = folders::entry("stocks").user;
    return user && settings::paths_equal(p.parent_path(), *user);
}

ToolId dial_subject(CameraDial dial) {
    return ToolId{StripKind::camera_dial, static_cast<std::uint8_t>(dial), 0};
}

void camera_rows(App& app) {
    CameraControls& c = app.camera_controls;
    if (choice_rows::rating(c, app.film_speed())) {
        app.touch_strip_subject(dial_subject(CameraDial::rating));
        app.needs_render = true;
    }
    // Written as a negated comparison so that a NaN amount counts as film off, as it does in
    // selected_name.
    if (c.rating_thirds != 0 && !(app.settings.film_amount > 0)) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::current().warning.vec4());
        ImGui::TextUnformatted("Rating needs Film amount above 0");
        ImGui::PopStyleColor();
    }
    if (choice_rows::process(c)) {
        app.touch_strip_subject(dial_subject(CameraDial::process));
        app.needs_render = true;
    }
    if (choice_rows::expired(c)) {
        app.touch_strip_subject(dial_subject(CameraDial::expired));
        app.needs_render = true;
    }
}

// The development rows away from their defaults hold "More" open.
bool development_changed(const EditParams& s) {
    const EditParams& d = EditParams::defaults();
    return !(s.film_softness == d.film_softness && s.film_frame == d.film_frame &&
             s.layer_effect == d.layer_effect && s.layer_reach == d.layer_reach &&
             s.film_silver == d.film_silver && s.crossover == d.crossover &&
             s.crossover_tint == d.crossover_tint && s.exhaustion == d.exhaustion);
}

// True means the row was clicked, even if every value already stood at its default. The chosen
// stock, the saturation and the camera dials are left alone.
bool reset_film(App& app) {
    if (!widgets::clickable_row("Reset film")) return false;
    EditParams& s = app.settings;
    const EditParams& d = EditParams::defaults();
    s.film_amount = d.film_amount;
    s.push_pull_stops = d.push_pull_stops;
    s.film_softness = d.film_softness;
    s.film_frame = d.film_frame;
    s.layer_effect = d.layer_effect;
    s.layer_reach = d.layer_reach;
    s.film_silver = d.film_silver;
    s.film_light = d.film_light;
    s.crossover = d.crossover;
    s.crossover_tint = d.crossover_tint;
    s.exhaustion = d.exhaustion;
    return true;
}

}  // namespace

std::string category_hover_text(std::size_t count) {
    return count == 1 ? std::string("1 film") : fmt::format("{} films", count);
}

namespace {

// A click only stores the category. The grid drawn after it in the same frame still uses the one
// passed as shown, so the new one appears a frame later.
void categories(StockPickerState& state, StockCategory shown) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 12));
    bool first = true;
    for (std::size_t i = 0; i < CATEGORY_LABELS.size(); ++i) {
        const auto category = static_cast<StockCategory>(i);
        const std::size_t count = category_stock_indices(state.entries, category).size();
        if (count == 0) continue;
        if (widgets::wrapping_choice(CATEGORY_LABELS[i], category == shown, first))
            state.chosen_category = category;
        // Cleared only after a button was drawn. Were it tied to i == 0, an empty first category
        // would leave the row without a button marked as its first.
        first = false;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", category_hover_text(count).c_str());
    }
    ImGui::PopFont();
    ImGui::PopStyleVar();
}

void full_picker(App& app) {
    StockPickerState& state = app.stock_picker;
    // This has to come before everything below: the selection, the category and the grid's indices
    // are all worked out from the entries it may rebuild.
    keep_entries(app);
    const std::optional<std::string> selected = selected_name(app);
    const StockCategory shown = shown_category(state, selected);
    if (app.framed_image) keep_thumbnails(app, shown);
    categories(state, shown);
    ImGui::Dummy(ImVec2(0, 4));

    const std::vector<std::size_t> indices = category_stock_indices(state.entries, shown);
    // Three cells share the width left after two gaps of 6: with 312 available a cell is 100 wide
    // and its thumbnail, two thirds of that, rounds to 67. Without a framed photo the thumbnail
    // size is 0.
    const float cell = std::floor((ImGui::GetContentRegionAvail().x - 12) / 3);
    const float thumb = app.framed_image ? std::round(2 * cell / 3) : 0;
    const std::uint8_t t = theme::current_index();
    // An unset theme index is no index into the palettes, so the first palette stands in.
    const ImU32 selection = theme::palette(t == theme::UNSET ? 0 : t).accent.u32();
    std::optional<GridChoice> choice;
    // One call draws one row of up to three cells, so seven stocks make rows of 3, 3 and 1. All
    // rows share the one choice.
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, indices.size() - i);
        stock_grid({6, std::span(indices).subspan(i, n), cell, thumb, selection}, state.entries,
                   state.thumbnails, selected, choice);
    }

    if (widgets::row_button("Compare on this photo")) toggle_stock_sheet(app);
    if (ImGui::IsItemHovered())
        widgets::hover_text(
            "Every film on your photo with your look, as a contact sheet; click one "
            "to use it");
    if (widgets::row_button("⟳", {.first = false, .small = true})) looks::list_stock_files(app);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Read the stocks folder again");

    if (choice) choose_stock(app, *choice);

    bool changed = film_amount_row(app);
    camera_rows(app);
    const bool hold_open = development_changed(app.settings);
    // Set again on each frame while a value differs, so a click on the header cannot keep the fold
    // shut until those values are back at their defaults. It applies to the next item, so no other
    // widget may come between this and the header.
    if (hold_open) ImGui::SetNextItemOpen(true);
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 12));
    const bool more = ImGui::CollapsingHeader("More");
    ImGui::PopFont();
    if (more) changed |= film_development_rows(app);
    // The row must be called on the right of |=. Written as changed || reset_film(app), it would
    // not be drawn in a frame where an earlier row had changed.
    changed |= reset_film(app);
    if (changed) app.needs_render = true;
}

void compact_picker(App& app) {
    theme::section_heading("Stock");
    const std::string current = current_stock_name(app);
    // The outer optional says whether something was clicked, the inner one what: an empty inner
    // value is the built-in stock.
    std::optional<std::optional<std::filesystem::path>> choice;
    {
        const StockRef in_use = app.stock_in_use();
        const std::string closed = in_use ? in_use->name : FilmStock::built_in_slide().name;
        ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 90, 80.0f));
        if (widgets::begin_combo("Stock", closed)) {
            // With no argument this fills the outer optional with an empty inner one, which is a
            // click on the built-in stock and not the absence of a click.
            if (ImGui::Selectable("Built-in slide", current == "builtin")) choice.emplace();
            // These are the listed files themselves, not picker entries: names that
            // stock_name_hidden keeps out of the grid appear here, and no file is loaded to fill
            // the list.
            for (const auto& file : app.stocks) {
                const std::string name = names::display_name(file);
                // Two files can share a display name, so the path gives each row its own identity.
                ImGui::PushID(file.c_str());
                if (ImGui::Selectable(name.c_str(), stem_text(file) == current))
                    choice.emplace(file);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("⟳")) looks::list_stock_files(app);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Re-read the stocks folder");
    }
    if (widgets::row_button("Compare stocks on this photo")) toggle_stock_sheet(app);
    if (ImGui::IsItemHovered())
        widgets::hover_text("Every stock on your photo as a contact sheet; click one to use it");
    if (choice) {
        app.use_stock(*choice);
        app.touch_strip_subject(ToolId{StripKind::stocks, 0, 0});
    }
    bool changed = film_amount_row(app);
    changed |= film_development_rows(app);
    changed |= reset_film(app);
    if (changed) app.needs_render = true;
}

}  // namespace

bool stock_name_hidden(const std::filesystem::path& path) {
    const std::string stem = stem_text(path);
    return stem.starts_with("example_") || stem == "vivid_slide";
}

StockPickerEntry StockPickerEntry::make(std::optional<std::filesystem::path> source,
                                        FilmStock stock) {
    StockPickerEntry e;
    e.name = stock.name;
    // The cut needs the space before the bracket: "Chrome 100 (warm)" becomes "Chrome 100", while
    // "Chrome(100)" stays whole.
    const auto cut = e.name.find(" (");
    e.short_name = cut == std::string::npos ? e.name : e.name.substr(0, cut);
    e.category = stock.category();
    e.source = std::move(source);
    // The stock is moved from here, so its name and category have to be read before this step.
    e.stock = std::make_shared<const FilmStock>(std::move(stock));
    return e;
}

std::string stock_source_name(const StockPickerEntry& entry) {
    return entry.source ? stem_text(*entry.source) : "builtin";
}

std::optional<StockPickerEntry> stock_entry_from_file(const std::filesystem::path& path) {
    auto stock = stock::load_stock(path);
    if (!stock) return std::nullopt;
    return StockPickerEntry::make(path, std::move(*stock));
}

void stock_picker_entries(std::vector<StockPickerEntry>& entries,
                          std::span<const std::filesystem::path> files) {
    for (const auto& file : files) {
        if (stock_name_hidden(file)) continue;
        const std::string stem = stem_text(file);
        // The built-in entry has no source and is passed over, so a file whose stem happens to be
        // "builtin" gets an entry of its own instead of replacing it.
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
            return e.source && stock_source_name(e) == stem;
        });
        // One entry a stem: a user's copy beside a built-in file of the same
        // stem (the names differ in the extension's case) wins, whichever
        // the list holds first.
        if (same != entries.end() && (in_user_folder(*same->source) || !in_user_folder(file)))
            continue;
        // Loading comes before the replacement, so a user's copy that does not load leaves the
        // entry already there in place. Nothing is added to the list between the search and the
        // assignment, which keeps the iterator valid.
        auto entry = stock_entry_from_file(file);
        if (!entry) continue;
        if (same != entries.end())
            *same = std::move(*entry);
        else
            entries.push_back(std::move(*entry));
    }
}

void sort_stock_picker_entries(std::vector<StockPickerEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Comparing integer keys keeps the order strict even for a NaN speed, which a plain float
        // comparison would not, and std::stable_sort requires that. Speed 50 comes before 400, and
        // stocks of equal speed go by short name.
        const std::int32_t ka = total_order(a.stock->iso), kb = total_order(b.stock->iso);
        if (ka != kb) return ka < kb;
        return a.short_name < b.short_name;
    });
}

// The results are positions in the entries as they stand, so they lose their meaning once the list
// is rebuilt or sorted.
std::vector<std::size_t> category_stock_indices(std::span<const StockPickerEntry> entries,
                                                StockCategory category) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].category == category) out.push_back(i);
    return out;
}

void keep_entries(App& app) {
    StockPickerState& s = app.stock_picker;
    const auto& files = app.stocks;
    // Paths and their order are compared, not the contents of the files. With no list remembered
    // yet the answer is false, so the first call builds the entries.
    const bool same = s.listed_files && s.listed_files->size() == files.size() &&
                      std::equal(files.begin(), files.end(), s.listed_files->begin(),
                                 [](const auto& a, const auto& b) { return a == b; });
    if (same) return;
    s.entries.clear();
    s.entries.push_back(StockPickerEntry::make(std::nullopt, FilmStock::built_in_slide()));
    stock_picker_entries(s.entries, files);
    sort_stock_picker_entries(s.entries);
    s.listed_files = files;
    // Thumbnails are kept by source name, and after a rebuild the same name may stand for a
    // different file.
    s.thumbnails.clear();
}

std::string current_stock_name(const App& app) {
    std::string name = app.use_look_stock && app.look_stock ? app.look_stock->name
                                                            : app.stock_name.value_or("builtin");
    while (name.ends_with(".toml")) name.resize(name.size() - 5);
    return name;
}

std::optional<std::string> selected_name(const App& app) {
    if (!(app.settings.film_amount > 0)) return std::nullopt;
    return current_stock_name(app);
}

StockCategory shown_category(const StockPickerState& state,
                             const std::optional<std::string>& selected) {
    const auto has_stocks = [&](StockCategory c) {
        return std::any_of(state.entries.begin(), state.entries.end(),
                           [&](const auto& e) { return e.category == c; });
    };
    std::optional<StockCategory> shown = state.chosen_category;
    // A click goes before the selection. A selected stock that has no entry, such as a hidden one,
    // leaves this empty and the default below applies.
    if (!shown && selected)
        for (const auto& e : state.entries)
            if (stock_source_name(e) == *selected) {
                shown = e.category;
                break;
            }
    const StockCategory wanted = shown.value_or(StockCategory::colour_negative);
    // A clicked category that has run empty stays in the state, so it is shown again once it has
    // stocks.
    if (has_stocks(wanted)) return wanted;
    // An empty grid would show nothing to click: the first category that
    // has stocks stands in.
    for (std::size_t i = 0; i < CATEGORY_LABELS.size(); ++i)
        if (has_stocks(static_cast<StockCategory>(i))) return static_cast<StockCategory>(i);
    return wanted;
}

void apply_saturation_memory(StockPickerState& state, EditParams& settings,
                             StockCategory category) {
    if (category == StockCategory::black_and_white) {
        // The test for above 0 protects the memory when one black-and-white stock follows another.
        // From 0.4 the first stores 0.4 and sets 0; the second finds 0 and must not store that
        // over the 0.4.
        if (settings.saturation > 0) state.remembered_saturation = settings.saturation;
        settings.saturation = 0;
        return;
    }
    if (!state.remembered_saturation) return;
    const float remembered = *state.remembered_saturation;
    // Forgotten even when it is not given back: if the user has meanwhile moved the saturation
    // from 0 to 0.1, the 0.1 stays and the old value is dropped.
    state.remembered_saturation.reset();
    if (settings.saturation == 0) settings.saturation = remembered;
}

void choose_stock(App& app, const GridChoice& choice) {
    // The saturation is put aside or given back only for a stock that
    // loaded: a failed load changes nothing.
    if (app.use_stock(choice.source))
        apply_saturation_memory(app.stock_picker, app.settings, choice.category);
    app.touch_strip_subject(ToolId{StripKind::stocks, 0, 0});
}

void toggle_stock_sheet(App& app) {
    // The zoom is closed whichever way the sheet is toggled.
    app.zoom.shown = false;
    develop::toggle_sheet(app, StripKind::stocks);
}

void section(App& app) {
    if (row_memory::desktop_rows())
        full_picker(app);
    else
        compact_picker(app);
}

}  // namespace orvan::film_picker
