/*
 * Keeps, from frame to frame, which inspector row has the focus, where the row strip is open and
 * which spaces stay open under the pointer. begin_frame has to run before the rows are drawn: it
 * moves the focus by last frame's row order and clears the lists that register_row and keeps_space
 * then fill again. All state lives in one record reached through memory().
 */
#include "rows/row_memory.h"

#include <SDL_scancode.h>
#include <imgui_internal.h>

#include <algorithm>

#include "edit/settings/params.h"
#include "platform/ui_memory.h"

namespace orvan::row_memory {

RowMemory& memory() { return ui_memory::record<RowMemory>(ui_memory::id("orvan_rows")); }

std::uint64_t setting_row_id(const void* value) { return ui_memory::id("setting_row", value); }
std::uint64_t choice_row_id(std::string_view label) {
    return ui_memory::id(std::string("choice_row") + std::string(label));
}

namespace {

// A pointer button is down, or went up this frame: the click it ends still
// needs the rows where they were pressed.
bool pointer_busy() {
    const ImGuiIO& io = ImGui::GetIO();
    bool released = false;
    for (const bool r : io.MouseReleased) released |= r;
    return ImGui::IsAnyMouseDown() || released;
}

}  // namespace

void begin_frame(const EditParams* settings, bool up, bool down, bool escape, bool typing) {
    RowMemory& m = memory();
    m.desktop_rows = true;
    m.settings_address = settings;
    // This frame's rows are not registered yet, so Up and Down go by the order in which last
    // frame's rows were drawn.
    m.previous_rows = std::move(m.current_rows);
    m.current_rows.clear();
    const std::uint64_t before = m.focused_row;
    if (escape && !typing) m.focused_row = 0;
    if (m.focused_row != 0 && (up || down)) {
        const auto at = std::find(m.previous_rows.begin(), m.previous_rows.end(), m.focused_row);
        if (at != m.previous_rows.end()) {
            const auto j = at - m.previous_rows.begin();
            // Up wins if both keys went down. From the first row j − 1 is −1, which fails the
            // range test below, so the focus stays there instead of going round.
            const auto next = up ? j - 1 : j + 1;
            if (next >= 0 && next < static_cast<std::ptrdiff_t>(m.previous_rows.size()))
                m.focused_row = m.previous_rows[static_cast<std::size_t>(next)];
        }
    }
    if (m.focused_row != before) m.focus_by_pointer = false;
    // keeps_space filled this list during the last frame, so a space whose row did not ask again,
    // or was refused, drops out here.
    m.kept_spaces = std::move(m.next_kept_spaces);
    m.next_kept_spaces.clear();
    if (!pointer_busy() && m.strip_row != m.focused_row) {
        // A strip the pointer moved leaves its space behind until the
        // pointer is clear of the rows under it; one the keys moved goes.
        if (m.focus_by_pointer && m.strip_row != 0 &&
            std::find(m.kept_spaces.begin(), m.kept_spaces.end(), m.strip_row) ==
                m.kept_spaces.end())
            m.kept_spaces.push_back(m.strip_row);
        m.strip_row = m.focused_row;
    }
    // The row that now has the strip needs no separate kept space.
    std::erase(m.kept_spaces, m.strip_row);
    // Empty until the focused row registers again, so focus() gives no target while that row is
    // not drawn.
    m.focused_target = std::monostate{};
}

void begin_frame(const EditParams* settings, const platform::Frame& frame, bool typing) {
    bool up = false, down = false, escape = false;
    for (const auto& e : frame.events)
        if (const auto* k = std::get_if<platform::KeyEvent>(&e); k && k->pressed) {
            up |= k->physical == SDL_SCANCODE_UP;
            down |= k->physical == SDL_SCANCODE_DOWN;
            escape |= k->physical == SDL_SCANCODE_ESCAPE;
        }
    begin_frame(settings, up, down, escape, typing);
}

bool register_row(std::uint64_t row, const RowTarget& target) {
    RowMemory& m = memory();
    m.current_rows.push_back(row);
    // begin_frame does not clear these, so a slot's target can still be found after its row has
    // left the screen.
    if (const auto* s = std::get_if<SettingTarget>(&target)) m.slot_targets[s->slot] = target;
    if (row != 0 && row == m.focused_row) {
        m.focused_target = target;
        return true;
    }
    return false;
}

void take_focus(std::uint64_t row) {
    RowMemory& m = memory();
    // A busy pointer at the moment of change marks the focus as moved by pointer, which later
    // decides whether the old strip leaves its space behind.
    if (row != m.focused_row) m.focus_by_pointer = pointer_busy();
    m.focused_row = row;
}
RowTarget focus() { return memory().focused_target; }

std::optional<std::vector<RowStripCell>> pending_for(std::uint32_t slot) {
    const RowMemory& m = memory();
    if (m.strip_offer && m.strip_offer->slot == slot) return m.strip_offer->cells;
    return std::nullopt;
}

void set_pending(std::optional<RowStripOffer> offer) { memory().strip_offer = std::move(offer); }

RowTarget slot_target(std::uint32_t slot) {
    const RowMemory& m = memory();
    const auto t = m.slot_targets.find(slot);
    return t == m.slot_targets.end() ? RowTarget{} : t->second;
}

const EditParams* settings_address() { return memory().settings_address; }
bool strip_settled() { return memory().strip_row == memory().focused_row; }
bool desktop_rows() { return memory().desktop_rows; }

bool keeps_space(std::uint64_t row, float space_top) {
    RowMemory& m = memory();
    if (std::find(m.kept_spaces.begin(), m.kept_spaces.end(), row) == m.kept_spaces.end())
        return false;
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiWindow* panel = ImGui::GetCurrentWindow()->RootWindow;
    // The pointer is in the panel at or below the top of the space, where closing it would shift
    // the rows under the pointer.
    const bool below = ImGui::IsMousePosValid() && panel->Rect().Contains(io.MousePos) &&
                       io.MousePos.y >= space_top;
    if (!pointer_busy() && !below) return false;
    m.next_kept_spaces.push_back(row);
    return true;
}

std::optional<std::uint32_t> slot_of(const void* value) {
    const EditParams* base = memory().settings_address;
    if (!base) return std::nullopt;
    // Subtracts addresses as integers, since value may point outside the record, where pointer
    // subtraction is undefined. A field 12 bytes in is slot 3; 14 bytes in is no slot.
    const auto diff =
        reinterpret_cast<std::intptr_t>(value) - reinterpret_cast<std::intptr_t>(base);
    if (diff < 0 || diff >= static_cast<std::intptr_t>(sizeof(EditParams)) || diff % 4 != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(diff / 4);
}

}  // namespace orvan::row_memory
