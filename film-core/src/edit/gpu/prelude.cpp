/*
 * Writes the C++ stages' constants out as GLSL source text, so that shaders and CPU code can
 * compute from the same numbers. prelude_glsl gathers the scene table, the colour matrices and the
 * white balance values, then appends the lines of stage_constants. Each line is one complete const
 * declaration, put together by a small formatter for its GLSL shape, and every float in it passes
 * through glsl_float. Nothing is kept between calls, and no declaration refers to another, so
 * their order has no meaning to GLSL.
 */
#include "edit/gpu/prelude.h"

#include <charconv>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "edit/analysis/light.h"
#include "edit/analysis/plan.h"
#include "edit/analysis/stats.h"
#include "edit/analysis/tone_smoothing.h"
#include "edit/detail/presence.h"
#include "edit/detail/stage.h"
#include "edit/lightroom/mixer.h"
#include "edit/pipeline/colour.h"
#include "edit/pipeline/film_light.h"
#include "edit/pipeline/mixer.h"
#include "edit/pipeline/noise.h"
#include "edit/pipeline/tone.h"
#include "edit/stages/black_white.h"
#include "edit/stages/effects.h"
#include "edit/stages/grading.h"
#include "edit/stages/point_color.h"
#include "edit/stages/scene_light.h"
#include "edit/stages/tone_ranges.h"
#include "edit/stages/white_balance.h"
#include "film/film.h"
#include "film/grain.h"
#include "film/layers.h"
#include "film/measured.h"
#include "film/spectrum.h"

namespace orvan::gpu {

std::string glsl_float(float v) {
    // Ample for either format, which is why the error code of to_chars is not looked at: below
    // 1e16 the fixed form has at most 16 digits before the point, and a shortest float has at most
    // nine significant digits.
    char buf[64];
    const float mag = std::fabs(v);
    // Very small and very large magnitudes go to scientific form, which keeps them short. Zero is
    // excluded by hand, as it would otherwise count as smaller than 1e-4 and come out as 0e0
    // instead of 0.0. The test uses the magnitude, so a negative value is written in the same form
    // as its positive twin.
    const bool exponent = v != 0.0f && (mag < 1e-4f || mag >= 1e16f);
    const auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
    const auto end = std::to_chars(buf, buf + sizeof buf, v, format).ptr;
    std::string text(buf, end);
    // A whole number is printed without a point, and GLSL would read that as an int literal, which
    // a value such as 1e15 would not even fit. The exponent form needs no point, since the e
    // already makes it a float.
    if (!exponent && text.find('.') == std::string::npos) text += ".0";
    if (exponent) {
        // The exponent without a plus sign or leading zeros: 1e-05 → 1e-5.
        auto e = text.find('e') + 1;
        // The plus goes first and a minus is stepped over, so that e stands on the first exponent
        // digit when the zeros are stripped. The loop stops before the last character, so at least
        // one digit is left: 1e+20 becomes 1e20, and in 1e-05 just the 0 is erased.
        if (e < text.size() && text[e] == '+') text.erase(e, 1);
        if (e < text.size() && text[e] == '-') ++e;
        while (e + 1 < text.size() && text[e] == '0') text.erase(e, 1);
    }
    return text;
}

// Writes the scene table as one GLSL array constant. It spells the array out itself instead of
// calling array_glsl, but the resulting form is the same.
std::string scene_table_glsl() {
    const auto& table = scene_light::SCENE_LOG2;
    // GLSL wants the length in the type, the length in the constructor and the number of entries
    // to agree. All three follow table.size(), so a table of another length needs no change here.
    std::string text = "const float SCENE_LOG2[" + std::to_string(table.size()) + "] = float[" +
                       std::to_string(table.size()) + "](";
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i) text += ", ";
        text += glsl_float(table[i]);
    }
    return text + ");";
}

namespace {

// GLSL's mat3 is built from columns; the C++ matrices are rows.
std::string mat3_glsl(std::string_view name, const float m[3][3]) {
    // The outer loop runs over columns, so the entries come out as m[0][0], m[1][0], m[2][0],
    // m[0][1] and so on. With that order M * v in a shader gives the same products as summing
    // m[r][c] * v[c] over c in C++. Swapping the loops would hand the shaders the transposed
    // matrix, which still compiles but gives wrong colours.
    std::string text = "const mat3 " + std::string(name) + " = mat3(";
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            if (c || r) text += ", ";
            text += glsl_float(m[r][c]);
        }
    return text + ");";
}

