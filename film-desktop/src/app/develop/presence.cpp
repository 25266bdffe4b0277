// Detail (texture, clarity, dehaze, sharpening, noise reduction) and the
// lens corrections.

#include <imgui.h>

#include <array>

#include "app/app.h"
#include "app/bars.h"
#include "app/develop/bodies.h"
#include "app/develop/hint_line.h"
#include "app/develop/stack.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "rows/row_memory.h"
#include "rows/setting_row.h"

namespace orvan::develop {

namespace {

using sliders::SliderSpec;

// Lowest, centre and highest value: the stored setting runs from -1 to 1 and rests at 0.
constexpr SliderSpec CENTRED = SliderSpec::centred(-1, 0, 1);

constexpr std::array<rows::Row, 3> PRESENCE = {{
    {"Texture", &EditParams::texture, CENTRED,
     "Fine detail (pores, foliage, fabric), finer than Clarity. Spares smooth areas; − = smoother "
     "skin"},
    {"Clarity", &EditParams::clarity, CENTRED,
     "Local contrast of mid-size texture (skin, bark, clouds), without halos at big edges. − = "
     "softer, dreamier"},
    {"Dehaze", &EditParams::dehaze, CENTRED,
     "Cuts atmospheric haze: deeper distance, contrast and colour. − = adds haze"},
}};

// These two rows are drawn apart from Amount because presence_section enables them only while the
// sharpening amount is above 0.
constexpr std::array<rows::Row, 2> SHARPEN_SHAPE = {{
    {"Radius", &EditParams::sharpen_radius, SliderSpec::units(0.2f, 3.0f, 1, " px")},
    {"Masking", &EditParams::sharpen_masking, SliderSpec::linear(0, 1),
     "0 = sharpen everything; 100 = only edges, not flat areas (noise)"},
}};

constexpr std::array<rows::Row, 2> NOISE = {{
    {"Brightness", &EditParams::noise_luma, SliderSpec::linear(0, 1),
     "Smooths grainy speckle in flat areas, keeps edges"},
    {"Colour", &EditParams::noise_chroma, SliderSpec::linear(0, 1),
     "Removes coloured blotches (high ISO)"},
}};

// Shared by the two profile rows, whose stored value is a factor: 1 is shown as 0, 0 as −100 and 2
// as +100.
constexpr std::string_view PROFILE_HOVER =
    "0 = as the profile measured it (Lightroom's 100); −100 none, +100 twice";

// A switch stored as a number: on from 0.5, written as 1 or 0.
bool switch_box(const char* label, float& value) {
    // Drawing alone never rewrites the number: a stored 0.7 shows as ticked and stays 0.7 until
    // the box is clicked, which then writes 0.
    bool on = value >= 0.5f;
    if (!widgets::wrapping_checkbox(label, &on)) return false;
    value = on ? 1.0f : 0.0f;
    return true;
}

}  // namespace

// Draws the rows straight onto the app's settings and asks for a render when something moved. The
// result tells only whether the reset row was clicked; a moved slider is not reported to the
// caller.
bool presence_section(App& app) {
    EditParams& s = app.settings;
    const bool desktop = row_memory::desktop_rows();
    bool changed = false;
    if (!desktop) theme::section_heading("Presence");
    // The |= form runs its right side every time. With a short-circuiting || the rows after a
    // changed one would not be drawn in that frame.
    changed |= rows::setting_rows(s, PRESENCE);

    theme::section_heading("Sharpening");
    hint_line(
        "Sizes are relative to the preview (2048 px), so a full-size export looks the same. For a "
        "close look, export and view at 100%.");
    changed |= rows::setting_row(s.sharpen_amount, EditParams::defaults().sharpen_amount,
                                 SliderSpec::linear(0, 3), "Amount")
                   .changed;
    // Tested after the Amount row has run, so dragging it from 0 to 0.3 enables Radius and Masking
    // in the same frame.
    enabled_group(s.sharpen_amount > 0, [&] { changed |= rows::setting_rows(s, SHARPEN_SHAPE); });

    theme::section_heading("Noise reduction");
    changed |= rows::setting_rows(s, NOISE);

    const bool reset = widgets::clickable_row("Reset detail");
    if (reset) {
        // The values are written out here and not read from EditParams::defaults(), so a new
        // default there does not reach this row. It covers the whole section: presence, sharpening
        // and noise reduction.
        s.sharpen_amount = 0;
        s.sharpen_radius = 0.5f;
        s.sharpen_masking = s.noise_luma = s.noise_chroma = s.clarity = s.texture = s.dehaze = 0;
    }
    if (changed || reset) app.needs_render = true;
    return reset;
}

// Works like presence_section: edits the settings in place, asks for a render itself and returns
// true only for a click on reset.
bool lens_section(App& app) {
    EditParams& s = app.settings;
    const bool desktop = row_memory::desktop_rows();
    bool changed = false;
    if (!desktop) theme::section_heading("Lens corrections");
    changed |= switch_box("Remove chromatic aberration", s.lens_ca);
    shell::hover_text(
        "Lines up the red and blue images with the green, from the lens profile (no profile: no "
        "change)");
    changed |= switch_box("Enable profile corrections", s.lens_profile);
    // Read after both switches, so the status line comes and goes in the frame of the click.
    // Either switch is enough to show it.
    if (s.lens_ca >= 0.5f || s.lens_profile >= 0.5f) hint_line(app.lens_status);
    enabled_group(s.lens_profile >= 0.5f, [&] {
        constexpr SliderSpec PROFILE = SliderSpec::centred(0, 1, 2);
        // Two rows of this section are labelled "Distortion", and ImGui tells widgets apart by
        // label within an ID scope. The scope keeps this one distinct from the row under Manual;
        // the pop has to stay inside the same lambda.
        ImGui::PushID("profile");
        changed |= rows::setting_row(s.lens_distortion, EditParams::defaults().lens_distortion,
                                     PROFILE, "Distortion")
                       .on_hover(PROFILE_HOVER)
                       .changed;
        changed |= rows::setting_row(s.lens_vignetting, EditParams::defaults().lens_vignetting,
                                     PROFILE, "Vignetting")
                       .on_hover(PROFILE_HOVER)
                       .changed;
        ImGui::PopID();
    });
    theme::section_heading("Manual");
    changed |=
        rows::setting_row(s.lens_manual_distortion, EditParams::defaults().lens_manual_distortion,
                          CENTRED, "Distortion")
            .on_hover("+ straightens lines that bow outwards (barrel), − the other way")
            .changed;
    const bool reset = widgets::clickable_row("Reset lens corrections");
    if (reset) {
        // Both switches and the manual correction go to 0, while the two profile strengths go to
        // 1, which is the correction as measured. At 0 they would cancel the profile the next time
        // it is switched on.
        s.lens_profile = s.lens_ca = s.lens_manual_distortion = 0;
        s.lens_distortion = s.lens_vignetting = 1;
    }
    if (changed || reset) app.needs_render = true;
    return reset;
}

}  // namespace orvan::develop
