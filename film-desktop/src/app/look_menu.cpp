// The look menu: what can be done with the look on screen as a whole. Its
// six entries sit in the main menu and in the mode bar's tool menu; each
// operation runs at once on the GUI thread and tells its outcome in the
// status line.

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.h"
#include "app/bars.h"
#include "app/look_menu.h"
#include "edit/pipeline/bake.h"
#include "interchange/lut.h"
#include "persist/settings_folder.h"

namespace orvan {

namespace look_menu_names {

// Example: "  Été 70 " is trimmed to "Été 70"; each accented letter and the inner blank give one
// '_' and the rest is kept, so the result is "_t__70.cube".
std::string lut_file_name(std::string_view look_name) {
    // A fixed list of ASCII blanks, so the result does not depend on the locale. A non-breaking
    // space is not trimmed and becomes '_' below.
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!look_name.empty() && space(look_name.front())) look_name.remove_prefix(1);
    while (!look_name.empty() && space(look_name.back())) look_name.remove_suffix(1);
    // A name made only of blanks ends here too. The fallback goes through the same loop, so the
    // file offered is "orvan_look.cube".
    if (look_name.empty()) look_name = "Orvan look";
    std::string stem;
    for (std::size_t i = 0; i < look_name.size();) {
        // Where char is signed, bytes from 0x80 up would be negative and the `c >= 0x80` test
        // below would never hold.
        const auto c = static_cast<unsigned char>(look_name[i]);
        if (c >= 'A' && c <= 'Z') {
            stem += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            stem += static_cast<char>(c);
        } else {
            stem += '_';
            // One '_' for a whole character beyond ASCII: skip its
            // continuation bytes.
            if (c >= 0x80)
                while (i + 1 < look_name.size() &&
                       (static_cast<unsigned char>(look_name[i + 1]) & 0xC0) == 0x80)
                    ++i;
        }
        // The inner loop stops on the last continuation byte, so this step lands on the start of
        // the next character.
        ++i;
    }
    return stem + ".cube";
}

}  // namespace look_menu_names

// Without a code nothing is touched here, and the recipe copied earlier stays. The App's own copy
// is kept even when there is no clipboard service, and it is what enables "Paste recipe" in
// look_menu.
void App::copy_recipe() {
    auto code = recipe_code();
    if (!code) return;
    if (services.clipboard) services.clipboard->set_text(*code);
    status = fmt::format("Recipe copied ({} characters): paste it onto another photo, or share it",
                         code->size());
    copied_recipe = std::move(*code);
}

// Closing the dialog without a path leaves the status as it was.
void App::save_preset() {
    const auto path = save_dialog(SavePurpose::preset, "my_preset.toml");
    if (!path) return;
    if (auto saved = current_look().save(*path); !saved) {
        status = fmt::format("Could not save preset: {}", saved.error());
        return;
    }
    status = fmt::format("Saved preset {}", file_name_text(*path));
    // Only after a successful save: the file may be new or may replace one already read, and both
    // need the list and the cached entries renewed.
    looks::reload_presets(*this);
}

void App::save_as_lut() {
    const auto path = save_dialog(SavePurpose::lut, look_menu_names::lut_file_name(look_name));
    if (!path) return;
    // This local must outlive the bake, which gets raw pointers taken from its `lut` and `stock`.
    const render::RenderSettings in_use = effective_settings();
    const Lut3d baked = pipeline::bake_lut(in_use.params, in_use.lut.get(), in_use.stock.get(),
                                           LUT_SIDE, std::nullopt);
    if (auto saved = baked.save_cube(*path); !saved) {
        status = fmt::format("Could not save LUT: {}", saved.error());
        return;
    }
    status = fmt::format(
        "Saved {}: colour and tone (grain, glow, vignette and sharpening can't go in a LUT)",
        file_name_text(*path));
}

// Clears the second look and its mix together with the first, so nothing of either is left to
// blend. Masks and framing are not touched here.
void App::reset_all() {
    settings = EditParams::defaults();
    camera_controls = CameraControls{};
    look_b.reset();
    mix = 0;
    look_name.clear();
    look_stock.reset();
    look_lut.reset();
    // Only raises the flag; no rendering happens in this call.
    needs_render = true;
}

void look_menu(App& app) {
    if (ImGui::MenuItem("Copy recipe")) app.copy_recipe();
    shell::hover_text(
        "The whole look, its film stock included, as one line of text: paste it onto another "
        "photo, or share it in a message or caption. Exported JPEGs carry it too.");
    // A disabled ImGui entry never reports a click, so `copied_recipe` holds a value whenever the
    // body runs.
    if (ImGui::MenuItem("Paste recipe", nullptr, false, app.copied_recipe.has_value())) {
        // A separate copy, so the text being pasted does not depend on `copied_recipe` while the
        // App's method runs.
        const std::string code = *app.copied_recipe;
        (void)app.paste_look_text(code);
    }
    shell::hover_text(
        "The look copied last. Ctrl+V pastes a recipe from the clipboard, even inside other "
        "text; dropping a Orvan photo takes its look.");
    if (ImGui::MenuItem("Load preset…")) app.open_dialog(OpenPurpose::preset);
    if (ImGui::MenuItem("Save preset…")) app.save_preset();
    if (ImGui::MenuItem("Save as LUT…")) app.save_as_lut();
    shell::hover_text(
        "The look as a .cube LUT for video editors and other apps: its colour and tone, without "
        "grain, glow, vignette or sharpening");
    if (ImGui::MenuItem("Reset all")) app.reset_all();
    shell::hover_text("Every setting and camera control back to neutral");
}

}  // namespace orvan
