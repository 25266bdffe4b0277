// Grain and halation.

#include <imgui.h>

#include <array>

#include "app/app.h"
#include "app/develop/bodies.h"
#include "app/develop/hint_line.h"
#include "app/develop/stack.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "film/stock.h"
#include "rows/row_memory.h"
#include "rows/setting_row.h"

namespace orvan::develop {

namespace {

using sliders::SliderSpec;

// Each row ties a label to a member of EditParams through a member pointer, so rows::setting_rows
// can draw and edit the whole table for whichever EditParams it is given. Adding a setting here
// does not add it to the reset in grain_section, which lists its fields one by one.
constexpr std::array<rows::Row, 3> GRAIN = {{
    {"Amount", &EditParams::grain_amount, SliderSpec::linear(0, 1),
     "Film off: noise on brightness. Film on: grain comes from the stock, strongest in mid-tones "
     "(50 = the stock's own grain)."},
    {"Size", &EditParams::grain_size, SliderSpec::units(0.5f, 4, 2, "×")},
    {"Roughness", &EditParams::grain_roughness, SliderSpec::linear(0, 1),
     "0 = even, fine grain; 100 = clumpy, irregular grain"},
}};

constexpr std::array<rows::Row, 1> HALATION_AMOUNT = {{
    {"Amount", &EditParams::halation_amount, SliderSpec::linear(0, 1)},
}};

constexpr std::array<rows::Row, 1> BRIGHTER_LAMPS = {{
    {"Brighter lamps", &EditParams::halation_lights, SliderSpec::units(0, 8, 1, " stops"),
     "A camera cuts lamps and the sun off at white. This gives them their light back, for the "
     "glow only."},
}};

constexpr std::array<rows::Row, 2> GLOW = {{
    {"Radius", &EditParams::halation_radius, SliderSpec::units(2, 100, 0, " px")},
    {"Threshold", &EditParams::halation_threshold, SliderSpec::units(0, 6, 1, " stops"),
     "Only light this many stops over middle grey glows"},
}};

// Amount is drawn in both cases; only the rows under it depend on the stock. The caller gets back
// whether anything was edited and asks for the render itself.
bool halation_rows(EditParams& s, bool base_reflection) {
    theme::section_heading("Halation");
    hint_line(
        base_reflection
            ? "Light that bounces off the back of the film. The film sets its size, colour and "
              "strength."
            : "Red glow around bright lights. The stock sets its colour and strength.");
    // The grain table has an "Amount" row too, and ImGui tells widgets apart by label within the
    // ID scope. Nothing may return before the matching PopID.
    ImGui::PushID("halation");
    bool changed = rows::setting_rows(s, HALATION_AMOUNT);
    if (base_reflection) {
        // The row shows the radius as a multiple of the film's own size.
        const float own = EditParams::defaults().halation_radius;
        // The setting itself stays in pixels. With a default of 20, a stored 30 shows as 1.5×, and
        // dragging the row to 2× stores 40.
        float multiple = s.halation_radius / own;
        if (rows::setting_row(multiple, 1, SliderSpec::units(0.25f, 5, 2, "×"), "Size")
                .on_hover("1× is the film's own, at the film size chosen under Film.")
                .changed) {
            // Written back only on a change, so that dividing and multiplying on every frame
            // cannot nudge the stored radius by a rounding error.
            s.halation_radius = own * multiple;
            changed = true;
        }
        changed |= rows::setting_rows(s, BRIGHTER_LAMPS);
    } else {
        changed |= rows::setting_rows(s, GLOW);
    }
    ImGui::PopID();
    return changed;
}

}  // namespace

void grain_section(App& app) {
    EditParams& s = app.settings;
    if (!row_memory::desktop_rows()) theme::section_heading("Grain");
    ImGui::PushID("grain");
    bool changed = rows::setting_rows(s, GRAIN);
    ImGui::PopID();
    if (widgets::clickable_row("Reset grain")) {
        s.grain_amount = 0;
        s.grain_size = 1;
        s.grain_roughness = 0.5f;
        changed = true;
    }
    if (changed) app.needs_render = true;
}

void halation_section(App& app) {
    EditParams& s = app.settings;
    const bool film_on = s.film_amount > 0;
    const StockRef stock = app.stock_in_use();
    // The stock reference may be empty, so it is tested before its base is read.
    const bool base_reflection = stock && stock->base > 0;
    bool changed = false;
    // With the film off the rows are disabled, but the reset below stands outside the group and
    // still works.
    enabled_group(film_on, [&] { changed = halation_rows(s, base_reflection); });
    if (widgets::clickable_row("Reset halation")) {
        // All four fields are reset, including those whose rows the present stock does not show.
        s.halation_amount = 0;
        s.halation_radius = 20;
        s.halation_threshold = 2.5f;
        s.halation_lights = 0;
        changed = true;
    }
    if (changed) app.needs_render = true;
}

}  // namespace orvan::develop
