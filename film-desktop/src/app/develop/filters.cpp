// The Lens & filters rows (colour filter, graduated ND, diffusion) and the
// light leak of Print & toning.

#include "app/develop/filters.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/app.h"
#include "app/bars.h"
#include "app/develop/bodies.h"
#include "app/develop/hint_line.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "colour_wheel/colour_wheel.h"
#include "rows/row_memory.h"
#include "rows/setting_row.h"

namespace orvan::develop {

namespace {

using sliders::SliderSpec;

struct Kind {
    std::string_view name;
    std::string_view hover;
};

// The position in this table is the code stored in filter_kind, so the order must stay as it is.
// filters_section also tests for 2 (Grad) and 3 (B&W) by number.
constexpr std::array<Kind, 4> FILTER_KINDS = {{
    {"Lens",
     "Coloured glass over the lens: the whole picture takes its colour, greys keep their "
     "brightness"},
    {"Gel",
     "A coloured gel over the light: the lit parts take its colour, the shadows keep their own"},
    {"Grad",
     "A graduated colour filter: colour fades in from the top, like a tobacco or sunset grad, and "
     "darkens what it covers"},
    {"B&W",
     "Black & white film with a contrast filter: the filter changes which colours print light or "
     "dark (red darkens blue skies)"},
}};

// As with the colour filters, the index is the stored code. Inserting a kind anywhere but at the
// end would change what saved edits mean.
constexpr std::array<Kind, 4> DIFFUSION_KINDS = {{
    {"Mist", "Mist: all the light spreads, so lights bloom and shadows lift"},
    {"Black mist", "Black mist: only the bright parts glow, the darks stay deep"},
    {"Glimmer", "Glimmer: a tight sparkle on the brightest parts"},
    {"Bloom", "Bloom: a wide, soft glow from everything brighter than grey"},
}};

constexpr std::array<rows::Row, 3> GRAD = {{
    {"Strength", &EditParams::grad_nd_stops, SliderSpec::units(0, 3, 1, " stops"),
     "Darkens the top of the frame, fading out across a soft edge. The effect filter's GND1 / "
     "GND2 add 1 or 2 stops on top."},
    {"Edge position", &EditParams::grad_nd_position, SliderSpec::linear(0, 1),
     "0 = top of the frame, 100 = bottom"},
    {"Edge softness", &EditParams::grad_nd_softness, SliderSpec::linear(0, 1)},
}};

constexpr std::array<rows::Row, 2> DIFFUSION = {{
    {"Amount", &EditParams::diffusion_amount, SliderSpec::linear(0, 1),
     "A mist filter: spreads some light into a wide glow, so lights bloom and shadows lift. The "
     "effect filter's M¼ / M1 add to this."},
    {"Glow size", &EditParams::diffusion_radius, SliderSpec::units(5, 120, 0, " px")},
}};

constexpr std::array<rows::Row, 1> WARMTH = {{
    {"Glow warmth", &EditParams::diffusion_warmth, SliderSpec::centred(-1, 0, 1),
     "The glow's colour: cooler (−) or warmer (+)"},
}};

// `now` is the rounded kind while `kind` is the stored float, so a value such as 1.2 shows as
// "Gel" and is left alone until another button is clicked.
void colour_filter_kinds(float& kind, int now, bool& changed) {
    for (std::size_t i = 0; i < FILTER_KINDS.size(); ++i) {
        const std::string name(FILTER_KINDS[i].name);
        if (i > 0) widgets::same_line_if_fits(widgets::button_width(name));
        const bool selected = now == static_cast<int>(i);
        const bool clicked = shell::selectable_button(name.c_str(), selected);
        shell::hover_text(FILTER_KINDS[i].hover);
        if (clicked && !selected) {
            kind = static_cast<float>(i);
            changed = true;
        }
    }
}

void bw_contrast_filters(EditParams& s, bool& changed) {
    // Looked up after the wheel has run in this pass, so dragging the wheel off a named pair
    // deselects its button at once. The result points into BW_CONTRAST_FILTERS itself, which is
    // why the loop can compare addresses.
    const ContrastFilter* now = contrast_filter_of(s.filter_hue, s.filter_strength);
    bool first = true;
    for (const ContrastFilter& f : BW_CONTRAST_FILTERS) {
        if (widgets::wrapping_choice(f.name, now == &f, first)) {
            // Also when selected: the pair is written again.
            s.filter_hue = f.hue;
            s.filter_strength = f.strength;
            changed = true;
        }
        shell::hover_text(f.hover);
        first = false;
    }
    hint_line(
        "Black & white film behind the filter: pick a colour, or none for plain black & white.");
}

void diffusion_kinds(float& kind, bool& changed) {
    // Kept as a wide unsigned number instead of being clamped to the table, so a stored 7 matches
    // no index and leaves the four buttons unselected.
    const std::uint32_t now = diffusion_kind_of(kind);
    for (std::size_t i = 0; i < DIFFUSION_KINDS.size(); ++i) {
        const bool selected = now == i;
        const bool clicked = widgets::wrapping_choice(DIFFUSION_KINDS[i].name, selected, i == 0);
        shell::hover_text(DIFFUSION_KINDS[i].hover);
        if (clicked && !selected) {
            kind = static_cast<float>(i);
            changed = true;
        }
    }
}

}  // namespace

// Exact float comparison works because the buttons store the table's own values unchanged. The
// returned pointer stays valid for the whole run, as it refers to a constant table.
const ContrastFilter* contrast_filter_of(float hue, float strength) {
    for (const ContrastFilter& f : BW_CONTRAST_FILTERS)
        if (f.hue == hue && f.strength == strength) return &f;
    return nullptr;
}

int filter_kind_of(float kind) {
    // The open range is what rounds to 0 through 3, so the result can index FILTER_KINDS directly:
    // 3.4 gives 3, while 3.5 would round to 4 and reads as 0. The negated form sends NaN to 0 as
    // well.
    if (!(kind > -0.5f && kind < 3.5f)) return 0;
    return static_cast<int>(std::lround(kind));
}

std::uint32_t diffusion_kind_of(float kind) {
    if (!(kind > 0)) return 0;
    // As a float, the largest 32-bit number rounds up to 4294967296, one too many for the type.
    // Hence the test is "at or above"; the next smaller float still fits after rounding.
    constexpr float most = static_cast<float>(std::numeric_limits<std::uint32_t>::max());
    if (kind >= most) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::llround(kind));
}

