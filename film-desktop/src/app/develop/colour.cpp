// The Colour section: white balance, the global colour controls, colour or
// black and white, then either the black-and-white mix or the colour mixer,
// Point Color, colour grading and calibration.

#include "app/develop/colour.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/bars.h"
#include "app/develop/bodies.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "color.h"
#include "colour_wheel/colour_wheel.h"
#include "platform/fonts.h"
#include "rows/row_memory.h"
#include "rows/setting_row.h"
#include "sliders/colours.h"

namespace orvan::develop {

namespace {

using sliders::SliderSpec;

// The arguments run low end, middle, high end. Rows built from this spec rest in the middle at 0,
// which is also what this section's reset buttons write to those floats.
constexpr SliderSpec CENTRED = SliderSpec::centred(-1, 0, 1);

constexpr std::array<rows::Row, 2> BALANCE = {{
    {"Temperature", &EditParams::temperature, CENTRED},
    {"Tint", &EditParams::tint, CENTRED},
}};

// The three rows rest at different points: vibrance at 0 in the middle of its range, saturation at
// 1 in the middle of 0 to 2, and colour chrome at 0, its low end. A stored saturation of 0 is what
// the slider shows as −100, so "Reset colour" must write 1 there and not 0.
constexpr std::array<rows::Row, 3> GLOBAL = {{
    {"Vibrance", &EditParams::vibrance, CENTRED,
     "Saturation that changes muted colours most, and spares skin"},
    {"Saturation", &EditParams::saturation, SliderSpec::centred(0, 1, 2), "−100 = black and white"},
    {"Colour chrome", &EditParams::color_chrome, SliderSpec::linear(0, 1),
     "Deepens strongly saturated colours, like slide film"},
}};

// Indexed together with MIXER_BANDS: entry i is the setting behind the slider labelled
// MIXER_BANDS[i].label. Reordering one array alone would make a slider change another colour.
constexpr std::array<float EditParams::*, 8> GRAYS = {
    &EditParams::gray_red,    &EditParams::gray_orange, &EditParams::gray_yellow,
    &EditParams::gray_green,  &EditParams::gray_aqua,   &EditParams::gray_blue,
    &EditParams::gray_purple, &EditParams::gray_magenta};

// Kept in the order of MIXER_BANDS and LIGHTROOM_HUE_LIMITS, because a single index picks the
// label, the stored band and its hue range. Index 3, for example, gives "Green", EditParams::green
// and ±64.9 degrees.
constexpr std::array<ColorBand EditParams::*, 8> BANDS = {
    &EditParams::red,  &EditParams::orange, &EditParams::yellow, &EditParams::green,
    &EditParams::aqua, &EditParams::blue,   &EditParams::purple, &EditParams::magenta};

constexpr std::array<rows::Row, 3> GRADING_LUMINANCE = {{
    {"Shadows", &EditParams::grade_shadow_lum, CENTRED},
    {"Midtones", &EditParams::grade_midtone_lum, CENTRED},
    {"Highlights", &EditParams::grade_highlight_lum, CENTRED},
}};

constexpr std::array<rows::Row, 3> GRADING_REST = {{
    {"Global luminance", &EditParams::grade_global_lum, CENTRED},
    {"Blending", &EditParams::grade_blending, SliderSpec::linear(0, 1),
     "How far the shadows, midtones and highlights reach into each other"},
    {"Balance", &EditParams::grade_balance, CENTRED,
     "+ = the highlights reach further down, − = the shadows further up"},
}};

constexpr std::array<rows::Row, 7> CALIBRATION = {{
    {"Shadows tint", &EditParams::calib_shadow_tint, CENTRED,
     "− = greener, + = more magenta, in the darkest tones"},
    {"Red hue", &EditParams::calib_red_hue, CENTRED},
    {"Red saturation", &EditParams::calib_red_sat, CENTRED},
    {"Green hue", &EditParams::calib_green_hue, CENTRED},
    {"Green saturation", &EditParams::calib_green_sat, CENTRED},
    {"Blue hue", &EditParams::calib_blue_hue, CENTRED},
    {"Blue saturation", &EditParams::calib_blue_sat, CENTRED},
}};

// A button of a choice row; true when a button that was not selected was clicked.
bool choice_button(std::string_view label, bool selected, bool first) {
    // The width is measured before the button is drawn, so a button that would not fit starts a
    // new line instead of running out of the panel.
    if (!first) widgets::same_line_if_fits(widgets::button_width(label));
    const std::string text(label);
    // A click on the selected button returns false, so callers neither rewrite the setting nor ask
    // for a render.
    return shell::selectable_button(text.c_str(), selected) && !selected;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // Each byte goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool balance_rows(App& app) {
    bool changed = rows::setting_rows(app.settings, BALANCE);
    // The picker needs a photo to click in, so the button is disabled until one is open. Toggling
    // it only arms or disarms the tool and leaves `changed` alone, since no setting has moved yet.
    ImGui::BeginDisabled(!app.photo);
    if (shell::selectable_button("Pick a grey", app.grey_picker))
        app.grey_picker = !app.grey_picker;
    ImGui::EndDisabled();
    shell::hover_text(
        "Then click something in the photo that should be grey or white: temperature and tint are "
        "set to make it so (W)");
    return changed;
}

// Draws one slider per entry of GRAYS and returns whether a slider or the reset changed a value.
// The caller shows it only in black and white; the mix values stay stored while colour mode hides
// them.
bool black_and_white_mix(EditParams& s) {
    theme::section_heading("B&W mix");
    bool changed = false;
    for (std::size_t i = 0; i < GRAYS.size(); ++i) {
        const std::string hover =
            fmt::format("How light {} colours turn in black & white", lower(MIXER_BANDS[i].label));
        changed |= rows::setting_row(s.*GRAYS[i], 0, CENTRED, MIXER_BANDS[i].label)
                       .on_hover(hover)
                       .changed;
    }
    if (widgets::clickable_row("Reset B&W mix")) {
        for (float EditParams::*g : GRAYS) s.*g = 0;
        changed = true;
    }
    return changed;
}

// Saturation 0.7 at full value gives a softened tint of the band's hue, used as text colour. The
// RGB result is handed over as linear light, so the conversion to a display colour happens in
// color32_from_linear.
ImU32 band_colour(float hue) {
    const auto rgb = color::hsv_to_rgb(hue, 0.7f, 1.0f);
    return widgets::color32_from_linear(rgb[0], rgb[1], rgb[2]);
}

// Choosing a band only decides which sliders are shown, so nothing is returned and no render
// follows. A stored band above 7 highlights no swatch here, while colour_mixer still edits the
// last band.
void mixer_band_swatches(std::uint8_t& band) {
    for (std::size_t i = 0; i < MIXER_BANDS.size(); ++i) {
        ImGui::PushStyleColor(ImGuiCol_Text, band_colour(MIXER_BANDS[i].hue));
        if (widgets::wrapping_choice(MIXER_BANDS[i].label, band == i, i == 0))
            band = static_cast<std::uint8_t>(i);
        ImGui::PopStyleColor();
    }
}

// Draws the sliders of one band in the units of the chosen mixer. Both modes edit the same
// ColorBand fields; only ranges and units differ, so switching modes keeps the stored numbers. `i`
// must be a valid index into LIGHTROOM_HUE_LIMITS, as colour_mixer ensures.
bool band_rows(ColorBand& b, std::size_t i, bool lightroom) {
    bool changed = false;
    const HueLimits reach = LIGHTROOM_HUE_LIMITS[i];
    if (lightroom) {
        // Lightroom's hue reach differs by band and need not be symmetric: red runs from −29.8 to
        // 31.8 degrees, while orange runs 25.3 both ways.
        changed |=
            rows::setting_row(b.hue, 0, SliderSpec::centred(reach.lower, 0, reach.upper), "Hue")
                .changed;
        changed |= rows::setting_row(b.saturation, 0, CENTRED, "Saturation").changed;
        changed |= rows::setting_row(b.luminance, 0, CENTRED, "Luminance").changed;
        return changed;
    }
    changed |= rows::setting_row(b.hue, 0, SliderSpec::units(-30, 30, 0, "°"), "Hue").changed;
    changed |= rows::setting_row(b.saturation, 0, CENTRED, "Saturation").changed;
    changed |= rows::setting_row(b.luminance, 0, SliderSpec::units(-1, 1, 2, " stops"), "Luminance")
                   .changed;
    // This row exists only outside Lightroom mode. In that mode the field keeps its value unseen,
    // until a band reset replaces the whole ColorBand.
    changed |= rows::setting_row(b.hue_by_lightness, 0, SliderSpec::units(-30, 30, 0, "°"),
                                 "Hue, light vs dark")
                   .on_hover(
                       "Turns light versions of this colour one way and dark versions the other "
                       "(e.g. skies going cyan as they get lighter)")
                   .changed;
    return changed;
}

bool colour_mixer(App& app) {
    EditParams& s = app.settings;
    theme::section_heading("Colour mixer");
    mixer_band_swatches(app.mixer_band);
    bool changed = false;
    // The flag is stored as a float, so anything from 0.5 up reads as on. The checkbox writes back
    // exactly 1 or 0 and updates the local copy, so the sliders below follow the new mode in the
    // same pass.
    bool lightroom = s.lightroom_mixer >= 0.5f;
    if (widgets::wrapping_checkbox("Lightroom's colour mixer", &lightroom)) {
        s.lightroom_mixer = lightroom ? 1.0f : 0.0f;
        changed = true;
    }
    shell::hover_text(
        "Mixes colours as Lightroom's HSL panel does (Lightroom presets use it); off, as Orvan's "
        "looks do");
    // Clamped because the index goes straight into BANDS, MIXER_BANDS and the hue limits, each
    // with eight entries: a stored 9 becomes 7, Magenta.
    const std::size_t b = std::min<std::size_t>(app.mixer_band, 7);
    // The bands share the labels "Hue", "Saturation" and "Luminance". The band number in the id
    // keeps one band's widget state from carrying over to the next when the selection changes.
    ImGui::PushID(static_cast<int>(b));
    changed |= band_rows(s.*BANDS[b], b, lightroom);
    ImGui::PopID();
    // band_reset_row
    const std::string one = fmt::format("Reset {}", MIXER_BANDS[b].label);
    if (widgets::row_button(one, {.small = true})) {
        s.*BANDS[b] = ColorBand{};
        changed = true;
    }
    if (widgets::row_button("Reset all colours", {.first = false, .small = true})) {
        for (ColorBand EditParams::*band : BANDS) s.*band = ColorBand{};
        changed = true;
    }
    return changed;
}

// These colours have no sliders here; they can only be seen as a count and removed together. With
// no slot in use the section is left out, so it disappears on the pass after a removal. `changed`
// is only ever set to true, which keeps earlier edits of the same pass.
void point_color(EditParams& s, bool& changed) {
    const auto used = static_cast<std::size_t>(
        std::count_if(s.point_colors.slots.begin(), s.point_colors.slots.end(),
                      [](const PointColor& c) { return c.in_use(); }));
    if (used == 0) return;
    theme::section_heading("Point Color");
    ImGui::TextUnformatted(fmt::format("{} picked {} from the Lightroom preset", used,
                                       used == 1 ? "colour" : "colours")
                               .c_str());
    if (widgets::row_button("Remove Point Color", {.small = true})) {
        s.point_colors = PointColors{};
        changed = true;
    }
}

// The wheels report through `changed` by reference and the slider rows through their return value,
// so both must end up in the same flag. The width is read once, before the first wheel, and used
// for both wheel groups.
bool colour_grading(EditParams& s) {
    theme::section_heading("Colour grading");
    bool changed = false;
    const float w = ImGui::GetContentRegionAvail().x;
    colour_wheel::grading_wheels(s, w, changed);
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 11));
    ImGui::PushStyleColor(ImGuiCol_Text, sliders::widget_colours().weak_text);
    ImGui::TextUnformatted("Luminance");
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::PushID("grading");
    changed |= rows::setting_rows(s, GRADING_LUMINANCE);
    colour_wheel::global_wheel(s, w, changed);
    changed |= rows::setting_rows(s, GRADING_REST);
    ImGui::PopID();
    if (widgets::clickable_row("Reset colour grading")) {
        s.grade_shadow_hue = s.grade_shadow_sat = s.grade_shadow_lum = 0;
        s.grade_midtone_hue = s.grade_midtone_sat = s.grade_midtone_lum = 0;
        s.grade_highlight_hue = s.grade_highlight_sat = s.grade_highlight_lum = 0;
        s.grade_global_hue = s.grade_global_sat = s.grade_global_lum = 0;
        // Blending rests in the middle of its 0 to 1 range, unlike the other grading values, which
        // go back to 0.
        s.grade_blending = 0.5f;
        s.grade_balance = 0;
        changed = true;
    }
    return changed;
}

