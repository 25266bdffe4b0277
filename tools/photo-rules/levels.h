#pragma once
// The scene levels of the photo's light.

#include <array>

#include "edit/analysis/rules.h"

namespace photo_rules_gen {

// The scene level of each sRGB-encoded position i / 255 (see levels.cpp).
std::array<float, orvan::photo_rules::SCENE_LEVELS> scene_levels();

}  // namespace photo_rules_gen
