// The roll state the shortcuts and the page switch work on: the listed
// frames, the marks of frames, the listed rolls with their counts.

#include "app/roll_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace orvan {

namespace {

// The error_code overload makes an unreachable path answer false where the other would throw.
bool folder_exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

std::size_t bag_count(const Roll& roll) {
    return static_cast<std::size_t>(
        std::count_if(roll.frames.begin(), roll.frames.end(),
                      [&](const RollFrame& f) { return roll.mark(f.path).keep == Keep::bag; }));
}

}  // namespace

bool passes(FrameFilter filter, const Mark& mark) {
    switch (filter) {
        case FrameFilter::all_but_left_out:
            // Undecided frames pass as well as those in the bag.
            return mark.keep != Keep::out;
        case FrameFilter::in_the_bag:
            return mark.keep == Keep::bag;
        case FrameFilter::three_stars_and_up:
            return mark.stars >= 3;
        case FrameFilter::left_out:
            return mark.keep == Keep::out;
    }
    return true;
}

std::vector<std::filesystem::path> visible_frames(const Roll& roll, FrameFilter filter) {
    std::vector<std::filesystem::path> out;
    for (const RollFrame& f : roll.frames)
        if (passes(filter, roll.mark(f.path))) out.push_back(f.path);
    return out;
}

// The page's filter plays no part here: a bag frame is listed whatever its stars.
std::vector<std::filesystem::path> bag_frames_of_rolls(std::span<const Roll> rolls) {
    std::vector<std::filesystem::path> out;
    for (const Roll& roll : rolls)
        for (const RollFrame& f : roll.frames)
            if (roll.mark(f.path).keep == Keep::bag) out.push_back(f.path);
    return out;
}

std::vector<Roll> open_rolls(std::span<const std::filesystem::path> folders) {
    std::vector<Roll> out;
    for (const auto& folder : folders)
        if (auto roll = Roll::open(folder, photo_extensions())) out.push_back(std::move(*roll));
    return out;
}

// The bag view spans every roll in memory, while the plain view shows only the first one, through
// the filter. The thumbnail loader and the preview worker both take their frames from here.
std::vector<std::filesystem::path> App::listed_frames() const {
    if (roll_state.bag_view) return bag_frames_of_rolls(roll_state.rolls);
    if (!roll_state.rolls.empty())
        return visible_frames(roll_state.rolls.front(), roll_state.filter);
    return {};
}

// Only the frame's direct parent folder is compared, and a frame that belongs to no roll in memory
// gets a default mark.
Mark App::frame_mark(const std::filesystem::path& frame) const {
    for (const Roll& roll : roll_state.rolls)
        if (settings::paths_equal(roll.folder, frame.parent_path())) return roll.mark(frame);
    return Mark{};
}

// Every change of marks: each chosen frame's new mark written, the bag
// recounted and the frame list rebuilt around the place the current frame
// had before.
template <class NewMark>
void App::change_marks(NewMark new_mark) {
    // Read before any mark changes, since a new mark can drop the frame from the filtered list and
    // its place would be lost.
    const std::size_t index = selection_index();
    const auto chosen = roll_state.selection;
    for (const auto& path : chosen)
        for (Roll& roll : roll_state.rolls)
            if (settings::paths_equal(roll.folder, path.parent_path())) {
                // The new mark is built from the frame's present one, so each caller alters one
                // half and keeps the other: putting a 4-star undecided frame in the bag leaves its
                // 4 stars.
                const Mark m = new_mark(roll.mark(path));
                report_save(roll.set_mark(path, m.keep, m.stars),
                            fmt::format("the marks of {}", file_name_text(roll.folder)));
                // The first roll with that folder takes the mark, the same one frame_mark reads.
                break;
            }
    recount_bag();
    rebuild_frame_list(index);
}

void App::mark_selected(Keep keep) {
    change_marks([&](Mark m) { return Mark{m.stars, keep}; });
}

void App::unmark_selected() { mark_selected(Keep::undecided); }

void App::rate_selected(std::uint8_t stars) {
    change_marks([&](Mark m) { return Mark{stars, m.keep}; });
}

// Sets stars only and leaves the keep state alone; when clear is true the stars argument is
// ignored and 0 is written.
void App::mark_selected_as(bool clear, std::uint8_t stars) {
    rate_selected(clear ? std::uint8_t{0} : stars);
}

// Rebuilds the list from the saved folders. A folder that is gone is left out for now, while one
// that exists but does not open as a roll stays listed with counts of 0.
void App::reload_rolls() {
    roll_state.listed_rolls.clear();
    for (const auto& folder : rolls::load_roll_list()) {
        if (!folder_exists(folder)) continue;
        RollState::Listed entry{folder, 0, 0};
        // Opened just to be counted, then discarded; the rolls in memory are untouched.
        if (auto roll = Roll::open(folder, photo_extensions())) {
            entry.frames = roll->frames.size();
            entry.bagged = bag_count(*roll);
        }
        roll_state.listed_rolls.push_back(std::move(entry));
    }
}

// Refreshes the counts from the rolls in memory, with no reopening. Listed rolls that are not
// among them keep the counts reload_rolls gave them.
void App::recount_bag() {
    for (const Roll& roll : roll_state.rolls)
        for (auto& entry : roll_state.listed_rolls)
            if (settings::paths_equal(entry.folder, roll.folder)) {
                entry.frames = roll.frames.size();
                entry.bagged = bag_count(roll);
            }
}

// Drops the edits and the previews made with them; the thumbnails and the full-decode previews
// stay, as neither is cleared here.
void App::clear_roll_caches() {
    roll_state.frame_edits.clear();
    roll_state.frame_previews.clear();
}

}  // namespace orvan
