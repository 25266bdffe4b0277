#pragma once
// How a setting row shows a stored value: the kind of its scale, up to three
// numbers (min and max, or min, centre and max), its decimals and unit. The
// row memory keeps it as part of what a row edits; the slider rows give it
// its arithmetic.

#include <array>
#include <cstdint>
#include <string>

namespace orvan::sliders {

enum class SliderKind : std::uint8_t {
    linear = 0,       // min..max
    centred = 1,      // min, centre, max shown as -100..100
    logarithmic = 2,  // min..max on a log scale
    units = 3,        // plain units over min..max
};

struct SliderSpec {
    SliderKind kind = SliderKind::linear;
    std::array<float, 3> numbers{};
    std::uint8_t decimals = 0;
    std::string unit;

    bool operator==(const SliderSpec&) const = default;
};

}  // namespace orvan::sliders
