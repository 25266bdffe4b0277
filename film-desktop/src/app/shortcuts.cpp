// The keyboard shortcuts of the develop page and the roll page, group by
// group in the order the frame tests them. Each group's conditions (the
// export dialog closed, no text field holding the keyboard) are the
// caller's; the conditions of single keys are here. A consumed key is taken
// out of the frame, so what is drawn after does not act on it again.

#include <SDL_keycode.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

#include "app/app.h"
#include "app/input.h"
#include "app/tables.h"
#include "persist/photo_edit.h"
#include "persist/settings_folder.h"
#include "rows/row_memory.h"

namespace orvan {

namespace {

constexpr std::uint8_t CTRL = platform::ctrl, SHIFT = platform::shift, ALT = platform::alt;

bool section_open(const develop::SectionFlags& open, develop::Section s) {
    return open[static_cast<std::size_t>(s)];
}

}  // namespace

void App::view_keys(platform::Frame& frame) {
    // Z and W act on the first press of a key, not on its auto-repeats: a
    // held key would flicker the 100 % view or the picker on and off.
    if (input::observed(frame, SDLK_w, 0, false) && photo) grey_picker = !grey_picker;
    const bool z = input::observed(frame, SDLK_z, 0, false);
    if (z) toggle_zoom(0.5f, 0.5f);
    if (!z && input::pressed(frame, SDLK_ESCAPE)) escape_rule();
    if (input::consume(frame, {SDLK_o, CTRL})) open_dialog(OpenPurpose::photo);
    if (input::consume(frame, {SDLK_u, CTRL})) auto_adjust();
    // Ctrl+Shift+Z also matches Ctrl+Z: redo is tested first.
    if (input::either_shortcut(frame, {SDLK_z, CTRL | SHIFT}, {SDLK_y, CTRL}))
        redo();
    else if (input::consume(frame, {SDLK_z, CTRL}))
        undo();
}

void App::clipboard_keys(platform::Frame& frame) {
    // The pasted texts are read before the V presses are consumed: a paste
    // is told from the settings clipboard's keys by the press it follows.
    const ImGuiIO& io = ImGui::GetIO();
    const auto texts = input::pasted_texts(frame, !io.KeyShift && !io.KeyAlt);
    if (input::consume(frame, {SDLK_c, CTRL | SHIFT}) && photo) copy_dialog_open = true;
    if (input::consume(frame, {SDLK_v, CTRL | SHIFT}))
        paste_settings();
    else if (input::consume(frame, {SDLK_v, CTRL | ALT}))
        paste_from_previous();
    for (const auto& text : texts) {
        try {
            if (!paste_look_text(text)) status = "The clipboard doesn't hold Orvan settings";
        } catch (const std::bad_alloc&) {
            status = "Not enough memory to read the pasted text";
        }
    }
}

void App::tool_keys(platform::Frame& frame) {
    if (typing()) {
        look_before_keys(frame);  // lets a held look go when a field takes the keyboard
        return;
    }
    using develop::Section;
    const bool crop_shown = section_open(open_sections, Section::frame);
    // Mask keys, while the mask canvas edits a mask.
    if (active_mask_index()) {
        const auto k = input::mask_keys(frame, 0);
        MaskCanvas& m = active_mask;
        if (k.toggle) m.overlay_shown = !m.overlay_shown;
        if (k.smaller) m.brush_size = std::max(m.brush_size / 1.25f, 0.003f);
        if (k.larger) m.brush_size = std::min(m.brush_size * 1.25f, 0.5f);
        if (k.remove) {
            std::vector<Mask> list = *masks;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*m.selected));
            masks = std::make_shared<const std::vector<Mask>>(std::move(list));
            m.selected.reset();
            needs_render = true;
        }
    }
    // Spot keys, while the spot tool shows over a preview.
    if (!simple && section_in_sight(Section::spot_removal) && !active_tool && preview &&
        !crop_shown) {
        const auto k = input::spot_keys(frame, 0);
        SpotTool& t = spot_tool_active;
        if (k.toggle) t.spot_view = !t.spot_view;
        const std::size_t count = spots ? spots->size() : 0;
        const bool valid = t.selected && *t.selected < count;
        const auto resize = [&](float factor) {
            t.radius = std::clamp(t.radius * factor, 0.002f, 0.25f);
            if (!valid) return;
            const Spot& s = (*spots)[*t.selected];
            const float r = std::clamp(s.radius * factor, 0.002f, 0.25f);
            const bool nan = std::isnan(s.at.x) || std::isnan(s.at.y) || std::isnan(s.from.x) ||
                             std::isnan(s.from.y);
            if (r == s.radius && !nan) return;
            std::vector<Spot> list = *spots;
            list[*t.selected].radius = r;
            spots = std::make_shared<const std::vector<Spot>>(std::move(list));
            needs_render = true;
        };
        if (k.smaller) resize(5.0f / 6.0f);
        if (k.larger) resize(1.2f);
        if (k.remove && valid) {
            std::vector<Spot> list = *spots;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*t.selected));
            spots = std::make_shared<const std::vector<Spot>>(std::move(list));
            t.selected.reset();
            needs_render = true;
        }
    }
    // The sheet's arrows, the camera-back keys and the T strip.
    strip_keys(frame);
    // Tab folds the side panels (and moves no keyboard focus).
    if (input::consume(frame, {SDLK_TAB, 0})) {
        fold_side_panels();
        input::cancel_focus_move();
    }
    // Snapshot keys: 1–8 call a snapshot back, Shift+1–8 save one.
    for (const auto& key : tables::snapshot_key_presses(frame)) {
        if (key.shift)
            save_snapshot(key.slot);
        else
            recall_snapshot(key.slot, 0);
    }
    // Holding Space shows the look before.
    look_before_keys(frame);
}

