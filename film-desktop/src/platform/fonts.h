#pragma once
// The program's typefaces, compiled in from Debian's font packages: Inter
// (regular and semibold) for every ordinary text, JetBrains Mono for the
// monospace style, and DejaVu Sans merged into each for the symbols the
// pages draw (★ ▸ ◂ ↶ ↷ ● ✕ …). Dear ImGui 1.86 bakes each font at fixed
// sizes into one atlas, so every (family, size) pair the pages use is baked
// when the fonts are installed; `get` gives the nearest baked size.
// Space Grotesk is not packaged: the wordmark takes its fallback, the strong
// monospace style.

#include <cstdint>
#include <span>
#include <string_view>

struct ImFont;

namespace orvan::fonts {

enum class Family : std::uint8_t { proportional, semibold, monospace };

// The text styles' sizes in points (the toolkit's defaults, unchanged).
inline constexpr float BODY = 13;
inline constexpr float BUTTON = 13;
inline constexpr float HEADING = 18;
inline constexpr float MONOSPACE = 12;
inline constexpr float SMALL = 10;

// The sizes baked for each family.
std::span<const float> sizes(Family family);

// The embedded font files by name: "inter", "inter_semibold",
// "jetbrains_mono", "dejavu_sans"; empty for any other name.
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
// a default font that covers the texts (Dear ImGui's built-in one is ASCII
// only): DejaVu Sans at `size`. Outside a frame, like `install`.
void install_default(float size);
// Forgets the baked fonts (their context is being destroyed).
void forget();

// The family at the baked size nearest `size`; the context's default font
// when the fonts are not installed (the phone configuration).
ImFont* get(Family family, float size);

}  // namespace orvan::fonts
