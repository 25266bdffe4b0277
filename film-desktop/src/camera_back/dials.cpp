/*
 * Draws each camera-back control with Dear ImGui primitives over an invisible button, which only
 * supplies the hit area, and turns drags and clicks into a new index or value. The public controls
 * clamp the stored value for display, pass it through a shared dial or switch (the rating dial and
 * the filter swatches draw themselves), and write back only when the result differs from what was
 * shown. Drags pass through `dragged_steps`, which reads the last ImGui item and so has to run
 * directly after the hit area is submitted. The geometry helpers are pure functions, so drawing
 * and hit testing use the same numbers.
 */
#include "camera_back/dials.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "app/widgets.h"
#include "camera_back/labels.h"
#include "edit/settings/dials.h"
#include "platform/fonts.h"
#include "platform/ui_memory.h"
#include "sliders/colours.h"

namespace orvan::camera_back {

namespace {

// Screen y grows downwards, so angles increase clockwise: 0 points right, 90 down and -90 straight
// up.
ImVec2 towards(ImVec2 c, float degrees, float radius) {
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    return ImVec2(c.x + std::cos(a) * radius, c.y + std::sin(a) * radius);
}

// Text centred on a point, in the monospace font at a size.
void centred_text(ImDrawList* d, ImVec2 at, float size, ImU32 colour, std::string_view text) {
    ImFont* mono = fonts::get(fonts::Family::monospace, size);
    // The measured size is halved on both axes, so `at` is the middle of the text and not its top
    // left corner.
    const ImVec2 s = mono->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
    d->AddText(mono, size, ImVec2(at.x - s.x / 2, at.y - s.y / 2), colour, text.data(),
               text.data() + text.size());
}

void mono_label(std::string_view text) {
    ImGui::PushFont(fonts::get(fonts::Family::monospace, fonts::text_sizes().monospace));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopFont();
}

// Refers to the item submitted last, so call it before anything else is drawn as an item. It stays
// hidden while a mouse button is down, so it does not cover a dial being dragged.
void tooltip(std::string_view text) {
    if (ImGui::IsItemHovered() && !ImGui::IsAnyMouseDown()) {
        widgets::hover_text(text);
    }
}

// The steps a dragged area turns this frame, its remainder kept under the
// item's id. The press's own frame carries the pointer's way there, not a
// drag.
int dragged_steps(float per_step) {
    if (!ImGui::IsItemActive()) return 0;
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseClicked[0]) return 0;
    // The item id includes the caller's PushID, so two dials that both name their button "dial"
    // keep separate remainders.
    const std::uint64_t key = ui_memory::id("dial_remainder", std::uint64_t{ImGui::GetItemID()});
    const Turn t = turn(ui_memory::get_f32(key), io.MouseDelta, per_step);
    ui_memory::put_f32(key, t.remainder);
    return t.steps;
}

// The sum is taken in signed 64 bits: with k = 0 and steps = -1 it is -1 and clamps to 0, where
// unsigned arithmetic would wrap to a huge index.
std::uint32_t stepped_index(std::uint32_t k, std::int64_t steps, std::uint32_t m) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{k} + steps, 0, m));
}

// A notched switch of n cells; the chosen cell (or `current` without a click).
std::uint32_t notched_switch(std::string_view id, std::uint32_t current,
                             std::span<const std::string_view> codes, std::string_view name) {
    // `codes` must hold at least one entry, since n - 1 is unsigned and is used as the last index
    // below.
    const auto n = static_cast<std::uint32_t>(codes.size());
    const float notch = notch_width(ImGui::GetContentRegionAvail().x, n);
    const float area_width = notch * static_cast<float>(n);
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("switch", ImVec2(area_width, 40));
    std::uint32_t k = std::min(current, n - 1);
    // The choice is made on the press, not the release, and before drawing, so the knob jumps to
    // the new cell in the same frame.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && ImGui::IsMousePosValid())
        k = cell_at(ImGui::GetIO().MousePos.x, at.x, notch, n);
    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    const auto x = [&](std::uint32_t j) { return at.x + (static_cast<float>(j) + 0.5f) * notch; };
    // The track reaches past the outer cell centres by at most half a notch, which keeps it inside
    // the hit area when the cells are narrow.
    const float end = std::min(14.0f, notch / 2);
    const ImVec2 t0(x(0) - end, at.y + 7), t1(x(n - 1) + end, at.y + 17);
    d->AddRectFilled(t0, t1, c.extreme_background, 5);
    d->AddRect(t0, t1, c.weak_text, 5, 0, 1);
    for (std::uint32_t j = 0; j < n; ++j) {
        d->AddCircleFilled(ImVec2(x(j), at.y + 12), 2, c.weak_text);
        centred_text(d, ImVec2(x(j), at.y + 31), 9, j == k ? c.accent : c.weak_text, codes[j]);
    }
    const float kx = x(k);
    d->AddRectFilled(ImVec2(kx - 11, at.y + 5), ImVec2(kx + 11, at.y + 19), c.text, 3);
    d->AddLine(ImVec2(kx, at.y + 8), ImVec2(kx, at.y + 16), c.accent, 2);
    mono_label(name);
    ImGui::PopID();
    return k;
}

}  // namespace

