// Moving between the develop page and the roll page: leaving a photo for its
// roll, opening a folder as the shown roll, showing the bag, and forgetting
// a photo. The rules decide which frame the develop page opens and which
// frame is current and selected when the roll page appears.

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "app/app.h"
#include "app/roll_state.h"
#include "persist/photo_edit.h"

namespace orvan {

namespace {

// Folders are compared through paths_equal, not ==, so a folder counts as listed under whichever
// spellings that helper takes for the same path.
bool listed(const RollState& s, const std::filesystem::path& folder) {
    return std::any_of(s.listed_rolls.begin(), s.listed_rolls.end(),
                       [&](const auto& e) { return settings::paths_equal(e.folder, folder); });
}

bool contains(const std::vector<std::filesystem::path>& list, const std::filesystem::path& p) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& q) { return settings::paths_equal(p, q); });
}

// Walks the whole map instead of calling map.erase(p): the map's own key comparison need not agree
// with paths_equal, and more than one key may match.
template <class Map>
void erase_path(Map& map, const std::filesystem::path& p) {
    std::erase_if(map, [&](const auto& entry) { return settings::paths_equal(entry.first, p); });
}

}  // namespace

// The open photo's edit is saved and synced before the roll caches are dropped and the rolls
// reloaded. What is shown then goes by the first match: the bag if it was shown, the roll already
// shown, the photo's own folder if it is listed, the first listed roll. With none of these no roll
// is opened.
void App::back_to_roll() {
    if (put_back_parked()) hold_latch = true;
    save_photo_edit_if_changed();
    sync_edit_cache();
    roll_state.page = Page::Roll;
    clear_roll_caches();
    reload_rolls();
    if (roll_state.bag_view) {
        show_bag();
    } else if (!roll_state.rolls.empty()) {
        // The folder is copied into a temporary on purpose: open_roll clears roll_state.rolls and
        // still reads its argument afterwards, so a reference into rolls.front() would dangle.
        open_roll(std::filesystem::path(roll_state.rolls.front().folder));
    } else if (photo && listed(roll_state, photo->parent_path())) {
        open_roll(photo->parent_path());
    } else if (!roll_state.listed_rolls.empty()) {
        open_roll(std::filesystem::path(roll_state.listed_rolls.front().folder));
    }
    // Runs after open_roll or show_bag, which may have made the first frame current, and puts the
    // photo just left in its place. If the photo is not among the listed frames, their choice
    // stands.
    if (photo && contains(listed_frames(), *photo)) {
        roll_state.current_frame = *photo;
        roll_state.selection = {*photo};
        roll_state.scroll_to_current = true;
    }
}

void App::choose_roll_folder() {
    if (!services.dialogs) return;
    const auto folder =
        services.dialogs->pick_folder("A folder of photos, to open as a roll", std::nullopt);
    // No folder comes back when nothing was picked; the shown roll then stays as it is.
    if (!folder) return;
    (void)rolls::add_listed_roll(*folder);
    // Reloading before open_roll lets it find the new folder in listed_rolls and skip its own add
    // and reload.
    reload_rolls();
    open_roll(*folder);
}

