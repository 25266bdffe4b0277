/*
 * Bakes the embedded typefaces into the current context's atlas and finds the baked font nearest a
 * wanted size. There are two configurations, filled by `install` and `install_default`, each with
 * a map of fonts and the atlas they belong to. `get` compares that atlas with the current
 * context's before it uses a map, because the fonts are owned by the atlas and die with it. The
 * state is global and has no lock.
 */
#include "platform/fonts.h"

#include <imgui.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>

extern "C" {
// Each pair marks the first byte of an embedded font and the place just past its last, so the
// length is the difference of the two.
extern const std::uint8_t orvan_font_inter[], orvan_font_inter_end[];
extern const std::uint8_t orvan_font_inter_semibold[], orvan_font_inter_semibold_end[];
extern const std::uint8_t orvan_font_jetbrains_mono[], orvan_font_jetbrains_mono_end[];
extern const std::uint8_t orvan_font_dejavu_sans[], orvan_font_dejavu_sans_end[];
extern const std::uint8_t orvan_font_space_grotesk[], orvan_font_space_grotesk_end[];
}

namespace orvan::fonts {

namespace {

// Sizes are whole numbers because the maps key them as int: 12.5 would share the key of 12 and
// never be baked. They ascend, which decides ties in `get`.
constexpr std::array<float, 10> PROPORTIONAL_SIZES = {10, 11, 12, 13, 14, 15, 16, 18, 20, 22};
constexpr std::array<float, 6> SEMIBOLD_SIZES = {12, 13, 14, 16, 18, 22};
constexpr std::array<float, 8> MONOSPACE_SIZES = {9, 10, 11, 12, 13, 14, 15, 18};
constexpr std::array<float, 1> SPACE_GROTESK_SIZES = {15};  // the wordmark's

constexpr std::array<char32_t, 33> SYMBOLS = {
    U'★', U'☆', U'▸', U'◂', U'▾', U'▴', U'↶', U'↷', U'●', U'○', U'✕',
    U'✓', U'·', U'×', U'—', U'–', U'…', U'←', U'→', U'↑', U'↓', U'°',
    U'±', U'−', U'⅓', U'⅔', U'⟳', U'◀', U'▶', U'⏎', U'■', U'☰', U'⬆',
};

// Latin with its supplements, general punctuation, letter-like symbols and
// number forms (the thirds of a stop: ⅓ ⅔), the minus sign, and the blocks
// of the symbols (arrows, the return key's ⏎, geometric shapes,
// miscellaneous symbols, dingbats, the supplemental arrows and the phone
// library's ⬆). The fractions and the minus are in the symbols too, for the
// monospace font, which lacks them. What a text face lacks comes from DejaVu.
const ImWchar TEXT_RANGES[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF,
                               0x2100, 0x218F, 0x2212, 0x2212, 0};
// Pairs of first and last code point, ended by 0. The atlas keeps the pointer and reads it in
// `Build`, so the table has to be static.
const ImWchar SYMBOL_RANGES[] = {0x00B0, 0x00B1, 0x00B7, 0x00B7, 0x00D7, 0x00D7, 0x2150, 0x218F,
                                 0x2190, 0x21FF, 0x2212, 0x2212, 0x23CE, 0x23CE, 0x2500, 0x25FF,
                                 0x2600, 0x26FF, 0x2700, 0x27FF, 0x2B00, 0x2B1A, 0};

std::map<std::pair<Family, int>, ImFont*>& baked() {
    static std::map<std::pair<Family, int>, ImFont*> fonts;
    return fonts;
}
// The atlas the `baked` fonts live in, or null when there are none. It is compared by address and
// never dereferenced.
ImFontAtlas* baked_atlas = nullptr;

// The phone's DejaVu Sans by size, and the atlas they belong to.
std::map<int, ImFont*>& defaults() {
    static std::map<int, ImFont*> fonts;
    return fonts;
}
ImFontAtlas* default_atlas = nullptr;

// Only a record of the sizes in use: setting it bakes nothing, and `get` does not read it.
TextSizes current_sizes = DESKTOP_TEXT;

// Adds one text face at one size with the symbols merged in. Nothing is rasterised until the atlas
// is built.
ImFont* add(ImFontAtlas* atlas, std::span<const std::uint8_t> font, float size) {
    ImFontConfig config;
    // The bytes are part of the program, so the atlas must not free them. The const_cast below is
    // there only because the toolkit takes a non-const pointer.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    config.OversampleV = 1;
    ImFont* f =
        atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(font.data()),
                                    static_cast<int>(font.size()), size, &config, TEXT_RANGES);
    // Merge mode puts the glyphs into the font added just before, so no other font may be added
    // between the two calls. A glyph the text face already has is kept, and DejaVu fills the gaps.
    ImFontConfig merge;
    merge.FontDataOwnedByAtlas = false;
    merge.MergeMode = true;
    const auto symbols = data("dejavu_sans");
    atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(symbols.data()),
                                static_cast<int>(symbols.size()), size, &merge, SYMBOL_RANGES);
    return f;
}

