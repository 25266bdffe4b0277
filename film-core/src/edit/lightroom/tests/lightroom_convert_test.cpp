// The conversions of a preset's tone, colour, effects, detail and lens
// settings into edit settings.

#include <gtest/gtest.h>

#include <cmath>

#include "edit/lightroom/import.h"

namespace orvan {
namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;
using Notes = std::vector<std::string>;

// Inserts the pairs in order, so a key given twice keeps its later value; PointCurves counts on
// the same replacement when it inserts the green curve twice.
LightroomSettings settings_of(const Keys& keys) {
    LightroomSettings s;
    for (const auto& [k, v] : keys) s.insert(k, v);
    return s;
}

// What one conversion produced: the edit it filled in, and the messages it added for things it
// could not carry over.
struct Converted {
    EditParams edit;
    Notes notes;
};

// Starts from a default EditParams and no notes, so a field the conversion leaves alone shows its
// default and notes cannot leak from one case to the next.
Converted tone(const Keys& keys) {
    Converted c;
    lightroom::convert_tone(settings_of(keys), c.edit, c.notes);
    return c;
}
// Takes the settings themselves because Keys holds only text values; the Point Color and
// empty-list cases need list values.
Converted colour(const LightroomSettings& s) {
    Converted c;
    lightroom::convert_colour(s, c.edit, c.notes);
    return c;
}
// Shorthand for text-only cases. A call without keys has to be written as colour(Keys{}), since
// bare braces would fit either overload.
Converted colour(const Keys& keys) { return colour(settings_of(keys)); }
// Returns the edit alone, since convert_effects takes no notes argument.
EditParams effects(const Keys& keys) {
    EditParams e;
    lightroom::convert_effects(settings_of(keys), e);
    return e;
}

// One key and the single float field it should set. The member pointer lets one loop check any
// field; switches such as lens_profile and vignette_style are floats as well, so they fit the same
// table.
struct FieldCase {
    std::string key;
    std::string value;
    float EditParams::*field;
    float want;
};

TEST(LightroomTone, NumberKeys) {
    // Most values are divided by 100, but exposure is taken as it stands. Contrast is a factor
    // around 1 with a different slope on each side: 100 gives 1 + 1.5 = 2.5, -50 gives 1 - 0.75 *
    // 0.5 = 0.625, and 250 is held at 2.5. Saturation is 1 + v / 100 and stops at 0, so -150 gives
    // the same as -100. Text that is no finite number leaves the default, which is 0 for exposure
    // and 1 for contrast.
    const FieldCase cases[] = {
        {"Exposure2012", "+0.50", &EditParams::exposure_ev, 0.5f},
        {"Exposure2012", "-7.25", &EditParams::exposure_ev, -7.25f},
        {"Exposure2012", "bright", &EditParams::exposure_ev, 0},
        {"Contrast2012", "100", &EditParams::contrast, 2.5f},
        {"Contrast2012", "-100", &EditParams::contrast, 0.25f},
        {"Contrast2012", "250", &EditParams::contrast, 2.5f},
        {"Contrast2012", "-50", &EditParams::contrast, 0.625f},
        {"Contrast2012", "inf", &EditParams::contrast, 1},
        {"Highlights2012", "-40", &EditParams::highlights, -0.4f},
        {"Shadows2012", "35", &EditParams::shadows, 0.35f},
        {"Whites2012", "10", &EditParams::whites, 0.1f},
        {"Blacks2012", "-12", &EditParams::blacks, -0.12f},
        {"ParametricShadows", "-20", &EditParams::parametric_shadows, -0.2f},
        {"ParametricDarks", "15", &EditParams::parametric_darks, 0.15f},
        {"ParametricLights", "5", &EditParams::parametric_lights, 0.05f},
        {"ParametricHighlights", "-5", &EditParams::parametric_highlights, -0.05f},
        {"ParametricShadowSplit", "30", &EditParams::parametric_split_1, 0.3f},
        {"ParametricMidtoneSplit", "40", &EditParams::parametric_split_2, 0.4f},
        {"ParametricHighlightSplit", "80", &EditParams::parametric_split_3, 0.8f},
        {"Clarity2012", "25", &EditParams::clarity, 0.25f},
        {"Saturation", "-100", &EditParams::saturation, 0},
        {"Saturation", "-150", &EditParams::saturation, 0},
        {"Saturation", "100", &EditParams::saturation, 2},
        {"Vibrance", "30", &EditParams::vibrance, 0.3f},
        {"Texture", "-10", &EditParams::texture, -0.1f},
        {"Dehaze", "20", &EditParams::dehaze, 0.2f},
    };
    for (const FieldCase& c : cases) {
        const Converted got = tone({{c.key, c.value}});
        EXPECT_FLOAT_EQ(got.edit.*c.field, c.want) << c.key << " " << c.value;
        // Values that are unreadable or held at a limit are handled without a message too.
        EXPECT_TRUE(got.notes.empty());
    }
    // A missing split keeps its default of a quarter; it must not be read as 0.
    EXPECT_FLOAT_EQ(tone({}).edit.parametric_split_1, 0.25f);
}

TEST(LightroomTone, PointCurves) {
    LightroomSettings s;
    s.insert("ToneCurvePV2012", LightroomList{"0, 0", "128, 140", "255, 255"});
    // Out of order on purpose, with one item that is no number and one that has only an x. Two
    // points remain, (0, 30) and (255, 200).
    s.insert("ToneCurvePV2012Red", LightroomList{"255, 200", "bad", "0, 30", "128"});
    s.insert("ToneCurvePV2012Green", std::string("0, 0"));  // a text, not a list
    s.insert("ToneCurvePV2012Blue", LightroomList{"x, y"});
    LightroomList many;
    // Forty points that stay inside 0 to 255: the last is 234, 195. They are all readable, so only
    // their number forces the resampling to 16.
    for (int i = 0; i < 40; ++i) many.push_back(std::to_string(i * 6) + ", " + std::to_string(i * 5));
    // Replaces the text inserted under the same key above, so the green curve is read from this
    // list.
    s.insert("ToneCurvePV2012Green", many);
    EditParams e;
    Notes notes;
    lightroom::convert_tone(s, e, notes);
    ASSERT_EQ(e.curve_master.used(), 3u);
    // Both coordinates are divided by 255: 128 / 255 = 0.50196 and 140 / 255 = 0.54902.
    EXPECT_NEAR(e.curve_master.points[1].x, 0.50196f, 1e-5);
    EXPECT_NEAR(e.curve_master.points[1].y, 0.54902f, 1e-5);
    EXPECT_EQ(e.curve_master.points[2], (CurvePoint{1, 1}));
    ASSERT_EQ(e.curve_red.used(), 2u);  // sorted, the unreadable items skipped
    EXPECT_EQ(e.curve_red.points[0], (CurvePoint{0, 30 / 255.0f}));
    EXPECT_EQ(e.curve_green.used(), 16u);  // resampled
    // A list without one readable item leaves the curve with no points, as if the key were absent.
    EXPECT_EQ(e.curve_blue.used(), 0u);

    LightroomSettings text;
    text.insert("ToneCurvePV2012", std::string("0, 0"));
    // The edit is reset within the call; otherwise the three master points from the first
    // conversion could still be there and hide what the text value does.
    lightroom::convert_tone(text, e = {}, notes);
    EXPECT_EQ(e.curve_master.used(), 0u);
}

TEST(LightroomTone, RefineSaturation) {
    // Only exactly 100 goes without a note. The value is compared as a number, so a plus sign
    // makes no difference, while 100.5 is already noted.
    const std::pair<const char*, bool> cases[] = {{"100", false}, {"+100", false}, {"50", true}, {"100.5", true}};
    for (const auto& [v, noted] : cases)
        EXPECT_EQ(tone({{"CurveRefineSaturation", v}}).notes,
                  noted ? Notes{"Curve: Refine Saturation"} : Notes{}) << v;
}

TEST(LightroomColour, IncrementalWhiteBalance) {
    // Straight lines join the values at -100, -50, 0, 50 and 100, so 25 gives half of 2.08. Beyond
    // the ends the last line carries on instead of stopping: 150 gives 3.24 + (3.24 - 2.08) =
    // 4.40, and -150 gives -7.88 - 4.84 = -12.72.
    const std::pair<float, float> temperature[] = {{-100, -7.88f}, {-50, -3.04f}, {0, 0},       {50, 2.08f},
                                                  {100, 3.24f},   {25, 1.04f},   {-150, -12.72f}, {150, 4.40f}};
    for (const auto& [v, want] : temperature)
        EXPECT_NEAR(colour({{"IncrementalTemperature", std::to_string(v)}}).edit.temperature, want, 1e-5) << v;
    // Tint follows the same scheme with its own values; 75 lies midway between 0.68 and 2.15, at
    // 1.415.
    const std::pair<float, float> tint[] = {{-100, -1.61f}, {-50, -0.63f}, {50, 0.68f}, {100, 2.15f}, {75, 1.415f}};
    for (const auto& [v, want] : tint)
        EXPECT_NEAR(colour({{"IncrementalTint", std::to_string(v)}}).edit.tint, want, 1e-5) << v;
}

TEST(LightroomColour, AbsoluteWhiteBalance) {
    // Keys are listed with the results expected for both axes, because a case may drop the
    // temperature and still take the tint.
    struct Case {
        Keys keys;
        float temperature, tint;
    };
    // The results match (1e6 / 5500 - 1e6 / K) / 49, which is 0 at 5500 K; for 6500 K that is
    // (181.818 - 153.846) / 49 = 0.5709. An absolute tint of 150 lands where an incremental 100
    // does, at 2.15. "As Shot" drops the absolute values but not the incremental ones, a blank
    // white balance counts as unset, and an incremental temperature wins over an absolute one.
    const Case cases[] = {
        {{{"Temperature", "5500"}}, 0, 0},
        {{{"Temperature", "6500"}}, 0.5709f, 0},
        {{{"Temperature", "2000"}}, -6.4935f, 0},
        {{{"Temperature", "6500"}, {"WhiteBalance", "Custom"}}, 0.5709f, 0},
        {{{"Temperature", "6500"}, {"WhiteBalance", " "}}, 0.5709f, 0},
        {{{"Temperature", "6500"}, {"WhiteBalance", "As Shot"}, {"Tint", "150"}}, 0, 0},
        {{{"Temperature", "6500"}, {"WhiteBalance", "As Shot"}, {"IncrementalTint", "-100"}}, 0, -1.61f},
        {{{"Temperature", "0"}, {"Tint", "150"}}, 0, 2.15f},
        {{{"Temperature", "-300"}, {"Tint", "-150"}}, 0, -1.61f},
        {{{"Temperature", "6500"}, {"IncrementalTemperature", "50"}}, 2.08f, 0},
    };
    for (const Case& c : cases) {
        const EditParams e = colour(c.keys).edit;
        EXPECT_NEAR(e.temperature, c.temperature, 1e-4) << c.keys[0].second << " " << c.keys.size();
        EXPECT_NEAR(e.tint, c.tint, 1e-5) << c.keys[0].second << " " << c.keys.size();
    }
    // Outside 2000–50000 K an absolute temperature is not carried, and says so.
    struct Kelvin {
        const char* k;
        float temperature;
        const char* note;  // nullptr: none
    };
    // Both limits are inside the range. The note prints the parsed number, not the original text,
    // so "+8" becomes 8 while 1999.5 keeps its fraction.
    const Kelvin kelvin[] = {
        {"2000", -6.4935f, nullptr},
        {"50000", 3.3024f, nullptr},
        {"+8", 0, "Temperature: 8 K (outside 2000–50000 K)"},
        {"1999.5", 0, "Temperature: 1999.5 K (outside 2000–50000 K)"},
        {"50001", 0, "Temperature: 50001 K (outside 2000–50000 K)"},
        {"0", 0, "Temperature: 0 K (outside 2000–50000 K)"},
        {"-300", 0, "Temperature: -300 K (outside 2000–50000 K)"},
    };
    for (const Kelvin& c : kelvin) {
        const Converted got = colour({{"Temperature", c.k}, {"Tint", "15"}});
        EXPECT_NEAR(got.edit.temperature, c.temperature, 1e-4) << c.k;
        EXPECT_GT(got.edit.tint, 0) << c.k;  // the tint is still taken
        EXPECT_EQ(got.notes, c.note ? Notes{c.note} : Notes{}) << c.k;
    }
    // The range is checked only when the absolute temperature would be used. Here "As Shot" or an
    // incremental value takes its place, so 8 K goes without a note.
    EXPECT_TRUE(colour({{"Temperature", "8"}, {"WhiteBalance", "As Shot"}}).notes.empty());
    EXPECT_TRUE(colour({{"Temperature", "8"}, {"IncrementalTemperature", "10"}}).notes.empty());
    LightroomSettings empty_list;
    // A white balance stored as an empty list must count as unset and not as "As Shot", so the
    // 6500 K still applies.
    empty_list.insert("WhiteBalance", LightroomList{});
    empty_list.insert("Temperature", std::string("6500"));
    EXPECT_NEAR(colour(empty_list).edit.temperature, 0.5709f, 1e-4);
}

TEST(LightroomColour, BlackAndWhiteAndGreyMix) {
    // The switch is matched exactly, capital letter included; "true" leaves the picture in colour.
    EXPECT_EQ(colour({{"ConvertToGrayscale", "True"}}).edit.monochrome, 1);
    EXPECT_EQ(colour({{"ConvertToGrayscale", "true"}}).edit.monochrome, 0);
    // The style amount is noted only when black and white is on and the amount is not 1, as the
    // two cases below confirm.
    EXPECT_EQ(colour({{"ConvertToGrayscale", "True"}, {"ToggleStyleAmount", "0.5"}}).notes,
              Notes{"B&W style amount"});
    EXPECT_TRUE(colour({{"ConvertToGrayscale", "False"}, {"ToggleStyleAmount", "0.5"}}).notes.empty());
    EXPECT_TRUE(colour({{"ConvertToGrayscale", "True"}, {"ToggleStyleAmount", "1"}}).notes.empty());
    // The grey mix is stored even when the preset does not switch to black and white, and storing
    // it must not turn monochrome on.
    const Converted grey = colour({{"GrayMixerRed", "-20"}, {"GrayMixerMagenta", "45"}});
    EXPECT_FLOAT_EQ(grey.edit.gray_red, -0.2f);
    EXPECT_FLOAT_EQ(grey.edit.gray_magenta, 0.45f);
    EXPECT_EQ(grey.edit.monochrome, 0);
}

TEST(LightroomColour, ColourMixer) {
    // The member pointer picks the band to check, so one loop covers them all; the members of want
    // that a case leaves at 0 must stay 0.
    struct Case {
        Keys keys;
        ColorBand EditParams::*band;
        ColorBand want;
    };
    // Saturation and luminance are divided by 100, but the hue shift has a scale that depends on
    // the band and on the sign: 50 on red gives 15.9, while -50 gives -14.9.
    const Case cases[] = {
        {{{"HueAdjustmentRed", "50"}}, &EditParams::red, {15.9f, 0, 0, 0}},
        {{{"HueAdjustmentRed", "-50"}}, &EditParams::red, {-14.9f, 0, 0, 0}},
        {{{"HueAdjustmentOrange", "-100"}}, &EditParams::orange, {-25.3f, 0, 0, 0}},
        {{{"HueAdjustmentGreen", "100"}, {"SaturationAdjustmentGreen", "-30"}}, &EditParams::green,
         {64.9f, -0.3f, 0, 0}},
        {{{"LuminanceAdjustmentBlue", "-20"}}, &EditParams::blue, {0, 0, -0.2f, 0}},
        {{{"HueAdjustmentMagenta", "10"}}, &EditParams::magenta, {2.89f, 0, 0, 0}},
        {{{"HueAdjustmentAqua", "-10"}, {"LuminanceAdjustmentAqua", "5"}}, &EditParams::aqua, {-6.08f, 0, 0.05f, 0}},
    };
    for (const Case& c : cases) {
        const EditParams e = colour(c.keys).edit;
        const ColorBand& b = e.*c.band;
        EXPECT_NEAR(b.hue, c.want.hue, 1e-5) << c.keys[0].first;
        EXPECT_NEAR(b.saturation, c.want.saturation, 1e-7) << c.keys[0].first;
        EXPECT_NEAR(b.luminance, c.want.luminance, 1e-7) << c.keys[0].first;
        // Any non-zero adjustment, even luminance alone, has to set this flag; the checks after
        // the loop show that a value of 0, or no key, leaves it at 0.
        EXPECT_EQ(e.lightroom_mixer, 1) << c.keys[0].first;
    }
    EXPECT_EQ(colour({{"HueAdjustmentRed", "0"}}).edit.lightroom_mixer, 0);
    EXPECT_EQ(colour(Keys{}).edit.lightroom_mixer, 0);
}

// Builds one full entry of 19 numbers: the hue, two values of 0.5, the hue shift, then fifteen
// zeros from index 4 to 18. With a shift of 0 the entry changes nothing, which one of the cases
// below uses.
std::string swatch(float hue_shift, float first = 1) {
    std::string s = std::to_string(first) + ", 0.5, 0.5, " + std::to_string(hue_shift);
    for (int i = 4; i < 19; ++i) s += ", 0";
    return s;
}

TEST(LightroomColour, PointColor) {
    struct Case {
        LightroomList items;
        std::size_t used;
        Notes notes;
    };
    // An entry of nineteen -1 values marks a free slot. It has the full length, so it must be
    // recognised by its values and skipped without a note.
    const std::string unused = [] {
        std::string s = "-1";
        for (int i = 1; i < 19; ++i) s += ", -1";
        return s;
    }();
    LightroomList ten;
    // Shifts run from 0.05 to 0.50, each different, so a slot's shift tells which entry it came
    // from.
    for (int i = 0; i < 10; ++i) ten.push_back(swatch(0.05f * static_cast<float>(i + 1)));
    // An entry that cannot be read gives a plain note and the others are still taken. Ten good
    // entries fill the eight slots, and the note gives the number left over.
    const Case cases[] = {
        {{swatch(0.3f), unused}, 1, {}},
        {{swatch(0.3f), swatch(0)}, 1, {}},                              // all shifts 0: dropped silently
        {{swatch(0.3f), "1, 2, 3"}, 1, {"Point Color"}},                  // 18 numbers or fewer
        {{swatch(0.3f, 7), swatch(0.2f)}, 1, {"Point Color"}},            // a hue of 7 sixths
        {ten, 8, {"Point Color: 2 more colours"}},
    };
    for (const Case& c : cases) {
        LightroomSettings s;
        s.insert("PointColors", c.items);
        const Converted got = colour(s);
        std::size_t used = 0;
        // Looks at every slot and adds 1 for each one in use, so the count does not depend on
        // where the entries were placed.
        for (const PointColor& p : got.edit.point_colors.slots) used += p.in_use();
        EXPECT_EQ(used, c.used) << c.items.size();
        EXPECT_EQ(got.notes, c.notes) << c.items.size();
    }
    LightroomSettings s;
    s.insert("PointColors", ten);
    EXPECT_FLOAT_EQ(colour(s).edit.point_colors.slots[7].hue_shift, 0.4f);  // the first eight
    s.insert("PointColors", std::string(swatch(0.3f)));                      // a text: not read
    EXPECT_TRUE(colour(s).edit.point_colors.is_empty());
}

TEST(LightroomColour, GradingSplitToningAndCalibration) {
    // Hues wrap into 0 up to but not including 360: -30 becomes 330, 725 becomes 5 and 360 becomes
    // 0. The older split toning keys fill the same fields as the colour grading ones. The
    // remaining values are divided by 100.
    const FieldCase cases[] = {
        {"ColorGradeShadowHue", "-30", &EditParams::grade_shadow_hue, 330},
        {"ColorGradeShadowHue", "725", &EditParams::grade_shadow_hue, 5},
        {"SplitToningShadowHue", "40", &EditParams::grade_shadow_hue, 40},
        {"ColorGradeMidtoneSat", "20", &EditParams::grade_midtone_sat, 0.2f},
        {"ColorGradeHighlightLum", "-10", &EditParams::grade_highlight_lum, -0.1f},
        {"SplitToningHighlightSaturation", "60", &EditParams::grade_highlight_sat, 0.6f},
        {"ColorGradeGlobalHue", "360", &EditParams::grade_global_hue, 0},
        {"SplitToningBalance", "-25", &EditParams::grade_balance, -0.25f},
        {"ColorGradeBlending", "70", &EditParams::grade_blending, 0.7f},
        {"ShadowTint", "10", &EditParams::calib_shadow_tint, 0.1f},
        {"RedHue", "-5", &EditParams::calib_red_hue, -0.05f},
        {"RedSaturation", "15", &EditParams::calib_red_sat, 0.15f},
        {"GreenHue", "20", &EditParams::calib_green_hue, 0.2f},
        {"GreenSaturation", "-25", &EditParams::calib_green_sat, -0.25f},
        {"BlueHue", "30", &EditParams::calib_blue_hue, 0.3f},
        {"BlueSaturation", "-35", &EditParams::calib_blue_sat, -0.35f},
    };
    for (const FieldCase& c : cases)
        EXPECT_FLOAT_EQ(colour({{c.key, c.value}}).edit.*c.field, c.want) << c.key << " " << c.value;
    // When both generations of keys are present, the colour grading value wins.
    EXPECT_FLOAT_EQ(colour({{"ColorGradeShadowHue", "10"}, {"SplitToningShadowHue", "40"}}).edit.grade_shadow_hue,
                    10);
    // Without a blending key the value depends on the source: split toning alone gives 1, while
    // colour grading, or nothing at all, gives 0.5.
    EXPECT_FLOAT_EQ(colour({{"SplitToningShadowHue", "40"}}).edit.grade_blending, 1);
    EXPECT_FLOAT_EQ(colour({{"ColorGradeShadowHue", "40"}}).edit.grade_blending, 0.5f);
    EXPECT_FLOAT_EQ(colour(Keys{}).edit.grade_blending, 0.5f);
}

TEST(LightroomEffects, EveryKey) {
    // Not everything here is divided by 100. Grain size is 0.5 + v / 50, so 25 gives 1 and 100
    // gives 2.5; sharpness is divided by 150 and the radius by 2. The lens switch needs "1", and
    // "True" does not turn it on, unlike ConvertToGrayscale.
    const FieldCase cases[] = {
        {"PostCropVignetteAmount", "-100", &EditParams::vignette_amount, -1},
        {"PostCropVignetteMidpoint", "30", &EditParams::vignette_midpoint, 0.3f},
        {"PostCropVignetteStyle", "3", &EditParams::vignette_style, 3},
        {"PostCropVignetteRoundness", "-40", &EditParams::vignette_roundness, -0.4f},
        {"PostCropVignetteFeather", "80", &EditParams::vignette_feather, 0.8f},
        {"PostCropVignetteHighlightContrast", "25", &EditParams::vignette_highlights, 0.25f},
        {"GrainAmount", "35", &EditParams::grain_amount, 0.35f},
        {"GrainSize", "25", &EditParams::grain_size, 1},
        {"GrainSize", "0", &EditParams::grain_size, 0.5f},
        {"GrainSize", "100", &EditParams::grain_size, 2.5f},
        {"GrainFrequency", "70", &EditParams::grain_roughness, 0.7f},
        {"Sharpness", "40", &EditParams::sharpen_amount, 40.0f / 150},
        {"Sharpness", "150", &EditParams::sharpen_amount, 1},
        {"SharpenRadius", "1.0", &EditParams::sharpen_radius, 0.5f},
        {"SharpenRadius", "3.0", &EditParams::sharpen_radius, 1.5f},
        {"SharpenEdgeMasking", "60", &EditParams::sharpen_masking, 0.6f},
        {"LuminanceSmoothing", "20", &EditParams::noise_luma, 0.2f},
        {"ColorNoiseReduction", "25", &EditParams::noise_chroma, 0.25f},
        {"LensProfileEnable", "1", &EditParams::lens_profile, 1},
        {"LensProfileEnable", "0", &EditParams::lens_profile, 0},
        {"LensProfileEnable", "True", &EditParams::lens_profile, 0},
        {"LensProfileDistortionScale", "0", &EditParams::lens_distortion, 0},
        {"LensProfileDistortionScale", "100", &EditParams::lens_distortion, 1},
        {"LensProfileVignettingScale", "50", &EditParams::lens_vignetting, 0.5f},
        {"AutoLateralCA", "1", &EditParams::lens_ca, 1},
        {"LensManualDistortionAmount", "-15", &EditParams::lens_manual_distortion, -0.15f},
    };
    for (const FieldCase& c : cases) EXPECT_FLOAT_EQ(effects({{c.key, c.value}}).*c.field, c.want) << c.key;
    // Absent or empty values keep the defaults; SharpenDetail is not read.
    const EditParams defaults;
    // Comparing the whole struct also catches a value written to some field the test does not
    // name.
    EXPECT_EQ(effects({{"LensProfileEnable", " "}, {"LensProfileDistortionScale", "x"}, {"SharpenDetail", "50"}}),
              defaults);
}

}  // namespace
}  // namespace orvan
