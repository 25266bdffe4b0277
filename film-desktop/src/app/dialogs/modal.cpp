/*
 * Draws a modal as two ordinary toolkit windows, a dimmed backdrop over the whole viewport and the
 * centred body above it, and raises both every frame. Drawing and closing are separate steps:
 * show_modal reports what happened, and the caller then passes that report to response_activated.
 * Keys are read from the platform's frame, not from the toolkit, and a key that has been used is
 * erased from the frame and hidden from the toolkit as well. The buttons and texts at the end are
 * shared by the dialog bodies.
 */
#include "app/dialogs/modal.h"

#include <SDL_keycode.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <variant>

#include "app/theme.h"
#include "platform/fonts.h"

namespace orvan::dialogs {

namespace {

constexpr std::uint8_t ANY_MODIFIER =
    platform::ctrl | platform::shift | platform::alt | platform::super;

// Releases don't count, so take_enter leaves them in the frame.
bool is_enter(const platform::KeyEvent& k) {
    return k.pressed && (k.logical == SDLK_RETURN || k.logical == SDLK_KP_ENTER);
}

// Dear ImGui 1.86 tells a new press by a key-down time of exactly 0; a
// press taken out of the frame gets the smallest positive time, so the
// toolkit's widgets do not act on it either.
void hide_from_toolkit(const platform::KeyEvent& k) {
    // The toolkit's key table has 512 entries, so a code outside it must not be used as an index.
    if (!ImGui::GetCurrentContext() || k.physical <= 0 || k.physical >= 512) return;
    float& down = ImGui::GetIO().KeysDownDuration[k.physical];
    // Only a time of exactly 0 is changed: a key held longer keeps its time, and one that is up
    // stays up.
    if (down == 0.0f) down = FLT_MIN;
}

template <class Test>
bool take_keys(platform::Frame& frame, Test test) {
    bool any = false;
    // Removes every matching event, not just the first, and keeps the others in order.
    std::erase_if(frame.events, [&](const platform::InputEvent& e) {
        const auto* k = std::get_if<platform::KeyEvent>(&e);
        if (!k || !test(*k)) return false;
        hide_from_toolkit(*k);
        any = true;
        return true;
    });
    return any;
}

}  // namespace

float body_width(float most) {
    const float window = ImGui::GetMainViewport()->Size.x;
    // At most 340, a window 1200 wide gives 340 and one 300 wide gives 252. A window narrower than
    // 48 gives 0 instead of a negative width.
    return std::max(0.0f, std::min(window - 48, most));
}

ModalResponse show_modal(std::string_view id, float width, const std::function<void()>& body) {
    ModalResponse r;
    const ImGuiViewport* v = ImGui::GetMainViewport();
    const std::string backdrop = "##backdrop_" + std::string(id);
    const std::string name = "##modal_" + std::string(id);

    ImGui::SetNextWindowPos(v->Pos);
    ImGui::SetNextWindowSize(v->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_ModalWindowDimBg));
    ImGui::Begin(backdrop.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus);
    // Raised before the dialog is, so the stack ends up as page, backdrop, dialog. In the other
    // order the backdrop would cover the dialog and take its clicks.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // Must be asked between Begin and End, where it means the backdrop. A click on the dialog
    // hovers that window instead and doesn't count.
    r.backdrop_clicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();

    // The dialog takes the keyboard when it appears.
    if (const ImGuiWindow* w = ImGui::FindWindowByName(name.c_str()); !w || !w->WasActive)
        ImGui::SetNextWindowFocus();
    const float padding = ImGui::GetStyle().WindowPadding.x;
    // Set every frame with the pivot at the middle, so the dialog stays centred when the window or
    // the body's height changes.
    ImGui::SetNextWindowPos(ImVec2(v->Pos.x + v->Size.x / 2, v->Pos.y + v->Size.y / 2),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Equal limits fix the width and leave the height to the automatic sizing. The padding is
    // added because the limits are for the whole window: a body of 340 with padding 8 needs 356.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width + 2 * padding, 0),
                                        ImVec2(width + 2 * padding, FLT_MAX));
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    body();
    ImGui::PopTextWrapPos();
    // Asked after the body, so a pop-up opened in this frame counts. With both flags the empty id
    // is ignored and any open pop-up matches.
    r.popup_open =
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    ImGui::End();
    return r;
}

bool response_activated(const ModalResponse& r, platform::Frame& frame) {
    // A click closes without looking at the keys, so an Escape in the same frame stays there.
    // While a pop-up is open, Escape is left for the pop-up.
    if (r.backdrop_clicked) return true;
    if (!r.topmost || r.popup_open) return false;
    return take_keys(frame, [](const platform::KeyEvent& k) {
        return k.pressed && k.logical == SDLK_ESCAPE && !(k.mods & ANY_MODIFIER);
    });
}

bool enter_pressed(const platform::Frame& frame) {
    for (const auto& e : frame.events)
        if (const auto* k = std::get_if<platform::KeyEvent>(&e); k && is_enter(*k)) return true;
    return false;
}

void take_enter(platform::Frame& frame) { (void)take_keys(frame, is_enter); }

// An active id also covers a button or slider held with the mouse, not just text entry.
bool widget_has_keyboard() {
    return ImGui::GetCurrentContext() &&
           (ImGui::GetIO().WantTextInput || ImGui::GetActiveID() != 0);
}

bool primary_button(std::string_view text, bool enabled) {
    const theme::Palette& p = theme::current();
    const auto lighter = [](theme::Rgb c, int by) {
        const auto up = [by](std::uint8_t x) {
            // Added as int and capped: 250 + 18 gives 255, where 8 bits alone would wrap to 12.
            return static_cast<std::uint8_t>(std::min(255, x + by));
        };
        return theme::Rgb{up(c.r), up(c.g), up(c.b)};
    };
    ImGui::BeginDisabled(!enabled);
    ImGui::PushStyleColor(ImGuiCol_Button, p.accent.vec4());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lighter(p.accent, 18).vec4());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, lighter(p.accent, 36).vec4());
    ImGui::PushStyleColor(ImGuiCol_Text, p.extreme_background.vec4());
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ImGui::PushFont(theme::semibold_heading(fonts::text_sizes().button));
    // A string_view need not end in a zero, which the button's label must.
    const std::string label(text);
    const bool clicked = ImGui::Button(label.c_str()) && enabled;
    ImGui::PopFont();
    ImGui::PopStyleVar();
    // Must match the four colours pushed above, or the toolkit's style stack goes out of balance.
    ImGui::PopStyleColor(4);
    ImGui::EndDisabled();
    return clicked;
}

ButtonRow dialog_button_row(std::string_view primary, bool primary_enabled) {
    // One horizontal row of its own, the primary button first.
    ButtonRow row;
    // Both buttons are drawn each frame whatever the first returns, so the row doesn't change on a
    // click.
    row.primary = primary_button(primary, primary_enabled);
    ImGui::SameLine();
    row.cancel = ImGui::Button("Cancel");
    return row;
}

void dialog_title(std::string_view text) {
    ImGui::PushFont(theme::semibold_heading(fonts::text_sizes().heading));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopFont();
}

void hover_text(std::string_view text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

void hint(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // The text goes in as an argument with its length, so a percent sign in it isn't read as a
    // format and no closing zero is needed.
    ImGui::TextWrapped("%.*s", static_cast<int>(text.size()), text.data());
    ImGui::PopStyleColor();
}

}  // namespace orvan::dialogs