bool calibration(EditParams& s) {
    theme::section_heading("Calibration");
    bool changed = rows::setting_rows(s, CALIBRATION);
    if (widgets::clickable_row("Reset calibration")) {
        s.calib_shadow_tint = s.calib_red_hue = s.calib_red_sat = s.calib_green_hue =
            s.calib_green_sat = s.calib_blue_hue = s.calib_blue_sat = 0;
        changed = true;
    }
    return changed;
}

}  // namespace

bool black_and_white(float monochrome) { return monochrome != 0; }

void colour_mode_choice(float& monochrome, bool& changed) {
    // Read once before either button is drawn, so a click on the first cannot change how the
    // second is shown in this pass. With a part-way value such as 0.4, "Black & white" counts as
    // selected and clicking it leaves 0.4 in place; going to "Colour" and back gives 1.
    const bool bw = black_and_white(monochrome);
    if (choice_button("Colour", !bw, true)) {
        monochrome = 0;
        changed = true;
    }
    if (choice_button("Black & white", bw, false)) {
        monochrome = 1;
        changed = true;
    }
}

int vignette_style_of(float style) {
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // lands on 1. It also keeps infinities and huge values away from std::lround, whose result may
    // not hold them.
    if (!(std::fabs(style) < 1e6f)) return 1;
    const long r = std::lround(style);
    // Halves round away from zero: 2.4 gives 2, 2.5 gives 3, and 3.5 gives 4, which is no known
    // style and so becomes 1.
    return r == 2 || r == 3 ? static_cast<int>(r) : 1;
}

