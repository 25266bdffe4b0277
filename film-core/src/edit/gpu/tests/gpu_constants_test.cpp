// The shaders' constants (the fixed strengths, hues, weights and powers of
// each stage), read from the prelude the library embeds. The prelude is written
// from the C++ constants, so the parity tests cannot see a wrong one: this
// table holds both sides to the literal values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "edit/gpu/shader_text.h"

namespace orvan::gpu {
namespace {

// The numbers of the prelude's constant `name`: a float or int, a vector,
// or an array; none when the prelude has no such constant. Read by hand:
// GCC's <regex> draws false uninitialised-use warnings under the sanitizers.
std::vector<double> prelude_values(const std::string& name) {
    const std::string_view text(shader_text::prelude);
    for (std::string_view type : {"float ", "int ", "vec2 ", "vec3 ", "vec4 "}) {
        const std::string head = "const " + std::string(type) + name;
        for (std::size_t at = text.find(head); at != std::string_view::npos;
             at = text.find(head, at + 1)) {
            std::size_t p = at + head.size();
            if (p < text.size() && text[p] == '[') {  // an array: skip its length
                const auto close = text.find(']', p);
                if (close == std::string_view::npos) continue;
                p = close + 1;
            }
            if (text.substr(p, 3) != " = ") continue;  // a longer name with this prefix
            p += 3;
            const auto end = text.find(';', p);
            if (end == std::string_view::npos) return {};
            std::string_view body = text.substr(p, end - p);
            if (const auto open = body.find('('); open != std::string_view::npos)
                body = body.substr(open + 1);
            std::vector<double> out;
            const std::string numbers(body);
            for (const char* c = numbers.c_str(); *c != '\0';) {
                const bool starts = std::isdigit(static_cast<unsigned char>(*c)) ||
                                    (*c == '-' && std::isdigit(static_cast<unsigned char>(c[1])));
                // A digit inside a name (vec3, FOO_2) is not a number.
                const bool in_name = c != numbers.c_str() &&
                                     (std::isalnum(static_cast<unsigned char>(c[-1])) || c[-1] == '_');
                if (!starts || in_name) {
                    ++c;
                    continue;
                }
                char* stop = nullptr;
                out.push_back(std::strtod(c, &stop));
                c = stop;
            }
            return out;
        }
    }
    return {};
}

struct Constant {
    const char* name;
    std::vector<double> values;
};

// clang-format off
const Constant kConstants[] = {
    // Colour Grading.
    {"GRADE_TINT_STRENGTH", {3.02}}, {"GRADE_TINT_BALANCE", {0.43, 0.52, 0.05}},
    {"GRADE_HARD_START", {0.12}}, {"GRADE_HARD_END", {0.47}}, {"GRADE_SOFT_PEAK", {1.46}},
    {"GRADE_SOFT_END", {1.04}}, {"GRADE_MID_CENTRE", {0.52}}, {"GRADE_MID_PEAK", {0.69}},
    {"GRADE_MID_PEAK_BLEND", {0.13}}, {"GRADE_MID_REACH", {0.30}},
    {"GRADE_MID_REACH_BLEND", {0.25}}, {"GRADE_BALANCE_STOPS", {1.47}},
    {"GRADE_GLOBAL_LUM", {0.44}}, {"GRADE_LUM_SHIFT", {0.108}}, {"GRADE_LUM_ROOM", {0.15}},
    // Vignettes.
    {"VIGNETTE_STOPS", {2.0}}, {"VIGNETTE_SQUARE_POWER", {8.0}},
    {"VIGNETTE_HIGHLIGHT_FROM", {0.5}}, {"LR_VIGNETTE_RADIUS", {0.973}},
    {"LR_VIGNETTE_HARDNESS", {2.53}}, {"LR_VIGNETTE_DARK_POWER", {1.78}},
    {"LR_VIGNETTE_AMOUNT_POWER", {1.434}}, {"LR_VIGNETTE_LIGHT", {0.096}},
    {"LR_VIGNETTE_LIGHT_SPREAD", {0.347}},
    // Lightroom's grain.
    {"LR_FINE_STRENGTH", {92.9 / 255}}, {"LR_FINE_BLUR", {0.0306}},
    {"LR_FINE_BLUR_PER_SIZE", {0.00767}}, {"LR_FINE_WIDE", {0.2196}},
    {"LR_FINE_WIDE_PER_SIZE", {0.03704}}, {"LR_COARSE_STRENGTH", {52.57}},
    {"LR_COARSE_STRENGTH_PER_SIZE", {0.3367}},  // both / 255 where used
    {"LR_COARSE_BLUR", {0.1182}},
    {"LR_COARSE_BLUR_PER_SIZE", {0.009}}, {"LR_GRAIN_ENDS", {15.0 / 255}},
    {"GRAIN_SIZE_AT_ZERO", {0.5}}, {"VALUE_NOISE_STD", {0.33}}, {"LOG10_2", {0.30102999566}},
    // Light leak and diffusion.
    {"LEAK_INTENSITY", {1.44}}, {"LEAK_PATCHES", {3}}, {"LEAK_FRINGE", {1, 0.25, 0.04}},
    {"LEAK_CORE", {1, 0.75, 0.35}}, {"DIFFUSION_SCATTER", {0.25}},
    // The colour mixer, black and white, lights, fade and vibrance.
    {"COLOR_BAND_HUES", {0, 30, 60, 120, 180, 240, 270, 300}},
    {"GRAY_LUMA", {0.101, 0.798, 0.101}}, {"GRAY_HUE_GAMMA", {1.8}}, {"GRAY_SAT_POWER", {0.56}},
    {"GRAY_SAT_KNEE", {0.01}}, {"GRAY_ROLLOFF", {1.16}}, {"GRAY_DARKEN_POWER", {1.28}},
    {"LIGHTS_MAX_SHIFT", {0.1}}, {"FADE_MAX_LIFT", {0.06}},
    {"VIBRANCE_DOWN_GREY", {0.33}}, {"VIBRANCE_DOWN_BRIGHT_FROM", {0.53}},
    {"VIBRANCE_DOWN_KEEP", {0.26}}, {"VIBRANCE_DOWN_KEEP_PER_CHROMA", {0.32}},
    {"VIBRANCE_DOWN_KEEP_FADE", {0.28}}, {"VIBRANCE_UP_GAIN", {1.17}},
    {"VIBRANCE_UP_CURVE", {1.55}}, {"VIBRANCE_UP_SPARE", {0.69}},
    {"VIBRANCE_DOWN_GREY_BRIGHT", {0.29, 0.31, 0.75, 0.68, 0.74, 0.78, 0.74, 0.44}},
    {"VIBRANCE_DOWN_KEEP_BY_HUE", {0.98, 0.75, 0.84, 0.72, 0.42, 1.0, 0.92, 0.68}},
    {"VIBRANCE_UP_GREY", {0.42, 0.27, 0.8, 0.77, 0.82, 0.79, 0.8, 0.68}},
    {"VIBRANCE_UP_BY_HUE", {0.36, 0.22, 0.69, 0.86, 1.34, 0.59, 0.61, 0.91}},
    // Lightroom's HSL mixer.
    {"LIGHTROOM_BAND_HUES", {3.9, 26.1, 55.4, 97.1, 155.7, 231.9, 273.5, 324.6}},
    {"SATURATION_GREY_TOWARD_MAX", {0.076}}, {"SATURATION_UP_GAIN", {1.76}},
    {"SATURATION_UP_SPARE", {0.81}}, {"LUMINANCE_GAMMA", {2.04}},
    {"LUMINANCE_DOWN_STRENGTH", {1.7}}, {"LUMINANCE_UP_STRENGTH", {0.7}},
    {"LUMINANCE_DOWN_SAT_POWER", {0.94}}, {"LUMINANCE_UP_SAT_POWER", {1.12}},
    {"LUMINANCE_DOWN_VALUE_POWER", {0.52}}, {"LUMINANCE_UP_VALUE_POWER", {0.385}},
    // Point Color.
    {"POINT_HUE_DEGREES", {34.8}}, {"POINT_SATURATION_GAIN", {0.895}},
    {"POINT_LUMINANCE_GAIN", {0.477}}, {"POINT_LUMINANCE_GAMMA", {2.1}},
    {"VARIANCE_HUE", {0.97}}, {"VARIANCE_SATURATION", {0.55}}, {"VARIANCE_LUMINANCE", {0.19}},
    {"VARIANCE_REACH", {0.73}}, {"SKIRT_FLOOR", {0.032}}, {"PLATEAU_ABOVE", {0.023}},
    {"OWN_PLATEAU", {0.18}}, {"OWN_HUE_PLATEAU", {1.0 / 6}}, {"OWN_HUE_SKIRT", {1.0 / 3}},
    {"HUE_SKIRT_FLOOR", {0.1}}, {"GREY_FADE", {0.1}}, {"LEAST_LIKENESS", {0.0001}},
    // Lightroom's white balance.
    {"TEMPERATURE_CONE_STOPS", {0.5}}, {"TINT_CONE_STOPS", {0.75}},
    {"TEMPERATURE_GREEN_SHARE", {0.79}}, {"TINT_RED_SHARE", {0.335}}, {"TINT_RED_BEND", {0.087}},
    // The photo's light, the photo map and the detail stage.
    {"PHOTO_LEVELS", {256}}, {"PHOTO_LUMINANCE", {0.2880402, 0.7118741, 0.0000857}},
    {"PHOTO_DARKEST", {-14.0}}, {"PHOTO_SIGMA", {1.5}}, {"TONE_SHARE", {0.5}},
    {"DEHAZE_SHARE", {0.5}}, {"MOST_HAZE", {0.72}}, {"CHANNEL_FLOOR", {0.5}},
    {"HAZE_FROM", {0.0005}}, {"HAZE_FULL", {0.003}}, {"PHOTO_CURVE", {48}},
    {"GAIN_STEPS", {128}}, {"EPS", {1e-5}}, {"CLARITY_CENTRE", {-3.5}},
    {"CLARITY_MIDTONES", {2.0}}, {"CLARITY_MAX_STOPS", {2.0}}, {"SCENE_SOFTEN", {0.46}},
    {"SCENE_SOFT_CENTRE", {-1.0}}, {"SCENE_SOFT_WIDTH", {3.0}}, {"SCENE_FLOOR", {-8.0}},
    {"TEXTURE_NOISE", {0.03}}, {"TEXTURE_MIDTONES", {3.0}}, {"TEXTURE_MAX_STOPS", {0.5}},
    {"DEHAZE_DARK_SHARE", {0.85}}, {"DEHAZE_MIN_TRANSMISSION", {0.1}},
    {"SCENE_DARK_MOST", {1.5}},
};
// clang-format on

TEST(GpuPrelude, ConstantsAreTheStagesOwnValues) {
    for (const Constant& c : kConstants) {
        const std::vector<double> got = prelude_values(c.name);
        ASSERT_EQ(got.size(), c.values.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(static_cast<float>(got[i]), static_cast<float>(c.values[i]))
                << c.name << "[" << i << "]";
    }
}

}  // namespace
}  // namespace orvan::gpu
