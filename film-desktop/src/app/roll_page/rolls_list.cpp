// The roll page's left panel: the bag, the listed rolls (opened by a click,
// removed from the list by their context menu), opening a folder as a
// roll, the Show filter, removing the left-out frames, and at the foot the
// keys of the page.

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

#include "app/bars.h"
#include "app/list_cells.h"
#include "app/roll_page/roll_page.h"
#include "app/theme.h"
#include "persist/rolls.h"
#include "persist/settings_folder.h"
#include "platform/fonts.h"

namespace orvan::roll_page {

namespace {

// The left panel is drawn anew each GUI frame as two stacked pieces: a child window with
// everything that can be clicked, and under it the table of keys, whose height is reckoned first
// so that the child gets the rest. Each row is drawn by `roll_row`, which reports its hover and
// clicks in the same call, and `upper_part` turns those into calls on the App. Opening or removing
// a roll waits until the loop over the listed rolls has ended, because both may change that list.
// The open roll is `rolls.front()`, so it is read only after a check that `rolls` is not empty.
constexpr float ROW_HEIGHT = 38;
constexpr float BUTTON_HEIGHT = 26;

struct KeyRow {
    std::string_view action, keys;
};
// Text for display only: changing a key here does not change what the page reacts to. The number
// of rows feeds `keys_height`, so a row added here takes its height from the upper part by itself.
constexpr std::array<KeyRow, 9> PAGE_KEYS = {{{"In the bag / leave out", "B  X"},
                                              {"Undecided", "U"},
                                              {"Stars", "0 – 5"},
                                              {"Previous / next", "← →"},
                                              {"Add to the chosen", "Ctrl-click"},
                                              {"Choose all", "Ctrl A"},
                                              {"Develop this frame", "Enter"},
                                              {"Take back a look given", "Ctrl Z"},
                                              {"Merge to HDR / panorama", "Ctrl H  M"}}};

void space(float points) { ImGui::Dummy(ImVec2(0, points)); }

// The text is also the button's ImGui id, so two buttons of the same window need different texts.
bool wide_button(const std::string& text) {
    return ImGui::Button(text.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, BUTTON_HEIGHT));
}

// `folder` must not refer into `listed_rolls`, which is reloaded while the path is still needed;
// the caller passes a copy of its own.
void remove_roll(App& app, const std::filesystem::path& folder) {
    RollState& s = app.roll_state;
    (void)rolls::remove_listed_roll(folder);
    app.reload_rolls();
    // The sheet is emptied only when the removed roll is the one open; taking another roll off the
    // list leaves the open roll and its choice as they were.
    if (!s.bag_view && !s.rolls.empty() && settings::paths_equal(s.rolls.front().folder, folder)) {
        s.rolls.clear();
        s.selection.clear();
        s.current_frame.reset();
        // The path is copied before the call, so `open_roll` does not hold a reference into a list
        // it may reload. With no roll left, the page stays without one.
        if (!s.listed_rolls.empty())
            app.open_roll(std::filesystem::path(s.listed_rolls.front().folder));
    } else if (s.bag_view) {
        // The bag gathers frames from every roll, so it is built again once a roll has gone.
        app.show_bag();
    }
    app.status = fmt::format("Removed the roll {} from Orvan (the folder is still there)",
                             folder_name(folder));
}

// The bag, the rolls, the open button, the filter and the removal.
void upper_part(App& app) {
    RollState& s = app.roll_state;
    // The sum starts from a `std::size_t`, which makes that the type it is added up in. Rolls with
    // 3, 0 and 5 bagged frames give "8 frames from 2 rolls": the roll with none is not counted
    // below.
    const std::size_t bagged =
        std::accumulate(s.listed_rolls.begin(), s.listed_rolls.end(), std::size_t{0},
                        [](std::size_t n, const RollState::Listed& e) { return n + e.bagged; });
    const std::size_t rolls_with_bag = static_cast<std::size_t>(
        std::count_if(s.listed_rolls.begin(), s.listed_rolls.end(),
                      [](const RollState::Listed& e) { return e.bagged >= 1; }));
    const RowResponse bag = roll_row(
        "bag", "The bag",
        fmt::format("{} from {}", counted(bagged, "frame"), counted(rolls_with_bag, "roll")),
        s.bag_view);
    if (bag.hovered) ImGui::SetTooltip("The frames you're keeping, from every roll");
    if (bag.clicked) app.show_bag();

    space(6);
    theme::section_heading("Rolls");
    // Paths are copied here and acted on after the loop, so that `entry` stays valid while the
    // rows are drawn.
    std::optional<std::filesystem::path> to_open, to_remove;
    for (const RollState::Listed& entry : s.listed_rolls) {
        const std::string path = settings::path_text(entry.folder);
        const bool selected = !s.bag_view && !s.rolls.empty() &&
                              settings::paths_equal(s.rolls.front().folder, entry.folder);
        const RowResponse row = roll_row(
            path, folder_name(entry.folder),
            fmt::format("{} · {} in the bag", counted(entry.frames, "frame"), entry.bagged),
            selected);
        // The path goes through "%s" because a folder name may hold a percent sign, which would be
        // read as a format.
        if (row.hovered) ImGui::SetTooltip("%s", path.c_str());
        if (row.clicked) to_open = entry.folder;
        // Every row uses the popup name "remove_roll"; the path on the id stack keeps the rows'
        // menus apart. The menu belongs to the last item, which is the row's invisible button.
        ImGui::PushID(path.c_str());
        if (ImGui::BeginPopupContextItem("remove_roll")) {
            if (ImGui::Button("Remove from Orvan")) {
                to_remove = entry.folder;
                // A plain button does not close the popup it stands in, unlike a menu item.
                ImGui::CloseCurrentPopup();
            }
            shell::hover_text("Off the list of rolls. The folder and its photos stay.");
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }
    if (to_remove) {
        remove_roll(app, *to_remove);
    } else if (to_open) {
        app.open_roll(*to_open);
    }
    // Tested after the removal above, so the hint shows in the same GUI frame in which the last
    // roll goes.
    if (s.listed_rolls.empty()) {
        ImGui::TextDisabled("Open a folder of photos to start.");
    }
    space(4);
    if (wide_button("+ Open a folder as a roll…")) app.choose_roll_folder();

    if (s.bag_view || s.rolls.empty()) return;
    space(10);
    theme::section_heading("Show");
    const Roll& roll = s.rolls.front();
    for (const FrameFilter f : FILTERS) {
        const RowResponse row = roll_row(filter_label(f), filter_label(f),
                                         fmt::format("{}", filter_count(roll, f)), s.filter == f);
        // A click on the filter already in force does nothing, so the list and the thumbnail
        // loader are not started over.
        if (row.clicked && s.filter != f) {
            // The order matters: the list is rebuilt under the new filter, then the loader starts
            // for the frames now listed.
            s.filter = f;
            app.rebuild_frame_list(0);
            app.start_thumbnail_loader();
        }
    }
    // Both conditions are read afresh, since a click in the loop above may just have changed them.
    if (s.filter != FrameFilter::left_out || s.rolls.empty()) return;
    const std::size_t out = out_frames(s.rolls.front()).size();
    if (out == 0) return;
    space(6);
    // The click only raises the flag for the dialog; no frame is removed here.
    if (wide_button(fmt::format("Remove {} from Orvan…", counted(out, "frame"))))
        app.remove_frames_dialog = true;
    shell::hover_text("Off this roll for good. The photo files stay in the folder.");
}

// Must agree with what `rolls_list` draws under the child: one heading and a row for each key.
// With an item spacing of 4 the heading takes 4 + 11 + 4 + 12 = 31 points.
float keys_height() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The section heading: its spaces, its line of 11 points and spacing.
    const float heading = 4 + 11 + 4 + 3 * style.ItemSpacing.y;
    return heading + PAGE_KEYS.size() * (theme::MIN_INTERACT_HEIGHT + style.ItemSpacing.y);
}

}  // namespace

