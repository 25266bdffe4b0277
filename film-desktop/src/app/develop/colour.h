#pragma once
// The Colour section's pieces other sections and the tests reach: the
// button choices that write a code into a setting (the colour mode here,
// the vignette style in the vignette section), the colour mixer's bands and
// Lightroom's hue reach per band.

#include <array>
#include <string_view>

namespace orvan::develop {

struct MixerBand {
    std::string_view label;
    float hue;  // degrees
};
inline constexpr std::array<MixerBand, 8> MIXER_BANDS = {{{"Red", 0},
                                                          {"Orange", 30},
                                                          {"Yellow", 60},
                                                          {"Green", 120},
                                                          {"Aqua", 180},
                                                          {"Blue", 240},
                                                          {"Purple", 270},
                                                          {"Magenta", 300}}};

struct HueLimits {
    float lower, upper;  // degrees
};
inline constexpr std::array<HueLimits, 8> LIGHTROOM_HUE_LIMITS = {{{-29.8f, 31.8f},
                                                                   {-25.3f, 25.3f},
                                                                   {-37.2f, 37.2f},
                                                                   {-64.9f, 64.9f},
                                                                   {-60.8f, 60.8f},
                                                                   {-45.3f, 45.3f},
                                                                   {-45.6f, 45.6f},
                                                                   {-28.9f, 28.9f}}};

// Whether the black-and-white part shows: any monochrome other than 0 (a
// look may hold a part-way value), so "Black & white" is selected with it.
bool black_and_white(float monochrome);

// "Colour" (0) and "Black & white" (1) on the row the caller opened.
void colour_mode_choice(float& monochrome, bool& changed);

// The vignette style read rounded: 2 colour priority, 3 paint overlay,
// anything else (NaN too) highlight priority, 1.
int vignette_style_of(float style);
// "Highlight priority" (1), "Colour priority" (2), "Paint overlay" (3).
void vignette_style_choice(float& style, bool& changed);

}  // namespace orvan::develop