// Up is negative y on screen, hence the minus sign. With remainder 5, drag (10, -6) and 18 points
// a step, a = 21 gives 1 step and leaves 3; a = -21 gives -1 and leaves -3.
Turn turn(float remainder, ImVec2 drag, float per_step) {
    const float a = remainder + drag.x - drag.y;
    const float steps = std::trunc(a / per_step);
    // A float's worth of steps is more than any dial has; keep the count sane.
    const float kept = std::clamp(steps, -1e6f, 1e6f);
    // The clamp comes before the cast because converting a float outside int's range is undefined.
    // The remainder is what the returned steps did not use up.
    return {static_cast<int>(kept), a - per_step * kept};
}

// For m = 4, entry 2 lies at 0.5 * 270 - 225 = -90, the top. The max keeps a dial with a single
// entry from dividing by zero and puts that entry at -225.
float dial_angle(std::uint32_t i, std::uint32_t m) {
    return static_cast<float>(i) / static_cast<float>(std::max<std::uint32_t>(m, 1)) * 270.0f -
           225.0f;
}

// The 15 thirds between -6 and 9 take 18 degrees each, so box speed (0) lies at 6 * 18 - 225 =
// -117, left of the top.
float rating_angle(std::int32_t rating_thirds) {
    return static_cast<float>(rating_thirds + 6) / 15.0f * 270.0f - 225.0f;
}

// Six cells in 200 points get floor(33.3) = 33 each; in 300 points they would get 50 and are
// capped at NOTCH. Zero cells count as one, and no room at all still gives 1.
float notch_width(float available, std::uint32_t cells) {
    return std::clamp(std::floor(available / static_cast<float>(std::max(cells, 1u))), 1.0f, NOTCH);
}

std::uint32_t swatches_per_row(float available) { return available >= SWATCH * 10 ? 10 : 5; }

// The lower bound keeps the hit area from reaching zero size, which ImGui::InvisibleButton does
// not accept. Half the reach, 98 points, gives 0.5.
float rating_dial_scale(float available) {
    return std::clamp(available / RATING_DIAL_REACH, 0.1f, 1.0f);
}

// Clamped while still a float, because casting a negative float to unsigned is undefined. A
// pointer at 150 with left = 10 and cells of 46 gives floor(3.04) = 3; one beyond either end gives
// the nearest cell. `filter_dial` also uses it for rows, with y values.
std::uint32_t cell_at(float x, float left, float cell, std::uint32_t cells) {
    if (cells == 0) return 0;
    const float j = std::floor((x - left) / cell);
    return static_cast<std::uint32_t>(std::clamp(j, 0.0f, static_cast<float>(cells - 1)));
}

std::uint32_t dial(std::string_view id, std::uint32_t index, std::span<const std::string> labels,
                   std::string_view label, std::string_view hover) {
    const auto n = static_cast<std::uint32_t>(labels.size());
    // With no labels m is 0, so every clamp below yields 0 and the dial draws no ticks.
    const std::uint32_t m = n > 0 ? n - 1 : 0;
    std::uint32_t k = std::min(index, m);
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::BeginGroup();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("dial", ImVec2(DIAL_SIZE, DIAL_SIZE));
    // Applied before drawing, so the needle follows the drag in the same frame.
    k = stepped_index(k, dragged_steps(DIAL_STEP), m);
    tooltip(hover);

    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec2 centre(at.x + DIAL_SIZE / 2, at.y + DIAL_SIZE / 2);
    d->AddCircleFilled(centre, 36, c.extreme_background, 48);
    d->AddCircle(centre, 36, c.weak_text, 48, 1.5f);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float a = dial_angle(i, m);
        const bool on = i == k;
        const ImU32 colour = on ? c.accent : c.weak_text;
        d->AddLine(towards(centre, a, 39), towards(centre, a, 45), colour, on ? 2.0f : 1.0f);
        centred_text(d, towards(centre, a, 53), 8, colour, labels[i]);
    }
    const float ak = dial_angle(k, m);
    d->AddLine(towards(centre, ak, 8), towards(centre, ak, 31), c.text, 3);
    d->AddCircleFilled(towards(centre, ak, 26), 3, c.accent);

    // The step row under the dial.
    if (ImGui::SmallButton("−")) k = stepped_index(k, -1, m);
    ImGui::SameLine();
    mono_label(label);
    ImGui::SameLine();
    // The dial is already drawn by now, so a click on either button is returned at once but moves
    // the needle only in the next frame.
    if (ImGui::SmallButton("+")) k = stepped_index(k, 1, m);
    ImGui::EndGroup();
    ImGui::PopID();
    return k;
}

