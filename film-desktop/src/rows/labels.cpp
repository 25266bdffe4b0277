/*
 * Turns a setting's slot into the name and track colours shown for it. The lookup searches a fixed
 * table by byte offset, then builds a name from band and channel for the colour mixer's slots, and
 * returns nothing for the rest. Colours are handed out as spans over the constant arrays here, so
 * a label's stops stay valid for the whole run, while its name is a string of its own. All of it
 * leans on the layout of EditParams: the table follows a moved field through offsetof, but the
 * mixer part needs its bands in a fixed order.
 */
#include "rows/labels.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>

#include "edit/settings/params.h"
#include "sliders/colours.h"

namespace orvan::rows {

namespace {

using sliders::ColourStop;
using sliders::rgba;

// Each stop pairs a position with a colour, and positions run from 0 to 1 without ever going back.
// These arrays need static storage, because the table and the returned labels only point at them.
constexpr std::array<ColourStop, 2> LUMINANCE = {{{0, rgba(0x0d0a08ff)}, {1, rgba(0xf3e6d0ff)}}};
// The middle stop has the same colour as the middle of TINT, so the two tracks agree half way
// along; change both together.
constexpr std::array<ColourStop, 3> WARMTH = {
    {{0, rgba(0x4f7fd0ff)}, {0.5f, rgba(0xcfc6b8ff)}, {1, rgba(0xe0923cff)}}};
constexpr std::array<ColourStop, 3> TINT = {
    {{0, rgba(0x4fa860ff)}, {0.5f, rgba(0xcfc6b8ff)}, {1, rgba(0xc65aa8ff)}}};
// The first two stops share a colour, which keeps the track flat up to 0.3. Two different colours
// then share position 0.5, making a hard edge there instead of a blend, so the order of those two
// stops matters.
constexpr std::array<ColourStop, 7> CONTRAST = {{{0, rgba(0x7d7064ff)},
                                                 {0.3f, rgba(0x7d7064ff)},
                                                 {0.5f, rgba(0x14110eff)},
                                                 {0.5f, rgba(0xf3e6d0ff)},
                                                 {0.75f, rgba(0x14110eff)},
                                                 {0.75f, rgba(0x14110eff)},
                                                 {1, rgba(0xf3e6d0ff)}}};
constexpr std::array<ColourStop, 2> SATURATION = {{{0, rgba(0x8a8580ff)}, {1, rgba(0xd8643aff)}}};
// The first and last stops are the same colour because hue is a circle and both ends mean the same
// hue; a change to one needs the same change to the other. The stops between lie at about sixths
// of the track.
constexpr std::array<ColourStop, 7> HUE = {{{0, rgba(0xd8483aff)},
                                            {0.17f, rgba(0xd8b23aff)},
                                            {0.33f, rgba(0x5cb85aff)},
                                            {0.5f, rgba(0x3ab8b0ff)},
                                            {0.67f, rgba(0x4a6cd8ff)},
                                            {0.83f, rgba(0xb04ad0ff)},
                                            {1, rgba(0xd8483aff)}}};
// The two ends are the ends of LUMINANCE, with one more colour set between them at 0.5.
constexpr std::array<ColourStop, 3> VIGNETTE = {
    {{0, rgba(0x0d0a08ff)}, {0.5f, rgba(0x7d7064ff)}, {1, rgba(0xf3e6d0ff)}}};
constexpr std::array<ColourStop, 2> DARK = {{{0, rgba(0x0d0a08ff)}, {1, rgba(0x5c4d40ff)}}};
constexpr std::array<ColourStop, 2> LIGHT = {{{0, rgba(0xa89880ff)}, {1, rgba(0xfff8eaff)}}};
constexpr std::array<ColourStop, 2> CHROME = {{{0, rgba(0xd88a5aff)}, {1, rgba(0x8a2a1aff)}}};
// HALATION and DIFFUSION begin with the same colour and differ only at the far end.
constexpr std::array<ColourStop, 2> HALATION = {{{0, rgba(0x342a22ff)}, {1, rgba(0xe0452aff)}}};
constexpr std::array<ColourStop, 2> DIFFUSION = {{{0, rgba(0x342a22ff)}, {1, rgba(0xe8dcc8ff)}}};

// Entries are found by offset, so their order does not affect which name a slot gets, as long as
// no field is entered twice; with a repeat the first would win. The array size has to match the
// number of entries: one too many does not compile, but one too few leaves a blank entry with an
// empty name and offset 0. Empty braces mean that the setting has a name but no colours for its
// track. The mixer's bands are left out, since setting_label_at works out their names.
const std::array<LabelEntry, 106> TABLE = {{
    {"Exposure", offsetof(EditParams, exposure_ev), LUMINANCE},
    {"Temperature", offsetof(EditParams, temperature), WARMTH},
    {"Tint", offsetof(EditParams, tint), TINT},
    {"Contrast", offsetof(EditParams, contrast), CONTRAST},
    {"Saturation", offsetof(EditParams, saturation), SATURATION},
    {"Highlight roll-off", offsetof(EditParams, white_point), {}},
    {"Shadow tone hue", offsetof(EditParams, shadow_hue), HUE},
    {"Shadow tone", offsetof(EditParams, shadow_strength), {}},
    {"Highlight tone hue", offsetof(EditParams, highlight_hue), HUE},
    {"Highlight tone", offsetof(EditParams, highlight_strength), {}},
    {"Vignette", offsetof(EditParams, vignette_amount), VIGNETTE},
    {"Vignette midpoint", offsetof(EditParams, vignette_midpoint), {}},
    {"Grain", offsetof(EditParams, grain_amount), {}},
    {"Grain size", offsetof(EditParams, grain_size), {}},
    {"Fade", offsetof(EditParams, fade), {}},
    {"Shadows", offsetof(EditParams, shadows), DARK},
    {"Highlights", offsetof(EditParams, highlights), LIGHT},
    {"Colour chrome", offsetof(EditParams, color_chrome), CHROME},
    {"LUT strength", offsetof(EditParams, lut_strength), {}},
    {"Film amount", offsetof(EditParams, film_amount), {}},
    {"Push / pull", offsetof(EditParams, push_pull_stops), {}},
    {"Halation", offsetof(EditParams, halation_amount), HALATION},
    {"Halation radius", offsetof(EditParams, halation_radius), {}},
    {"Halation threshold", offsetof(EditParams, halation_threshold), {}},
    {"Sharpening", offsetof(EditParams, sharpen_amount), {}},
    {"Sharpen radius", offsetof(EditParams, sharpen_radius), {}},
    {"Sharpen masking", offsetof(EditParams, sharpen_masking), {}},
    {"Noise reduction", offsetof(EditParams, noise_luma), {}},
    {"Colour noise", offsetof(EditParams, noise_chroma), {}},
    {"Lights", offsetof(EditParams, lights), LIGHT},
    {"Whites", offsetof(EditParams, whites), LIGHT},
    {"Blacks", offsetof(EditParams, blacks), DARK},
    {"Texture", offsetof(EditParams, texture), {}},
    {"Clarity", offsetof(EditParams, clarity), {}},
    {"Dehaze", offsetof(EditParams, dehaze), {}},
    {"Graduated ND", offsetof(EditParams, grad_nd_stops), {}},
    {"ND edge position", offsetof(EditParams, grad_nd_position), {}},
    {"ND edge softness", offsetof(EditParams, grad_nd_softness), {}},
    {"Diffusion", offsetof(EditParams, diffusion_amount), DIFFUSION},
    {"Diffusion size", offsetof(EditParams, diffusion_radius), {}},
    {"Light leak", offsetof(EditParams, leak_amount), {}},
    {"Leak shape", offsetof(EditParams, leak_seed), {}},
    {"Filter hue", offsetof(EditParams, filter_hue), HUE},
    {"Filter strength", offsetof(EditParams, filter_strength), {}},
    {"Vibrance", offsetof(EditParams, vibrance), SATURATION},
    {"Shadows hue", offsetof(EditParams, grade_shadow_hue), HUE},
    {"Shadows saturation", offsetof(EditParams, grade_shadow_sat), {}},
    {"Shadows luminance", offsetof(EditParams, grade_shadow_lum), LUMINANCE},
    {"Midtones hue", offsetof(EditParams, grade_midtone_hue), HUE},
    {"Midtones saturation", offsetof(EditParams, grade_midtone_sat), {}},
    {"Midtones luminance", offsetof(EditParams, grade_midtone_lum), LUMINANCE},
    {"Highlights hue", offsetof(EditParams, grade_highlight_hue), HUE},
    {"Highlights saturation", offsetof(EditParams, grade_highlight_sat), {}},
    {"Highlights luminance", offsetof(EditParams, grade_highlight_lum), LUMINANCE},
    {"Global hue", offsetof(EditParams, grade_global_hue), HUE},
    {"Global saturation", offsetof(EditParams, grade_global_sat), {}},
    {"Global luminance", offsetof(EditParams, grade_global_lum), LUMINANCE},
    {"Grading blending", offsetof(EditParams, grade_blending), {}},
    {"Grading balance", offsetof(EditParams, grade_balance), {}},
    {"Shadows tint", offsetof(EditParams, calib_shadow_tint), TINT},
    {"Red primary hue", offsetof(EditParams, calib_red_hue), {}},
    {"Red primary saturation", offsetof(EditParams, calib_red_sat), {}},
    {"Green primary hue", offsetof(EditParams, calib_green_hue), {}},
    {"Green primary saturation", offsetof(EditParams, calib_green_sat), {}},
    {"Blue primary hue", offsetof(EditParams, calib_blue_hue), {}},
    {"Blue primary saturation", offsetof(EditParams, calib_blue_sat), {}},
    {"Black & white", offsetof(EditParams, monochrome), {}},
    {"B&W red", offsetof(EditParams, gray_red), LUMINANCE},
    {"B&W orange", offsetof(EditParams, gray_orange), LUMINANCE},
    {"B&W yellow", offsetof(EditParams, gray_yellow), LUMINANCE},
    {"B&W green", offsetof(EditParams, gray_green), LUMINANCE},
    {"B&W aqua", offsetof(EditParams, gray_aqua), LUMINANCE},
    {"B&W blue", offsetof(EditParams, gray_blue), LUMINANCE},
    {"B&W purple", offsetof(EditParams, gray_purple), LUMINANCE},
    {"B&W magenta", offsetof(EditParams, gray_magenta), LUMINANCE},
    {"Vignette style", offsetof(EditParams, vignette_style), {}},
    {"Vignette roundness", offsetof(EditParams, vignette_roundness), {}},
    {"Vignette feather", offsetof(EditParams, vignette_feather), {}},
    {"Vignette highlights", offsetof(EditParams, vignette_highlights), {}},
    {"Grain roughness", offsetof(EditParams, grain_roughness), {}},
    {"Lens profile", offsetof(EditParams, lens_profile), {}},
    {"Profile distortion", offsetof(EditParams, lens_distortion), {}},
    {"Profile vignetting", offsetof(EditParams, lens_vignetting), {}},
    {"Remove chromatic aberration", offsetof(EditParams, lens_ca), {}},
    {"Manual distortion", offsetof(EditParams, lens_manual_distortion), {}},
    {"Lightroom's colour mixer", offsetof(EditParams, lightroom_mixer), {}},
    {"Film softness", offsetof(EditParams, film_softness), {}},
    {"Film size (mm)", offsetof(EditParams, film_frame), {}},
    {"Layer effect", offsetof(EditParams, layer_effect), {}},
    {"Layer reach", offsetof(EditParams, layer_reach), {}},
    {"Silver in the film", offsetof(EditParams, film_silver), {}},
    {"Silver in the print", offsetof(EditParams, print_silver), {}},
    {"Light on the film (K)", offsetof(EditParams, film_light), {}},
    {"Crossover", offsetof(EditParams, crossover), WARMTH},
    {"Crossover tint", offsetof(EditParams, crossover_tint), TINT},
    {"Tired developer", offsetof(EditParams, exhaustion), {}},
    {"Print or scan sharpness", offsetof(EditParams, scan_sharpness), {}},
    {"Enlarger mist", offsetof(EditParams, print_diffusion), {}},
    {"Diffusion filter", offsetof(EditParams, diffusion_kind), {}},
    {"Glow warmth", offsetof(EditParams, diffusion_warmth), WARMTH},
    {"Halation: brighter lamps", offsetof(EditParams, halation_lights), HALATION},
    {"Print brightness", offsetof(EditParams, print_exposure), LUMINANCE},
    {"Paper contrast", offsetof(EditParams, print_contrast), CONTRAST},
    {"Print warmth", offsetof(EditParams, print_warmth), WARMTH},
    {"Print tint", offsetof(EditParams, print_tint), TINT},
    {"Print pre-flash", offsetof(EditParams, print_flash), {}},
}};

// The order is that of the bands in EditParams, because a band's position here is computed from
// the slot. The assertion below checks only where the first and last bands lie, so a swap among
// those between would give wrong names without an error.
constexpr std::array<std::string_view, 8> BANDS = {"Red",  "Orange", "Yellow", "Green",
                                                   "Aqua", "Blue",   "Purple", "Magenta"};
// The order is that of the four floats within a band.
constexpr std::array<std::string_view, 4> CHANNELS = {"Hue", "Saturation", "Luminance",
                                                      "Hue, light vs dark"};
// Dividing a byte offset by 4, the size of one float, gives the slot.
constexpr std::uint32_t FIRST_BAND_SLOT = offsetof(EditParams, red) / 4;
// Four channels for each of 8 bands make 32 slots, so the mixer covers slots 24 to 55.
constexpr std::uint32_t BAND_SLOTS = 4 * BANDS.size();
// Pins the mixer's place in the record: red has to start at slot 24 and magenta's fourth channel
// has to be slot 55, which is 24 + 32 − 1. Fields inserted before or among the bands stop the
// build here instead of shifting the names.
static_assert(FIRST_BAND_SLOT == 24 && offsetof(EditParams, magenta) / 4 + 3 == 55);

}  // namespace

// A caller that walks this table does not meet the mixer's slots; those have names only through
// setting_label_at.
std::span<const LabelEntry> label_table() { return TABLE; }
std::span<const sliders::ColourStop> hue_stops() { return HUE; }

std::optional<SettingLabel> setting_label_at(std::uint32_t slot) {
    for (const LabelEntry& e : TABLE)
        if (e.offset == std::size_t{slot} * 4) return SettingLabel{std::string(e.name), e.stops};
    // The table is tried first, and a slot gets here only when no entry has its offset. The upper
    // bound is exclusive: slot 55 is still in the mixer and slot 56 is not.
    if (slot >= FIRST_BAND_SLOT && slot < FIRST_BAND_SLOT + BAND_SLOTS) {
        // Slot 38 is 14 past the first, so its band is 14 / 4 = 3, Green, and its channel is 38 %
        // 4 = 2, Luminance. The channel can be taken from the slot itself only because the first
        // band slot, 24, is a multiple of 4.
        const std::uint32_t band = (slot - FIRST_BAND_SLOT) / 4, channel = slot % 4;
        SettingLabel label{fmt::format("{} {}", BANDS[band], CHANNELS[channel]), {}};
        // The whole name is compared, so the fourth channel, "Hue, light vs dark", gets no stops
        // although it also begins with "Hue".
        if (CHANNELS[channel] == "Hue") label.stops = HUE;
        return label;
    }
    return std::nullopt;
}

}  // namespace orvan::rows