// For example, the name A with the value 2 gives "const float A = 2.0;".
std::string float_glsl(std::string_view name, float v) {
    return "const float " + std::string(name) + " = " + glsl_float(v) + ";";
}

// Whole numbers bypass glsl_float, which would add a point and make them floats. The parameter is
// a long, so size_t counts are cast by the caller, and the value must also fit GLSL's 32-bit int.
std::string int_glsl(std::string_view name, long v) {
    return "const int " + std::string(name) + " = " + std::to_string(v) + ";";
}

// Builds the constructor expression alone, without a name or semicolon, so that vec_glsl and
// rows_glsl can both use it. The span's length becomes part of the type name, so it has to be 2, 3
// or 4: {0.5, 1} gives "vec2(0.5, 1.0)", while five values would name a type GLSL does not have.
std::string vector_text(std::span<const float> v) {
    std::string text = "vec" + std::to_string(v.size()) + "(";
    for (std::size_t i = 0; i < v.size(); ++i) text += (i ? ", " : "") + glsl_float(v[i]);
    return text + ")";
}

// A vec2, vec3 or vec4 constant.
std::string vec_glsl(std::string_view name, std::span<const float> v) {
    // The declared type and the constructor both take their size from the same span, so they can't
    // disagree.
    return "const vec" + std::to_string(v.size()) + " " + std::string(name) + " = " + vector_text(v) +
           ";";
}

// The length is written twice from v.size(), as in scene_table_glsl. The span must not be empty,
// because GLSL has no arrays of length zero.
std::string array_glsl(std::string_view name, std::span<const float> v) {
    std::string text = "const float " + std::string(name) + "[" + std::to_string(v.size()) +
                       "] = float[" + std::to_string(v.size()) + "](";
    for (std::size_t i = 0; i < v.size(); ++i) text += (i ? ", " : "") + glsl_float(v[i]);
    return text + ");";
}

// A matrix as its three rows, for sums written out in the CPU's order.
std::string rows_glsl(std::string_view name, const std::array<std::array<float, 3>, 3>& m) {
    // Indexing differs from mat3_glsl: here name[r] is row r, whereas indexing a GLSL mat3 gives a
    // column. A shader therefore takes dot(name[r], v) for output r, and must not treat this
    // constant as a mat3.
    std::string text = "const vec3 " + std::string(name) + "[3] = vec3[3](";
    for (std::size_t r = 0; r < 3; ++r) text += (r ? ", " : "") + vector_text(m[r]);
    return text + ");";
}

// The eight grey bands of black and white, one array per field.
std::vector<std::string> gray_bands_glsl() {
    using black_white::GRAY_BANDS;
    // Picks one field out of each band through a member pointer, turning the array of structs into
    // one flat array for that field. The local array may go out of scope on return, since
    // array_glsl has already copied its values into text.
    auto field = [](std::string_view name, float black_white::GrayBand::*member) {
        std::array<float, 8> v;
        for (std::size_t i = 0; i < 8; ++i) v[i] = GRAY_BANDS[i].*member;
        return array_glsl(name, v);
    };
    // The six arrays run in the same band order, so one index i reads the whole of band i across
    // them. A field added to GrayBand reaches the shaders only when it gets a line here.
    return {field("GRAY_CENTRE", &black_white::GrayBand::centre),
            field("GRAY_FLAT", &black_white::GrayBand::flat),
            field("GRAY_LEFT", &black_white::GrayBand::left),
            field("GRAY_RIGHT", &black_white::GrayBand::right),
            field("GRAY_GAIN", &black_white::GrayBand::gain),
            field("GRAY_STYLE", &black_white::GrayBand::style)};
}

// Splits one Reach into two constants by adding a suffix to the given name: HUE_REACH becomes
// HUE_REACH_PLATEAU and HUE_REACH_SKIRT. Shaders have to use the suffixed names, as the bare one
// is never declared.
std::vector<std::string> reach_glsl(std::string_view name, const point_color::Reach& r) {
    return {vec_glsl(std::string(name) + "_PLATEAU", r.plateau),
            vec_glsl(std::string(name) + "_SKIRT", r.skirt)};
}

