/*
 * Draws the Film section's controls with ImGui and writes what the user sets straight into
 * app.settings. Each call draws its rows again and returns whether a value changed, which leaves
 * the caller to act on it. The stock comes from App::stock_in_use; where that's null the built-in
 * slide stands in, so the rows have a stock to ask what they can act on. App::view_mode_hints adds
 * the layout choice and notes for an open tool, and asks for the render itself.
 */
#include "app/film_picker/film_rows.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

#include "app/app.h"
#include "app/choices.h"
#include "app/develop/stack.h"
#include "app/light_picker.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "film/stock_file.h"
#include "persist/settings_folder.h"
#include "rows/setting_row.h"
#include "strip/strip.h"

namespace orvan {

// The look's own stock wins while it's switched on, even when that reference is null; the picked
// stock isn't a fallback for it.
StockRef App::stock_in_use() const {
    return look_stock && use_look_stock ? look_stock->stock : stock;
}

bool App::view_mode_hints() {
    bool changed = false;
    if (!active_tool || active_tool->kind == StripKind::nine_ways) return false;
    strip::strip_layout_choice(strip_grid, changed);
    const StripKind kind = active_tool->kind;
    if (kind == StripKind::stocks || kind == StripKind::presets) {
        // The strip's own entries give the count once there are any. Until then the stock list
        // counts one extra, so 12 loaded stocks give 13.
        const std::size_t listed = kind == StripKind::stocks ? stocks.size() + 1 : presets.size();
        strip::strip_steps_hint(*this,
                                strip.sheet_entries.empty() ? listed : strip.sheet_entries.size());
    }
    // Written as a negation so that it's the exact opposite of the film_amount > 0 tests below,
    // NaN included.
    if (kind == StripKind::stocks && !(settings.film_amount > 0)) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::current().warning.vec4());
        ImGui::PushTextWrapPos(0);
        ImGui::TextUnformatted("Film amount is 0: shown at 100, picking a stock turns film on");
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    if (changed) needs_render = true;
    return changed;
}

}  // namespace orvan

namespace orvan::film_picker {

namespace {

using sliders::SliderSpec;

// The returned reference outlives the local s because the app holds the stock too, or because the
// slide is static. Use it within the frame, before the stock can change.
const FilmStock& in_use(const App& app) {
    const StockRef s = app.stock_in_use();
    static const FilmStock slide = FilmStock::built_in_slide();
    return s ? *s : slide;
}

bool film_size_box(float& film_frame) {
    bool changed = false;
    const std::string closed = film_size_text(film_frame);
    // Leaves 90 pixels beside the box but doesn't shrink it under 80: 300 available gives 210, 120
    // gives 80.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 90, 80.0f));
    if (widgets::begin_combo("Film size", closed)) {
        for (const choices::FilmSize& size : choices::FILM_SIZES) {
            const std::string name(size.label);
            // This compares exactly, while the closed text allows 0.05 mm. A value just off a
            // listed size shows that label with no row marked, and picking the row then counts as
            // a change.
            if (ImGui::Selectable(name.c_str(), film_frame == size.millimetres)) {
                if (film_frame != size.millimetres) changed = true;
                film_frame = size.millimetres;
            }
        }
        ImGui::EndCombo();
    }
    // The flag keeps the help available while the group around the box is disabled.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        widgets::hover_text(
            "How big the negative is. Grain, halation, softness and edges are sizes on the film: "
            "fine and smooth on a big one, coarse on a small one. Set the shape with Crop.");
    return changed;
}

}  // namespace

std::string film_size_text(float film_frame) {
    for (const choices::FilmSize& size : choices::FILM_SIZES)
        if (std::fabs(size.millimetres - film_frame) < 0.05f) return std::string(size.label);
    return fmt::format("{:.0f} mm", film_frame);
}

