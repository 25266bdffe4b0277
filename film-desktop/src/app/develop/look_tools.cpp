// The Look tools section: the preset in use, its stock and LUT, look B,
// matching a look, and the user's own LUT.

#include "app/develop/look_tools.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.h"
#include "app/develop/bodies.h"
#include "app/develop/hint_line.h"
#include "app/develop/inspector.h"
#include "app/develop/stack.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "matcher/panel.h"
#include "rows/setting_row.h"

namespace orvan::develop {

namespace {

using sliders::SliderSpec;

// The stock and LUT boxes are drawn even when the look names none, but then disabled and with a
// text that says so. Ticking one changes only a flag: the look's own stock and LUT stay stored and
// can be switched back on.
void preset_rows(App& app, bool& changed) {
    theme::section_heading("Preset");
    if (app.look_name.empty())
        hint_line("None loaded (Load preset… in the top bar)");
    else
        ImGui::TextUnformatted(app.look_name.c_str());
    const bool names_stock = app.look_stock.has_value();
    const std::string stock_text = names_stock
                                       ? fmt::format("Use its stock ({})", app.look_stock->name)
                                       : std::string("Use its stock (none, or you picked another)");
    enabled_group(names_stock, [&] {
        changed |= widgets::wrapping_checkbox(stock_text, &app.use_look_stock);
        widgets::item_hover_text(
            "On: a look brings its film. Off: the film you picked on Film stays on, whichever look "
            "you use.");
    });
    const bool names_lut = app.look_lut.has_value();
    const std::string lut_text = names_lut ? fmt::format("Use its LUT ({})", app.look_lut->name)
                                           : std::string("Use its LUT (it names none)");
    enabled_group(names_lut, [&] {
        changed |= widgets::wrapping_checkbox(lut_text, &app.use_look_lut);
        widgets::item_hover_text("On: the preset's LUT is used. Off: your own LUT, or none.");
    });
    if (widgets::row_button("Compare presets on this photo")) {
        // The reference picture is put away before the sheet opens, as the simple mode's compare
        // button does.
        app.show_reference = false;
        toggle_sheet(app, StripKind::presets);
        changed = true;
    }
    widgets::item_hover_text("Every preset on your photo as a contact sheet; click one to load it");
}

void look_b_row(const std::optional<LookB>& b) {
    ImGui::TextUnformatted("A: your settings   B:");
    ImGui::SameLine();
    if (b)
        ImGui::TextUnformatted(b->name.c_str());
    else
        ImGui::TextDisabled("none");
}

// Picking a look B works at any time; the two buttons after it need one and are disabled without
// it.
void look_b_fader(App& app, bool& changed) {
    const bool has_b = app.look_b.has_value();
    if (widgets::row_button("Pick look B…")) {
        changed = true;
        app.open_dialog(OpenPurpose::look_b);
    }
    ImGui::BeginDisabled(!has_b);
    // A click on the button before this one runs in the same frame, so look B is tested again here
    // rather than trusting has_b, which was read earlier.
    if (widgets::row_button("Keep mix", {.first = false}) && app.look_b) {
        // The blend has to come before drop_look_b, which clears both look B and the mix it reads.
        // Keeping a mix of 0.25 makes that blend the new look A and puts the fader back at 0.
        app.settings = EditParams::blend(app.settings, app.look_b->settings, app.mix);
        drop_look_b(app);
        changed = true;
    }
    widgets::item_hover_text("Make the mix your settings (look A) and clear B");
    // ImGui shows only the part before ##, while the whole text makes the id. This keeps the
    // button apart from the LUT's "Clear".
    if (widgets::row_button("Clear##look_b", {.first = false})) {
        drop_look_b(app);
        changed = true;
    }
    ImGui::EndDisabled();
}

void lut_buttons(App& app, bool& changed) {
    if (widgets::row_button("Load LUT…")) app.open_dialog(OpenPurpose::lut);
    ImGui::BeginDisabled(!app.lut);
    if (widgets::row_button("Clear##lut", {.first = false})) {
        // The LUT, its label and its name describe one thing and are cleared together; lut_rows
        // shows the label whenever a LUT of the user's own is in use.
        app.lut.reset();
        app.lut_label.clear();
        app.lut_name.reset();
        changed = true;
    }
    ImGui::EndDisabled();
}

void lut_rows(App& app, bool& changed) {
    theme::section_heading("LUT");
    lut_buttons(app, changed);
    // The preset's LUT goes before the user's own, which stays loaded and comes back into use when
    // the preset's is switched off.
    const bool look_lut_on = app.look_lut && app.use_look_lut;
    if (look_lut_on)
        ImGui::Text("%s (from the preset)", app.look_lut->name.c_str());
    else if (!app.lut)
        hint_line("No LUT loaded");
    else
        ImGui::TextUnformatted(app.lut_label.c_str());
    // Chosen after the buttons were drawn, so a LUT cleared in this frame is already gone here.
    const LutRef& in_use = look_lut_on ? app.look_lut->lut : app.lut;
    enabled_group(in_use != nullptr, [&] {
        // Both kinds of LUT edit the same lut_strength, but a profile can go up to 2× and is
        // labelled as an amount, while a plain LUT stops at 1. The test of in_use keeps profile()
        // from being called on an empty reference.
        const bool profile = in_use && in_use->profile();
        changed |=
            rows::setting_row(app.settings.lut_strength, EditParams::defaults().lut_strength,
                              profile ? SliderSpec::units(0, 2, 2, "×") : SliderSpec::linear(0, 1),
                              profile ? "Profile amount" : "Strength")
                .changed;
        if (ImGui::SmallButton("Reset strength")) {
            app.settings.lut_strength = 1.0f;
            changed = true;
        }
    });
}

}  // namespace

// The mix goes back to 0, all look A, so that a look B picked later does not start at the old mix.
void drop_look_b(App& app) {
    app.look_b.reset();
    app.mix = 0;
}

// The action is taken by value so that a fitted LUT can be moved out of it instead of copied. An
// action that is none of these three does nothing.
void apply_match(App& app, matcher::MatchAction action) {
    if (auto* apply = std::get_if<matcher::ApplySettings>(&action)) {
        app.settings = apply->settings;
        // The matched settings are meant to stand alone; a look B left in place would still be
        // blended over them.
        drop_look_b(app);
        app.show_reference = false;
        app.status = "Matched settings applied";
        app.needs_render = true;
    } else if (auto* save = std::get_if<matcher::SaveLut>(&action)) {
        const auto path = app.save_dialog(SavePurpose::lut, "matched.cube");
        // A dismissed dialog gives no path, and nothing has been changed by then.
        if (!path) return;
        save_matched_lut(app, *path, std::move(save->lut), save->settings);
    } else if (std::holds_alternative<matcher::PickReference>(action)) {
        app.open_dialog(OpenPurpose::reference);
    }
}

// The file is written first and the app's state is touched only after that worked. On failure the
// status line alone changes, and the LUT and settings in use stay as they were.
bool save_matched_lut(App& app, const std::filesystem::path& path, Lut3d lut,
                      const EditParams& fitted_on) {
    if (auto saved = lut.save_cube(path); !saved) {
        app.status = fmt::format("Could not save LUT: {}", saved.error());
        return false;
    }
    const std::string name = file_name_text(path);
    // The size has to be read before the LUT is moved into shared ownership below. A LUT of size
    // 33 saved as matched.cube is labelled "matched.cube (33³)".
    app.lut_label = fmt::format("{} ({}³)", name, lut.size());
    app.lut_name = name;
    app.lut = std::make_shared<const Lut3d>(std::move(lut));
    // Without this, a LUT named by the preset would still go before the one just saved.
    app.use_look_lut = false;
    app.status = fmt::format("Saved and using LUT {}", name);
    // The LUT was fitted on top of these settings, so the two are put in place together.
    app.settings = fitted_on;
    drop_look_b(app);
    app.show_reference = false;
    app.needs_render = true;
    return true;
}

// The photo is passed as a pointer into app.framed_image, not as a copy, so the result must not be
// kept beyond the point where that image is replaced.
matcher::MatchInputs match_inputs(const App& app) {
    matcher::MatchInputs in;
    // The picture being edited: the photo turned and cropped as it is framed.
    in.photo = app.framed_image ? &*app.framed_image : nullptr;
    // With a look B the match starts from the blend the fader shows, the same one "Keep mix" would
    // store.
    in.settings =
        app.look_b ? EditParams::blend(app.settings, app.look_b->settings, app.mix) : app.settings;
    in.controls = app.camera_controls;
    in.stock = app.stock_in_use();
    return in;
}

void look_tools_section(App& app) {
    bool changed = false;
    preset_rows(app, changed);

    theme::section_heading("Look fader");
    look_b_row(app.look_b);
    look_b_fader(app, changed);
    enabled_group(app.look_b.has_value(), [&] {
        changed |= rows::setting_row(app.mix, 0, SliderSpec::linear(0, 1), "A ↔ B")
                       .on_hover("0 = all A, 100 = all B")
                       .changed;
    });
    if (app.look_b)
        hint_line(
            "Sliders edit look A. B brings its settings only: the stock, LUT and camera stay "
            "yours.");

    theme::section_heading("Match a look");
    // Remembered because the panel is handed app.show_reference and may switch it; the comparison
    // after the call turns such a switch into a render request.
    const bool showing = app.show_reference;
    auto action = matcher::panel(app.matcher, match_inputs(app), app.show_reference);
    if (app.show_reference != showing) changed = true;
    // Applied once the panel has returned, so the settings are not replaced while it is still
    // drawing. Coming before lut_rows, it lets a LUT saved here show up there in the same frame.
    apply_match(app, std::move(action));

    lut_rows(app, changed);
    if (changed) app.needs_render = true;
}

}  // namespace orvan::develop