// The constants of the stages the edit and detail modules mirror, each
// under its stage's own name.
std::vector<std::string> stage_constants() {
    namespace pc = point_color;
    namespace lm = lightroom_mixer;
    namespace gr = grading;
    namespace fx = effects;
    namespace pm = photo_map;
    namespace pr = presence;
    // GLSL has no namespaces, so these names share one global scope and each must be unique, also
    // against those in prelude_glsl. That is why general C++ names such as LUMINANCE, DARKEST or
    // MIDDLE_GREY get a prefix here. The quoted name is independent of the C++ constant beside it:
    // renaming the constant leaves the shader's name unchanged, while a changed string must be
    // followed in the shader texts.
    std::vector<std::string> l = {
        // Film stage.
        int_glsl("PRINT_TABLE_SIZE", measured::PRINT_TABLE_SIZE),
        float_glsl("PRINT_TABLE_GAMMA", measured::PRINT_TABLE_GAMMA),
        float_glsl("GRAIN_CURVE_STEP", film::GRAIN_CURVE_STEP),
        float_glsl("GRAIN_REFERENCE_DENSITY", film::GRAIN_REFERENCE_DENSITY),
        float_glsl("FILM_MIDDLE_GREY", film::MIDDLE_GREY),
        float_glsl("MIN_SCENE_LIGHT", film::MIN_SCENE_LIGHT),
        float_glsl("LOG10_2", film::LOG10_2),
        float_glsl("MIN_PRINT_LIGHT", film::MIN_PRINT_LIGHT),
        rows_glsl("PRINT_LAYERS", film::PRINT_LAYERS),
        int_glsl("LIGHT_TABLE_SIZE", spectrum::LIGHT_TABLE_SIZE),
        float_glsl("REFERENCE_PATCH_UM", film::grain::REFERENCE_PATCH_UM),
        float_glsl("WIDEST_CLOUD", film::grain::WIDEST_CLOUD),
        float_glsl("VALUE_NOISE_STD", film::grain::VALUE_NOISE_STD),
        int_glsl("GRAIN_OFFSET_X", film::grain::OFFSET_X),
        int_glsl("GRAIN_OFFSET_Y", film::grain::OFFSET_Y),
        // Light on the film.
        float_glsl("DIFFUSION_SCATTER", pipeline::DIFFUSION_SCATTER),
        float_glsl("LEAK_INTENSITY", pipeline::LEAK_INTENSITY),
        int_glsl("LEAK_PATCHES", pipeline::LEAK_PATCHES),
        vec_glsl("LEAK_FRINGE", pipeline::LEAK_FRINGE),
        vec_glsl("LEAK_CORE", pipeline::LEAK_CORE),
        array_glsl("COLOR_BAND_HUES", pipeline::COLOR_BAND_HUES),
        vec_glsl("GRAY_LUMA", black_white::GRAY_LUMA),
        float_glsl("GRAY_HUE_GAMMA", black_white::GRAY_HUE_GAMMA),
        float_glsl("GRAY_SAT_POWER", black_white::GRAY_SAT_POWER),
        float_glsl("GRAY_SAT_KNEE", black_white::GRAY_SAT_KNEE),
        float_glsl("GRAY_ROLLOFF", black_white::GRAY_ROLLOFF),
        float_glsl("GRAY_DARKEN_POWER", black_white::GRAY_DARKEN_POWER),
        // Colour and tone after the film.
        float_glsl("LIGHTS_MAX_SHIFT", pipeline::LIGHTS_MAX_SHIFT),
        float_glsl("FADE_MAX_LIFT", pipeline::FADE_MAX_LIFT),
        float_glsl("VIBRANCE_DOWN_GREY", pipeline::VIBRANCE_DOWN_GREY),
        float_glsl("VIBRANCE_DOWN_BRIGHT_FROM", pipeline::VIBRANCE_DOWN_BRIGHT_FROM),
        float_glsl("VIBRANCE_DOWN_KEEP", pipeline::VIBRANCE_DOWN_KEEP),
        float_glsl("VIBRANCE_DOWN_KEEP_PER_CHROMA", pipeline::VIBRANCE_DOWN_KEEP_PER_CHROMA),
        float_glsl("VIBRANCE_DOWN_KEEP_FADE", pipeline::VIBRANCE_DOWN_KEEP_FADE),
        float_glsl("VIBRANCE_UP_GAIN", pipeline::VIBRANCE_UP_GAIN),
        float_glsl("VIBRANCE_UP_CURVE", pipeline::VIBRANCE_UP_CURVE),
        float_glsl("VIBRANCE_UP_SPARE", pipeline::VIBRANCE_UP_SPARE),
        array_glsl("VIBRANCE_DOWN_GREY_BRIGHT", pipeline::VIBRANCE_DOWN_GREY_BRIGHT),
        array_glsl("VIBRANCE_DOWN_KEEP_BY_HUE", pipeline::VIBRANCE_DOWN_KEEP_BY_HUE),
        array_glsl("VIBRANCE_UP_GREY", pipeline::VIBRANCE_UP_GREY),
        array_glsl("VIBRANCE_UP_BY_HUE", pipeline::VIBRANCE_UP_BY_HUE),
        array_glsl("LIGHTROOM_BAND_HUES", lm::LIGHTROOM_BAND_HUES),
        float_glsl("SATURATION_GREY_TOWARD_MAX", lm::SATURATION_GREY_TOWARD_MAX),
        float_glsl("SATURATION_UP_GAIN", lm::SATURATION_UP_GAIN),
        float_glsl("SATURATION_UP_SPARE", lm::SATURATION_UP_SPARE),
        float_glsl("LUMINANCE_GAMMA", lm::LUMINANCE_GAMMA),
        float_glsl("LUMINANCE_DOWN_STRENGTH", lm::LUMINANCE_DOWN_STRENGTH),
        float_glsl("LUMINANCE_UP_STRENGTH", lm::LUMINANCE_UP_STRENGTH),
        float_glsl("LUMINANCE_DOWN_SAT_POWER", lm::LUMINANCE_DOWN_SAT_POWER),
        float_glsl("LUMINANCE_UP_SAT_POWER", lm::LUMINANCE_UP_SAT_POWER),
        float_glsl("LUMINANCE_DOWN_VALUE_POWER", lm::LUMINANCE_DOWN_VALUE_POWER),
        float_glsl("LUMINANCE_UP_VALUE_POWER", lm::LUMINANCE_UP_VALUE_POWER),
        float_glsl("POINT_HUE_DEGREES", pc::POINT_HUE_DEGREES),
        float_glsl("POINT_SATURATION_GAIN", pc::POINT_SATURATION_GAIN),
        float_glsl("POINT_LUMINANCE_GAIN", pc::POINT_LUMINANCE_GAIN),
        float_glsl("POINT_LUMINANCE_GAMMA", pc::POINT_LUMINANCE_GAMMA),
        float_glsl("VARIANCE_HUE", pc::VARIANCE_HUE),
        float_glsl("VARIANCE_SATURATION", pc::VARIANCE_SATURATION),
        float_glsl("VARIANCE_LUMINANCE", pc::VARIANCE_LUMINANCE),
        float_glsl("VARIANCE_REACH", pc::VARIANCE_REACH),
        float_glsl("SKIRT_FLOOR", pc::SKIRT_FLOOR),
        float_glsl("PLATEAU_ABOVE", pc::PLATEAU_ABOVE),
        float_glsl("OWN_PLATEAU", pc::OWN_PLATEAU),
        float_glsl("OWN_HUE_PLATEAU", pc::OWN_HUE_PLATEAU),
        float_glsl("OWN_HUE_SKIRT", pc::OWN_HUE_SKIRT),
        float_glsl("HUE_SKIRT_FLOOR", pc::HUE_SKIRT_FLOOR),
        float_glsl("GREY_FADE", pc::GREY_FADE),
        float_glsl("LEAST_LIKENESS", pc::LEAST_LIKENESS),
        float_glsl("GRADE_TINT_STRENGTH", gr::GRADE_TINT_STRENGTH),
        vec_glsl("GRADE_TINT_BALANCE", gr::GRADE_TINT_BALANCE),
        float_glsl("GRADE_HARD_START", gr::GRADE_HARD_START),
        float_glsl("GRADE_HARD_END", gr::GRADE_HARD_END),
        float_glsl("GRADE_SOFT_PEAK", gr::GRADE_SOFT_PEAK),
        float_glsl("GRADE_SOFT_END", gr::GRADE_SOFT_END),
        float_glsl("GRADE_MID_CENTRE", gr::GRADE_MID_CENTRE),
        float_glsl("GRADE_MID_PEAK", gr::GRADE_MID_PEAK),
        float_glsl("GRADE_MID_PEAK_BLEND", gr::GRADE_MID_PEAK_BLEND),
        float_glsl("GRADE_MID_REACH", gr::GRADE_MID_REACH),
        float_glsl("GRADE_MID_REACH_BLEND", gr::GRADE_MID_REACH_BLEND),
        float_glsl("GRADE_BALANCE_STOPS", gr::GRADE_BALANCE_STOPS),
        float_glsl("GRADE_GLOBAL_LUM", gr::GRADE_GLOBAL_LUM),
        float_glsl("GRADE_LUM_SHIFT", gr::GRADE_LUM_SHIFT),
        float_glsl("GRADE_LUM_ROOM", gr::GRADE_LUM_ROOM),
        float_glsl("VIGNETTE_STOPS", fx::VIGNETTE_STOPS),
        float_glsl("VIGNETTE_SQUARE_POWER", fx::VIGNETTE_SQUARE_POWER),
        float_glsl("VIGNETTE_HIGHLIGHT_FROM", fx::VIGNETTE_HIGHLIGHT_FROM),
        float_glsl("LR_VIGNETTE_RADIUS", fx::LR_VIGNETTE_RADIUS),
        float_glsl("LR_VIGNETTE_HARDNESS", fx::LR_VIGNETTE_HARDNESS),
        float_glsl("LR_VIGNETTE_DARK_POWER", fx::LR_VIGNETTE_DARK_POWER),
        float_glsl("LR_VIGNETTE_AMOUNT_POWER", fx::LR_VIGNETTE_AMOUNT_POWER),
        float_glsl("LR_VIGNETTE_LIGHT", fx::LR_VIGNETTE_LIGHT),
        float_glsl("LR_VIGNETTE_LIGHT_SPREAD", fx::LR_VIGNETTE_LIGHT_SPREAD),
        float_glsl("LR_HARD_EDGE_MASK", fx::LR_HARD_EDGE_MASK),
        float_glsl("LR_FINE_STRENGTH", fx::LR_FINE_STRENGTH),
        float_glsl("LR_FINE_BLUR", fx::LR_FINE_BLUR),
        float_glsl("LR_FINE_BLUR_PER_SIZE", fx::LR_FINE_BLUR_PER_SIZE),
        float_glsl("LR_FINE_WIDE", fx::LR_FINE_WIDE),
        float_glsl("LR_FINE_WIDE_PER_SIZE", fx::LR_FINE_WIDE_PER_SIZE),
        float_glsl("LR_COARSE_STRENGTH", fx::LR_COARSE_STRENGTH),
        float_glsl("LR_COARSE_STRENGTH_PER_SIZE", fx::LR_COARSE_STRENGTH_PER_SIZE),
        float_glsl("LR_COARSE_BLUR", fx::LR_COARSE_BLUR),
        float_glsl("LR_COARSE_BLUR_PER_SIZE", fx::LR_COARSE_BLUR_PER_SIZE),
        float_glsl("LR_GRAIN_ENDS", fx::LR_GRAIN_ENDS),
        float_glsl("GRAIN_SIZE_AT_ZERO", fx::GRAIN_SIZE_AT_ZERO),
        // The photo's light and the detail stage.
        int_glsl("PHOTO_LEVELS", static_cast<long>(pm::PHOTO_LEVELS)),
        vec_glsl("PHOTO_LUMINANCE", pm::LUMINANCE),
        float_glsl("PHOTO_DARKEST", pm::DARKEST),
        float_glsl("PHOTO_SIGMA", pm::SIGMA),
        float_glsl("TONE_SHARE", pm::TONE_SHARE),
        float_glsl("DEHAZE_SHARE", pm::DEHAZE_SHARE),
        float_glsl("MOST_HAZE", pm::MOST_HAZE),
        float_glsl("CHANNEL_FLOOR", pm::CHANNEL_FLOOR),
        float_glsl("HAZE_FROM", pm::HAZE_FROM),
        float_glsl("HAZE_FULL", pm::HAZE_FULL),
        int_glsl("PHOTO_CURVE", static_cast<long>(photo_rules::LEVELS)),
        int_glsl("GAIN_STEPS", static_cast<long>(tone_ranges::GAIN_STEPS)),
        float_glsl("EPS", detail::EPS),
        float_glsl("CLARITY_CENTRE", detail::CLARITY_CENTRE),
        float_glsl("CLARITY_MIDTONES", detail::CLARITY_MIDTONES),
        float_glsl("CLARITY_MAX_STOPS", detail::CLARITY_MAX_STOPS),
        float_glsl("SCENE_SOFTEN", detail::SCENE_SOFTEN),
        float_glsl("SCENE_SOFT_CENTRE", detail::SCENE_SOFT_CENTRE),
        float_glsl("SCENE_SOFT_WIDTH", detail::SCENE_SOFT_WIDTH),
        float_glsl("SCENE_FLOOR", detail::SCENE_FLOOR),
        float_glsl("TEXTURE_NOISE", pr::TEXTURE_NOISE),
        float_glsl("TEXTURE_MIDTONES", pr::TEXTURE_MIDTONES),
        float_glsl("TEXTURE_MAX_STOPS", pr::TEXTURE_MAX_STOPS),
        float_glsl("DEHAZE_DARK_SHARE", pr::DEHAZE_DARK_SHARE),
        float_glsl("DEHAZE_MIN_TRANSMISSION", pr::DEHAZE_MIN_TRANSMISSION),
        float_glsl("SCENE_DARK_MOST", pr::SCENE_DARK_MOST),
    };
    // These helpers return several lines each, so they are appended after the list, which takes
    // one string per entry. The returned vector lives until its loop ends, so moving the strings
    // out of it is fine.
    for (auto&& line : gray_bands_glsl()) l.push_back(std::move(line));
    for (auto&& line : reach_glsl("HUE_REACH", pc::HUE_REACH)) l.push_back(std::move(line));
    for (auto&& line : reach_glsl("SATURATION_REACH", pc::SATURATION_REACH)) l.push_back(std::move(line));
    for (auto&& line : reach_glsl("LUMINANCE_REACH", pc::LUMINANCE_REACH)) l.push_back(std::move(line));
    // Each entry is a full declaration without a line break at its end; the caller puts the breaks
    // in.
    return l;
}

}  // namespace

