#pragma once
// The colours the inspector's widgets paint with, taken from the theme in
// use (theme 0 until one is applied) each time they are asked for, with the
// style's alpha applied: inside a disabled group Dear ImGui lowers that
// alpha, and painted widgets dim with the toolkit's own.

#include <imgui.h>

#include <cstdint>

namespace orvan::sliders {

struct WidgetColours {
    ImU32 accent;              // what is active, changed or chosen
    ImU32 text;                // ordinary text
    ImU32 strong_text;         // focused labels, handles
    ImU32 weak_text;           // labels at rest, outlines
    ImU32 line;                // separators, strokes of non-interactive widgets
    ImU32 inactive_fill;       // fill of an inactive widget (grooves)
    ImU32 hovered_fill;        // background of a hovered or focused widget
    ImU32 extreme_background;  // the darkest background, behind text fields
};

WidgetColours widget_colours();

// A colour with the style's alpha applied (the widgets' painters use it for
// colours of their own, such as colour stops and hues).
ImU32 styled(ImU32 colour);

// A colour at part strength: a premultiplied colour with every channel,
// alpha included, scaled by `factor`. The toolkit blends straight alpha, in
// which that is the same colour with its alpha scaled (rounded).
ImU32 faded(ImU32 colour, float factor);

// The straight-alpha colour of a premultiplied one (r, g, b already
// multiplied by a).
ImU32 from_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// An opaque colour from a hex code 0xRRGGBB.
constexpr ImU32 rgb(std::uint32_t hex) {
    return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 0xFF);
}
// A colour from a hex code 0xRRGGBBAA.
constexpr ImU32 rgba(std::uint32_t hex) {
    return IM_COL32(hex >> 24, (hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

}  // namespace orvan::sliders
