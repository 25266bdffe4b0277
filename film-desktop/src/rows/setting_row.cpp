#include "rows/setting_row.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "app/widgets.h"
#include "platform/cursors.h"
#include "platform/fonts.h"
#include "platform/key_presses.h"
#include "platform/typed_input.h"
#include "platform/ui_memory.h"
#include "platform/wheel.h"
#include "rows/labels.h"
#include "rows/row_memory.h"
#include "rows/steps.h"
#include "sliders/colours.h"
#include "sliders/track.h"

namespace orvan::rows {

namespace {

using sliders::SliderKind;
using sliders::SliderSpec;

// A row id as the toolkit's 32-bit item id (never 0, which means none).
ImGuiID item_id(std::uint64_t row) {
    const auto id = static_cast<ImGuiID>(row ^ (row >> 32));
    return id == 0 ? 1 : id;
}

// A number field's drag: the position it started from and how far it went.
struct FieldDrag {
    float start = 0;
    float moved = 0;
    bool dragging = false;
};

// Typing into a number field: the text being typed and the text it began
// with (applied only when it was changed).
struct Typing {
    bool on = false;
    bool started = false;
    std::array<char, 64> text{};
    std::string initial;
};

bool shows_tooltip() {
    // Not while a button is held: dragging over rows shows no texts.
    const ImGuiIO& io = ImGui::GetIO();
    return !io.MouseDown[0] && !io.MouseDown[1] && !io.MouseDown[2];
}

void add_tooltip(std::string_view text) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

bool over_window(ImVec2 min, ImVec2 max) {
    return GImGui->HoveredWindow == ImGui::GetCurrentWindow() &&
           ImGui::IsMouseHoveringRect(min, max, false);
}

// A typed number: the position it names, or none when it is no number.
// The unit, a leading plus and a typographic minus may be typed too.
std::optional<float> typed_position(const SliderSpec& spec, std::string_view text) {
    std::string s(text);
    const auto trim = [&] {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    };
    trim();
    std::string_view unit = spec.unit.view();
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    if (!unit.empty() && s.ends_with(unit)) s.resize(s.size() - unit.size());
    trim();
    if (s.starts_with("\u2212")) s.replace(0, 3, "-");
    if (s.starts_with("+")) s.erase(s.begin());
    float v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    const sliders::PositionRange r = spec.position_range();
    return spec.rounded(std::clamp(v, std::min(r.lo, r.hi), std::max(r.lo, r.hi)));
}

// The Alt+scroll of a row over its rectangle: steps of the position.
float alt_scroll(const SliderSpec& spec, float p, bool hovered, ImVec2 min, ImVec2 max,
                 std::uint64_t remainder_key) {
    platform::wheel::claim(min, max, true);
    if (!hovered || !ImGui::GetIO().KeyAlt) return p;
    const ImVec2 m = platform::wheel::movement();
    const float t = m.x + m.y;
    if (t == 0) return p;
    platform::wheel::consume();
    const steps::Scroll s = steps::scroll(ui_memory::get_f32(remainder_key), t);
    ui_memory::put_f32(remainder_key, s.remainder);
    return s.steps != 0 ? steps::stepped(spec, p, static_cast<float>(s.steps)) : p;
}

// Nothing is written when the position did not move (a stored value
// outside the range survives being shown), nor when the new position
// stands for the value already stored.
void write_back(float& value, const SliderSpec& spec, float p, float p0, Response& out) {
    if (p == p0) return;
    const float v = spec.value_at(p);
    if (v == value) return;
    value = v;
    out.changed = true;
}

// The toolkit's format of a compact row: the units' decimals and unit, or
// the value text itself (a format without a conversion shows as it is).
std::string compact_format(const SliderSpec& spec, float p) {
    const auto escaped = [](std::string_view t) {
        std::string out;
        for (char c : t) {
            out += c;
            if (c == '%') out += '%';
        }
        return out;
    };
    if (spec.kind == SliderKind::units)
        return fmt::format("%.{}f", std::min(spec.decimals, sliders::MAX_DECIMALS)) +
               escaped(spec.unit.view());
    return escaped(sliders::value_text(spec, p));
}

Response compact_row(float& value, float reset, const SliderSpec& spec, std::string_view label) {
    Response out;
    const sliders::PositionRange r = spec.position_range();
    const float p0 = spec.position_of(value);
    float p = p0;
    const float width = ImGui::CalcItemWidth();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    float q = p;
    // The label in what the slider leaves of the line, ended in "…" when
    // it is longer; the row's id is the whole label's whatever is shown.
    // The toolkit lays a label out up to a point wider than its text.
    const float room =
        ImGui::GetContentRegionAvail().x - width - ImGui::GetStyle().ItemInnerSpacing.x - 1;
    const std::string shown =
        widgets::cut_to_width(ImGui::GetFont(), ImGui::GetFontSize(), label, std::max(room, 0.0f));
    const std::string text =
        shown == label ? std::string(label) : fmt::format("{}###{}", shown, label);
    // The toolkit's track: the knob's middle runs from half a knob inside
    // the frame's 2-point padding to as far from its other end.
    const float knob_width = std::min(ImGui::GetStyle().GrabMinSize, std::max(width - 4, 0.0f));
    const float left = at.x + 2 + knob_width / 2, span = std::max(width - 4 - knob_width, 1.0f);
    // A press on the knob takes hold of it where it is, as in the full row;
    // while it is held the toolkit is shown the pointer where the knob
    // belongs, so that it draws the knob there.
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiID id = ImGui::GetID(text.c_str());
    steps::KnobGrab& grab = ui_memory::record<steps::KnobGrab>(ui_memory::id("row_knob_grab", id));
    const bool held = grab.on && ImGui::GetActiveID() == id && io.MouseDown[0] &&
                      !io.MouseClicked[0] && !io.KeyShift && !ImGui::TempInputIsActive(id);
    const float pointer = io.MousePos.x;
    if (held) {
        p = steps::held_position(grab, spec, p, pointer, left, span);
        io.MousePos.x = steps::knob_x(spec, p, left, span);
    }
    const bool moved =
        ImGui::SliderFloat(text.c_str(), &q, r.lo, r.hi, compact_format(spec, p).c_str(),
                           ImGuiSliderFlags_AlwaysClamp);
    io.MousePos.x = pointer;
    if (ImGui::IsItemActivated() && io.MouseClicked[0] && !ImGui::TempInputIsActive(id))
        grab = steps::press_track(pointer, steps::knob_x(spec, p0, left, span), knob_width / 2);
    if (shown != label && ImGui::IsItemHovered() && shows_tooltip() &&
        ImGui::GetIO().MousePos.x > at.x + width)
        add_tooltip(label);
    const ImVec2 max(at.x + width, at.y + ImGui::GetFrameHeight());
    const bool over = ImGui::IsItemHovered() && ImGui::IsMouseHoveringRect(at, max);
    out.hovered = ImGui::IsItemHovered();
    out.active = ImGui::IsItemActive();
    out.hovered_disabled = disabled() && over_window(at, max);
    if (over && io.MouseDoubleClicked[0]) {
        if (value != reset) {
            value = reset;
            out.changed = true;
        }
        ImGui::ClearActiveID();
        return out;
    }
    if (out.active && io.KeyShift) {
        if (!io.MouseClicked[0]) p = steps::fine_drag(spec, p, io.MouseDelta.x, width);
    } else if (held || (grab.on && io.MouseClicked[0])) {
        // p is the held knob's (or, on the press, as it was).
    } else if (moved) {
        p = spec.kind == SliderKind::units ? q : std::round(q);
    }
    p = alt_scroll(spec, p, over, at, max, ui_memory::id("row_scroll", ImGui::GetItemID()));
    write_back(value, spec, p, p0, out);
    return out;
}

// The preview strip under the focused row: its cells' pictures and labels;
// a click on one makes its position the row's.
void strip(const steps::Box& s, const std::vector<row_memory::RowStripCell>& cells, float& p,
           const sliders::WidgetColours& c) {
    ImDrawList* d = ImGui::GetWindowDrawList();
    const float w = steps::cell_width(s.min.x, s.max.x, cells.size());
    if (w < 1) return;
    std::vector<float> positions;
    for (const auto& cell : cells) positions.push_back(cell.position);
    const float tolerance = steps::current_tolerance(positions);
    ImFont* mono = fonts::get(fonts::Family::monospace, 9);
    std::optional<float> picked;
    ImGui::PushID("mini");
    for (std::size_t j = 0; j < cells.size(); ++j) {
        const auto& cell = cells[j];
        const float x = steps::cell_left(s.min.x, w, j);
        const ImRect sense(ImVec2(x, s.min.y + 2), ImVec2(x + w, s.max.y));
        const ImRect box(ImVec2(x, s.min.y + 2), ImVec2(x + w, s.min.y + 38));
        const ImGuiID id = ImGui::GetCurrentWindow()->GetID(static_cast<int>(j));
        ImGui::ItemAdd(sense, id);
        bool hovered = false, held = false;
        if (ImGui::ButtonBehavior(sense, id, &hovered, &held)) picked = cell.position;
        if (hovered) {
            platform::cursors::show(platform::cursors::Cursor::pointing_hand);
            if (shows_tooltip()) add_tooltip(fmt::format("Use {}", cell.label));
        }
        if (cell.texture && cell.texture->width() > 0) {
            const steps::Uv uv =
                steps::cell_crop(static_cast<float>(cell.texture->width()),
                                 static_cast<float>(cell.texture->height()), w, 36);
            d->AddImage(cell.texture->id(), box.Min, box.Max, uv.min, uv.max,
                        sliders::styled(IM_COL32_WHITE));
        }
        const bool current = std::fabs(cell.position - p) <= tolerance;
        ImU32 label_colour = c.weak_text;
        if (current) {
            d->AddRect(box.Min, box.Max, c.accent, 0, 0, 2);
            label_colour = c.strong_text;
        } else if (hovered) {
            d->AddRect(box.Min, box.Max, c.strong_text, 0, 0, 1);
            label_colour = c.text;
        }
        const ImVec2 size = mono->CalcTextSizeA(9, FLT_MAX, 0, cell.label.c_str());
        d->AddText(mono, 9, ImVec2(x + (w - size.x) / 2, s.min.y + 40), label_colour,
                   cell.label.c_str());
    }
    ImGui::PopID();
    if (picked) p = *picked;
}

Response full_row(float& value, float reset, const SliderSpec& spec, std::string_view label) {
    Response out;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return out;
    const ImGuiIO& io = ImGui::GetIO();
    const auto slot = row_memory::slot_of(&value);
    // A float of the settings record keeps its row wherever it is drawn; any
    // other float may lie somewhere else next frame (a copy), so its row is
    // named by its place among the toolkit's ids.
    const std::uint64_t row =
        slot
            ? row_memory::setting_row_id(&value)
            : ui_memory::id("setting_row_stack",
                            std::uint64_t{ImGui::GetID(label.data(), label.data() + label.size())});
    const std::optional<SettingLabel> entry = slot ? setting_label_at(*slot) : std::nullopt;
    const std::span<const sliders::ColourStop> stops =
        entry ? entry->stops : std::span<const sliders::ColourStop>{};
    if (entry && entry->name != label) out.hover_text = entry->name;

    const float p0 = spec.position_of(value);
    const float reset_position = spec.position_of(reset);
    float p = p0;
    const bool inactive = disabled();

    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const steps::Layout l = steps::layout(at, width);
    row_memory::register_row(row,
                             slot ? row_memory::RowTarget{row_memory::SettingTarget{spec, *slot}}
                                  : row_memory::RowTarget{});
    const bool with_strip = slot && row_memory::memory().strip_row == row;
    const bool spaced = with_strip || (slot && row_memory::keeps_space(row, l.row.max.y));
    ImGui::ItemSize(ImVec2(l.row.width(), steps::ROW_HEIGHT + (spaced ? steps::STRIP_HEIGHT : 0)));

    const sliders::WidgetColours c = sliders::widget_colours();
    ImDrawList* d = ImGui::GetWindowDrawList();

    ImGui::PushOverrideID(item_id(row));
    const ImGuiID track_id = ImGui::GetID("track"), field_id = ImGui::GetID("value"),
                  typing_id = ImGui::GetID("##typing"), row_id = ImGui::GetID("row");
    ImGui::PopID();
    const auto take_focus = [&] { row_memory::take_focus(row); };
    const bool any_press = io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2];

