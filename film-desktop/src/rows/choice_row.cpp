/*
 * Draws one setting with a few choices as an inspector row and turns pointer and arrow-key input
 * into a new choice. The row works only on an index: each wrapper in choice_rows turns its camera
 * control into one, passes it to choice_row with a count and a neutral choice, and writes the
 * control back only when a change is reported. Within a frame the row registers itself in the row
 * memory first, then reads input, then paints, so that focus and choice are settled before
 * anything is drawn.
 */
#include "rows/choice_row.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/widgets.h"
#include "camera_back/labels.h"
#include "platform/fonts.h"
#include "platform/key_presses.h"
#include "rows/row_memory.h"
#include "sliders/colours.h"

namespace orvan::rows {

namespace {

// Folds the 64-bit row id to ImGui's 32 bits by xoring its halves, so both halves count. Two equal
// halves give 0, which ImGui takes as no item, so 1 stands in for it.
ImGuiID item_id(std::uint64_t row) {
    const auto id = static_cast<ImGuiID>(row ^ (row >> 32));
    return id == 0 ? 1 : id;
}

}  // namespace

// The early return also keeps count − 1 from being a zero divisor. With 16 choices over left 100
// and width 300, choice 6 lies at 100 + 6/15 · 300 = 220.
float choice_x(std::uint32_t i, std::uint32_t count, float left, float width) {
    if (count < 2) return left + width / 2;
    return left + static_cast<float>(i) / static_cast<float>(count - 1) * width;
}

std::uint32_t choice_at(float x, std::uint32_t count, float left, float width) {
    if (count < 2) return 0;
    // A width below 1 is taken as 1 to avoid dividing by zero, and the clamp keeps the result
    // within 0..count − 1. With 16 choices over left 100 and width 300, x = 225 gives 0.4167 · 15
    // = 6.25 and so choice 6, while x = 232 gives 6.6 and so choice 7.
    const float t = std::clamp((x - left) / std::max(width, 1.0f), 0.0f, 1.0f);
    // t ≥ 0, so rounding half up is rounding half away from zero.
    return static_cast<std::uint32_t>(std::floor(t * static_cast<float>(count - 1) + 0.5f));
}

ChoiceResponse choice_row(CameraDial dial, std::string_view label, std::uint32_t& index,
                          std::uint32_t count, std::uint32_t reset,
                          const std::function<std::string(std::uint32_t)>& value_text) {
    ChoiceResponse out;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // With no choices, count − 1 would wrap round to a huge last index. A row that returns here is
    // not registered either, so the arrow keys pass over it.
    if (window->SkipItems || count == 0) return out;
    const ImGuiIO& io = ImGui::GetIO();
    const std::uint32_t before = index;
    const std::uint32_t last = count - 1;
    // An index past the end is shown at the end and kept until the user
    // moves the row.
    std::uint32_t k = std::min(index, last);
    bool moved = false;

    const std::uint64_t row = row_memory::choice_row_id(label);
    // This is the focus as it stood before this frame's clicks, so a click that gives the row
    // focus does not also let it take arrow presses in the same frame.
    const bool was_focused =
        row_memory::register_row(row, row_memory::DialTarget{static_cast<std::uint8_t>(dial)});

    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect whole(at, ImVec2(at.x + width, at.y + CHOICE_ROW_HEIGHT));
    // The label takes about a third of the row, within 92..130: a row 300 wide gives it 102.
    const float label_width = std::clamp(0.34f * width, 92.0f, 130.0f);
    // The track starts after a margin of 8, the label and a gap of 10, and ends before a gap of
    // 10, a text column of 92 and a margin of 8. A row 300 wide has it from 120 to 190. At 150
    // wide the right end would fall at 40, left of the start at 110, so the max puts it at 111 and
    // the track never turns inside out.
    const ImRect track(
        ImVec2(whole.Min.x + 8 + label_width + 10, whole.Min.y + 3),
        ImVec2(std::max(whole.Max.x - 8 - 92 - 10, whole.Min.x + 8 + label_width + 11),
               whole.Max.y - 3));
    // Only this call moves the layout on, by one whole row; the two ItemAdd calls below just
    // declare rectangles inside it.
    ImGui::ItemSize(ImVec2(width, CHOICE_ROW_HEIGHT));

    // Both item ids are hashed from the row's own id instead of the window's id stack. Since that
    // id comes from the label, two rows on screen need different labels.
    ImGui::PushOverrideID(item_id(row));
    const ImGuiID track_id = ImGui::GetID("track"), row_id = ImGui::GetID("row");
    ImGui::PopID();

    ImGui::ItemAdd(track, track_id);
    bool track_hovered = false, track_held = false;
    // The track goes before the whole row, which it overlaps, because the first item to claim the
    // hover keeps it from the later one. It reports at the press, so focus arrives as a drag
    // begins, while the row reports on release.
    const bool track_pressed = ImGui::ButtonBehavior(track, track_id, &track_hovered, &track_held,
                                                     ImGuiButtonFlags_PressedOnClick);
    ImGui::ItemAdd(whole, row_id);
    bool row_hovered = false, row_held = false;
    const bool row_clicked = ImGui::ButtonBehavior(whole, row_id, &row_hovered, &row_held);

    out.hovered = track_hovered || row_hovered;
    out.clicked = row_clicked || track_pressed;
    if (row_clicked || track_pressed) row_memory::take_focus(row);

    const float track_width = track.GetWidth();
    // The double-click is tested first because its second press also holds the track, and the
    // branch below would then set the choice under the pointer.
    if (track_hovered && io.MouseDoubleClicked[0]) {
        k = std::min(reset, last);
        moved = true;
        ImGui::ClearActiveID();  // the button is still down: no drag after it
    } else if (track_held && ImGui::IsMousePosValid()) {
        // A held track keeps following the pointer beyond its ends, where choice_at clamps to the
        // first or last choice.
        k = choice_at(io.MousePos.x, count, track.Min.x, track_width);
        moved = true;
    }
    // While a text field takes the keyboard, Left and Right belong to its cursor.
    if (was_focused && !io.WantTextInput) {
        const int step = platform::presses::arrow_presses();
        if (step != 0) {
            // The sum is signed and 64 bits wide, so a step of −1 from choice 0 gives −1 and is
            // clamped to 0 instead of wrapping round to a huge index.
            const std::int64_t next = std::clamp<std::int64_t>(std::int64_t{k} + step, 0, last);
            k = static_cast<std::uint32_t>(next);
            moved = true;
        }
    }
    // Without input the caller's index stays as it is, even past the end: 20 of 16 choices is
    // drawn as 15 but remains 20 and reports no change.
    if (moved) index = k;

    // Painted after the input, so it shows this frame's focus and choice.
    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    const bool focused = row_memory::memory().focused_row == row;
    out.focused = focused;
    if (focused) {
        d->AddRectFilled(whole.Min, whole.Max, c.hovered_fill);
        d->AddRectFilled(whole.Min, ImVec2(whole.Min.x + 2, whole.Max.y), c.accent);
    }
    {
        // A label longer than its column ends in "…", the whole of it as
        // the row's hover text.
        const float size = ImGui::GetFontSize();
        const std::string shown = widgets::cut_to_width(ImGui::GetFont(), size, label, label_width);
        d->AddText(ImGui::GetFont(), size,
                   ImVec2(whole.Min.x + 8, whole.Min.y + (CHOICE_ROW_HEIGHT - size) / 2),
                   focused ? c.strong_text : c.weak_text, shown.c_str());
        const ImGuiIO& pointer = ImGui::GetIO();
        // The hover text waits while a button is down, so it does not cover the row during a drag.
        if (shown != label && out.hovered && !pointer.MouseDown[0] && !pointer.MouseDown[1])
            widgets::hover_text(label);
    }

    const float g = (track.Min.y + track.Max.y) / 2;
    const auto x = [&](std::uint32_t i) { return choice_x(i, count, track.Min.x, track_width); };
    const std::uint32_t r = std::min(reset, last);
    // The margin of 2 leaves room for the handle, which reaches 2 to either side of its choice,
    // when it stands at an end of the track.
    d->PushClipRect(ImVec2(track.Min.x - 2, track.Min.y - 2),
                    ImVec2(track.Max.x + 2, track.Max.y + 2), true);
    d->AddRectFilled(ImVec2(track.Min.x, g - 1), ImVec2(track.Max.x, g + 1), c.inactive_fill);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The neutral choice has the taller tick.
        const float h = i == r ? 6.0f : 3.5f;
        d->AddLine(ImVec2(x(i), g - h), ImVec2(x(i), g + h), c.weak_text, 1);
    }
    // The accent bar runs from the neutral choice to the current one, which may lie on either side
    // of it, hence the min and max.
    d->AddRectFilled(ImVec2(std::min(x(r), x(k)), g - 1), ImVec2(std::max(x(r), x(k)), g + 1),
                     c.accent);
    const ImVec2 hmin(x(k) - 2, g - 9), hmax(x(k) + 2, g + 9);
    d->AddRectFilled(hmin, hmax, c.strong_text);
    d->AddRect(ImVec2(hmin.x - 1, hmin.y - 1), ImVec2(hmax.x + 1, hmax.y + 1), c.extreme_background,
               0, 0, 1);
    d->PopClipRect();

