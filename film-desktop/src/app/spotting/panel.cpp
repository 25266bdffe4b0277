// The Spot removal section: the spot tool's settings and the chosen spot.

#include "app/spotting/panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/develop/bodies.h"
#include "app/develop/hint_line.h"
#include "app/widgets.h"
#include "rows/setting_row.h"

namespace orvan::spotting {

namespace {

using develop::hint_line;
using sliders::SliderSpec;

// A NaN never compares equal, even to itself, so the panel treats a spot with such a position as
// differing from the values set and writes them even when they match.
bool has_nan(const Spot& s) {
    return std::isnan(s.at.x) || std::isnan(s.at.y) || std::isnan(s.from.x) ||
           std::isnan(s.from.y);
}

// A result means that `app.spots` is not null and that the index lies inside it, so callers can
// use both without further tests.
std::optional<std::size_t> chosen_in_list(const App& app) {
    const auto& sel = app.spot_tool_active.selected;
    if (!sel || !app.spots || *sel >= app.spots->size()) return std::nullopt;
    return sel;
}

// Each choice is given the width of its text, because a Selectable without a size takes the rest
// of the row and would leave no room for the second.
void spot_mode(std::uint8_t& mode) {
    if (ImGui::Selectable("Heal", mode == 0, 0, ImGui::CalcTextSize("Heal"))) mode = 0;
    widgets::item_hover_text(
        "Copies the texture from the source and matches the colour and light around the spot");
    ImGui::SameLine();
    if (ImGui::Selectable("Clone", mode == 1, 0, ImGui::CalcTextSize("Clone"))) mode = 1;
    widgets::item_hover_text("Copies the source exactly, for edges and patterns");
}

void visualize_spots_row(bool& on, float& threshold) {
    ImGui::Checkbox("Visualize spots", &on);
    widgets::item_hover_text("The photo as black and white edges: dust and specks stand out (V)");
    if (!on) return;
    ImGui::SameLine();
    // Takes what is left of the row, but at least 60 so that a narrow panel still has a slider to
    // grip.
    ImGui::SetNextItemWidth(std::max(60.0f, ImGui::GetContentRegionAvail().x));
    ImGui::SliderFloat("##threshold", &threshold, 0, 1);
    widgets::item_hover_text("How faint a speck it shows");
}

// `chosen` counts from 0 and the label from 1. Delete clears the choice while the row is still
// being drawn; `new_source` looks the choice up again itself and so does not depend on the index
// passed here.
void spot_list(std::size_t chosen, std::size_t count, App& app) {
    ImGui::AlignTextToFramePadding();
    ImGui::Text("Spot %zu of %zu", chosen + 1, count);
    ImGui::SameLine();
    if (ImGui::SmallButton("Delete")) delete_chosen(app);
    widgets::item_hover_text("Delete");
    ImGui::SameLine();
    if (ImGui::SmallButton("New source")) new_source(app);
    widgets::item_hover_text("Look for another source nearby");
}

}  // namespace

std::string spot_count_text(std::size_t count) {
    return count == 1 ? fmt::format("1 {}", "spot") : fmt::format("{} {}s", count, "spot");
}

void delete_chosen(App& app) {
    const auto chosen = chosen_in_list(app);
    if (!chosen) return;
    std::vector<Spot>& list = make_mut_spots(app.spots);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*chosen));
    // Erasing moves later spots down one place, so a kept index of 2 would now choose the spot
    // that was at 3.
    app.spot_tool_active.selected.reset();
    app.needs_render = true;
}

void new_source(App& app) {
    const auto chosen = chosen_in_list(app);
    if (!chosen || !app.preview) return;
    std::vector<Spot> others = *app.spots;
    const Spot s = others[*chosen];
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(*chosen));
    // The source it uses now, kept clear of like a spot of its own.
    Spot old = s;
    old.at = s.from;
    others.push_back(old);
    const Point found = spots::find_source(*app.preview, s.at, s.radius, others);
    if (found == s.from) return;  // NaN on either side never compares equal
    // The index still fits, because only the copy was shortened and `app.spots` kept its order.
    make_mut_spots(app.spots)[*chosen].from = found;
    app.needs_render = true;
}

void spot_removal_panel(App& app) {
    // An empty list replaces null here, as the code below reads `app.spots` without testing it.
    if (!app.spots) app.spots = std::make_shared<const std::vector<Spot>>();
    SpotTool& tool = app.spot_tool_active;
    const auto chosen = chosen_in_list(app);
    // Points into the list as it is now. After `make_mut_spots` below, that list may no longer be
    // the app's, so the new values are written from the locals and not through this pointer.
    const Spot* spot = chosen ? &(*app.spots)[*chosen] : nullptr;
    const std::uint8_t mode_was = (spot ? spot->kind : tool.kind) == Spot::Kind::Clone ? 1 : 0;
    std::uint8_t mode = mode_was;
    float radius = spot ? spot->radius : tool.radius;
    float feather = spot ? spot->feather : tool.feather;
    float opacity = spot ? spot->opacity : tool.opacity;

    spot_mode(mode);
    bool changed = rows::setting_row(radius, 0.015f, SliderSpec::linear(0, 0.25f), "Size").changed;
    // The slider reaches 0 but a radius does not: dragging to the left end gives 0.002. Raising
    // the value here does not set `changed`, so merely showing a smaller spot does not rewrite it.
    radius = std::max(radius, 0.002f);
    changed |= rows::setting_row(feather, 0.4f, SliderSpec::linear(0, 1), "Feather").changed;
    changed |= rows::setting_row(opacity, 1.0f, SliderSpec::linear(0, 1), "Opacity").changed;
    const Spot::Kind kind = mode == 1 ? Spot::Kind::Clone : Spot::Kind::Heal;
    // All four values go to the tool even if one row moved: changing the feather of a chosen spot
    // also hands its size, opacity and mode to the next new spot.
    if (changed || mode != mode_was) {
        // The last values set are those the next spot gets.
        tool.kind = kind;
        tool.radius = radius;
        tool.feather = feather;
        tool.opacity = opacity;
        // The list is replaced and a render asked for only when the spot would really differ.
        if (spot && (spot->radius != radius || spot->feather != feather ||
                     spot->opacity != opacity || spot->kind != kind || has_nan(*spot))) {
            Spot& s = make_mut_spots(app.spots)[*chosen];
            s.radius = radius;
            s.feather = feather;
            s.opacity = opacity;
            s.kind = kind;
            app.needs_render = true;
        }
    }

    ImGui::Dummy(ImVec2(0, 4));
    visualize_spots_row(tool.spot_view, tool.spot_view_threshold);
    ImGui::Dummy(ImVec2(0, 4));
    // Read after the settings above, which change spots in place in the list and never their
    // number. The choice is looked up afresh below.
    const std::size_t count = app.spots->size();
    if (count == 0)
        hint_line("Click a speck of dust or a blemish on the photo. Drag a spot or its source to "
                  "move it.");
    else if (const auto now = chosen_in_list(app))
        spot_list(*now, count, app);
    else
        hint_line(fmt::format("{} on the photo. Click one to change it.", spot_count_text(count)));
}

}  // namespace orvan::spotting