    // The track. It senses 2 points beyond its ends, as far as the handle
    // reaches: the toolkit's pointer lies on whole points, and a click on
    // the last point of the track must reach the end of the range.
    const ImRect track(ImVec2(l.track.min.x - 2, l.track.min.y),
                       ImVec2(l.track.max.x + 2, l.track.max.y));
    ImGui::ItemAdd(track, track_id);
    bool track_hovered = false, track_held = false;
    ImGui::ButtonBehavior(track, track_id, &track_hovered, &track_held);
    if (track_hovered && any_press) take_focus();
    if (track_hovered || track_held)
        platform::cursors::show(platform::cursors::Cursor::horizontal_resize);

    // The number field: a drag changes it, a click without a drag types.
    const ImRect field(l.number.min, l.number.max);
    Typing& typing = ui_memory::record<Typing>(ui_memory::id("row_typing", row));
    FieldDrag& drag = ui_memory::record<FieldDrag>(ui_memory::id("row_field_drag", row));
    ImGui::ItemAdd(field, field_id);
    bool field_hovered = false, field_held = false;
    const bool field_clicked =
        !typing.on && ImGui::ButtonBehavior(field, field_id, &field_hovered, &field_held);
    if (field_hovered && any_press) take_focus();

    // The rest of the row.
    const ImRect whole(l.row.min, l.row.max);
    ImGui::ItemAdd(whole, row_id);
    bool row_hovered = false, row_held = false;
    if (ImGui::ButtonBehavior(whole, row_id, &row_hovered, &row_held)) take_focus();

