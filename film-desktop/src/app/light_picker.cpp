/*
 * Draws the drop-down for the light and puts its value into words. The closed box and the preset
 * rows both take their text from value_text, so a chosen preset reads the same in either place.
 * The caller's value is changed in place, and a change is found by comparing it with a copy taken
 * before drawing.
 */
#include "app/light_picker.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>

#include "app/widgets.h"

namespace orvan::light {

namespace {

constexpr const char* HOVER =
    "The light the photo was taken in, as the film would have seen it. Film is made for one "
    "light: daylight film turns orange under lamps, film for lamps turns blue in daylight. "
    "\"What it's made for\" keeps the photo's own white balance.";

std::string made_for(float film_kelvin) {
    return fmt::format("What it's made for ({})", film_word(film_kelvin));
}

// One entry of the list: selected when the value is exactly the entry's.
void entry(const std::string& label, float entry_value, float& value) {
    // The match is exact, while value_text allows 1 K: at 5500.4 the box reads "Daylight, 5500 K"
    // but no row is marked.
    if (ImGui::Selectable(label.c_str(), value == entry_value)) value = entry_value;
}

}  // namespace

std::string_view film_word(float film_kelvin) { return film_kelvin < 4000 ? "lamps" : "daylight"; }

std::string value_text(float value, float film_kelvin) {
    // Written as a negation so that NaN counts as unset too.
    if (!(value > 0)) return made_for(film_kelvin);
    for (const PresetLight& p : PRESET_LIGHTS)
        if (std::fabs(p.kelvin - value) < 1) return fmt::format("{}, {:.0f} K", p.name, p.kelvin);
    return fmt::format("{:.0f} K", std::round(value));
}

bool light_picker(float& value, float film_kelvin) {
    const float before = value;
    const std::string shown = value_text(value, film_kelvin);
    const bool open = widgets::begin_combo("Light", shown);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", HOVER);
    if (open) {
        entry(made_for(film_kelvin), 0, value);
        for (const PresetLight& p : PRESET_LIGHTS)
            entry(value_text(p.kelvin, film_kelvin), p.kelvin, value);
        ImGui::EndCombo();
    }
    // NaN never equals itself: a NaN value changes only when a choice is made.
    return !(value == before) && !(std::isnan(value) && std::isnan(before));
}

}  // namespace orvan::light
