#pragma once
// The program's typefaces, compiled in: from Debian's font packages Inter
// (regular and semibold) for every ordinary text, JetBrains Mono for the
// monospace style, and DejaVu Sans merged into each for the symbols the
// pages draw (★ ▸ ◂ ↶ ↷ ● ✕ …); Space Grotesk, fetched by scripts/deps, for
// the wordmark. Dear ImGui 1.86 bakes each font at fixed sizes into one
// atlas, so every (family, size) pair the pages use is baked when the fonts
// are installed; `get` gives the nearest baked size.

#include <cstdint>
#include <span>
#include <string_view>

struct ImFont;
struct ImFontAtlas;

namespace orvan::fonts {

enum class Family : std::uint8_t { proportional, semibold, monospace, space_grotesk };

// The text styles' sizes in points: the desktop's are the toolkit's
// defaults; the phone layout sets its own each frame.
struct TextSizes {
    float heading = 18, body = 13, button = 13, monospace = 12, small = 10;
    bool operator==(const TextSizes&) const = default;
};
inline constexpr TextSizes DESKTOP_TEXT{};
inline constexpr TextSizes PHONE_TEXT{22, 16, 16, 14, 12};
void set_text_sizes(const TextSizes& sizes);
const TextSizes& text_sizes();
// The desktop's sizes, for the code that only the desktop runs.
inline constexpr float BODY = DESKTOP_TEXT.body;

// The sizes baked for each family.
std::span<const float> sizes(Family family);

// The embedded font files by name: "inter", "inter_semibold",
// "jetbrains_mono", "dejavu_sans", "space_grotesk"; empty for any other
// name.
std::span<const std::uint8_t> data(std::string_view name);

// Symbols the pages draw that the text fonts may lack.
std::span<const char32_t> symbols();

// Builds the atlas of the current Dear ImGui context with every family at
// every size (Inter at BODY becomes the default font). Must run outside a
// frame (before NewFrame); the renderer's font texture is then rebuilt by
// the caller. Calling it again does nothing.
void install();
bool installed();
// The phone configuration's fonts: none of the program's own typefaces, but
// a font that covers the texts (Dear ImGui's built-in one is ASCII only):
// DejaVu Sans at each of the phone's text sizes, the body size first (the
// default font). Outside a frame, like `install`.
void install_default();
// Forgets the baked fonts (their context is being destroyed); with an
// atlas, only the fonts baked into it.
void forget();
void forget(const ImFontAtlas* atlas);

// The family at the baked size nearest `size`; without the fonts (the
// phone configuration) DejaVu Sans at the phone's size nearest `size`, or
// the context's default font when those are not baked either.
ImFont* get(Family family, float size);

}  // namespace orvan::fonts