// Three values are kept apart: `before` is the stored one, `shown` the same clamped to the dial,
// and `r` what this frame makes of it. A stored 12 is shown as 9 and survives as 12 while r stays
// 9.
bool rating_dial(std::int32_t& rating_thirds, float box_speed) {
    const std::int32_t before = rating_thirds;
    const std::int32_t shown = controls::clamp_rating(std::int64_t{rating_thirds});
    std::int32_t r = shown;
    ImGui::PushID("rating_dial");
    ImGui::BeginGroup();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Smaller, speeds and all, in a panel too narrow for it.
    const float s = rating_dial_scale(ImGui::GetContentRegionAvail().x);
    // Ring radii and tick distances scale with s, as does the hit area; text sizes and line widths
    // do not.
    const float size = RATING_DIAL_SIZE * s;
    ImGui::InvisibleButton("dial", ImVec2(size, size));
    if (const int steps = dragged_steps(RATING_STEP); steps != 0)
        r = controls::rating_stepped(r, steps);
    tooltip("Rate the film: drag, or use , and .  (⅓ stop per click)");

    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    const ImVec2 centre(at.x + size / 2, at.y + size / 2);
    d->AddCircleFilled(centre, 62 * s, c.extreme_background, 64);
    d->AddCircle(centre, 62 * s, c.weak_text, 64, 1.5f);
    for (std::int32_t t = CameraControls::MIN_RATING_THIRDS; t <= CameraControls::MAX_RATING_THIRDS;
         ++t) {
        const float a = rating_angle(t);
        // Full stops get a longer, thicker tick and a written speed. The remainder is 0 for
        // negative multiples too, so -6 and -3 are included.
        const bool whole = t % 3 == 0;
        const ImU32 colour = t == 0 ? c.accent : c.weak_text;
        d->AddLine(towards(centre, a, 65 * s), towards(centre, a, (whole ? 75.0f : 70.0f) * s),
                   colour, whole ? 2.0f : 1.0f);
        if (whole)
            centred_text(d, towards(centre, a, 83 * s), 9, colour,
                         fmt::format("{:.0f}", controls::rated_iso(t, box_speed)));
    }
    const float ar = rating_angle(r);
    d->AddLine(towards(centre, ar, 18 * s), towards(centre, ar, 56 * s), c.text, 3);
    d->AddCircleFilled(towards(centre, ar, 50 * s), 4, c.accent);
    centred_text(d, ImVec2(centre.x, centre.y - 6), 20, c.text,
                 fmt::format("{:.0f}", controls::rated_iso(r, box_speed)));
    centred_text(d, ImVec2(centre.x, centre.y + 16), 12, r != 0 ? c.accent : c.weak_text,
                 controls::rating_label(r));

    if (ImGui::SmallButton("−")) r = controls::rating_stepped(r, -1);
    ImGui::SameLine();
    mono_label(fmt::format("box {:.0f}", std::round(box_speed)));
    ImGui::SameLine();
    if (ImGui::SmallButton("+")) r = controls::rating_stepped(r, 1);
    ImGui::EndGroup();
    ImGui::PopID();
    // Compared with `shown`, not `before`: otherwise merely drawing an out-of-range rating would
    // overwrite it with the clamped one.
    if (r != shown) rating_thirds = r;
    return rating_thirds != before;
}

bool expired_dial(std::uint8_t& expired) {
    static const std::array<std::string, 6> LABELS = {"0", "2", "5", "10", "20", "40"};
    const std::uint32_t shown = std::min<std::uint32_t>(expired, CameraControls::MAX_EXPIRED);
    // The text under the dial is made from `shown` before the dial handles input, so it catches up
    // with a turn one frame later.
    const std::uint32_t k = dial("expired_dial", shown, LABELS,
                                 controls::expired_label(static_cast<std::uint8_t>(shown)),
                                 "Expired film: drag, or use - and =  (years past its date)");
    if (k == shown) return false;
    expired = static_cast<std::uint8_t>(std::min<std::uint32_t>(k, CameraControls::MAX_EXPIRED));
    return true;
}

