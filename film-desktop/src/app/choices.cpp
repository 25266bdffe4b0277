/*
 * Draws each row afresh from the value passed in and keeps nothing between frames. Every button
 * goes through one helper, which moves it to a new line when it does not fit and reports a click
 * only if the choice was not already selected, so a true result means a real change. The paper and
 * output rows share one float slot, read through output_of: a click in either changes what both
 * show as selected. The byte-valued rows share a loop that compares the stored number with each
 * choice's.
 */
#include "app/choices.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "app/bars.h"
#include "app/widgets.h"

namespace orvan::choices {

namespace {

// The value is narrowed to a byte by small_value_row, so it must stay within 0 to 255. An empty
// hover shows no text.
struct Choice {
    std::string_view label;
    int value;
    std::string_view hover;
};

// One button of a row; true when a choice that was not selected was clicked.
bool choice(const Choice& c, bool selected, bool first) {
    if (!first) widgets::same_line_if_fits(widgets::button_width(c.label));
    // Copied because ImGui needs a string ending in a zero byte, which a view does not promise.
    const std::string label(c.label);
    const bool clicked = shell::selectable_button(label.c_str(), selected);
    if (!c.hover.empty()) shell::hover_text(c.hover);
    return clicked && !selected;
}

bool small_value_row(std::span<const Choice> row, std::uint8_t& value) {
    bool changed = false;
    // The loop goes on after a click, since the rest of the row still has to be drawn.
    for (std::size_t i = 0; i < row.size(); ++i)
        if (choice(row[i], value == row[i].value, i == 0)) {
            value = static_cast<std::uint8_t>(row[i].value);
            changed = true;
        }
    return changed;
}

constexpr std::string_view NOT_AVAILABLE = "Not available for this film";

}  // namespace

int output_of(float slot) {
    // Caught first because NaN passes through clamp and lround has no defined result for it.
    if (std::isnan(slot)) return 0;
    // Clamped before rounding so that infinities and huge values fit an int. Halves round away
    // from zero: 2.5 reads as 3, 2.4 as 2.
    return static_cast<int>(std::lround(std::clamp(slot, -1e6f, 1e6f)));
}

bool paper_row(float& output, bool has_paper) {
    static constexpr Choice PAPERS[] = {
        {"Portrait paper", 0, "The softest, with natural colour"},
        {"Vivid paper", 1, "More contrast, stronger colour"},
        {"Cinema film", 2,
         "What cinema copies are printed on: deep blacks, shadows a little teal, lights a "
         "little warm"}};
    const int now = output_of(output);
    bool changed = false;
    ImGui::BeginDisabled(!has_paper);
    for (std::size_t i = 0; i < std::size(PAPERS); ++i) {
        Choice c = PAPERS[i];
        if (!has_paper) c.hover = NOT_AVAILABLE;
        // Portrait also stands for numbers outside the known range, such as 7 or −2. At 3 or 4 no
        // paper is lit, because the output is not a paper print.
        const bool selected = c.value == 0 ? (now < 1 || now > 4) : now == c.value;
        if (choice(c, selected, i == 0) && has_paper) {
            output = static_cast<float>(c.value);
            changed = true;
        }
    }
    ImGui::EndDisabled();
    return changed;
}

bool output_row(float& output, bool has_paper) {
    const int now = output_of(output);
    bool changed = false, first = true;
    if (has_paper) {
        // Lit for every paper, so clicking it while Vivid (1) is chosen changes nothing. Coming
        // from Scan or Negative it writes 0, which is Portrait.
        if (choice({"Paper print", 0, "Printed on the film's own paper"}, now != 3 && now != 4,
                   first)) {
            output = 0;
            changed = true;
        }
        first = false;
    }
    // Without a paper print this button opens the row, as `first` is then still true.
    if (choice({"Scan", 3, "Scanned instead of printed: clean colour, neutral greys, softer contrast"},
               now == 3, first)) {
        output = 3;
        changed = true;
    }
    if (choice({"Negative", 4, "The developed film itself, on a light table"}, now == 4, false)) {
        output = 4;
        changed = true;
    }
    return changed;
}

bool film_size_row(float& millimetres) {
    bool changed = false;
    for (std::size_t i = 0; i < FILM_SIZES.size(); ++i) {
        const FilmSize& size = FILM_SIZES[i];
        // Exact comparison works because a click stores the table's own float; a slot of 10 lights
        // nothing beside 10.3. The 0 is not read here.
        if (choice({size.label, 0, {}}, millimetres == size.millimetres, i == 0)) {
            millimetres = size.millimetres;
            changed = true;
        }
    }
    return changed;
}

bool ghost_row(std::uint8_t& strength) {
    static constexpr Choice STRENGTHS[] = {
        {"Off", 0, {}}, {"Low", 1, {}}, {"Medium", 2, {}}, {"High", 3, {}}};
    // Grouped so that the hover text below answers over the caption and all the buttons.
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Leave out what moved");
    ImGui::SameLine();
    const bool changed = small_value_row(STRENGTHS, strength);
    ImGui::EndGroup();
    shell::hover_text(
        "People walking, leaves, water: each part is taken from one exposure where they "
        "differ, so they don't show twice");
    return changed;
}

bool projection_row(std::uint8_t& projection) {
    static constexpr Choice PROJECTIONS[] = {
        {"Cylindrical", 0, "For a wide view: upright lines stay straight"},
        {"Spherical", 1, "For a very wide or tall view, all round"},
        {"Perspective", 2, "Every straight line straight: for buildings, not too wide"}};
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Drawn on");
    ImGui::SameLine();
    return small_value_row(PROJECTIONS, projection);
}

}  // namespace orvan::choices
