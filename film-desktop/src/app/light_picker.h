#pragma once
// The light picker: the light the photo was taken in, as the film would
// have seen it. A film is made for one light (daylight film for about
// 5500 K, film for lamps for about 3200 K); a value of 0 or below means
// "what the film is made for" and keeps the photo's own white balance. The
// inspector owns the value it edits.

#include <array>
#include <string>
#include <string_view>

namespace orvan::light {

struct PresetLight {
    std::string_view name;
    float kelvin;
};
inline constexpr std::array<PresetLight, 7> PRESET_LIGHTS = {{
    {"Candlelight", 1900},
    {"Household bulbs", 2700},
    {"Studio lamps", 3200},
    {"Low sun", 4300},
    {"Daylight", 5500},
    {"Cloudy", 6500},
    {"Shade", 7500},
}};

// "lamps" for a film made for a light below 4000 K, else "daylight".
std::string_view film_word(float film_kelvin);

// The text of a value: "What it's made for ({})" at 0 or below; a preset's
// name and kelvin ("Daylight, 5500 K") within 1 K of it; else the value
// rounded, with " K".
std::string value_text(float value, float film_kelvin);

// The drop-down "Light" over the value; true when a choice changed it in
// this frame.
bool light_picker(float& value, float film_kelvin);

}  // namespace orvan::light
