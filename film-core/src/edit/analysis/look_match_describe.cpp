// A look change in words: one line per setting that moved noticeably.

#include <fmt/format.h>

#include <cmath>

#include "edit/analysis/look_match.h"
#include "support/numeric.h"

namespace orvan::look_match {
namespace {

// Smaller moves than these are not worth a line.
constexpr float kExposureStep = 0.05f;
constexpr float kStep = 0.03f;

std::string_view hue_name(float hue) {
    float h = std::fmod(hue, 360.0f);
    if (h < 0) h += 360.0f;
    // Truncated; a hue that is not a number names the first sector.
    return HUE_NAMES[numeric::index_in((h + 15.0f) / 30.0f, 12) % 12];
}

// One split-tone colour: tinted when its strength is set and moved, the
// tint removed when it was set and is no more; a hue change alone says
// nothing.
void tone_phrase(std::vector<std::string>& lines, std::string_view label, float hue, float strength,
                 float old_strength) {
    if (strength >= kStep && std::abs(strength - old_strength) >= kStep)
        lines.push_back(
            fmt::format("{} tinted {} ({:.0f}°, {:.2f})", label, hue_name(hue), hue, strength));
    else if (strength < kStep && old_strength >= kStep)
        lines.push_back(fmt::format("{} tint removed", label));
}

}  // namespace

std::vector<std::string> describe(const EditParams& old, const EditParams& now) {
    std::vector<std::string> lines;
    const float exposure = now.exposure_ev - old.exposure_ev;
    if (std::abs(exposure) >= kExposureStep)
        lines.push_back(fmt::format("{} by {:.2f} stops", exposure > 0 ? "Brighter" : "Darker",
                                    std::abs(exposure)));
    const float temperature = now.temperature - old.temperature;
    if (std::abs(temperature) >= kStep)
        lines.push_back(
            fmt::format("{} ({:+.2f})", temperature > 0 ? "Warmer" : "Cooler", temperature));
    const float tint = now.tint - old.tint;
    if (std::abs(tint) >= kStep)
        lines.push_back(fmt::format("{} tint ({:+.2f})", tint > 0 ? "Magenta" : "Green", tint));

    struct Row {
        float EditParams::*setting;
        std::string_view label, more, less;
    };
    static constexpr Row rows[] = {
        {&EditParams::contrast, "Contrast", "punchier", "flatter"},
        {&EditParams::saturation, "Saturation", "more colourful", "more muted"},
        {&EditParams::film_amount, "Film response", "more film", "less film"},
        {&EditParams::shadows, "Shadows", "lifted", "deeper"},
        {&EditParams::highlights, "Highlights", "brighter", "held back"},
        {&EditParams::fade, "Fade", "milky blacks", "deeper blacks"},
    };
    for (const Row& row : rows) {
        const float from = old.*row.setting, to = now.*row.setting;
        if (std::abs(to - from) >= kStep)
            lines.push_back(fmt::format("{} {:.2f} → {:.2f} ({})", row.label, from, to,
                                        to > from ? row.more : row.less));
    }

    tone_phrase(lines, "Shadows", now.shadow_hue, now.shadow_strength, old.shadow_strength);
    tone_phrase(lines, "Highlights", now.highlight_hue, now.highlight_strength,
                old.highlight_strength);
    return lines;
}

}  // namespace orvan::look_match
