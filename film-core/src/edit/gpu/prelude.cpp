#include "edit/gpu/prelude.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "edit/scene_light.h"
#include "edit/white_balance.h"

namespace orvan::gpu {

std::string glsl_float(float v) {
    char buf[64];
    const float mag = std::fabs(v);
    const bool exponent = v != 0.0f && (mag < 1e-4f || mag >= 1e16f);
    const auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
    const auto end = std::to_chars(buf, buf + sizeof buf, v, format).ptr;
    std::string text(buf, end);
    if (!exponent && text.find('.') == std::string::npos) text += ".0";
    if (exponent) {
        // The exponent without a plus sign or leading zeros: 1e-05 → 1e-5.
        auto e = text.find('e') + 1;
        if (e < text.size() && text[e] == '+') text.erase(e, 1);
        if (e < text.size() && text[e] == '-') ++e;
        while (e + 1 < text.size() && text[e] == '0') text.erase(e, 1);
    }
    return text;
}

std::string scene_table_glsl() {
    const auto& table = scene_light::SCENE_LOG2;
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
    std::string text = "const mat3 " + std::string(name) + " = mat3(";
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            if (c || r) text += ", ";
            text += glsl_float(m[r][c]);
        }
    return text + ");";
}

std::string float_glsl(std::string_view name, float v) {
    return "const float " + std::string(name) + " = " + glsl_float(v) + ";";
}

}  // namespace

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
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace orvan::gpu