// Joins the declarations with one line break between neighbours and none at the end, so source
// text added after it has to start with its own. The result has no #version directive, which GLSL
// requires ahead of any declaration, so that line must come before this text.
std::string prelude_glsl() {
    const std::string lines[] = {
        scene_table_glsl(),
        mat3_glsl("SRGB_TO_PROPHOTO", scene_light::SRGB_TO_PROPHOTO),
        // The shaders use the six-decimal form of the inverse everywhere.
        mat3_glsl("PROPHOTO_TO_SRGB", scene_light::PROPHOTO_TO_SRGB_ROUNDED),
        mat3_glsl("PROPHOTO_TO_CONES", white_balance::PROPHOTO_TO_CONES),
        mat3_glsl("CONES_TO_PROPHOTO", white_balance::CONES_TO_PROPHOTO),
        float_glsl("TEMPERATURE_CONE_STOPS", white_balance::TEMPERATURE_CONE_STOPS),
        float_glsl("TINT_CONE_STOPS", white_balance::TINT_CONE_STOPS),
        float_glsl("TEMPERATURE_GREEN_SHARE", white_balance::TEMPERATURE_GREEN_SHARE),
        float_glsl("TINT_RED_SHARE", white_balance::TINT_RED_SHARE),
        float_glsl("TINT_RED_BEND", white_balance::TINT_RED_BEND),
    };
    std::string text;
    for (const auto& line : lines) {
        // Only the first line finds the text empty, which keeps a blank line from opening the
        // prelude.
        if (!text.empty()) text += '\n';
        text += line;
    }
    // The text already holds the lines above, so here the break can go in front of each line
    // without a test.
    for (const auto& line : stage_constants()) text += '\n' + line;
    return text;
}

}  // namespace orvan::gpu
