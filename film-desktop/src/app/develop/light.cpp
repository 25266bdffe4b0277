// The Light section: Auto, exposure and tone, the print curve with its
// presets, and the tone-curve panel's region rows and point curves.

#include "app/develop/light.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "app/app.h"
#include "app/bars.h"
#include "app/develop/bodies.h"
#include "app/develop/hint_line.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "histogram_view/histogram_view.h"
#include "platform/ui_memory.h"
#include "rows/row_memory.h"

namespace orvan::develop {

namespace {

using sliders::SliderSpec;

constexpr SliderSpec CENTRED = SliderSpec::centred(-1, 0, 1);

// Labels and fields do not always match: "Highlight roll-off" edits white_point, where 0 means
// off. A row added here also needs a line in reset_light to be covered by "Reset light".
constexpr std::array<rows::Row, 8> TONE = {{
    {"Contrast", &EditParams::contrast, SliderSpec::centred(0.25f, 1, 2.5f)},
    {"Highlights", &EditParams::highlights, CENTRED,
     "Lightroom's Highlights (with the film off): − recovers bright areas, + brightens them"},
    {"Shadows", &EditParams::shadows, CENTRED,
     "Lightroom's Shadows (with the film off): + opens up dark areas, − deepens them"},
    {"Highlight roll-off", &EditParams::white_point, SliderSpec::log(),
     "0 = off (hard clip at white). Higher = bright areas ease into white sooner and softer, like "
     "film"},
    {"Lights", &EditParams::lights, CENTRED,
     "Light tones between middle grey and white, both ends fixed. − = a softer shoulder below "
     "white, like film"},
    {"Whites", &EditParams::whites, CENTRED,
     "Lightroom's Whites: + brightens the light tones up to white, − dims them"},
    {"Blacks", &EditParams::blacks, CENTRED,
     "Lightroom's Blacks: − crushes the shadows to black, + lifts them"},
    {"Fade", &EditParams::fade, SliderSpec::linear(0, 1)},
}};

// These edit the parametric_ fields, which are separate from the tone rows' fields even where the
// labels are the same.
constexpr std::array<rows::Row, 4> REGIONS = {{
    {"Highlights", &EditParams::parametric_highlights, CENTRED, "The brightest tones, up or down"},
    {"Lights", &EditParams::parametric_lights, CENTRED, "Bright tones below the highlights"},
    {"Darks", &EditParams::parametric_darks, CENTRED, "Dark tones above the shadows"},
    {"Shadows", &EditParams::parametric_shadows, CENTRED, "The darkest tones"},
}};

std::uint64_t channel_key() { return ui_memory::id("tone curve channel"); }

// Covers the exposure and the eight tone rows. The print curve, the region rows and the point
// curves keep their values. Contrast rests at 1, the middle of its range, and the others at 0.
void reset_light(EditParams& s) {
    s.exposure_ev = 0;
    s.contrast = 1;
    s.highlights = s.shadows = s.white_point = s.lights = s.whites = s.blacks = s.fade = 0;
}

// The region rows' own ids: their labels repeat the tone rows'.
bool region_rows(EditParams& s) {
    ImGui::PushID("regions");
    const bool changed = rows::setting_rows(s, REGIONS);
    ImGui::PopID();
    return changed;
}

// Works on copies of the four curves, in the order All, red, green, blue, and writes them back
// only after an edit. A frame without one leaves the settings untouched.
void tone_curve_panel(EditParams& s, bool& changed) {
    std::uint32_t channel = tone_curve_channel();
    std::array<PointCurve, 4> curves = {s.curve_master, s.curve_red, s.curve_green, s.curve_blue};
    const std::array<ImU32, 4> colours = curve::channel_colours();
    curve::curve_channel_row(curves, channel, colours);
    // The channel row may have changed the number, and it is used as an index into four curves
    // just below, so it is held to 0 to 3 first.
    channel = std::min<std::uint32_t>(channel, 3);
    ui_memory::put_u64(channel_key(), channel);

    // Edited as a separate copy, so curves keeps the old points until edit_points reports a
    // change.
    PointCurve working = curves[channel];
    const std::vector<curve::Behind> behind = curve::other_curve_channels(channel, curves, colours);
    bool stored = false;
    if (curve::edit_points(working, colours[channel], behind)) {
        curves[channel] = working;
        stored = true;
    }
    // Comes after the point editor, so it works on points moved in this frame. Either of the two
    // can set stored, and one write-back serves both.
    curve::curve_straighten_row(channel, curves, stored);
    if (stored) {
        s.curve_master = curves[0];
        s.curve_red = curves[1];
        s.curve_green = curves[2];
        s.curve_blue = curves[3];
        changed = true;
    }
}

}  // namespace

// The pointer leads into the constant preset table, so it stays valid and callers may compare it
// by address. It is null for a curve that matches no preset.
const PrintCurvePreset* print_curve_preset_of(const curve::ToneRow& heights) {
    for (const PrintCurvePreset& p : PRINT_CURVE_PRESETS)
        if (p.heights == heights) return &p;
    return nullptr;
}

void print_curve_presets(curve::ToneRow& heights, bool& changed) {
    const PrintCurvePreset* now = print_curve_preset_of(heights);
    bool first = true;
    // The loop has to take each preset by reference: the chosen one is found by comparing
    // addresses with now, and a copy would never match. Since now is looked up before the loop, a
    // click is marked as chosen from the next frame on.
    for (const PrintCurvePreset& p : PRINT_CURVE_PRESETS) {
        if (widgets::wrapping_choice(p.name, now == &p, first)) {
            heights = p.heights;
            changed = true;
        }
        first = false;
    }
}

// The limit is applied to the 64-bit number before it is narrowed. A stored 4294967296 gives 3
// this way, where narrowing first would have cut it to 0.
std::uint32_t tone_curve_channel() {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(ui_memory::get_u64(channel_key()), 3));
}

