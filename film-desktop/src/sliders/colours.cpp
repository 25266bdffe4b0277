/*
 * Turns the current theme's palette into the packed ImU32 colours that widgets paint with, and
 * does the alpha arithmetic around them. widget_colours reads the palette on each call and passes
 * every entry through styled, so its result matches only the style alpha in force at that moment.
 * Nothing is cached here, and styled needs a current Dear ImGui context.
 */
#include "sliders/colours.h"

#include <cmath>

#include "app/theme.h"
#include "support/numeric.h"

namespace orvan::sliders {

namespace {

// The strong text sits further from the background than the ordinary text:
// towards white on a dark theme, towards black on a light one.
theme::Rgb strong(const theme::Palette& p) {
    const float target = p.dark ? 255.0f : 0.0f;
    // Covers 60% of the distance to the target: on a dark theme 200 becomes 200 + 0.6 × 55 = 233.
    const auto towards = [&](std::uint8_t c) {
        return numeric::saturate<std::uint8_t>(std::round(c + 0.6f * (target - c)));
    };
    return {towards(p.text.r), towards(p.text.g), towards(p.text.b)};
}

}  // namespace

ImU32 styled(ImU32 colour) { return ImGui::GetColorU32(colour); }

ImU32 faded(ImU32 colour, float factor) {
    const float a = static_cast<float>((colour >> IM_COL32_A_SHIFT) & 0xFF);
    const auto alpha = static_cast<ImU32>(numeric::saturate<std::uint8_t>(std::round(a * factor)));
    return (colour & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
}

ImU32 from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Without this return, zero alpha would be a divisor below.
    if (a == 0) return 0;
    const auto straight = [&](std::uint8_t c) {
        // 64 at alpha 128 gives 127.5, rounded to 128.
        return numeric::saturate<std::uint8_t>(std::round(c * 255.0f / a));
    };
    return IM_COL32(straight(r), straight(g), straight(b), a);
}

WidgetColours widget_colours() {
    const theme::Palette& p = theme::current();
    return {
        styled(p.accent.u32()),       styled(p.text.u32()),
        styled(strong(p).u32()),      styled(p.weak_text.u32()),
        styled(p.line.u32()),         styled(p.inactive_fill.u32()),
        styled(p.hovered_fill.u32()), styled(p.extreme_background.u32()),
    };
}

}  // namespace orvan::sliders
