// How a negative is printed, split toning, the vignette and the border.

#include <imgui.h>

#include <array>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/bars.h"
#include "app/choices.h"
#include "app/develop/bodies.h"
#include "app/develop/colour.h"
#include "app/develop/hint_line.h"
#include "app/develop/stack.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "colour_wheel/colour_wheel.h"
#include "film/stock.h"
#include "rows/setting_row.h"

namespace orvan::develop {

namespace {

using sliders::SliderSpec;

// Stored range -1 to 1 with the resting point at 0, for the settings that work in both directions.
constexpr SliderSpec CENTRED = SliderSpec::centred(-1, 0, 1);

// The print rows are split into three tables because print_section enables each under a different
// condition; a row moved to another table also changes when it can be used.
constexpr std::array<rows::Row, 4> PRINT_LIGHT = {{
    {"Brightness", &EditParams::print_exposure, SliderSpec::units(-2, 2, 2, " stops"),
     "Light in the enlarger or scanner. Whites and blacks stay where they are."},
    {"Contrast", &EditParams::print_contrast, CENTRED,
     "A softer (−) or harder (+) paper or scan. Middle grey stays the same."},
    {"Warmth", &EditParams::print_warmth, CENTRED,
     "The enlarger's yellow filter: bluer (−) or yellower (+)"},
    {"Tint", &EditParams::print_tint, CENTRED,
     "The enlarger's magenta filter: greener (−) or pinker (+)"},
}};

constexpr std::array<rows::Row, 3> PRINT_FINISH = {{
    {"Pre-flash", &EditParams::print_flash, SliderSpec::linear(0, 1),
     "A little even light on the paper first: bright skies and whites keep some tone"},
    {"Keep silver", &EditParams::print_silver, SliderSpec::linear(0, 1),
     "Bleach bypass on the print: deeper blacks, less colour, calmer lights than on the film"},
    {"Enlarger mist", &EditParams::print_diffusion, SliderSpec::linear(0, 1),
     "A mist filter under the enlarger lens: dark parts spread into light ones, so bright parts "
     "next to them go softer and greyer"},
}};

constexpr std::array<rows::Row, 1> PRINT_SHARPNESS = {{
    {"Sharpness", &EditParams::scan_sharpness, CENTRED,
     "How it was printed or scanned: − a soft enlarger or scanner lens, + a lab scan's "
     "sharpening, which crisps the grain too. Look at 100%."},
}};

constexpr std::array<rows::Row, 4> VIGNETTE = {{
    {"Amount", &EditParams::vignette_amount, CENTRED, "− = darker corners, + = brighter"},
    {"Midpoint", &EditParams::vignette_midpoint, SliderSpec::linear(0, 1),
     "Where the falloff starts: 0 = from the centre, 100 = only the corners"},
    {"Roundness", &EditParams::vignette_roundness, CENTRED,
     "0 follows the frame's shape, + rounder, − squarer"},
    {"Feather", &EditParams::vignette_feather, SliderSpec::linear(0, 1),
     "How soft its edge is: 0 = a hard edge"},
}};

constexpr std::array<rows::Row, 1> VIGNETTE_HIGHLIGHTS = {{
    {"Highlights", &EditParams::vignette_highlights, SliderSpec::linear(0, 1),
     "How much bright parts keep their light under a dark vignette"},
}};

// Indexed by the value of BorderStyle, so the order here has to follow that enum.
constexpr std::array<std::string_view, 5> BORDER_STYLES = {"None", "White", "Black", "Instant",
                                                           "Film edge"};

// Edits the style in place and returns whether a different one was picked. Picking the current
// style again returns false.
bool border_style_box(BorderStyle& style) {
    const auto now = static_cast<std::size_t>(style);
    // A style outside the table is shown as "None". No entry is then marked as current, so picking
    // any of them, "None" included, counts as a change.
    const std::string shown(now < BORDER_STYLES.size() ? BORDER_STYLES[now] : "None");
    bool changed = false;
    // Leaves 90 px for the label to the right but never goes below 80 px: 300 px of room gives a
    // 210 px box, 150 px gives 80 rather than 60.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 90, 80.0f));
    if (widgets::begin_combo("Style", shown)) {
        for (std::size_t i = 0; i < BORDER_STYLES.size(); ++i) {
            // Copied to a std::string because Selectable needs a null-terminated text, which a
            // string_view does not promise.
            const std::string name(BORDER_STYLES[i]);
            if (ImGui::Selectable(name.c_str(), now == i)) {
                changed |= now != i;
                style = static_cast<BorderStyle>(i);
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

void edge_print_row(std::uint32_t& frame) {
    // The limits are named variables because DragScalar takes them by address, and they must have
    // the type given by ImGuiDataType_U32.
    constexpr std::uint32_t first = 1, last = 36;
    ImGui::SetNextItemWidth(80);
    // Moves by 0.1 per pixel, so ten pixels of drag make one frame number. AlwaysClamp keeps typed
    // numbers within 1 to 36 as well. The "##" hides the label, which is drawn as separate text to
    // the right.
    ImGui::DragScalar("##frame", ImGuiDataType_U32, &frame, 0.1f, &first, &last, "%u",
                      ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine();
    ImGui::TextUnformatted("Frame number");
    shell::hover_text("Printed on the edge, with the stock's speed");
}

}  // namespace

// Draws every row whatever the film is, and uses the enabled groups to show which ones apply to
// the stock in use and the chosen output.
void print_section(App& app) {
    EditParams& s = app.settings;
    const bool film_on = s.film_amount > 0;
    const StockRef stock = app.stock_in_use();
    // The stock may be null, so it is tested before it is read. has_table builds on negative, so
    // it too reads the stock only when there is one.
    const bool negative = stock && stock->kind == FilmKind::negative;
    const bool has_table = negative && stock->print.has_value();
    bool changed = false;

    theme::section_heading("Print");
    // The cases are tried in order: with the film off, the first text wins even when the stock is
    // a slide.
    hint_line(!film_on    ? "Turn the film on to print it."
              : !negative ? "This film is a slide: it isn't printed."
                          : "What you'd change at the enlarger, before the picture is made.");
    // This row and the one below edit the same number, print_paper. The second argument of each
    // follows has_table, one direct and one inverted, so the two calls are told opposite things.
    enabled_group(film_on && has_table,
                  [&] { changed |= choices::paper_row(s.print_paper, has_table); });
    enabled_group(film_on && negative,
                  [&] { changed |= choices::output_row(s.print_paper, !has_table); });
    // Read after both rows so that a new choice counts in this frame. Output 4 disables the light
    // and finish rows; output 3 disables only the finish rows.
    const int paper = choices::output_of(s.print_paper);
    enabled_group(film_on && negative && paper != 4,
                  [&] { changed |= rows::setting_rows(s, PRINT_LIGHT); });
    enabled_group(film_on && negative && paper != 3 && paper != 4,
                  [&] { changed |= rows::setting_rows(s, PRINT_FINISH); });
    // Needs only the film to be on, so a slide keeps its sharpness row although the other print
    // rows are disabled.
    enabled_group(film_on, [&] { changed |= rows::setting_rows(s, PRINT_SHARPNESS); });
    // Stands outside the enabled groups, so it can also clear print settings whose rows are
    // disabled at the moment.
    if (widgets::clickable_row("Reset print")) {
        s.print_paper = s.print_exposure = s.print_contrast = s.print_warmth = s.print_tint =
            s.print_flash = s.print_silver = s.print_diffusion = s.scan_sharpness = 0;
        changed = true;
    }
    if (changed) app.needs_render = true;
}

void split_toning_section(App& app) {
    EditParams& s = app.settings;
    bool changed = false;
    theme::section_heading("Split toning");
    // The wheels report an edit by setting changed through the reference, not by a return value,
    // so it has to be false before this call.
    colour_wheel::split_toning_wheels(s, ImGui::GetContentRegionAvail().x, changed);
    if (widgets::clickable_row("Reset split toning")) {
        // The hues go back to 200 and 35, not to 0; both strengths at 0 end the toning.
        s.shadow_hue = 200;
        s.shadow_strength = 0;
        s.highlight_hue = 35;
        s.highlight_strength = 0;
        changed = true;
    }
    if (changed) app.needs_render = true;
}

void vignette_section(App& app) {
    EditParams& s = app.settings;
    bool changed = false;
    theme::section_heading("Vignette");
    // Taken before the style choice below runs, so the Highlights row follows a newly picked style
    // from the next frame on.
    const int style = vignette_style_of(s.vignette_style);
    vignette_style_choice(s.vignette_style, changed);
    // Labels such as "Amount" and "Highlights" are common in the inspector; the scope gives these
    // rows their own IDs.
    ImGui::PushID("vignette");
    changed |= rows::setting_rows(s, VIGNETTE);
    // Highlights is open only for a darkening vignette: an amount of -0.4 enables it, 0 or +0.4
    // does not, and style 3 disables it at any amount.
    enabled_group(s.vignette_amount < 0 && style != 3,
                  [&] { changed |= rows::setting_rows(s, VIGNETTE_HIGHLIGHTS); });
    ImGui::PopID();
    if (widgets::clickable_row("Reset vignette")) {
        // Midpoint and feather go back to the middle of their 0 to 1 range and the style to 1;
        // only the others go to 0.
        s.vignette_amount = 0;
        s.vignette_midpoint = 0.5f;
        s.vignette_style = 1;
        s.vignette_roundness = 0;
        s.vignette_feather = 0.5f;
        s.vignette_highlights = 0;
        changed = true;
    }
    if (changed) app.needs_render = true;
}

void border_section(App& app) {
    Border& b = app.border;
    // The widgets below edit the border in place and their results are not used. This copy is what
    // the end of the function compares against to decide on a render.
    const Border before = b;
    theme::section_heading("Border");
    border_style_box(b.style);
    if (b.style == BorderStyle::White || b.style == BorderStyle::Black) {
        ImGui::PushID("border");
        // The slider ends at 0.2 of the short side, which it shows as 100. The value to return to
        // comes from a default Border, so it follows that type.
        rows::setting_row(b.size, Border{}.size, SliderSpec::linear(0, 0.2f), "Width")
            .on_hover("100 = a fifth of the picture's short side");
        ImGui::PopID();
    }
    if (b.style == BorderStyle::FilmEdge) edge_print_row(b.frame);
    // Compared as floats: a NaN size counts as a change.
    if (b.style != before.style || b.size != before.size || b.iso != before.iso ||
        b.frame != before.frame)
        app.needs_render = true;
}

}  // namespace orvan::develop