void light_section(App& app) {
    EditParams& s = app.settings;
    const bool desktop = row_memory::desktop_rows();
    bool changed = false;

    // The desktop panel draws its histogram in the inspector, so the phone gets one here, with the
    // same click to switch the clipping display.
    if (app.phone) {
        theme::section_heading("Histogram");
        if (histogram_view::histogram_view(ImGui::GetContentRegionAvail().x, app.histogram,
                                           app.show_clipping)) {
            app.show_clipping = !app.show_clipping;
            app.needs_render = true;
        }
    }

    // Auto needs a preview to work from, and a second run cannot be started while one is going.
    ImGui::BeginDisabled(!app.preview || app.auto_running());
    if (ImGui::Button(app.auto_running() ? "Auto…" : "Auto")) app.auto_adjust();
    ImGui::EndDisabled();
    shell::hover_text(
        "Sets exposure, highlights, shadows, whites, blacks and vibrance from this photo on its "
        "film, as Lightroom's Auto does (Ctrl+U)");

    if (!desktop) theme::section_heading("Exposure");
    changed |= rows::setting_row(s.exposure_ev, EditParams::defaults().exposure_ev,
                                 SliderSpec::units(-5, 5, 2, " EV"), "Exposure")
                   .changed;
    if (!desktop) theme::section_heading("Tone");
    changed |= rows::setting_rows(s, TONE);
    // Drawn after the rows it resets, so they show the new values from the next frame.
    if (widgets::clickable_row("Reset light")) {
        reset_light(s);
        changed = true;
    }

    theme::section_heading("Print curve");
    changed |= curve::draw(s.tone_curve);
    // Follows the curve itself, so a point dragged in this frame is already counted when the
    // presets look for a match.
    print_curve_presets(s.tone_curve, changed);
    hint_line("Drag a point up or down; double-click it to straighten.");

    theme::section_heading("Tone curve");
    changed |= region_rows(s);
    tone_curve_panel(s, changed);

    // All the edits above share this one request, so a new control here only has to set changed.
    if (changed) app.needs_render = true;
}

}  // namespace orvan::develop