bool film_amount_row(App& app) {
    EditParams& s = app.settings;
    bool changed =
        rows::setting_row(s.film_amount, 0, SliderSpec::linear(0, 1), "Film amount").changed;
    // The amount row is drawn first, so raising it from 0 enables this group in the same frame.
    develop::enabled_group(s.film_amount > 0, [&] {
        // The |= evaluates its right side whatever changed holds, so a row is drawn even after
        // another one has changed; a short-circuiting || would drop it for that frame.
        changed |= rows::setting_row(s.push_pull_stops, 0, SliderSpec::units(-2, 3, 1, " stops"),
                                     "Push / pull")
                       .on_hover(
                           "Push (+): more contrast, weaker blacks. Pull (−): softer. "
                           "Middle grey stays the same.")
                       .changed;
        changed |= light::light_picker(s.film_light, in_use(app).balance_kelvin());
    });
    return changed;
}

bool film_development_rows(App& app) {
    EditParams& s = app.settings;
    // Looked up once for the groups below: the rows change settings, not the stock.
    const FilmStock& stock = in_use(app);
    bool changed = false;
    develop::enabled_group(s.film_amount > 0, [&] {
        changed |=
            rows::setting_row(s.film_softness, 0, SliderSpec::units(0, 2, 2, "×"), "Softness")
                .on_hover(
                    "How soft the film itself is: 1× is what its maker measured. Only "
                    "the finest detail changes, so look at 100%.")
                .changed;
        changed |= film_size_box(s.film_frame);
    });
    // These rows need the film on and a stock whose layers act on each other. Nothing here resets
    // the values, so they count again once a fitting stock is in use.
    develop::enabled_group(s.film_amount > 0 && stock.mixes_layers(), [&] {
        constexpr std::string_view why = "Only for colour films whose layers act on each other";
        changed |=
            rows::setting_row(s.layer_effect, 1, SliderSpec::units(0, 2, 2, "×"), "Layer effect")
                .on_hover(
                    "A film's colour layers hold each other back while they develop. "
                    "More: stronger colour and crisper edges. 1× is the film's own; "
                    "greys don't change.")
                .on_disabled_hover(why)
                .changed;
        changed |=
            rows::setting_row(s.layer_reach, 1, SliderSpec::units(0, 2, 2, "×"), "Layer reach")
                .on_hover("How far from an edge that shows. 0: colour only, no crisper edges.")
                .on_disabled_hover(why)
                .changed;
    });
    develop::enabled_group(s.film_amount > 0, [&] {
        changed |= rows::setting_row(s.film_silver, 0, SliderSpec::linear(0, 1), "Keep silver")
                       .on_hover(
                           "Bleach bypass: the film keeps its silver next to the dyes. Hard "
                           "contrast and bright, hard lights; for muted colour, keep it in "
                           "the print. A slide also gets darker: give it more Exposure.")
                       .changed;
        changed |= rows::setting_row(s.crossover, 0, SliderSpec::centred(-1, 0, 1), "Crossover")
                       .on_hover(
                           "The red layer steeper than the blue (+): warm highlights and cool "
                           "shadows; − the other way round. Middle grey stays grey.")
                       .changed;
        changed |=
            rows::setting_row(s.crossover_tint, 0, SliderSpec::centred(-1, 0, 1), "Crossover tint")
                .on_hover(
                    "The green layer against the others: + green highlights and "
                    "magenta shadows, − the other way round.")
                .changed;
    });
    // Goes by the kind of film, not by its layers: a negative whose layers don't mix still gets
    // this row.
    develop::enabled_group(s.film_amount > 0 && stock.kind == FilmKind::negative, [&] {
        changed |= rows::setting_row(s.exhaustion, 0, SliderSpec::linear(0, 1), "Tired developer")
                       .on_hover(
                           "A developer that's nearly used up: the densest parts of the "
                           "negative stop growing, so the bright parts are held back. Middle "
                           "grey stays.")
                       .on_disabled_hover("Only for negatives")
                       .changed;
    });
    return changed;
}

}  // namespace orvan::film_picker
