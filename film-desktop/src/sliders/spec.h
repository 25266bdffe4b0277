#pragma once
// How a setting row shows a stored value. The inspector never shows a
// setting's float as it is stored: it shows a slider position, and the
// row's spec says how value and position relate, what range the position
// has and how the position is written. Four kinds:
//
//   linear        min..max shown as 0..100
//   centred       min, centre, max shown as −100..100 (each half linear)
//   logarithmic   0 is "off" (position 0); positions 1..100 run from the
//                 value 16 down to 1 on a base-2 log scale, so a larger
//                 number on the row stores a smaller value
//   units         the value itself over min..max, with decimals and a unit
//
// Specs are constants of the sections (`constexpr` where they are built),
// copied freely into the row memory and the strip state; the unit text is
// kept inside the spec for that reason.
//
// Every conversion is defined for every float: a stored NaN shows at
// position 0 (clamped into the range), an infinite one at the end of the
// track, and no conversion ever yields NaN.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::sliders {

enum class SliderKind : std::uint8_t {
    linear = 0,
    centred = 1,
    logarithmic = 2,
    units = 3,
};

// A short unit text (" EV", "°", " K"), printed right after the number; it
// carries its own leading space where one is wanted. Longer texts are cut at
// a character boundary.
class UnitText {
  public:
    static constexpr std::size_t CAPACITY = 15;
    constexpr UnitText() = default;
    constexpr UnitText(std::string_view text) {  // NOLINT: implicit from a literal
        std::size_t n = std::min(text.size(), CAPACITY);
        // Never split a UTF-8 sequence: back up over continuation bytes.
        if (n < text.size())
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        for (std::size_t i = 0; i < n; ++i) bytes_[i] = text[i];
        size_ = static_cast<std::uint8_t>(n);
    }
    constexpr std::string_view view() const { return {bytes_.data(), size_}; }
    constexpr bool operator==(const UnitText&) const = default;

  private:
    std::array<char, CAPACITY> bytes_{};
    std::uint8_t size_ = 0;
};

// The lower and upper end of a spec's positions.
struct PositionRange {
    float lo = 0;
    float hi = 100;
    constexpr bool operator==(const PositionRange&) const = default;
};

struct SliderSpec {
    SliderKind kind = SliderKind::linear;
    float min = 0;
    float centre = 0;  // centred only
    float max = 1;
    std::uint16_t decimals = 0;  // units only
    UnitText unit;               // units only

    static constexpr SliderSpec linear(float min, float max) {
        return {SliderKind::linear, min, 0, max, 0, {}};
    }
    static constexpr SliderSpec centred(float min, float centre, float max) {
        return {SliderKind::centred, min, centre, max, 0, {}};
    }
    static constexpr SliderSpec log() { return {SliderKind::logarithmic, 0, 0, 0, 0, {}}; }
    static constexpr SliderSpec units(float min, float max, std::uint16_t decimals,
                                      std::string_view unit = {}) {
        return {SliderKind::units, min, 0, max, decimals, UnitText(unit)};
    }

    // 0..100 (linear, logarithmic), −100..100 (centred), min..max (units).
    constexpr PositionRange position_range() const {
        switch (kind) {
            case SliderKind::centred:
                return {-100, 100};
            case SliderKind::units:
                return {min, max};
            default:
                return {0, 100};
        }
    }
    // The smallest move by the keyboard, the wheel or a strip's rounding:
    // 10^−decimals for units, 1 for the other kinds.
    float step() const;
    // The position of a stored value, always inside the position range.
    float position_of(float value) const;
    // The stored value of a position; the inverse of position_of inside the
    // range.
    float value_at(float position) const;

    // What positions snap to: round(p × scale) / scale, with the scale
    // 10^decimals for units and 1 otherwise (rounding half away from zero).
    double rounding_scale() const;
    float rounded(float position) const;

    constexpr bool operator==(const SliderSpec&) const = default;
};

// Decimals beyond this are treated as this many in the arithmetic (a float
// has no more to give), so no spec can make 10^decimals overflow.
inline constexpr std::uint16_t MAX_DECIMALS = 15;

// How a position is written on rows, strip cells and in the history list:
// centred with its sign ("+25", "−7" as "-7", and "0" for anything that
// rounds to zero, never a signed zero); units with exactly `decimals`
// digits and the unit ("1.25 EV"); linear and logarithmic as a whole
// number ("50"). Ties round to even, as decimal formatting does.
std::string value_text(const SliderSpec& spec, float position);

// The same number without the unit: what a number field offers for typing.
std::string number_text(const SliderSpec& spec, float position);

// A centred position's text, also used by the knob: the rounded number with
// its sign, "0" when it rounds to zero.
std::string signed_whole_text(float position);

}  // namespace orvan::sliders
