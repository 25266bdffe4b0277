/*
 * Turns pointer, wheel and step input into slider positions, and positions back into places on the
 * screen. None of it keeps state; the one argument written to is the KnobGrab that press_track
 * makes and held_position updates while the track is held. The middle given by knob_x is what
 * press_track measures against, so both need the same left and width as the track being drawn.
 * Widths, heights and counts used as divisors are held to at least 1.
 */
#include "rows/steps.h"

#include <algorithm>
#include <cmath>

#include "sliders/track.h"
#include "support/numeric.h"

namespace orvan::rows::steps {

Layout layout(ImVec2 at, float width) {
    const float w = std::max(width, 1.0f);
    const Box row{at, ImVec2(at.x + w, at.y + ROW_HEIGHT)};
    const float label_width = std::clamp(0.34f * w, 92.0f, 130.0f);
    const float track_left = row.min.x + 8 + label_width + 10;
    // For a width of 388 the label is 130 wide, so the track runs from 148 to 298. Below about 201
    // the right end would meet or pass the left one; the track then stays one point wide.
    const float track_right = std::max(track_left + 1, row.max.x - 90);
    return {
        row,
        {ImVec2(row.min.x + 8, row.min.y), ImVec2(row.min.x + 8 + label_width, row.max.y)},
        {ImVec2(track_left, row.min.y + 3), ImVec2(track_right, row.max.y - 3)},
        {ImVec2(row.max.x - 80, row.min.y + 4), ImVec2(row.max.x - 8, row.max.y - 4)},
    };
}

float track_position(const sliders::SliderSpec& spec, float pointer_x, float left, float width) {
    const sliders::PositionRange r = spec.position_range();
    const float t = std::clamp((pointer_x - left) / std::max(width, 1.0f), 0.0f, 1.0f);
    return spec.rounded(r.lo + t * (r.hi - r.lo));
}

float knob_x(const sliders::SliderSpec& spec, float position, float left, float width) {
    return left + sliders::track_fraction(spec, position) * width;
}

bool on_knob(float pointer_x, float knob, float reach) {
    return std::fabs(pointer_x - knob) <= reach;
}

KnobGrab press_track(float pointer_x, float knob, float reach) {
    // A miss returns a grab with on false, which makes held_position jump under the pointer.
    if (!on_knob(pointer_x, knob, reach)) return {};
    return {true, false, pointer_x, pointer_x - knob};
}

float held_position(KnobGrab& grab, const sliders::SliderSpec& spec, float position,
                    float pointer_x, float left, float width) {
    if (!grab.on) return track_position(spec, pointer_x, left, width);
    // Once set, moved stays set, even if the pointer comes back to the place of the press. Until
    // then the stored position is returned untouched, without rounding. With the knob at 100 and a
    // press at 102, moving to 132 puts the knob at 130.
    grab.moved |= pointer_x != grab.pressed_at;
    return grab.moved ? track_position(spec, pointer_x - grab.offset, left, width) : position;
}

float fine_drag(const sliders::SliderSpec& spec, float position, float dx, float width) {
    const sliders::PositionRange r = spec.position_range();
    // Not rounded to the row's positions, so that small movements are not lost. Over a range of
    // 100 and a width of 150, dx = -75 moves by -10.
    const float p = position + (r.hi - r.lo) * (dx / std::max(width, 1.0f)) * FINE;
    return numeric::clampf(p, r.lo, r.hi);
}

float stepped(const sliders::SliderSpec& spec, float position, float steps) {
    const sliders::PositionRange r = spec.position_range();
    return numeric::clampf(position + steps * spec.step(), r.lo, r.hi);
}

Scroll scroll(float remainder, float movement) {
    const float total = remainder + movement;
    // Truncation treats both directions alike: 60 gives one step and leaves 10, -60 gives minus
    // one and leaves -10, where rounding down would give minus two and 40.
    const int n = numeric::saturate<int>(std::trunc(total / SCROLL_PER_STEP));
    return {n, total - SCROLL_PER_STEP * static_cast<float>(n)};
}

float cell_width(float left, float right, std::size_t n) {
    const float count = static_cast<float>(std::max<std::size_t>(n, 1));
    return ((right - left) - 16 - (count - 1) * 4) / count;
}

float cell_left(float left, float cell_width, std::size_t j) {
    return left + 8 + static_cast<float>(j) * (cell_width + 4);
}

float current_tolerance(std::span<const float> positions) {
    if (positions.size() < 2) return 0.5f;
    float gap = 1;
    for (std::size_t i = 0; i + 1 < positions.size(); ++i)
        gap = std::min(gap, std::fabs(positions[i + 1] - positions[i]));
    // Equal neighbours make the gap 0; the floor keeps the tolerance positive.
    return std::max(gap / 2, 0.0001f);
}

Uv cell_crop(float texture_width, float texture_height, float cell_w, float cell_h) {
    const float a = texture_width / std::max(texture_height, 1.0f);
    const float b = cell_w / std::max(cell_h, 1.0f);
    // The texture is relatively wider than the cell, so its sides are cut and its full height
    // kept. A 3:2 texture in a square cell has half = 1/3 and shows u from 1/6 to 5/6.
    if (a > b) {
        const float half = b / (2 * a);
        return {ImVec2(0.5f - half, 0), ImVec2(0.5f + half, 1)};
    }
    const float half = a / (2 * b);
    return {ImVec2(0, 0.5f - half), ImVec2(1, 0.5f + half)};
}

}  // namespace orvan::rows::steps
