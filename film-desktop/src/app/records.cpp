// The edit as undoable states, the records written to disk (the look, the
// photo's edit, the session), undo steps, the look before, and autosave.
//
// Saving: a record counts as saved only once its atomic write succeeded. A
// write that fails leaves the record unsaved (so it is tried again, at most
// once a second) and says so in the status line, once per failure text.

#include <SDL_scancode.h>
#include <fmt/format.h>
#include <imgui.h>

#include "app/app.h"

namespace orvan {

// Must list the same fields as restore_edit_state: one missing from either is lost on undo and
// after the look before was shown. Masks and spots are shared with the snapshot, not copied, so an
// edit has to put a new list in place instead of changing the old one.
EditState App::edit_state() const {
    EditState s;
    s.lut_label = lut_label;
    s.framing = framing;
    s.border = border;
    s.settings = settings;
    s.camera_controls = camera_controls;
    s.look_b = look_b;
    s.mix = mix;
    s.stock = stock;
    s.stock_name = stock_name;
    s.lut = lut;
    s.lut_name = lut_name;
    s.look_name = look_name;
    s.look_stock = look_stock;
    s.look_lut = look_lut;
    s.use_look_stock = use_look_stock;
    s.use_look_lut = use_look_lut;
    s.masks = masks;
    s.spots = spots;
    return s;
}

void App::restore_edit_state(const EditState& s) {
    lut_label = s.lut_label;
    framing = s.framing;
    border = s.border;
    settings = s.settings;
    camera_controls = s.camera_controls;
    look_b = s.look_b;
    mix = s.mix;
    stock = s.stock;
    stock_name = s.stock_name;
    lut = s.lut;
    lut_name = s.lut_name;
    look_name = s.look_name;
    look_stock = s.look_stock;
    look_lut = s.look_lut;
    use_look_stock = s.use_look_stock;
    use_look_lut = s.use_look_lut;
    // A snapshot may carry no list; an empty one stands in, so that after a restore both pointers
    // can be followed.
    masks = s.masks ? s.masks : std::make_shared<const std::vector<Mask>>();
    spots = s.spots ? s.spots : std::make_shared<const std::vector<Spot>>();
    needs_render = true;
}

// While the look before is on screen, the real edit waits in parked_edit. The return value tells
// whether there was one, which undo and redo use to set the latch.
bool App::put_back_parked() {
    if (!parked_edit) return false;
    EditState parked = std::move(*parked_edit);
    parked_edit.reset();
    restore_edit_state(parked);
    return true;
}

void App::undo() {
    // Space may still be held down; without the latch, look_before_keys would park the edit again
    // and hide the result of the undo.
    if (put_back_parked()) hold_latch = true;
    // Recorded as settled even in the middle of a drag, so that the undo starts from what is on
    // screen now. The parked edit must be back by then, or the look before would enter the
    // history.
    history.record(edit_state(), true);
    if (auto s = history.undo()) {
        restore_edit_state(*s);
        status = "Undone";
    } else {
        status = "Nothing to undo";
    }
}

// Takes the same steps in the same order as undo, for the same reasons.
void App::redo() {
    if (put_back_parked()) hold_latch = true;
    history.record(edit_state(), true);
    if (auto s = history.redo()) {
        restore_edit_state(*s);
        status = "Redone";
    } else {
        status = "Nothing to redo";
    }
}

Look App::current_look() const {
    Look look;
    if (use_look_stock && look_stock)
        look.stock = look_stock->name;
    else
        look.stock = stock_name.value_or("builtin");
    if (use_look_lut && look_lut)
        look.lut = look_lut->name;
    else
        look.lut = lut_name;
    // The mix with the second look is worked into one set of parameters; neither look_b nor mix is
    // kept in the look itself.
    look.params = look_b ? EditParams::blend(settings, look_b->settings, mix) : settings;
    if (!camera_controls.is_default()) look.camera = camera_controls;
    return look;
}

PhotoEdit App::photo_edit() const {
    PhotoEdit e;
    e.look = current_look().to_toml().value_or("");
    e.look_name = look_name;
    e.framing = framing;
    e.border = border;
    if (masks) e.masks = *masks;
    if (spots) e.spots = *spots;
    return e;
}

// The autosave compares this record with the last one written, so any field added here also causes
// a session write whenever it changes.
Session App::session_record() const {
    Session s;
    s.photo = photo;
    s.look = current_look().to_toml().value_or("");
    s.page = std::string(develop::page_name(inspector_page));
    s.strip_layout = strip_grid ? "grid" : "bands";
    s.split = split;
    s.split_at = split_at;
    s.show_clipping = show_clipping;
    s.favourites = favourites;
    s.camera_folded = camera_folded;
    s.inspector_folded = inspector_folded;
    s.simple = simple;
    s.open_sections = develop::open_section_names(open_sections);
    s.no_update_checks = no_update_checks;
    s.last_update_check = last_update_check;
    s.keep_location = keep_location;
    s.export_settings = export_settings;
    s.framing = framing;
    s.border = border;
    return s;
}

void App::report_save(const settings::Saved& saved, std::string_view what) {
    if (saved) {
        save_failure.clear();
        return;
    }
    const std::string text = fmt::format("Could not save {}: {}", what, saved.error());
    // A write that fails every second would otherwise keep covering other messages. Success clears
    // the kept text, so the same failure is told again if it comes back later.
    if (text != save_failure) status = text;
    save_failure = text;
}

void App::save_photo_edit_if_changed() {
    // With an edit parked, the fields hold the look before, and saving now would write that over
    // the photo's real edit.
    if (!photo || live_view || parked_edit) return;
    PhotoEdit edit = photo_edit();
    if (saved_edit && *saved_edit == edit) return;
    const auto saved = edit.save(*photo);
    report_save(saved, fmt::format("the edit of {}", file_name_text(*photo)));
    if (!saved) {
        // Held for the next try, and for pasting from once it is left.
        pending_frame_edits.insert_or_assign(*photo, std::move(edit));
        return;
    }
    edited_photos.insert(*photo);
    // What the roll page held for the photo is older than this.
    pending_frame_edits.erase(*photo);
    saved_edit = std::move(edit);
}

// Sets neither saved_edit nor needs_render; callers do that, since only they know whether the edit
// is on disk.
void App::take_photo_edit(const PhotoEdit& edit) {
    framing = edit.framing;
    border = edit.border;
    masks = std::make_shared<const std::vector<Mask>>(edit.masks);
    spots = std::make_shared<const std::vector<Spot>>(edit.spots);
    apply_look_text(edit.look, edit.look_name);
}

void App::store_photo_edit(const std::filesystem::path& path, PhotoEdit edit) {
    // An older edit still waiting for its write would otherwise overwrite this one in
    // write_frame_edits.
    pending_frame_edits.erase(path);
    const auto saved = edit.save(path);
    report_save(saved, fmt::format("the edit of {}", file_name_text(path)));
    if (saved) edited_photos.insert(path);
    roll_state.frame_edits[path] = edit;
    roll_state.frame_previews.erase(path);
    if (photo && settings::paths_equal(*photo, path)) {
        take_photo_edit(edit);
        // Taken from the app's state and not from the given edit: the look's text is written anew
        // there and may read differently, which the next comparison would take for a change.
        if (saved) saved_edit = photo_edit();
        needs_render = true;
    }
}

void App::remove_photo_edit(const std::filesystem::path& path) {
    pending_frame_edits.erase(path);
    photo_edit::remove_edit(path);
    std::erase_if(edited_photos, [&](const auto& p) { return settings::paths_equal(p, path); });
    roll_state.frame_edits.erase(path);
    roll_state.frame_previews.erase(path);
    if (photo && settings::paths_equal(*photo, path)) {
        take_photo_edit(PhotoEdit{});
        // The emptied edit counts as saved, so the autosave does not write back the file that was
        // just removed.
        saved_edit = photo_edit();
        needs_render = true;
    }
}

// Shows the edit at once but leaves the disk alone; write_frame_edits does the writing later. The
// edit is moved into the pending map last, because the lines before still read it.
void App::keep_frame_edit(const std::filesystem::path& path, PhotoEdit edit) {
    roll_state.frame_edits[path] = edit;
    roll_state.frame_previews.erase(path);
    if (photo && settings::paths_equal(*photo, path)) {
        take_photo_edit(edit);
        needs_render = true;
    }
    pending_frame_edits.insert_or_assign(path, std::move(edit));
}

void App::write_frame_edits() {
    for (auto at = pending_frame_edits.begin(); at != pending_frame_edits.end();) {
        const auto& [path, edit] = *at;
        const auto saved = edit.save(path);
        report_save(saved, fmt::format("the edit of {}", file_name_text(path)));
        if (!saved) {
            ++at;  // held for the next try
            continue;
        }
        edited_photos.insert(path);
        auto& cached = roll_state.frame_edits[path];
        // Drops the preview only when the roll page held something else; an unchanged edit keeps
        // its picture.
        if (cached != edit) {
            cached = edit;
            roll_state.frame_previews.erase(path);
        }
        // The open photo took the edit in when it was given.
        if (photo && settings::paths_equal(*photo, path)) saved_edit = photo_edit();
        // Has to come last in the round: path and edit refer into the entry erased here. The erase
        // also gives the next position.
        at = pending_frame_edits.erase(at);
    }
}

void App::sync_edit_cache() {
    if (!photo) return;
    const EditParams effective =
        look_b ? EditParams::blend(settings, look_b->settings, mix) : settings;
    const LutRef& lut_in_use = look_lut && use_look_lut ? look_lut->lut : lut;
    const bool neutral =
        effective == EditParams::defaults() && camera_controls.is_default() && !lut_in_use;
    // A neutral edit, a live view, or an edit file to read: later readers
    // take the file (or its absence); only an edit that exists nowhere else
    // is kept here.
    const auto file_readable = [&] {
        std::error_code ec;
        (void)std::filesystem::status(photo_edit::edit_to_read(*photo), ec);
        return !ec;
    };
    // The file is asked about last, so a neutral edit or a live view costs no disk access.
    if (neutral || live_view || file_readable())
        roll_state.frame_edits.erase(*photo);
    else
        roll_state.frame_edits[*photo] = photo_edit();
}

// Runs in a fixed order: history first, then the photo's edit, then the session. Nothing is
// recorded or written while an edit is parked, and nothing is written until the controls have
// settled.
void App::record_and_autosave(platform::Frame& frame) {
    const bool calm = settled();
    if (parked_edit) {
        zoom_full_size(calm);
        return;
    }
    const bool recorded = history.record(edit_state(), calm);
    // A new step makes "Nothing to undo" or "Nothing to redo" out of date, so the message goes.
    if (recorded && status.size() >= 10 && status.starts_with("Nothing to")) status.clear();
    zoom_full_size(calm);
    if (!calm) return;
    if (live_view) {
        frame.request_repaint(platform::REPAINT_SECOND);
        return;
    }
    const auto now = clock();
    // With the last write at 10.0 s, a call at 10.4 s only asks for a repaint, and one at 11.0 s
    // goes on to save.
    if (last_autosave && now - *last_autosave < std::chrono::seconds(1)) {
        frame.request_repaint(platform::REPAINT_SECOND);
        return;
    }
    const bool edit_due = photo && !(saved_edit && *saved_edit == photo_edit());
    if (edit_due) {
        save_photo_edit_if_changed();
        last_autosave = now;  // a failing write is tried again a second later
    }
    Session record = session_record();
    if (last_session && *last_session == record) return;
    const auto saved = record.save();
    report_save(saved, "the session");
    last_autosave = now;
    // Kept only after a successful write, so a failed one still differs and is tried again.
    if (saved) last_session = std::move(record);
}

// Shows the look before for as long as Space is held. Letting go, or starting to type, puts the
// real edit back and clears the latch.
void App::look_before_keys(const platform::Frame& frame) {
    bool pressed = false;
    for (const auto& e : frame.events)
        if (const auto* k = std::get_if<platform::KeyEvent>(&e);
            k && k->physical == SDL_SCANCODE_SPACE && k->pressed && !k->repeat)
            pressed = true;
    const bool held = ImGui::IsKeyDown(SDL_SCANCODE_SPACE);
    if (typing() || !held) {
        hold_latch = false;
        put_back_parked();
        return;
    }
    if (parked_edit || hold_latch) return;
    if (look_before) {
        EditState shown = *look_before;
        // The crop and the border stay as they are now, so only the look changes under the
        // viewer's eyes.
        shown.framing = framing;
        shown.border = border;
        // The real edit must be parked before the restore overwrites the fields it is read from.
        parked_edit = edit_state();
        restore_edit_state(shown);
    } else if (pressed) {
        status = "Hold Space to see the look before your last preset or slot: none yet";
    }
}

}  // namespace orvan
