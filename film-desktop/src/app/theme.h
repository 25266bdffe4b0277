#pragma once
// The three themes of the program, each a palette of thirteen colours over
// Dear ImGui's dark or light look, with square corners and no shadows, and
// the choice kept in settings/theme.txt. The index of the theme in use also
// lives in the GUI context's memory, so any drawing code can pick a
// theme-dependent colour without the application object (255: none applied
// yet, which every reader takes as theme 0).

#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orvan::theme {

inline constexpr std::uint8_t DUSK = 0, DAY = 1, GRANITE = 2;
inline constexpr std::uint8_t UNSET = 255;

inline constexpr std::array<std::string_view, 3> KEYS = {"orvan_dusk", "orvan_day", "granite"};
inline constexpr std::array<std::string_view, 3> LABELS = {"Orvan Dusk", "Orvan Day", "Granite"};

struct Rgb {
    std::uint8_t r, g, b;
    ImU32 u32(std::uint8_t alpha = 255) const { return IM_COL32(r, g, b, alpha); }
    ImVec4 vec4(float alpha = 1.0f) const {
        return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, alpha);
    }
};

struct Palette {
    Rgb accent, text, weak_text, line, panel, window, inactive_fill, hovered_fill, active_fill,
        faint_background, extreme_background, warning, error;
    bool dark;
};

// The palette of a theme index (anything above 2 gives Dusk's).
const Palette& palette(std::uint8_t index);
// The palette of the theme in use, from the GUI memory.
const Palette& current();

// The page colour of the central area (the extreme background).
inline Rgb page_colour(std::uint8_t index) { return palette(index).extreme_background; }

// Spacing every theme sets.
inline constexpr float SLIDER_LENGTH = 170;
inline constexpr float RAIL_THICKNESS = 4;
inline constexpr float MIN_INTERACT_HEIGHT = 22;

// settings/theme.txt
std::filesystem::path choice_path();
// The index in theme.txt: its whole text, white space around it ignored;
// 0 for a missing file or an unknown key.
std::uint8_t load_choice();
std::uint8_t choice_of_text(std::string_view text);
// Writes the key of the index as the file's whole content; a failure is
// ignored.
void save_choice(std::uint8_t index);

// Installs the theme into the current context's style and stores its index.
void apply(std::uint8_t index);
void store_index(std::uint8_t index);
std::uint8_t current_index();  // UNSET when none was applied

// Text helpers of the pages.
ImFont* semibold_heading(float size);
void section_heading(std::string_view text);
// The product's name in the accent colour, in Space Grotesk (its font:
// `wordmark_font`).
void wordmark();
ImFont* wordmark_font();

}  // namespace orvan::theme
