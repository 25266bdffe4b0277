/*
 * Turns a cell count into rectangles as fractions of the photo, turns a point back into a cell
 * index, and works out which entry a page starts at. Drawing and hit testing agree because both
 * take their columns and rows from the same grid shape, so callers must pass the same count to
 * both. The geometry and paging functions keep no state; only the paging line touches the app, and
 * the layout switch writes through its two references.
 */
#include "strip/strip.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/theme.h"

namespace orvan::strip {

namespace {

// ⌊v · n⌋ as an index: below 0 or not a number counts as 0, too large
// saturates, then it is kept below n.
std::size_t scaled(float v, std::size_t n) {
    const double t = std::floor(static_cast<double>(v) * static_cast<double>(n));
    // Written as a negated test so that NaN, which fails every comparison, also ends up at 0.
    if (!(t > 0)) return 0;
    // Capped before the cast, since converting a double too large for the integer type is
    // undefined; infinity takes this path too.
    const std::size_t i = t >= 1e18 ? static_cast<std::size_t>(1e18) : static_cast<std::size_t>(t);
    return n == 0 ? 0 : std::min(i, n - 1);
}

}  // namespace

GridShape grid_shape(std::size_t n) {
    n = std::max<std::size_t>(n, 1);
    const auto columns = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    // Rounds the row count up: 5 cells give 3 columns and (5 + 2) / 3 = 2 rows.
    return {columns, (n + columns - 1) / columns};
}

CellRect cell_rect(bool grid, std::size_t i, std::size_t n) {
    n = std::max<std::size_t>(n, 1);
    if (!grid) {
        const float fn = static_cast<float>(n);
        return {static_cast<float>(i) / fn, static_cast<float>(i + 1) / fn, 0, 1};
    }
    const GridShape g = grid_shape(n);
    const std::size_t column = i % g.columns, row = i / g.columns;
    const float c = static_cast<float>(g.columns), r = static_cast<float>(g.rows);
    return {static_cast<float>(column) / c, static_cast<float>(column + 1) / c,
            static_cast<float>(row) / r, static_cast<float>(row + 1) / r};
}

CellHit cell_at(bool grid, float x, float y, std::size_t n) {
    std::size_t index = 0;
    if (!grid) {
        index = scaled(x, n);
    } else {
        const GridShape g = grid_shape(n);
        // May name an empty place in a short last row: (0.9, 0.9) with 5 cells gives column 2, row
        // 1, so index 5, which the test below rejects.
        index = scaled(x, g.columns) + g.columns * scaled(y, g.rows);
    }
    return {index < n, index};
}

std::size_t page_size(bool grid) { return grid ? 9 : 6; }

std::size_t last_start(std::size_t total, bool grid) {
    const std::size_t p = page_size(grid);
    return total > p ? total - p : 0;
}

std::size_t paged(std::size_t start, long pages, std::size_t total, bool grid) {
    const std::size_t p = page_size(grid);
    const std::size_t last = last_start(total, grid);
    const long long last_page = total == 0 ? 0 : static_cast<long long>((total - 1) / p);
    // The page a start shows: the last one from the last start on, else the
    // page of its first entry. Moving by pages, not by entries, makes a page
    // back undo a page on, also from the last page (filled from the end).
    const long long page =
        start >= last && last > 0 ? last_page : static_cast<long long>(start / p);
    const long long to = std::clamp<long long>(page + pages, 0, last_page);
    // With 20 entries in bands, page 3 would begin at 18 and is pulled back to 14. From 14, one
    // page back is page 2, so 12; plain 14 / 6 would have taken 14 for page 2 already.
    return std::min(static_cast<std::size_t>(to) * p, last);
}

void strip_steps_hint(App& app, std::size_t total) {
    const bool grid = app.strip_grid;
    const std::size_t p = page_size(grid);
    if (p >= total) return;
    const std::size_t s = app.strip.page_start.value_or(0);
    const auto go = [&](long pages) {
        const std::size_t to = paged(s, pages, total, grid);
        // At either end the move lands on the same start, so no render is requested.
        if (to == s) return;
        app.strip.page_start = to;
        app.needs_render = true;
    };
    if (ImGui::SmallButton("◀")) go(-1);
    ImGui::SameLine();
    ImGui::TextUnformatted(
        fmt::format("{}–{} of {}", s + 1, std::min(s + p, total), total).c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("▶")) go(1);
    ImGui::SameLine();
    ImGui::TextColored(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), "(← → keys)");
}

void strip_layout_choice(bool& grid, bool& changed) {
    theme::section_heading("LAYOUT");
    ImGui::SameLine();
    const bool was = grid;
    // The explicit size keeps the first choice from filling the whole line, which leaves room for
    // the second beside it.
    if (ImGui::Selectable("Bands", !grid, 0, ImGui::CalcTextSize("Bands"))) grid = false;
    ImGui::SameLine();
    if (ImGui::Selectable("Grid", grid, 0, ImGui::CalcTextSize("Grid"))) grid = true;
    // Only ever raised here, so a change the caller noted earlier survives.
    if (grid != was) changed = true;
}

}  // namespace orvan::strip
