// The compiled-in model (embedded by film-core/photo_rules.cmake), kept apart
// from the reader so that the generator can use the reader without it.
#include "edit/photo_rules.h"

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

}  // namespace orvan::photo_rules
