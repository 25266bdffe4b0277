/*
 * Converts between stored values and slider positions, and writes positions as text. position_of
 * and value_at mirror each other case by case, so a changed formula in one needs its inverse in
 * the other. The arithmetic runs in double and narrows to float on return. Step, rounding and text
 * all take their digits from decimals_of, which keeps them agreeing on the same cap.
 */
#include "sliders/spec.h"

#include <fmt/format.h>

#include <cmath>

namespace orvan::sliders {

namespace {

// v clamped to lo..hi, NaN as 0 (then clamped); defined even when lo > hi.
double within(double v, double lo, double hi) {
    // Comparisons with NaN are false, so it would otherwise pass through the clamp unchanged.
    if (std::isnan(v)) v = 0;
    return v < lo ? lo : (v > hi ? hi : v);
}

double finite_or_zero(double v) { return std::isnan(v) ? 0.0 : v; }

std::uint16_t decimals_of(const SliderSpec& spec) { return std::min(spec.decimals, MAX_DECIMALS); }

}  // namespace

float SliderSpec::step() const {
    if (kind != SliderKind::units) return 1;
    return static_cast<float>(std::pow(10.0, -static_cast<double>(decimals_of(*this))));
}

double SliderSpec::rounding_scale() const {
    if (kind != SliderKind::units) return 1;
    // round(1 / 10^−d): the exact power of ten for every d up to 15.
    return std::round(1.0 / std::pow(10.0, -static_cast<double>(decimals_of(*this))));
}

float SliderSpec::rounded(float position) const {
    const double s = rounding_scale();
    // With 2 decimals, 1.234 scales to 123.4, rounds to 123 and returns 1.23.
    return static_cast<float>(std::round(finite_or_zero(position) * s) / s);
}

float SliderSpec::position_of(float value) const {
    const PositionRange r = position_range();
    const double v = value;
    double p = 0;
    switch (kind) {
        case SliderKind::linear:
            // If min equals max, 0/0 gives NaN, which within turns into 0, and other values become
            // infinities held at an end.
            p = (v - min) / (static_cast<double>(max) - min) * 100.0;
            break;
        case SliderKind::centred:
            if (v >= centre)
                p = (v - centre) / (static_cast<double>(max) - centre) * 100.0;
            else
                p = -(centre - v) / (static_cast<double>(centre) - min) * 100.0;
            break;
        case SliderKind::logarithmic:
            // Zero, negative and NaN values are "off".
            if (!(v > 0)) return 0;
            // Value 4 gives 1 + 99 × 0.5 = 50.5. Values above 16 are held at 1, so they never read
            // as off.
            return static_cast<float>(
                within(1.0 + 99.0 * std::log(v / 16.0) / -std::log(16.0), 1.0, 100.0));
        case SliderKind::units:
            p = v;
            break;
    }
    return static_cast<float>(within(p, r.lo, r.hi));
}

float SliderSpec::value_at(float position) const {
    const double p = finite_or_zero(position);
    double v = 0;
    switch (kind) {
        case SliderKind::linear:
            // The position is not clamped: 150 on a 0..1 spec gives 1.5.
            v = min + p * (static_cast<double>(max) - min) / 100.0;
            break;
        case SliderKind::centred:
            if (p >= 0)
                v = centre + p * (static_cast<double>(max) - centre) / 100.0;
            else
                v = centre + p * (static_cast<double>(centre) - min) / 100.0;
            break;
        case SliderKind::logarithmic:
            // Positions from 0.5 up to 1 count as 1 and store 16.
            if (p < 0.5) return 0;
            // Position 50.5 gives 16 × 2^−2 = 4.
            v = 16.0 * std::exp2(-4.0 * (std::max(p, 1.0) - 1.0) / 99.0);
            break;
        case SliderKind::units:
            v = p;
            break;
    }
    // An infinite position times a zero-width range is NaN, returned here as 0.
    return static_cast<float>(finite_or_zero(v));
}

std::string signed_whole_text(float position) {
    const double p = finite_or_zero(position);
    // Catches −0.4, which would otherwise print as "-0".
    if (std::round(p) == 0) return "0";
    std::string text = fmt::format("{:+.0f}", p);
    // ±0.5 rounds away from zero above but to even here: still no signed zero.
    if (text == "+0" || text == "-0") return "0";
    return text;
}

std::string number_text(const SliderSpec& spec, float position) {
    switch (spec.kind) {
        case SliderKind::centred:
            return signed_whole_text(position);
        case SliderKind::units:
            // The inner braces take the precision from the last argument: 1.5 with 2 decimals
            // prints "1.50".
            return fmt::format("{:.{}f}", finite_or_zero(position), decimals_of(spec));
        default:
            return fmt::format("{:.0f}", finite_or_zero(position));
    }
}

std::string value_text(const SliderSpec& spec, float position) {
    std::string text = number_text(spec, position);
    if (spec.kind == SliderKind::units) text += spec.unit.view();
    return text;
}

}  // namespace orvan::sliders
