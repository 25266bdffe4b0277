/*
 * Turns a slider position into a fraction of the track's width and paints the track from it. The
 * accent bar and the handle share one clamped mapping, so they always agree on where the position
 * lies. Colour stops, when given, replace both groove and bar with blended quads, and the handle
 * goes on last, over either.
 */
#include "sliders/track.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "sliders/colours.h"

namespace orvan::sliders {

namespace {

// A quad from x0 to x1 between the heights, its left edge in one colour and
// its right edge in the other, blended across by the painter.
void gradient_quad(ImDrawList* d, float x0, float x1, float top, float bottom, ImU32 left,
                   ImU32 right) {
    // The white texel leaves the vertex colours untouched when the texture is multiplied in.
    const ImVec2 uv = d->_Data->TexUvWhitePixel;
    d->PrimReserve(6, 4);  // first: it may start a new vertex block
    // Read after the reservation, which can reset the index for a new block, and before the
    // writes, which advance it. The six indices form the triangles 0-1-2 and 0-2-3.
    const auto base = static_cast<ImDrawIdx>(d->_VtxCurrentIdx);
    d->PrimWriteVtx(ImVec2(x0, top), uv, left);
    d->PrimWriteVtx(ImVec2(x1, top), uv, right);
    d->PrimWriteVtx(ImVec2(x1, bottom), uv, right);
    d->PrimWriteVtx(ImVec2(x0, bottom), uv, left);
    d->PrimWriteIdx(base);
    d->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
    d->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
    d->PrimWriteIdx(base);
    d->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
    d->PrimWriteIdx(static_cast<ImDrawIdx>(base + 3));
}

}  // namespace

float track_fraction(const SliderSpec& spec, float position) {
    const PositionRange r = spec.position_range();
    // Written as a negation so that NaN bounds also end here, before the division.
    if (!(r.hi > r.lo)) return 0;
    // std::clamp would let NaN through, since its comparisons are all false; zero takes its place
    // and is then clamped like any position.
    const float p = std::isnan(position) ? 0.0f : position;
    return (std::clamp(p, r.lo, r.hi) - r.lo) / (r.hi - r.lo);
}

Span accent_span(const SliderSpec& spec, float position) {
    const float zero = track_fraction(spec, 0), handle = track_fraction(spec, position);
    return {std::min(zero, handle), std::max(zero, handle)};
}

void track(ImDrawList* d, ImVec2 min, ImVec2 max, std::span<const ColourStop> stops,
           const SliderSpec& spec, float position) {
    const WidgetColours c = widget_colours();
    // The vertical middle, from which band, groove and handle are all measured.
    const float g = (min.y + max.y) / 2, width = max.x - min.x;
    const auto x = [&](float t) { return min.x + t * width; };
    // The margin of 2 leaves room for half the handle's width when it stands at either end.
    d->PushClipRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2), true);
    if (!stops.empty()) {
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
            const ColourStop& a = stops[i];
            const ColourStop& b = stops[i + 1];
            if (!(a.at < b.at)) continue;  // a repeated place: a hard edge
            gradient_quad(d, x(a.at), x(b.at), g - 3, g + 3, styled(a.colour), styled(b.colour));
        }
    } else {
        d->AddRectFilled(ImVec2(min.x, g - 1), ImVec2(max.x, g + 1), c.inactive_fill);
        const Span bar = accent_span(spec, position);
        if (bar.to > bar.from)
            d->AddRectFilled(ImVec2(x(bar.from), g - 1), ImVec2(x(bar.to), g + 1), c.accent);
    }
    const float hx = x(track_fraction(spec, position));
    const ImVec2 a(hx - 2, g - 9), b(hx + 2, g + 9);
    d->AddRectFilled(a, b, c.strong_text);
    // The outline lies outside the handle's edge.
    d->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), c.extreme_background, 0, 0, 1);
    d->PopClipRect();
}

}  // namespace orvan::sliders