std::string_view file_of(Family family) {
    switch (family) {
        case Family::semibold:
            return "inter_semibold";
        case Family::monospace:
            return "jetbrains_mono";
        case Family::space_grotesk:
            return "space_grotesk";
        default:
            return "inter";
    }
}

}  // namespace

void set_text_sizes(const TextSizes& sizes) { current_sizes = sizes; }
const TextSizes& text_sizes() { return current_sizes; }

std::span<const float> sizes(Family family) {
    switch (family) {
        case Family::semibold:
            return SEMIBOLD_SIZES;
        case Family::monospace:
            return MONOSPACE_SIZES;
        case Family::space_grotesk:
            return SPACE_GROTESK_SIZES;
        default:
            return PROPORTIONAL_SIZES;
    }
}

std::span<const std::uint8_t> data(std::string_view name) {
    if (name == "inter") return {orvan_font_inter, orvan_font_inter_end};
    if (name == "inter_semibold") return {orvan_font_inter_semibold, orvan_font_inter_semibold_end};
    if (name == "jetbrains_mono") return {orvan_font_jetbrains_mono, orvan_font_jetbrains_mono_end};
    if (name == "dejavu_sans") return {orvan_font_dejavu_sans, orvan_font_dejavu_sans_end};
    if (name == "space_grotesk") return {orvan_font_space_grotesk, orvan_font_space_grotesk_end};
    return {};
}

std::span<const char32_t> symbols() { return SYMBOLS; }

// The context is tested before `GetIO`, which may not be called without one. With another context
// current this is false, even though fonts are baked for the first.
bool installed() {
    return baked_atlas != nullptr && ImGui::GetCurrentContext() &&
           baked_atlas == ImGui::GetIO().Fonts;
}

void forget() {
    baked_atlas = nullptr;
    baked().clear();
    default_atlas = nullptr;
    defaults().clear();
}

// Clears a configuration only if it lives in this atlas, so destroying one context leaves the
// fonts of another usable.
void forget(const ImFontAtlas* atlas) {
    if (baked_atlas == atlas) {
        baked_atlas = nullptr;
        baked().clear();
    }
    if (default_atlas == atlas) {
        default_atlas = nullptr;
        defaults().clear();
    }
}

void install() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (baked_atlas == atlas) return;
    // Destroys the fonts the atlas held, so pointers taken from it earlier are dead from here on.
    atlas->Clear();
    baked().clear();
    // The body font first: the atlas's first font is the default.
    baked()[{Family::proportional, static_cast<int>(BODY)}] = add(atlas, data("inter"), BODY);
    for (Family family :
         {Family::proportional, Family::semibold, Family::monospace, Family::space_grotesk})
        for (float size : sizes(family)) {
            auto& slot = baked()[{family, static_cast<int>(size)}];
            // The body font already fills the slot for proportional 13, so the loop passes over it
            // instead of baking it twice.
            if (!slot) slot = add(atlas, data(file_of(family)), size);
        }
    atlas->Build();
    // Set last: until then `installed` is false and `get` does not look into the map.
    baked_atlas = atlas;
}

// Unlike `install`, this rebuilds on every call, and it forgets both configurations because the
// atlas it clears may hold either.
void install_default() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    forget();
    const auto dejavu = data("dejavu_sans");
    const TextSizes& phone = PHONE_TEXT;
    for (float size : {phone.body, phone.heading, phone.button, phone.monospace, phone.small}) {
        auto& slot = defaults()[static_cast<int>(size)];
        // Body and button are both 16 on the phone, so the five styles 16, 22, 16, 14, 12 give
        // four fonts.
        if (slot) continue;
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        slot = atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(dejavu.data()),
                                           static_cast<int>(dejavu.size()), size, &config,
                                           TEXT_RANGES);
        // The same file again, for the symbol blocks that the text ranges leave out.
        ImFontConfig merge = config;
        merge.MergeMode = true;
        atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(dejavu.data()),
                                    static_cast<int>(dejavu.size()), size, &merge, SYMBOL_RANGES);
    }
    atlas->Build();
    default_atlas = atlas;
}

// The result may be null: that happens when nothing is baked for the current atlas and it has no
// fonts at all.
ImFont* get(Family family, float size) {
    if (!installed()) {
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        if (default_atlas == atlas && !defaults().empty()) {
            ImFont* best = nullptr;
            float distance = 1e9f;
            // The map runs from small to large and only a strictly nearer size replaces the best,
            // so a tie goes to the smaller: 13 lies 1 from both 12 and 14 and gives 12.
            for (const auto& [s, font] : defaults())
                if (const float d = std::fabs(static_cast<float>(s) - size); d < distance) {
                    distance = d;
                    best = font;
                }
            return best;
        }
        return atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
    }
    ImFont* best = nullptr;
    float distance = 1e9f;
    // Ties again go to the smaller size: proportional 17 gives 16, not 18. A family with one size
    // gives it for any request. Each listed size was baked by `install`, so the lookup finds a
    // font.
    for (float s : sizes(family)) {
        const float d = std::fabs(s - size);
        if (d < distance) {
            distance = d;
            best = baked()[{family, static_cast<int>(s)}];
        }
    }
    return best;
}

}  // namespace orvan::fonts