void App::row_keys(platform::Frame& frame) {
    const auto k = input::row_keys(frame);
    row_memory::begin_frame(&settings, k.up, k.down, k.escape, typing());
}

void App::escape_rule() {
    if (grey_picker) {
        grey_picker = false;
        return;
    }
    zoom = ZoomState{};  // a full-size render under way is no longer wanted
    show_reference = false;
    // A strip shown because T is held stays until T is let go.
    if (active_tool && !strip_shown) {
        active_tool.reset();
        strip_view = false;
        needs_render = true;
    }
}

void App::fold_side_panels() {
    // Outside the simple layout both panels fold unless both are folded;
    // in it the right panel turns over and the left one follows.
    const bool folded = camera_folded || simple ? !inspector_folded : true;
    camera_folded = folded;
    inspector_folded = folded;
}

void App::roll_keys(platform::Frame& frame) {
    using input::consume;
    const auto all_are = [&](Keep keep) {
        return std::all_of(roll_state.selection.begin(), roll_state.selection.end(),
                           [&](const auto& p) { return frame_mark(p).keep == keep; });
    };
    if (consume(frame, {SDLK_b, 0}))
        mark_selected(all_are(Keep::bag) ? Keep::undecided : Keep::bag);
    if (consume(frame, {SDLK_x, 0}))
        mark_selected(all_are(Keep::out) ? Keep::undecided : Keep::out);
    if (consume(frame, {SDLK_u, 0})) unmark_selected();
    for (std::uint8_t stars = 0; stars <= 5; ++stars)
        if (consume(frame, {SDLK_0 + stars, 0})) rate_selected(stars);
    if (consume(frame, {SDLK_a, CTRL})) roll_state.selection = listed_frames();
    if (consume(frame, {SDLK_z, CTRL})) roll_undo();
    if (consume(frame, {SDLK_h, CTRL})) start_merge(MergeKind::hdr);
    if (consume(frame, {SDLK_m, CTRL})) start_merge(MergeKind::panorama);
    const int d = consume(frame, {SDLK_RIGHT, 0}) ? 1 : consume(frame, {SDLK_LEFT, 0}) ? -1 : 0;
    if (d != 0) {
        const auto listed = listed_frames();
        if (!listed.empty()) {
            std::size_t next = 0;
            if (roll_state.current_frame) {
                const auto at = std::find_if(listed.begin(), listed.end(), [&](const auto& p) {
                    return settings::paths_equal(p, *roll_state.current_frame);
                });
                if (at != listed.end()) {
                    const auto pos = static_cast<std::ptrdiff_t>(at - listed.begin()) + d;
                    next = static_cast<std::size_t>(
                        std::clamp<std::ptrdiff_t>(pos, 0, std::ssize(listed) - 1));
                }
            }
            roll_state.current_frame = listed[next];
            roll_state.selection = {listed[next]};
            roll_state.scroll_to_current = true;
        }
    }
    if (input::either_shortcut(frame, {SDLK_RETURN, 0}, {SDLK_KP_ENTER, 0}) &&
        roll_state.current_frame)
        develop_frame(*roll_state.current_frame);
}

void App::roll_undo() {
    auto entries = std::exchange(roll_state.roll_undo, {});
    if (entries.empty()) {
        status = "Nothing to undo";
        return;
    }
    status = fmt::format(
        "Put back the edits of {}",
        entries.size() == 1 ? std::string("1 frame") : fmt::format("{} frames", entries.size()));
    for (auto& [path, edit] : entries) {
        if (edit)
            store_photo_edit(path, std::move(*edit));
        else
            remove_photo_edit(path);
    }
}

}  // namespace orvan
