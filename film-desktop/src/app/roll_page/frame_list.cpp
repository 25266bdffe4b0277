// The frames the roll page shows and the choice among them: rebuilding the
// current and chosen frames after a change, the saved-edit cache, the
// three choosing buttons and the contact sheet's click rules.

#include <algorithm>

#include "app/app.h"
#include "app/roll_page/roll_page.h"
#include "app/roll_state.h"
#include "persist/settings_folder.h"

namespace orvan {

namespace {

// Keeps the current frame and the selection in `RollState` in step with the frames listed,
// comparing paths through `settings::paths_equal`. After the list changes, `rebuild_frame_list`
// drops what is gone and picks a neighbour if the current frame went; the choosing functions and
// `click_frame` edit the same two fields directly. Saved edits and thumbnails are looked up by
// path in maps, and only the edits are loaded on a miss.
bool contains(std::span<const std::filesystem::path> list, const std::filesystem::path& p) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& q) { return settings::paths_equal(p, q); });
}

std::optional<std::size_t> index_of(std::span<const std::filesystem::path> list,
                                    const std::filesystem::path& p) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (settings::paths_equal(list[i], p)) return i;
    return std::nullopt;
}

}  // namespace

// `previous_index` is the current frame's place before the change, so it has to be taken from the
// old list. With A B C D and C current (index 2), hiding C makes D current; hiding D instead
// (index 3) is clamped to 2 and gives C.
void App::rebuild_frame_list(std::size_t previous_index) {
    RollState& s = roll_state;
    const auto shown = listed_frames();
    std::erase_if(s.selection, [&](const auto& p) { return !contains(shown, p); });
    if (s.current_frame && contains(shown, *s.current_frame)) return;
    s.current_frame.reset();
    // Once the current frame is gone, chosen frames that are still listed are let go too.
    s.selection.clear();
    // Also keeps `shown.size() - 1` from wrapping round on an empty list.
    if (!shown.empty()) {
        s.current_frame = shown[std::min(previous_index, shown.size() - 1)];
        s.selection.push_back(*s.current_frame);
    }
    s.scroll_to_current = true;
}

std::size_t App::selection_index() const {
    // 0 stands for no current frame and for one not listed, as well as for the first.
    if (!roll_state.current_frame) return 0;
    return index_of(listed_frames(), *roll_state.current_frame).value_or(0);
}

std::optional<PhotoEdit> App::frame_edit(const std::filesystem::path& frame) {
    // An edit given and not written yet is the frame's, whatever its file says.
    if (const auto held = pending_frame_edits.find(frame); held != pending_frame_edits.end())
        return held->second;
    auto& edits = roll_state.frame_edits;
    auto at = edits.find(frame);
    // The file is read on the first request only; later calls get the kept result until the entry
    // is changed or removed.
    if (at == edits.end()) at = edits.emplace(frame, PhotoEdit::load(frame)).first;
    return at->second;
}

platform::TextureHandle App::frame_thumb(const std::filesystem::path& frame) const {
    const auto at = roll_state.frame_previews.find(frame);
    return at == roll_state.frame_previews.end() ? nullptr : at->second;
}

namespace roll_page {

std::vector<std::filesystem::path> bag_frames(const Roll& roll) {
    return bag_frames_of_rolls(std::span(&roll, 1));
}

std::vector<std::filesystem::path> out_frames(const Roll& roll) {
    return visible_frames(roll, FrameFilter::left_out);
}

std::vector<std::filesystem::path> other_frame_paths(std::span<const std::filesystem::path> frames,
                                                     const std::filesystem::path& path) {
    std::vector<std::filesystem::path> out;
    for (const auto& f : frames)
        if (!settings::paths_equal(f, path)) out.push_back(f);
    return out;
}

std::size_t filter_count(const Roll& roll, FrameFilter filter) {
    return static_cast<std::size_t>(
        std::count_if(roll.frames.begin(), roll.frames.end(),
                      [&](const RollFrame& f) { return passes(filter, roll.mark(f.path)); }));
}

// The current frame, if there is one, stays chosen.
void choose_none(App& app) {
    RollState& s = app.roll_state;
    s.selection.clear();
    if (s.current_frame) s.selection.push_back(*s.current_frame);
}

void choose_bag(App& app) {
    RollState& s = app.roll_state;
    std::vector<std::filesystem::path> bag;
    for (auto& f : app.listed_frames())
        if (app.frame_mark(f).keep == Keep::bag) bag.push_back(std::move(f));
    // With no bagged frame listed, the present choice is left alone.
    if (bag.empty()) return;
    // Has to run before `bag` is moved into the selection.
    if (!s.current_frame || !contains(bag, *s.current_frame)) s.current_frame = bag.front();
    s.selection = std::move(bag);
}

void choose_all(App& app) { app.roll_state.selection = app.listed_frames(); }

void click_frame(RollState& s, const std::filesystem::path& frame, bool add) {
    if (!add) {
        s.selection = {frame};
        s.current_frame = frame;
        return;
    }
    if (contains(s.selection, frame)) {
        // A Ctrl-click never empties the choice.
        if (s.selection.size() >= 2) {
            std::erase_if(s.selection,
                          [&](const auto& p) { return settings::paths_equal(p, frame); });
            if (s.current_frame && settings::paths_equal(*s.current_frame, frame))
                s.current_frame = s.selection.back();
        } else if (!s.current_frame) {
            s.current_frame = frame;
        }
        return;
    }
    // Adding a frame leaves an existing current frame where it is.
    s.selection.push_back(frame);
    if (!s.current_frame) s.current_frame = frame;
}

std::size_t sheet_columns(float available_width) {
    // n columns need n cells but only n - 1 gaps, so one gap is added to the width first. If cells
    // were 100 and gaps 10, a width of 320 would give 330 / 110 = 3 columns, and 319 would give 2.
    const float columns = std::floor((available_width + SHEET_GAP_X) / (CELL_W + SHEET_GAP_X));
    // A width too small for one cell, even a negative one, still gives one column.
    return columns >= 1 ? static_cast<std::size_t>(columns) : 1;
}

}  // namespace roll_page

}  // namespace orvan