    out.hovered = track_hovered || field_hovered || row_hovered;
    out.hovered_disabled = inactive && over_window(l.row.min, l.row.max);

    // A press on the knob takes hold of it where it is: the value moves only
    // as the pointer moves. A press elsewhere on the track jumps there.
    steps::KnobGrab& grab =
        ui_memory::record<steps::KnobGrab>(ui_memory::id("row_knob_grab", row));
    if (track_held && io.MouseClicked[0])
        grab = steps::press_track(io.MousePos.x,
                                  steps::knob_x(spec, p, l.track.min.x, l.track.width()));

    bool reset_now = false;
    if (track_hovered && io.MouseDoubleClicked[0]) {
        reset_now = true;
        if (value != reset) {
            value = reset;
            out.changed = true;
        }
        p = reset_position;
        // The button is still down: it must not drag the handle after.
        ImGui::ClearActiveID();
    } else if (track_held && io.KeyShift) {
        // The press's own frame carries the pointer's way there, not a drag.
        if (!io.MouseClicked[0]) p = steps::fine_drag(spec, p, io.MouseDelta.x, l.track.width());
    } else if (track_held && ImGui::IsMousePosValid()) {
        p = steps::held_position(grab, spec, p, io.MousePos.x, l.track.min.x, l.track.width());
    }

