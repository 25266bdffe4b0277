// The start page, which fills the photo area while no photo is shown, and
// the keys help of the bar's "?" menu.

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/bars.h"
#include "app/list_cells.h"
#include "app/theme.h"
#include "persist/recent.h"
#include "photo/photo.h"
#include "platform/fonts.h"

namespace orvan {

namespace shell {

// Draws the start page anew each frame as one column: title, two buttons, drop hint and, if there
// are recent photos, a row of cards. Each item's width is measured first so that it can be centred
// before it is drawn. The buttons act on the App at once, while the cards are handed the caller's
// `clicked`. start_page_offset gives the space above the column from fixed heights.
const std::string_view KEYS_TEXT =
    ", .  rate       [ ]  filter\n"
    "; '  effect     P    process\n"
    "- =  expired    O    toner\n"
    "hold T  test strip\n"
    "right-hold a band  see it big\n"
    "hold \\  before   hold Space  look before\n"
    "Z  zoom 100%     Esc  back to the photo\n"
    "Ctrl+O  open a photo\n"
    "Ctrl+Z  undo     Ctrl+Shift+Z  redo\n"
    "Ctrl+Shift+C  copy settings\n"
    "Ctrl+Shift+V  paste settings\n"
    "Tab  fold the side panels\n"
    "1–8  call back a snapshot\n"
    "Shift+1–8  save a snapshot\n"
    "slider: double-click resets,\n"
    "Shift drags finely, Alt+scroll nudges";

namespace {

constexpr std::size_t MAX_CARDS = 6;
// Used for both the row's width and the spacing between cards; the two must agree or the row sits
// off centre.
constexpr float CARD_GAP = 8;

// The next item of `width` centred in the window's content region.
void centre(float width) {
    const float left = ImGui::GetWindowContentRegionMin().x;
    const float span = ImGui::GetWindowContentRegionMax().x - left;
    // An item wider than the region starts at its left edge: span 400 and width 220 indent by 90,
    // width 500 by 0.
    ImGui::SetCursorPosX(left + std::max(0.0f, (span - width) / 2));
}

void centred_text(std::string_view text, ImFont* font, const ImVec4& colour) {
    ImGui::PushFont(font);
    // The font is pushed before this, since CalcTextSize measures in the current font.
    centre(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

bool big_button(const char* text) {
    ImGui::PushFont(fonts::get(fonts::Family::proportional, 15));
    const ImVec2 t = ImGui::CalcTextSize(text);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 size(std::max(220.0f, t.x + 2 * pad.x), std::max(36.0f, t.y + 2 * pad.y));
    centre(size.x);
    const bool clicked = ImGui::Button(text, size);
    ImGui::PopFont();
    return clicked;
}

}  // namespace

// The heights are not measured, so new items or gaps in start_page need them adjusted. An area 700
// high gives 201 with recent photos, 275 without.
float start_page_offset(float area_height, bool has_recent) {
    return std::max(0.0f, (area_height - (has_recent ? 298.0f : 150.0f)) / 2);
}

void start_page(App& app, ImVec2 card_size, std::optional<std::filesystem::path>& clicked) {
    const theme::Palette& p = theme::current();
    centred_text("ORVAN", fonts::get(fonts::Family::monospace, 14), p.accent.vec4());
    ImGui::Dummy(ImVec2(0, 14));
    if (big_button("Open a photo…")) app.open_dialog(OpenPurpose::photo);
    hover_text("Ctrl+O");
    ImGui::Dummy(ImVec2(0, 6));
    if (big_button("Open a folder as a roll…")) {
        app.choose_roll_folder();
        if (!app.roll_state.bag_view && !app.roll_state.rolls.empty()) app.back_to_roll();
    }
    hover_text("All its photos side by side, to pick the keepers");
    ImGui::Dummy(ImVec2(0, 8));
    centred_text("or drop a photo here", ImGui::GetFont(), p.weak_text.vec4());
    // Also guarantees n >= 1 below; with no cards the row's width would be negative.
    if (app.recent.empty()) return;
    ImGui::Dummy(ImVec2(0, 28));
    centred_text("RECENT", fonts::get(fonts::Family::monospace, 10), p.weak_text.vec4());
    ImGui::Dummy(ImVec2(0, 4));
    const std::size_t n = std::min(app.recent.size(), MAX_CARDS);
    // n cards have n - 1 gaps: three cards 100 wide take 3 * 108 - 8 = 316.
    const float row = static_cast<float>(n) * (card_size.x + CARD_GAP) - CARD_GAP;
    centre(row);
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(CARD_GAP, 0));
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) ImGui::SameLine();
        list_cells::recent_cell(app, app.recent[i], card_size, clicked);
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(row, 2));
    ImGui::EndGroup();
}

void keys_help() {
    // KEYS_TEXT lines up its columns with spaces, which needs a fixed-width font.
    ImGui::PushFont(fonts::get(fonts::Family::monospace, 11));
    ImGui::TextDisabled("KEYS");
    ImGui::TextUnformatted(KEYS_TEXT.data(), KEYS_TEXT.data() + KEYS_TEXT.size());
    ImGui::PopFont();
}

}  // namespace shell

}  // namespace orvan