bool toner_dial(Toner& toner) {
    // Built once, on the first call, as strings because `dial` takes a span of std::string. Index
    // and enum value are the same number, so the array size and the cap of 4 below must change
    // along with Toner.
    static const std::array<std::string, 5> LABELS = [] {
        std::array<std::string, 5> l;
        for (std::size_t i = 0; i < l.size(); ++i)
            l[i] = std::string(controls::short_label(static_cast<Toner>(i)));
        return l;
    }();
    const std::uint32_t shown = std::min<std::uint32_t>(static_cast<std::uint32_t>(toner), 4);
    const std::uint32_t k =
        dial("toner_dial", shown, LABELS, toner_name(static_cast<Toner>(shown)),
             "Toner for a black-and-white print: drag, or use O (Shift+O back)");
    if (k == shown) return false;
    toner = static_cast<Toner>(k);
    return true;
}

bool effect_dial(EffectFilter& effect) {
    std::array<std::string_view, 6> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = controls::short_label(static_cast<EffectFilter>(i));
    // Caps at the last index of `codes`, so an out-of-range stored value still selects a cell and
    // is not written back unless another cell is clicked.
    const std::uint32_t shown = std::min<std::uint32_t>(static_cast<std::uint32_t>(effect), 5);
    const std::uint32_t k =
        notched_switch("effect_dial", shown, codes, effect_name(static_cast<EffectFilter>(shown)));
    if (k == shown) return false;
    effect = static_cast<EffectFilter>(k);
    return true;
}

bool process_dial(Process& process) {
    std::array<std::string_view, 4> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = controls::short_label(static_cast<Process>(i));
    // As in the effect switch, 3 is the last index of `codes`, and the enum value is used directly
    // as the cell.
    const std::uint32_t shown = std::min<std::uint32_t>(static_cast<std::uint32_t>(process), 3);
    const std::uint32_t k =
        notched_switch("process_dial", shown, codes, process_name(static_cast<Process>(shown)));
    if (k == shown) return false;
    process = static_cast<Process>(k);
    return true;
}

bool filter_dial(LensFilter& filter) {
    const LensFilter before = filter;
    const auto& order = controls::FILTER_DIAL;
    // Positions follow FILTER_DIAL, not the enum's values, so the filter has to be searched for.
    // One that is not on the dial is shown at the first swatch and stays stored until a different
    // one is chosen.
    std::uint32_t shown = 0;
    for (std::uint32_t i = 0; i < order.size(); ++i)
        if (order[i] == filter) shown = i;
    LensFilter chosen = order[shown];
    ImGui::PushID("filter_dial");
    ImGui::BeginGroup();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::uint32_t per_row = swatches_per_row(ImGui::GetContentRegionAvail().x);
    // Division rounded up: ten per row gives 1 row, five per row gives (10 + 4) / 5 = 2.
    const std::uint32_t rows = (10 + per_row - 1) / per_row;
    ImGui::InvisibleButton("swatches",
                           ImVec2(SWATCH * static_cast<float>(per_row), 44 * static_cast<float>(rows)));
    std::uint32_t k = shown;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && ImGui::IsMousePosValid()) {
        const ImVec2 pointer = ImGui::GetIO().MousePos;
        const std::uint32_t row = cell_at(pointer.y, at.y, 44, rows);
        // Row first, then column: with five per row, row 1 and column 3 give swatch 8.
        k = std::min<std::uint32_t>(row * per_row + cell_at(pointer.x, at.x, SWATCH, per_row), 9);
        chosen = order[k];
    }
    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        const ImVec2 centre(at.x + (static_cast<float>(i % per_row) + 0.5f) * SWATCH,
                            at.y + 16 + 44 * static_cast<float>(i / per_row));
        const bool on = i == k;
        const float radius = on ? 12.0f : 10.0f;
        if (order[i] == LensFilter::none)
            d->AddCircle(centre, radius - 1, c.weak_text, 32, 1.5f);
        else
            d->AddCircleFilled(centre, radius, sliders::styled(swatch_colour(order[i])), 32);
        if (on) d->AddCircle(centre, 15, c.accent, 32, 2);
        centred_text(d, ImVec2(centre.x, centre.y + 22), 8, on ? c.accent : c.weak_text,
                     controls::short_label(order[i]));
    }
    // The arrows step from order[k], which already includes a click on a swatch. The name beside
    // them is written from `chosen` afterwards and changes at once, while the ring round the
    // swatch moves in the next frame.
    if (ImGui::SmallButton("◀")) chosen = controls::previous_on_dial(order[k]);
    ImGui::SameLine();
    if (ImGui::SmallButton("▶")) chosen = controls::next_on_dial(order[k]);
    ImGui::SameLine();
    mono_label(filter_text(chosen));
    ImGui::EndGroup();
    ImGui::PopID();
    if (chosen != order[shown]) filter = chosen;
    return filter != before;
}

}  // namespace orvan::camera_back