    if (!reset_now) {
        const sliders::PositionRange r = spec.position_range();
        if (field_held) {
            if (!drag.dragging && ImGui::IsMouseDragPastThreshold(0, io.MouseDragThreshold * 0.5f))
                drag = {p, 0, true};
            if (drag.dragging) {
                drag.moved +=
                    io.MouseDelta.x * (r.hi - r.lo) / 400 * (io.KeyShift ? steps::FINE : 1);
                p = spec.rounded(std::clamp(drag.start + drag.moved, r.lo, r.hi));
            }
        } else {
            if (field_clicked && !drag.dragging) {
                const std::string text = sliders::number_text(spec, p);
                typing = {};
                typing.on = true;
                typing.initial = text;
                text.copy(typing.text.data(), typing.text.size() - 1);
            }
            drag.dragging = false;
        }

        p = alt_scroll(spec, p, track_hovered, l.track.min, l.track.max,
                       ui_memory::id("row_scroll", row));

        const bool focused_now = row_memory::memory().focused_row == row;
        if (focused_now && !inactive && !typing.on && !io.WantTextInput) {
            const float k = platform::presses::arrow_steps();
            if (k != 0) p = steps::stepped(spec, p, k);
        }
    }

    // Painted after the input, so it shows this frame's focus and position.
    const bool focused = row_memory::memory().focused_row == row;
    if (focused) {
        d->AddRectFilled(l.row.min, l.row.max, c.hovered_fill);
        d->AddRectFilled(l.row.min, ImVec2(l.row.min.x + 2, l.row.max.y), c.accent);
    }
    {
        // A label longer than its column ends in "…" and is the row's hover
        // text, unless the setting's own name is.
        ImFont* font = ImGui::GetFont();
        const float size = ImGui::GetFontSize();
        const std::string shown = widgets::cut_to_width(font, size, label, l.label.width());
        if (shown != label && out.hover_text.empty()) out.hover_text = label;
        d->AddText(font, size, ImVec2(l.label.min.x, l.label.min.y + (l.label.height() - size) / 2),
                   focused ? c.strong_text : c.weak_text, shown.c_str());
    }