RowResponse roll_row(std::string_view id, std::string_view title, std::string_view subtitle,
                     bool selected) {
    const theme::Palette& p = theme::current();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui does not accept an invisible button of zero width, which a very narrow panel would
    // otherwise ask for.
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGui::PushID(id.data(), id.data() + id.size());
    RowResponse r;
    r.clicked = ImGui::InvisibleButton("row", ImVec2(width, ROW_HEIGHT));
    r.hovered = ImGui::IsItemHovered();
    // The invisible button answers to the left button only, so the right one is asked for
    // separately.
    r.secondary_clicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
    ImGui::PopID();
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + width, at.y + ROW_HEIGHT);
    // Painted after the button because the hover is known only then. Selected and hovered rows
    // share the fill; the accent bar tells the selected one apart.
    if (r.hovered || selected) d->AddRectFilled(at, end, p.hovered_fill.u32());
    if (selected) d->AddRectFilled(at, ImVec2(at.x + 2, end.y), p.accent.u32());
    ImFont* f = fonts::get(fonts::Family::proportional, 12.5f);
    const ImU32 title_colour = selected ? p.text.u32() : ImGui::GetColorU32(ImGuiCol_Text);
    d->AddText(f, 12.5f, ImVec2(at.x + 10, at.y + 4), title_colour, title.data(),
               title.data() + title.size());
    d->AddText(fonts::get(fonts::Family::proportional, 10), 10, ImVec2(at.x + 10, at.y + 21),
               p.weak_text.u32(), subtitle.data(), subtitle.data() + subtitle.size());
    return r;
}

void rolls_list(App& app) {
    const float keys = keys_height();
    // With 600 points free and keys of 280, the upper part gets 320; when the keys leave less than
    // one row, it still gets 38.
    const float upper = std::max(ROW_HEIGHT, ImGui::GetContentRegionAvail().y - keys);
    if (ImGui::BeginChild("rolls_upper", ImVec2(0, upper), false)) upper_part(app);
    // ImGui wants `EndChild` whatever `BeginChild` returned, so it stands outside the condition.
    ImGui::EndChild();
    theme::section_heading("Keys on this page");
    for (const KeyRow& k : PAGE_KEYS) list_cells::keys_row(k.action, k.keys);
}

}  // namespace orvan::roll_page