// The roll is read before any state changes, so on failure only the status text is new and the
// shown roll, current frame and selection stay.
void App::open_roll(const std::filesystem::path& folder) {
    auto roll = Roll::open(folder, photo_extensions());
    if (!roll) {
        status = fmt::format("Could not open {}: {}", settings::path_text(folder), roll.error());
        return;
    }
    RollState& s = roll_state;
    // Must run before s.rolls is cleared, since it compares with the roll shown until now. Opening
    // the same roll again keeps the selection and current frame; another folder, or coming from
    // the bag, starts at the first frame. An empty roll leaves no current frame and an empty
    // selection.
    if (s.bag_view || s.rolls.empty() || !settings::paths_equal(s.rolls.front().folder, folder)) {
        s.selection.clear();
        s.current_frame.reset();
        if (!roll->frames.empty()) {
            s.current_frame = roll->frames.front().path;
            s.selection.push_back(roll->frames.front().path);
        }
    }
    s.rolls.clear();
    // Outside the bag view, rolls holds just this one roll, which is why other code here reads
    // rolls.front(). The frames' paths were copied above because the move empties `roll`.
    s.rolls.push_back(std::move(*roll));
    s.bag_view = false;
    if (!listed(s, folder)) {
        (void)rolls::add_listed_roll(folder);
        reload_rolls();
    }
    recount_bag();
    start_thumbnail_loader();
    // A dropped folder's hint has done its work.
    if (!folder_notice.empty() && status == folder_notice) status.clear();
    // The notice is dropped even when the status already shows another message; that message is
    // kept.
    folder_notice.clear();
}

// Unlike open_roll, this opens the listed rolls together, so s.rolls can hold many. The bag is
// then gathered from their frames.
void App::show_bag() {
    RollState& s = roll_state;
    std::vector<std::filesystem::path> folders;
    for (const auto& e : s.listed_rolls) folders.push_back(e.folder);
    s.rolls = open_rolls(folders);
    s.bag_view = true;
    const auto bag = bag_frames_of_rolls(s.rolls);
    // Selected frames outside the bag are dropped first, which settles the selection when the
    // current frame is in the bag. If it is not, the selection starts over: with a and b selected,
    // both in the bag, and c current outside it, only the bag's first frame ends up selected.
    std::erase_if(s.selection, [&](const auto& p) { return !contains(bag, p); });
    if (!s.current_frame || !contains(bag, *s.current_frame)) {
        s.current_frame.reset();
        s.selection.clear();
        if (!bag.empty()) {
            s.current_frame = bag.front();
            s.selection.push_back(bag.front());
        }
    }
    recount_bag();
    start_thumbnail_loader();
}

// Takes the photo out of the open rolls of its folder, then out of the stored edits and the
// in-memory collections keyed by its path. A new cache keyed by photo path needs its own line
// here, or its entry outlives the photo.
void App::forget_photo(const std::filesystem::path& photo_path) {
    RollState& s = roll_state;
    for (Roll& roll : s.rolls)
        if (settings::paths_equal(roll.folder, photo_path.parent_path()))
            report_save(roll.remove_frame(photo_path),
                        fmt::format("the marks of {}", file_name_text(roll.folder)));
    photo_edit::remove_edit(photo_path);
    std::erase_if(edited_photos,
                  [&](const auto& p) { return settings::paths_equal(p, photo_path); });
    erase_path(pending_frame_edits, photo_path);
    erase_path(s.frame_edits, photo_path);
    erase_path(s.thumbnails, photo_path);
    erase_path(s.frame_previews, photo_path);
    std::erase_if(s.failed_thumbnails,
                  [&](const auto& p) { return settings::paths_equal(p, photo_path); });
    std::erase_if(s.selection, [&](const auto& p) { return settings::paths_equal(p, photo_path); });
    std::erase_if(s.roll_undo,
                  [&](const auto& e) { return settings::paths_equal(e.first, photo_path); });
    forget_history(photo_path);
    // Counted last, once the frame is gone from its roll.
    recount_bag();
}

// The open photo's history is held in `history`, apart from `histories`, so both places have to be
// cleared.
void App::forget_history(const std::filesystem::path& photo_path) {
    std::erase_if(histories,
                  [&](const auto& e) { return settings::paths_equal(e.first, photo_path); });
    if (photo && settings::paths_equal(*photo, photo_path)) history = History{};
}

// A frame that is already the open photo is not opened again; only the page changes.
void App::develop_frame(const std::filesystem::path& frame) {
    roll_state.page = Page::Develop;
    if (!photo || !settings::paths_equal(*photo, frame)) open_photo(frame);
}

}  // namespace orvan