    // The text is asked for the clamped k and not for index, so value_text is only called with a
    // choice within the count.
    const std::string text = value_text(k);
    ImFont* mono = fonts::get(fonts::Family::monospace, 11);
    const ImVec2 size = mono->CalcTextSizeA(11, FLT_MAX, 0, text.c_str());
    d->AddText(mono, 11,
               ImVec2(whole.Max.x - 8 - size.x, (whole.Min.y + whole.Max.y) / 2 - size.y / 2),
               k == r ? c.weak_text : c.strong_text, text.c_str());

    out.changed = index != before;
    return out;
}

}  // namespace orvan::rows

namespace orvan::choice_rows {

namespace {

// A stored value beyond the dial is shown as its last choice: 7 with last 3 becomes 3. The control
// itself keeps the 7 until a change is reported.
template <class E>
std::uint32_t stored(E e, std::uint32_t last) {
    return std::min<std::uint32_t>(static_cast<std::uint32_t>(e), last);
}

}  // namespace

std::uint32_t rating_index(std::int32_t rating_thirds) {
    return static_cast<std::uint32_t>(controls::clamp_rating(std::int64_t{rating_thirds}) + 6);
}
// Widening to a signed 64-bit value before the subtraction lets index 0 become −6; in unsigned
// arithmetic it would wrap. Index 6 is rating 0 and index 15 is rating 9.
std::int32_t rating_of(std::uint32_t index) {
    return controls::clamp_rating(std::int64_t{index} - 6);
}

// The index is the filter's position in FILTER_DIAL, not its own code, so reading and writing both
// have to go through the dial.
std::uint32_t filter_index(LensFilter f) {
    for (std::uint32_t i = 0; i < controls::FILTER_DIAL.size(); ++i)
        if (controls::FILTER_DIAL[i] == f) return i;
    return 0;
}
LensFilter filter_of(std::uint32_t index) {
    return controls::FILTER_DIAL[std::min<std::size_t>(index, controls::FILTER_DIAL.size() - 1)];
}

std::string rating_text(std::int32_t rating_thirds, float box_speed) {
    const float speed = controls::rated_iso(rating_thirds, box_speed);
    if (rating_thirds == 0) return fmt::format("ISO {:.0f}", speed);
    return fmt::format("ISO {:.0f} · {}", speed, controls::rating_label(rating_thirds));
}

std::string expired_text(std::uint32_t index) {
    // The clamp keeps the lookup in EXPIRED_YEARS within entry 5, the last one the row offers.
    const std::uint32_t i = std::min<std::uint32_t>(index, 5);
    if (i == 0) return "not expired";
    return fmt::format("{} years", controls::EXPIRED_YEARS[i]);
}

bool rating(CameraControls& c, float box_speed) {
    std::uint32_t index = rating_index(c.rating_thirds);
    // The 16 choices are the ratings −6..9, and 6 is the index of rating 0; both numbers have to
    // follow the offset used in rating_index. The lambda may hold box_speed by reference because
    // it is used only during this call.
    const auto r =
        rows::choice_row(CameraDial::rating, "Rated at", index, 16, 6,
                         [&](std::uint32_t i) { return rating_text(rating_of(i), box_speed); });
    if (!r.changed) return false;
    c.rating_thirds = rating_of(index);
    return true;
}

bool process(CameraControls& c) {
    std::uint32_t index = stored(c.process, 3);
    const auto r =
        rows::choice_row(CameraDial::process, "Process", index, 4, 0, [](std::uint32_t i) {
            return std::string(camera_back::process_name(static_cast<Process>(i)));
        });
    if (!r.changed) return false;
    c.process = static_cast<Process>(index);
    return true;
}

bool expired(CameraControls& c) {
    std::uint32_t index = std::min<std::uint32_t>(c.expired, 5);
    const auto r = rows::choice_row(CameraDial::expired, "Expired", index, 6, 0, expired_text);
    if (!r.changed) return false;
    c.expired = static_cast<std::uint8_t>(std::min<std::uint32_t>(index, 5));
    return true;
}

bool effect(CameraControls& c, std::string_view label) {
    std::uint32_t index = stored(c.effect, 5);
    const auto r = rows::choice_row(CameraDial::effect, label, index, 6, 0, [](std::uint32_t i) {
        return std::string(camera_back::effect_name(static_cast<EffectFilter>(i)));
    });
    if (!r.changed) return false;
    c.effect = static_cast<EffectFilter>(index);
    return true;
}

bool filter(CameraControls& c) {
    std::uint32_t index = filter_index(c.filter);
    // The count of 10 has to agree with the length of FILTER_DIAL: filter_of clamps, so surplus
    // choices would all repeat the last filter.
    const auto r = rows::choice_row(
        CameraDial::filter, "Filter", index, 10, 0,
        [](std::uint32_t i) { return std::string(camera_back::filter_name(filter_of(i))); });
    if (!r.changed) return false;
    c.filter = filter_of(index);
    return true;
}

bool toner(CameraControls& c) {
    std::uint32_t index = stored(c.toner, 4);
    const auto r = rows::choice_row(CameraDial::toner, "Toner", index, 5, 0, [](std::uint32_t i) {
        return std::string(camera_back::toner_name(static_cast<Toner>(i)));
    });
    if (!r.changed) return false;
    c.toner = static_cast<Toner>(index);
    return true;
}

}  // namespace orvan::choice_rows