void vignette_style_choice(float& style, bool& changed) {
    static constexpr std::array<std::string_view, 3> NAMES = {"Highlight priority",
                                                              "Colour priority", "Paint overlay"};
    // The buttons are numbered from 0 but the codes from 1, hence the i + 1 below. An unknown
    // stored code such as 7 shows as "Highlight priority" and stays stored until another button is
    // clicked.
    const int now = vignette_style_of(style);
    for (int i = 0; i < 3; ++i)
        if (choice_button(NAMES[i], now == i + 1, i == 0)) {
            style = static_cast<float>(i + 1);
            changed = true;
        }
}

void colour_section(App& app) {
    EditParams& s = app.settings;
    const bool desktop = row_memory::desktop_rows();
    bool changed = false;

    if (!desktop) theme::section_heading("Balance");
    changed |= balance_rows(app);
    if (!desktop) theme::section_heading("Colour");
    // Must come before the branch below, so that a click on a mode button shows the matching
    // controls in the same pass.
    colour_mode_choice(s.monochrome, changed);
    changed |= rows::setting_rows(s, GLOBAL);
    bool reset = false;
    if (widgets::clickable_row("Reset colour")) {
        // Only the controls above this button are reset. The black-and-white mix, colour mixer,
        // grading and calibration keep their values and have their own resets.
        s.temperature = s.tint = s.vibrance = s.color_chrome = s.monochrome = 0;
        s.saturation = 1;
        changed = reset = true;
    }

    if (!reset && black_and_white(s.monochrome)) {
        changed |= black_and_white_mix(s);
    } else {
        changed |= colour_mixer(app);
        point_color(s, changed);
        changed |= colour_grading(s);
        changed |= calibration(s);
    }
    // Edits from the whole section are gathered into one flag, so a pass with several changes
    // still asks for a single render.
    if (changed) app.needs_render = true;
}

}  // namespace orvan::develop
