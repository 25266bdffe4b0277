#pragma once
// The filters' choices as the sections read them from their floats, and the
// black-and-white contrast filters.

#include <array>
#include <cstdint>
#include <string_view>

namespace orvan::develop {

// `filter_kind` rounded (halves away from zero): 0 Lens, 1 Gel, 2 Grad,
// 3 B&W; NaN or anything outside 0..3 reads as Lens.
int filter_kind_of(float kind);
// `diffusion_kind` rounded to an unsigned number (negative and NaN 0, huge
// values the largest); above 3 no kind button is selected.
std::uint32_t diffusion_kind_of(float kind);
// `leak_seed` rounded (halves away from zero) as "#{}" shows it; NaN 0.
long long leak_number(float seed);

struct ContrastFilter {
    std::string_view name;
    float hue, strength;
    std::string_view hover;
};
inline constexpr std::array<ContrastFilter, 4> BW_CONTRAST_FILTERS = {{
    {"Yellow", 55, 0.25f, "Yellow (like a #8): skies a little darker, clouds stand out"},
    {"Orange", 30, 0.45f, "Orange (like a #21): darker skies, smoother skin, less haze"},
    {"Red", 0, 0.7f, "Red (like a #25): dark, dramatic skies, light reds"},
    {"Green", 115, 0.4f, "Green (like a #11): lighter foliage, darker reds and skin tones"},
}};

// The contrast filter whose hue and strength equal the pair exactly, or
// none: a pair the wheel moved by any amount is no named filter.
const ContrastFilter* contrast_filter_of(float hue, float strength);

}  // namespace orvan::develop
