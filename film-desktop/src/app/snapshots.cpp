// Looks applied to the open photo, and the eight snapshot slots. Every way
// a look arrives (a preset, a recipe code, pasted settings, a snapshot)
// ends in `apply_look`; a snapshot keeps the look text of the current look
// and gives it back through `apply_look_text`.

#include <fmt/format.h>

#include "app/app.h"
#include "edit/settings/dials.h"
#include "glue/names.h"
#include "slots/snapshot_list.h"

namespace orvan {

void App::apply_look(const looks::LoadedLook& loaded, std::string name) {
    look_errors = loaded.errors;
    look_stock = loaded.stock;
    look_lut = loaded.lut;
    settings = loaded.params;
    if (loaded.camera) camera_controls = *loaded.camera;
    look_name = std::move(name);
    mix = 0;
    needs_render = true;
    // Holding T now shows the look sheet; a strip T is showing turns to it.
    const ToolId sheet{StripKind::presets, 0, 0};
    strip.last_touched = sheet;
    if (strip_shown && active_tool != sheet) {
        active_tool = sheet;
        strip.first_rating = controls::test_strip_first_rating(camera_controls.rating_thirds);
        strip.page_start.reset();
    }
}

bool App::apply_look_text(std::string_view text, std::string name) {
    auto look = looks::look_from_text(text);
    if (!look) return false;
    looks::LoadedLook loaded = looks::LoadedLook::resolve(std::move(*look));
    // A look without camera controls puts the camera back to neutral.
    if (!loaded.camera) loaded.camera = CameraControls{};
    if (!loaded.lut) {
        lut.reset();
        lut_name.reset();
        lut_label.clear();
    }
    look_b.reset();
    mix = 0;
    use_look_stock = true;
    use_look_lut = true;
    apply_look(loaded, std::move(name));
    return true;
}

void App::save_snapshot(std::uint8_t slot) {
    if (slot >= slots.slots.size()) return;
    if (put_back_parked()) hold_latch = true;
    const std::size_t number = std::size_t{slot} + 1;
    auto text = current_look().to_toml();
    // A look that cannot be written is no snapshot: an empty text would
    // recall as the default look.
    if (!text || text->empty()) {
        status = fmt::format("Could not save snapshot {}: {}", number,
                             text ? std::string("the look gave no text") : text.error());
        return;
    }
    if (!slots.push_version(slot, std::move(*text), look_name, slots::unix_now())) {
        status = fmt::format("Snapshot {} already holds this look", number);
        return;
    }
    (void)slots.save();
    status = fmt::format("Saved the look as snapshot {}", number);
}

void App::recall_snapshot(std::uint8_t slot, std::size_t version) {
    if (slot >= slots.slots.size()) return;
    if (put_back_parked()) hold_latch = true;
    const std::size_t number = std::size_t{slot} + 1;
    const Slot& s = slots.slots[slot];
    if (version >= s.versions.size()) {
        status =
            fmt::format("Snapshot {} is empty: Shift+{} saves the look into it", number, number);
        return;
    }
    const Version v = s.versions[version];
    const std::string name = s.display_name(number);
    const EditState before = edit_state();
    if (!apply_look_text(v.look, v.from)) return;
    if (!parked_edit) look_before = before;
    status =
        version == 0
            ? fmt::format("Snapshot {}: {}", number, name)
            : fmt::format(
                  "Snapshot {}: {}, as saved {}", number, name,
                  names::time_ago(v.saved, slots::unix_now()));
}

}  // namespace orvan
