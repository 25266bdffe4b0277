// The compiled-in model (embedded by film-core/photo_rules.cmake), kept apart
// from the reader so that the generator can use the reader without it.
#include "edit/analysis/clarity_rule.h"
#include "edit/analysis/rules.h"
#include "edit/analysis/stats.h"

extern "C" const std::uint8_t orvan_photo_rules[];
extern "C" const std::uint8_t orvan_photo_rules_end[];

namespace orvan::photo_rules {

std::span<const std::uint8_t> embedded_bytes() {
    return {orvan_photo_rules, static_cast<std::size_t>(orvan_photo_rules_end - orvan_photo_rules)};
}

const PhotoRules& model() {
    // The function-local static is the process-wide once-cell.
    static const PhotoRules rules = PhotoRules::load(embedded_bytes());
    return rules;
}

std::span<const float, SCENE_LEVELS> scene_levels() { return model().scene_levels; }

float linear_rule(std::size_t rule, std::size_t output, std::span<const float> inputs) {
    return model().linear_rule(rule, output, inputs);
}

RuleCurves rule_curves(std::span<const float> tones, std::span<const float> bases,
                       std::size_t width, std::size_t height) {
    return rule_curves(model(), tones, bases, width, height);
}

CurvePair clarity_curves(std::span<const float> tones, std::span<const float> bases,
                         std::size_t width, std::size_t height) {
    return clarity_curves(model(), tones, bases, width, height);
}

}  // namespace orvan::photo_rules