long long leak_number(float seed) {
    if (std::isnan(seed)) return 0;
    // Just under the limit of long long, about 9.22e18, so std::llround cannot overflow, even for
    // infinities. NaN has to be handled before this, because std::clamp would pass it through.
    constexpr float most = 9.2e18f;
    return std::llround(std::clamp(seed, -most, most));
}

void filters_section(App& app) {
    EditParams& s = app.settings;
    bool changed = false;

    theme::section_heading("Colour filter");
    // Read once before the buttons. After a click on another kind, the wheel's name, the hint and
    // the contrast filters still follow the old kind for the rest of this pass and switch on the
    // next one.
    const int kind = filter_kind_of(s.filter_kind);
    colour_filter_kinds(s.filter_kind, kind, changed);
    changed |= colour_wheel::colour_wheel(
        s.filter_hue, s.filter_strength, 1, FILTER_KINDS[static_cast<std::size_t>(kind)].name,
        colour_wheel::filter_size(ImGui::GetContentRegionAvail().x));
    if (kind == 2) hint_line("Uses the edge position and softness of the Graduated ND below.");
    if (kind == 3) bw_contrast_filters(s, changed);
    if (widgets::clickable_row("Reset filter")) {
        // Strength 0 goes with the first kind and a hue of 35, so the wheel has a defined
        // direction even though the filter has no strength.
        s.filter_kind = 0;
        s.filter_hue = 35;
        s.filter_strength = 0;
        changed = true;
    }

    theme::section_heading("Graduated ND");
    changed |= rows::setting_rows(s, GRAD);
    if (widgets::clickable_row("Reset grad")) {
        s.grad_nd_stops = 0;
        s.grad_nd_position = 0.45f;
        s.grad_nd_softness = 0.4f;
        changed = true;
    }

    theme::section_heading("Diffusion");
    // Keeps the ids of these rows in their own scope, since a general label such as "Amount" is
    // also used by the light leak.
    ImGui::PushID("diffusion");
    changed |= rows::setting_rows(s, DIFFUSION);
    diffusion_kinds(s.diffusion_kind, changed);
    changed |= rows::setting_rows(s, WARMTH);
    ImGui::PopID();
    if (widgets::clickable_row("Reset diffusion")) {
        s.diffusion_amount = 0;
        s.diffusion_radius = 30;
        s.diffusion_kind = 0;
        s.diffusion_warmth = 0;
        changed = true;
    }
    if (changed) app.needs_render = true;
}

void leak_section(App& app) {
    EditParams& s = app.settings;
    bool changed = false;
    theme::section_heading("Light leak");
    ImGui::PushID("leak");
    // The default comes from EditParams::defaults(), as in the reset below, so both follow the
    // same value if it changes.
    changed |= rows::setting_row(s.leak_amount, EditParams::defaults().leak_amount,
                                 SliderSpec::linear(0, 1), "Amount")
                   .on_hover("Warm light fogging the film from the frame's edges")
                   .changed;
    // light_leak_row
    if (widgets::row_button("New leak", {.small = true})) {
        // The seed moves on by one instead of being drawn at random, so the number shown beside
        // the button identifies a leak: from #4 a click leads to #5.
        s.leak_seed += 1;
        changed = true;
    }
    shell::hover_text("Another shape and place");
    ImGui::SameLine();
    ImGui::TextDisabled("%s", fmt::format("#{}", leak_number(s.leak_seed)).c_str());
    if (!row_memory::desktop_rows()) {  // the reset button is drawn only there
        widgets::same_line_if_fits(widgets::button_width("Reset leak"));
        if (widgets::clickable_row("Reset leak")) {
            s.leak_amount = EditParams::defaults().leak_amount;
            s.leak_seed = EditParams::defaults().leak_seed;
            changed = true;
        }
    }
    ImGui::PopID();
    if (changed) app.needs_render = true;
}

}  // namespace orvan::develop