    // Typing, drawn over the number.
    if (typing.on && !reset_now) {
        take_focus();
        bool active = false, done = false;
        {
            platform::LayoutKept kept(l.number.min);
            ImGui::SetNextItemWidth(l.number.width());
            std::optional<platform::TakeKeyboard> take;
            if (!typing.started) take.emplace(typing_id);
            ImGui::PushOverrideID(item_id(row));
            ImGui::InputText("##typing", typing.text.data(), typing.text.size(),
                             ImGuiInputTextFlags_AutoSelectAll);
            ImGui::PopID();
            active = ImGui::IsItemActive();
            done = ImGui::IsItemDeactivated() || (typing.started && !active);
            typing.started = true;
        }
        if (done) {
            const std::string_view text(typing.text.data());
            if (text != typing.initial)
                if (const auto typed = typed_position(spec, text)) p = *typed;
            typing = {};
        }
        out.active |= active;
    } else {
        const std::string text = sliders::value_text(spec, p);
        const bool differs = p0 != reset_position;
        if (field_hovered || field_held)
            d->AddRectFilled(l.number.min, l.number.max, c.hovered_fill);
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        const ImVec2 where(l.number.min.x + (l.number.width() - size.x) / 2,
                           l.number.min.y + (l.number.height() - size.y) / 2);
        d->AddText(where, differs ? c.text : sliders::faded(c.text, 0.8f), text.c_str());
    }

    // The strip, for the focused row of a setting.
    if (with_strip && !reset_now)
        if (const auto cells = row_memory::pending_for(*slot))
            strip({ImVec2(l.row.min.x, l.row.max.y),
                   ImVec2(l.row.max.x, l.row.max.y + steps::STRIP_HEIGHT)},
                  *cells, p, c);

    sliders::track(d, l.track.min, l.track.max, stops, spec, p);

    out.focused = focused;
    out.active |= track_held || field_held;
    if (!out.hover_text.empty() && out.hovered && shows_tooltip()) add_tooltip(out.hover_text);

    if (!reset_now) write_back(value, spec, p, p0, out);
    return out;
}

}  // namespace

const Response& Response::on_hover(std::string_view text) const {
    if (hovered && shows_tooltip()) add_tooltip(text);
    return *this;
}

const Response& Response::on_disabled_hover(std::string_view text) const {
    if (hovered_disabled && shows_tooltip()) {
        // The tooltip of a disabled group is shown at full strength.
        ImGui::BeginDisabled(false);
        const float alpha = ImGui::GetStyle().Alpha;
        ImGui::GetStyle().Alpha = 1;
        add_tooltip(text);
        ImGui::GetStyle().Alpha = alpha;
        ImGui::EndDisabled();
    }
    return *this;
}

Response setting_row(float& value, float reset, const SliderSpec& spec, std::string_view label) {
    if (!row_memory::desktop_rows()) return compact_row(value, reset, spec, label);
    return full_row(value, reset, spec, label);
}

bool setting_rows(EditParams& settings, std::span<const Row> rows) {
    const EditParams& defaults = EditParams::defaults();
    bool changed = false;
    for (const Row& r : rows) {
        const Response response =
            setting_row(settings.*r.field, defaults.*r.field, r.spec, r.label);
        if (!r.hover.empty()) response.on_hover(r.hover);
        changed |= response.changed;
    }
    return changed;
}

}  // namespace orvan::rows
