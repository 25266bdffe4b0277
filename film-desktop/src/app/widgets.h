#pragma once
// Small drawing helpers several pages share: the dark badge of text in a
// corner of the photo, the strip that stands for a folded side panel, and
// the small reset buttons of the inspector's section parts (phone only).

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvan::widgets {

enum class Placement { left, right };

// One line of monospace text (size 11, light grey) on a black backing at
// alpha 160, 8 points in from the rectangle's top and its left or right.
void photo_badge(ImDrawList* painter, ImVec2 min, ImVec2 max, std::string_view text,
                 Placement placement);

// The whole area reacts to clicks: the symbol at the top, the label turned a
// quarter turn clockwise below it; hover text "Unfold (Tab)".
bool fold_header(std::string_view id, ImVec2 size, std::string_view label, std::string_view symbol);

// A hover text for the item just drawn, wrapped to a readable width.
void hover_text(std::string_view text);
// The same while the pointer rests on the item just drawn (also while it is
// disabled).
void item_hover_text(std::string_view text);

// One selectable button of a row that wraps onto the next line when the
// button does not fit (`first`: the row's first button); its text centred
// with room on either side. True when clicked.
bool wrapping_choice(std::string_view label, bool selected, bool first);

// Before an item `width` wide that follows the last one drawn: keeps it on
// that line when it ends inside the window's content, else starts the
// next line, so that a narrow panel wraps a row instead of clipping it.
// `spacing` as ImGui::SameLine's (negative: the style's).
void same_line_if_fits(float width, float spacing = -1);

// The width of a button with this label (the text before any "##").
float button_width(std::string_view label);

// A button of a row of buttons: after the last item when it fits there
// (unless `first`), else at the start of the next line; a label wider
// than the whole line ends in "…" with the whole label as hover text.
struct RowButton {
    bool first = true;
    bool small = false;
};
bool row_button(std::string_view label, RowButton how = {});

// ImGui::BeginCombo with its closed text ended in "…" when longer than the
// box leaves it, the whole text as hover text.
bool begin_combo(const char* label, std::string_view preview);

// A checkbox whose label, too long for the line, wraps onto more lines
// under its first (a click on any of them toggles it).
bool wrapping_checkbox(std::string_view label, bool* value);

// A small button, drawn only in the phone layout.
bool clickable_row(std::string_view text);

// Where a text too long for its place loses characters: at its end, or in
// its middle so that its end (a file name's extension) stays.
enum class Cut : std::uint8_t { end, middle };

// How wide a text is drawn.
using Extent = std::function<float(std::string_view)>;

// The text as one line no wider than `width`: the text itself when it
// fits, else as many of its whole characters as fit with "…" where the cut
// is (at least "…"), without the spaces before it. A middle cut keeps the
// end at least as long as the extension (the last dot on) or half of what
// is kept.
std::string fit_text(std::string_view text, float width, Cut cut, const Extent& extent);

// How wide the text is drawn in the font at `size`, on one line.
float text_width(ImFont* font, float size, std::string_view text);

// fit_text in the font at `size`.
std::string cut_to_width(ImFont* font, float size, std::string_view text, float width,
                         Cut cut = Cut::end);

// The opaque screen colour of a linear colour (each channel through the
// 8-bit sRGB table).
ImU32 color32_from_linear(float r, float g, float b);

// Text drawn turned a quarter turn clockwise, reading top to bottom, its
// first character at `top`, centred on `centre_x`. Dear ImGui 1.86 draws
// text upright only: the glyph quads are turned after they are added.
void text_turned(ImDrawList* painter, ImFont* font, float size, float centre_x, float top,
                 ImU32 colour, std::string_view text);

}  // namespace orvan::widgets
