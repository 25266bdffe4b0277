#pragma once
// The program's modal dialogs: a body centred over a backdrop that covers
// the window and takes every click beside the body, so nothing under it
// reacts while the dialog is up. A dialog is open while its flag in the
// App is set; the dialog code runs each frame, before the pages, and the
// flow around it decides from the response whether to confirm or close.
//
// The rules every modal shares: confirmed by its button or Enter (each
// dialog says when Enter counts), dismissed by its cancel button, a click
// on the backdrop, or Escape while no pop-up of the dialog is open (the
// Escape press is then taken out of the frame). Dialog bodies are at most
// 340 points wide and never wider than the window less 48 points.

#include <functional>
#include <string_view>

#include "platform/frame.h"

namespace orvan::dialogs {

// What a modal did in this frame besides its buttons.
struct ModalResponse {
    bool backdrop_clicked = false;
    bool topmost = true;      // no other modal above it
    bool popup_open = false;  // a pop-up (drop-down list, menu) of its own is open
};

// Shows `body` as a modal dialog named `id` (one per dialog) of the given
// body width.
ModalResponse show_modal(std::string_view id, float body_width, const std::function<void()>& body);

// The modal's closing test: a click on the backdrop, or Escape without
// modifiers while it is the topmost modal and none of its pop-ups is open
// (that press is then consumed).
bool response_activated(const ModalResponse& response, platform::Frame& frame);

// The body's width: the window's width less 48 points, at most `most`.
float body_width(float most = 340);

// Whether Enter (either of them) was pressed in this frame; `take_enter`
// also takes the presses out of the frame.
bool enter_pressed(const platform::Frame& frame);
void take_enter(platform::Frame& frame);

// Whether a widget has the keyboard (a text field or a value being typed).
bool widget_has_keyboard();

// The button rows that end the dialogs, one horizontal row: the primary
// button first (filled with the theme's accent colour, its text in the
// heading's semibold face), then "Cancel".
struct ButtonRow {
    bool primary = false;
    bool cancel = false;
};
ButtonRow dialog_button_row(std::string_view primary, bool primary_enabled);

// A button filled with the accent colour, its text in the extreme
// background colour.
bool primary_button(std::string_view text, bool enabled = true);

// The title of a dialog in the heading style.
void dialog_title(std::string_view text);

// A tooltip while the last item is hovered (also when disabled).
void hover_text(std::string_view text);

// A hint in the dimmed style, wrapped to the body.
void hint(std::string_view text);

}  // namespace orvan::dialogs
