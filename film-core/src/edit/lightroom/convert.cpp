// The preset's tone, colour, effects, detail and lens settings converted
// into edit settings.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "edit/lightroom/import.h"
#include "support/numeric.h"

namespace orvan::lightroom {
namespace {

// A key read into a field as number / divisor + offset.
struct Scaled {
    std::string_view key;
    float EditParams::*field;
    float divisor;
    float offset = 0;
};

// A key that is missing or not finite leaves its field at the default, so one table can serve
// presets of any age. Values are not clamped here. With divisor 50 and offset 0.5, a GrainSize of
// 25 becomes 25 / 50 + 0.5 = 1.
void read_scaled(const LightroomSettings& s, EditParams& edit, std::span<const Scaled> table) {
    for (const Scaled& k : table)
        if (const auto v = s.finite_number(k.key)) edit.*k.field = *v / k.divisor + k.offset;
}

// The piecewise-linear knots at slider −100, −50, 0, 50, 100 at x = slider
// / 50 + 2, the end segments extended.
float knots(const std::array<float, 5>& k, float x) {
    // The index may not pass 3, because k[i + 1] is read from five knots. The fraction x − i is
    // not limited, which is what extends the end segments: temperature slider 120 gives x = 4.4, i
    // = 3 and 2.08 + 1.16 × 1.4 = 3.70.
    const std::size_t i = numeric::index_in(x, 3);
    return k[i] + (k[i + 1] - k[i]) * (x - static_cast<float>(i));
}

constexpr std::array<float, 5> kTemperatureKnots = {-7.88f, -3.04f, 0.0f, 2.08f, 3.24f};
constexpr std::array<float, 5> kTintKnots = {-1.61f, -0.63f, 0.0f, 0.68f, 2.15f};

struct Band {
    ColorBand EditParams::*band;
    float EditParams::*gray;
    // Both limits are positive magnitudes; the sign of the hue shift comes from the slider.
    float up;    // degrees at +100
    float down;  // degrees at −100
};
// Must keep the order of kBandNames: convert_colour uses one index for both arrays, so a swapped
// row would send one band's sliders to another.
constexpr std::array<Band, 8> kBands = {{
    {&EditParams::red, &EditParams::gray_red, 31.8f, 29.8f},
    {&EditParams::orange, &EditParams::gray_orange, 25.3f, 25.3f},
    {&EditParams::yellow, &EditParams::gray_yellow, 37.2f, 37.2f},
    {&EditParams::green, &EditParams::gray_green, 64.9f, 64.9f},
    {&EditParams::aqua, &EditParams::gray_aqua, 60.8f, 60.8f},
    {&EditParams::blue, &EditParams::gray_blue, 45.3f, 45.3f},
    {&EditParams::purple, &EditParams::gray_purple, 45.6f, 45.6f},
    {&EditParams::magenta, &EditParams::gray_magenta, 28.9f, 28.9f},
}};

struct Region {
    // Appended to "ColorGrade" and "SplitToning" to form the setting keys, so the spelling
    // matters.
    std::string_view name;
    float EditParams::*hue;
    float EditParams::*sat;
    float EditParams::*lum;
};
constexpr std::array<Region, 4> kRegions = {{
    {"Shadow", &EditParams::grade_shadow_hue, &EditParams::grade_shadow_sat, &EditParams::grade_shadow_lum},
    {"Midtone", &EditParams::grade_midtone_hue, &EditParams::grade_midtone_sat, &EditParams::grade_midtone_lum},
    {"Highlight", &EditParams::grade_highlight_hue, &EditParams::grade_highlight_sat,
     &EditParams::grade_highlight_lum},
    {"Global", &EditParams::grade_global_hue, &EditParams::grade_global_sat, &EditParams::grade_global_lum},
}};

// The second key counts only when the first has no finite number; a first value of 0 still wins.
std::optional<float> either(const LightroomSettings& s, const std::string& first, const std::string& second) {
    if (const auto v = s.finite_number(first)) return v;
    return s.finite_number(second);
}

// Incremental sliders win over absolute values, and absolute ones are read only under a custom
// white balance. When neither applies, temperature and tint keep their defaults.
void white_balance(const LightroomSettings& s, EditParams& edit,
                   std::vector<std::string>& not_carried) {
    const bool custom = custom_white_balance(s);
    // Both branches end on the same scale. Slider 30 gives x = 2.6 and 2.08 × 0.6 = 1.25; an
    // absolute 6500 K gives (181.82 − 153.85) / 49 = 0.57, so a higher kelvin value also moves the
    // setting up.
    if (const auto v = s.finite_number("IncrementalTemperature")) {
        edit.temperature = knots(kTemperatureKnots, *v / 50.0f + 2.0f);
    } else if (const auto k = s.finite_number("Temperature"); custom && k) {
        // Outside Lightroom's range the value is no temperature (a preset
        // holding "+8" meant a step): it would give a black picture.
        if (usable_kelvin(*k))
            // 181.81818 is 1 000 000 / 5500: 5500 K is neutral.
            edit.temperature = (181.81818f - 1'000'000.0f / *k) / 49.0f;
        else
            push_note_once(not_carried,
                           fmt::format("Temperature: {} K (outside 2000–50000 K)", *k));
    }
    // Holds a knot position, not a tint. An absolute tint of 30 becomes 20 on the slider scale, x
    // = 2.4, and then 0.68 × 0.4 = 0.27.
    std::optional<float> x;
    if (const auto v = s.finite_number("IncrementalTint"))
        x = *v / 50.0f + 2.0f;
    else if (const auto t = s.finite_number("Tint"); custom && t)
        x = *t * 0.6666667f / 50.0f + 2.0f;  // ±150 reaches the end knots
    if (x) edit.tint = knots(kTintKnots, *x);
}

void point_colour(const LightroomSettings& s, EditParams& edit, std::vector<std::string>& not_carried) {
    const LightroomList* items = s.list("PointColors");
    if (!items) return;
    const LightroomList* variances = s.list("ColorVariance");
    // The variance list is optional; without it an empty span is passed and the colours are still
    // read.
    const auto entries = point_colors(*items, variances ? std::span<const std::string>(*variances)
                                                        : std::span<const std::string>());
    // Unused swatches have already been left out, so an empty entry here is one that could not be
    // read. Several of them still give a single note.
    if (std::ranges::any_of(entries, [](const auto& e) { return !e.has_value(); }))
        push_note_once(not_carried, "Point Color");
    // Entries without any shift or variance are dropped before the count, so they neither take a
    // slot nor appear in the number of colours left over.
    const std::vector<PointColor> used = used_point_colors(entries);
    if (used.size() > PointColors::SLOTS)
        push_note_once(not_carried, fmt::format("Point Color: {} more colours", used.size() - PointColors::SLOTS));
    edit.point_colors = PointColors::from_list(used);
}

}  // namespace

// Both ends are included and NaN fails the comparison. As 0 is refused too, the division by the
// kelvin value in white_balance cannot divide by zero.
bool usable_kelvin(float kelvin) { return kelvin >= 2000 && kelvin <= 50000; }

// The match is exact, so a preset set to "As Shot" has its Temperature and Tint ignored even when
// they are present.
bool custom_white_balance(const LightroomSettings& settings) {
    const auto wb = settings.text("WhiteBalance");
    return !wb || *wb == "Custom";
}

void convert_tone(const LightroomSettings& s, EditParams& edit, std::vector<std::string>& not_carried) {
    if (const auto v = s.finite_number("Exposure2012")) edit.exposure_ev = *v;
    if (const auto v = s.finite_number("Contrast2012")) {
        // Clamping first keeps the factor between 0.25 and 2.5 whatever number the preset holds.
        const float c = std::clamp(*v / 100.0f, -1.0f, 1.0f);
        // Contrast is a factor around 1 with a steeper slope upwards: +40 gives 1.6, −40 gives
        // 0.7.
        edit.contrast = c >= 0 ? 1 + c * 1.5f : 1 + c * 0.75f;
    }
    static constexpr Scaled tone[] = {
        {"Highlights2012", &EditParams::highlights, 100},
        {"Shadows2012", &EditParams::shadows, 100},
        {"Whites2012", &EditParams::whites, 100},
        {"Blacks2012", &EditParams::blacks, 100},
    };
    read_scaled(s, edit, tone);

    static constexpr std::pair<std::string_view, PointCurve EditParams::*> curves[] = {
        {"ToneCurvePV2012", &EditParams::curve_master},
        {"ToneCurvePV2012Red", &EditParams::curve_red},
        {"ToneCurvePV2012Green", &EditParams::curve_green},
        {"ToneCurvePV2012Blue", &EditParams::curve_blue},
    };
    // Only a list value replaces a curve; a key holding plain text is passed over and the default
    // curve stays.
    for (const auto& [key, field] : curves)
        if (const LightroomList* items = s.list(key)) edit.*field = curve_from_items(*items);

    static constexpr Scaled parametric[] = {
        {"ParametricShadows", &EditParams::parametric_shadows, 100},
        {"ParametricDarks", &EditParams::parametric_darks, 100},
        {"ParametricLights", &EditParams::parametric_lights, 100},
        {"ParametricHighlights", &EditParams::parametric_highlights, 100},
        {"ParametricShadowSplit", &EditParams::parametric_split_1, 100},
        {"ParametricMidtoneSplit", &EditParams::parametric_split_2, 100},
        {"ParametricHighlightSplit", &EditParams::parametric_split_3, 100},
    };
    read_scaled(s, edit, parametric);

    // A missing value and 100 both pass silently; any other number is only noted, not applied.
    if (const auto v = s.finite_number("CurveRefineSaturation"); v && *v != 100)
        push_note_once(not_carried, "Curve: Refine Saturation");

    static constexpr Scaled presence[] = {
        {"Clarity2012", &EditParams::clarity, 100},
        {"Vibrance", &EditParams::vibrance, 100},
        {"Texture", &EditParams::texture, 100},
        {"Dehaze", &EditParams::dehaze, 100},
    };
    read_scaled(s, edit, presence);
    // Saturation is a factor around 1, so +50 gives 1.5 and −100 gives 0. The floor stops values
    // below −100 from turning negative.
    if (const auto v = s.finite_number("Saturation")) edit.saturation = std::max(1 + *v / 100.0f, 0.0f);
}

void convert_colour(const LightroomSettings& s, EditParams& edit, std::vector<std::string>& not_carried) {
    // Only the exact text "True" switches to monochrome; a missing key compares unequal and leaves
    // the default.
    if (s.text("ConvertToGrayscale") == "True") {
        edit.monochrome = 1;
        if (const auto v = s.finite_number("ToggleStyleAmount"); v && *v < 1)
            push_note_once(not_carried, "B&W style amount");
    }
    // Index 3 is the GrayMixer key. The grey mix is read even when the picture stays in colour.
    for (std::size_t b = 0; b < kBands.size(); ++b)
        if (const auto v = s.finite_number(band_keys(kBandNames[b])[3])) edit.*kBands[b].gray = *v / 100.0f;

    white_balance(s, edit, not_carried);

    bool mixer = false;
    // Unlike the table-driven settings, a missing band key is written as 0, so every band is fully
    // overwritten.
    for (std::size_t b = 0; b < kBands.size(); ++b) {
        const auto keys = band_keys(kBandNames[b]);
        const float h = s.finite_number(keys[0]).value_or(0) / 100.0f;
        ColorBand& band = edit.*kBands[b].band;
        // The sign picks the limit: red at +50 turns 15.9 degrees, at −50 it turns −14.9.
        band.hue = h < 0 ? h * kBands[b].down : h * kBands[b].up;
        band.saturation = s.finite_number(keys[1]).value_or(0) / 100.0f;
        band.luminance = s.finite_number(keys[2]).value_or(0) / 100.0f;
        band.hue_by_lightness = 0;
        mixer = mixer || band.hue != 0 || band.saturation != 0 || band.luminance != 0;
    }
    // Set only when some band differs from 0; otherwise the field keeps its default.
    if (mixer) edit.lightroom_mixer = 1;

    point_colour(s, edit, not_carried);

    for (const Region& r : kRegions) {
        // Colour grading keys take precedence over the older split toning ones. The saturation
        // suffix differs between them ("Sat" and "Saturation"), and luminance is read from colour
        // grading alone.
        const std::string grade = "ColorGrade" + std::string(r.name), split = "SplitToning" + std::string(r.name);
        if (const auto v = either(s, grade + "Hue", split + "Hue")) {
            // fmod keeps the sign of its input, hence the added turn: −30 becomes 330, 400 becomes
            // 40 and 360 becomes 0.
            float h = std::fmod(*v, 360.0f);
            if (h < 0) h += 360.0f;
            edit.*r.hue = h;
        }
        if (const auto v = either(s, grade + "Sat", split + "Saturation")) edit.*r.sat = *v / 100.0f;
        if (const auto v = s.finite_number(grade + "Lum")) edit.*r.lum = *v / 100.0f;
    }
    if (const auto v = s.finite_number("SplitToningBalance")) edit.grade_balance = *v / 100.0f;
    // An explicit blending value wins. Without one, the presence of any split toning key, even one
    // holding 0, sets blending to 1; a preset with neither keeps the default.
    if (const auto v = s.finite_number("ColorGradeBlending"))
        edit.grade_blending = *v / 100.0f;
    else if (std::ranges::any_of(s, [](const auto& kv) { return kv.first.starts_with("SplitToning"); }))
        edit.grade_blending = 1;

    // These keys start with the colour name and are separate from the mixer's, such as
    // HueAdjustmentRed.
    static constexpr Scaled calibration[] = {
        {"ShadowTint", &EditParams::calib_shadow_tint, 100},
        {"RedHue", &EditParams::calib_red_hue, 100},
        {"RedSaturation", &EditParams::calib_red_sat, 100},
        {"GreenHue", &EditParams::calib_green_hue, 100},
        {"GreenSaturation", &EditParams::calib_green_sat, 100},
        {"BlueHue", &EditParams::calib_blue_hue, 100},
        {"BlueSaturation", &EditParams::calib_blue_sat, 100},
    };
    read_scaled(s, edit, calibration);
}

void convert_effects(const LightroomSettings& s, EditParams& edit) {
    // SharpenDetail has no counterpart.
    static constexpr Scaled effects[] = {
        {"PostCropVignetteAmount", &EditParams::vignette_amount, 100},
        {"PostCropVignetteMidpoint", &EditParams::vignette_midpoint, 100},
        {"PostCropVignetteStyle", &EditParams::vignette_style, 1},
        {"PostCropVignetteRoundness", &EditParams::vignette_roundness, 100},
        {"PostCropVignetteFeather", &EditParams::vignette_feather, 100},
        {"PostCropVignetteHighlightContrast", &EditParams::vignette_highlights, 100},
        {"GrainAmount", &EditParams::grain_amount, 100},
        {"GrainSize", &EditParams::grain_size, 50, 0.5f},
        {"GrainFrequency", &EditParams::grain_roughness, 100},
        {"Sharpness", &EditParams::sharpen_amount, 150},
        {"SharpenRadius", &EditParams::sharpen_radius, 2},
        {"SharpenEdgeMasking", &EditParams::sharpen_masking, 100},
        {"LuminanceSmoothing", &EditParams::noise_luma, 100},
        {"ColorNoiseReduction", &EditParams::noise_chroma, 100},
        {"LensProfileDistortionScale", &EditParams::lens_distortion, 100},
        {"LensProfileVignettingScale", &EditParams::lens_vignetting, 100},
        {"LensManualDistortionAmount", &EditParams::lens_manual_distortion, 100},
    };
    // The vignette style has divisor 1 and passes through as the number it is. Sharpness is
    // divided by 150, so 75 gives 0.5.
    read_scaled(s, edit, effects);
    // A flag is 1 only for the text "1"; "True" would switch the setting off, while a missing key
    // leaves the default.
    if (const auto f = s.flag("LensProfileEnable")) edit.lens_profile = *f;
    if (const auto f = s.flag("AutoLateralCA")) edit.lens_ca = *f;
}

}  // namespace orvan::lightroom
