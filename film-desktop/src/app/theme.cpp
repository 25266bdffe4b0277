/*
 * Turns a theme index into colours and spacing for Dear ImGui, and keeps the user's choice as a
 * short key in a text file. `apply` builds a whole style from one palette and stores the index in
 * the GUI's memory, from which `current` finds the same palette again for drawing code. Loading
 * and saving the choice touch only the file, so a loaded index shows nothing until it is passed to
 * `apply`. The heading and wordmark helpers draw into the current window and read the palette on
 * each call, so they follow a change of theme.
 */
#include "app/theme.h"

#include <imgui_internal.h>

#include "persist/folders.h"
#include "persist/settings_folder.h"
#include "platform/fonts.h"
#include "platform/ui_memory.h"

namespace orvan::theme {

namespace {

// The rows stand in the order of `DUSK`, `DAY` and `GRANITE`, and the colours in the order of the
// fields of `Palette`, from accent to error. Nothing but position ties them together: moving a
// field or a row on one side only would still compile and give wrong colours.
constexpr std::array<Palette, 3> PALETTES = {{
    {{210, 115, 58},
     {232, 220, 200},
     {163, 144, 121},
     {74, 60, 48},
     {31, 26, 22},
     {36, 30, 25},
     {52, 42, 34},
     {67, 54, 43},
     {82, 64, 49},
     {42, 35, 29},
     {20, 17, 14},
     {217, 164, 65},
     {208, 88, 60},
     true},
    {{168, 70, 30},
     {58, 42, 30},
     {122, 101, 80},
     {177, 154, 119},
     {235, 225, 207},
     {242, 234, 220},
     {220, 203, 174},
     {209, 189, 156},
     {196, 173, 136},
     {227, 215, 193},
     {220, 205, 179},
     {150, 101, 12},
     {163, 50, 30},
     false},
    {{184, 119, 74},
     {226, 225, 221},
     {154, 156, 158},
     {74, 78, 83},
     {34, 35, 36},
     {39, 41, 43},
     {53, 56, 59},
     {65, 69, 74},
     {76, 81, 87},
     {44, 46, 48},
     {22, 23, 24},
     {201, 162, 71},
     {201, 90, 74},
     true},
}};

// Storing and finding the index must use this same id, or `current_index` would go on answering
// `UNSET`.
const std::uint64_t INDEX_ID = ui_memory::id("orvan_theme_index");

// Returns a view into the caller's text, not a copy, so it must not outlive that text. Each loop
// tests for empty first, since `front` and `back` may not be called on an empty view; text of
// white space alone ends up empty.
std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// The range check is also what makes `UNSET` work: 255 falls to row 0, so `current` needs no case
// of its own before a theme is applied. The reference is to a constant table and stays valid.
const Palette& palette(std::uint8_t index) { return PALETTES[index < 3 ? index : 0]; }
const Palette& current() { return palette(current_index()); }

std::filesystem::path choice_path() { return settings::settings_dir() / "theme.txt"; }

// The match is exact, capitals included: "granite" with a line end after it gives 2, but the label
// "Granite" is no key and gives `DUSK`. The position in `KEYS` is the theme index itself.
std::uint8_t choice_of_text(std::string_view text) {
    const std::string_view key = trimmed(text);
    for (std::uint8_t i = 0; i < KEYS.size(); ++i)
        if (key == KEYS[i]) return i;
    return DUSK;
}

std::uint8_t load_choice() {
    return choice_of_text(settings::read_text(choice_path()).value_or(""));
}

// An index above 2, `UNSET` included, is saved as the first theme's key, which also keeps the
// lookup inside `KEYS`.
void save_choice(std::uint8_t index) {
    (void)settings::save_text(choice_path(), KEYS[index < 3 ? index : 0]);
}

// The value put in must be exactly a `std::uint8_t`: `current_index` reads it with `any_cast`,
// which throws if the slot holds another type, such as an int.
void store_index(std::uint8_t index) { ui_memory::slot(INDEX_ID, typeid(std::uint8_t)) = index; }

std::uint8_t current_index() {
    const std::any* a = ui_memory::find(INDEX_ID, typeid(std::uint8_t));
    return a ? std::any_cast<std::uint8_t>(*a) : UNSET;
}

void apply(std::uint8_t index) {
    const Palette& p = palette(index);
    // Starts from a fresh default style rather than the one in use, so nothing of the previous
    // theme remains. Changes made elsewhere to the live style are lost for the same reason.
    ImGuiStyle style;
    // The base look goes first, as it writes every colour; those not set below keep its value,
    // which should suit a dark or a light palette.
    if (p.dark)
        ImGui::StyleColorsDark(&style);
    else
        ImGui::StyleColorsLight(&style);
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = p.text.vec4();
    c[ImGuiCol_TextDisabled] = p.weak_text.vec4();
    c[ImGuiCol_WindowBg] = p.panel.vec4();
    // Fully transparent, so a child area shows the colour of the window behind it.
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = p.window.vec4();
    c[ImGuiCol_Border] = p.line.vec4();
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    // Fields, buttons, tabs and scrollbar grabs share the same three fills for resting, hovered
    // and active.
    c[ImGuiCol_FrameBg] = p.inactive_fill.vec4();
    c[ImGuiCol_FrameBgHovered] = p.hovered_fill.vec4();
    c[ImGuiCol_FrameBgActive] = p.active_fill.vec4();
    c[ImGuiCol_TitleBg] = p.panel.vec4();
    c[ImGuiCol_TitleBgActive] = p.panel.vec4();
    c[ImGuiCol_TitleBgCollapsed] = p.panel.vec4();
    c[ImGuiCol_MenuBarBg] = p.panel.vec4();
    c[ImGuiCol_ScrollbarBg] = p.faint_background.vec4();
    c[ImGuiCol_ScrollbarGrab] = p.inactive_fill.vec4();
    c[ImGuiCol_ScrollbarGrabHovered] = p.hovered_fill.vec4();
    c[ImGuiCol_ScrollbarGrabActive] = p.active_fill.vec4();
    c[ImGuiCol_CheckMark] = p.text.vec4();
    c[ImGuiCol_SliderGrab] = p.weak_text.vec4();
    c[ImGuiCol_SliderGrabActive] = p.accent.vec4();
    c[ImGuiCol_Button] = p.inactive_fill.vec4();
    c[ImGuiCol_ButtonHovered] = p.hovered_fill.vec4();
    c[ImGuiCol_ButtonActive] = p.active_fill.vec4();
    c[ImGuiCol_Header] = p.accent.vec4();
    c[ImGuiCol_HeaderHovered] = p.hovered_fill.vec4();
    c[ImGuiCol_HeaderActive] = p.active_fill.vec4();
    c[ImGuiCol_Separator] = p.line.vec4();
    c[ImGuiCol_SeparatorHovered] = p.weak_text.vec4();
    c[ImGuiCol_SeparatorActive] = p.accent.vec4();
    c[ImGuiCol_ResizeGrip] = p.line.vec4();
    c[ImGuiCol_ResizeGripHovered] = p.weak_text.vec4();
    c[ImGuiCol_ResizeGripActive] = p.accent.vec4();
    c[ImGuiCol_Tab] = p.inactive_fill.vec4();
    c[ImGuiCol_TabHovered] = p.hovered_fill.vec4();
    c[ImGuiCol_TabActive] = p.active_fill.vec4();
    c[ImGuiCol_TabUnfocused] = p.inactive_fill.vec4();
    c[ImGuiCol_TabUnfocusedActive] = p.active_fill.vec4();
    c[ImGuiCol_PlotHistogram] = p.accent.vec4();
    c[ImGuiCol_TableHeaderBg] = p.faint_background.vec4();
    c[ImGuiCol_TableBorderStrong] = p.line.vec4();
    c[ImGuiCol_TableBorderLight] = p.line.vec4();
    c[ImGuiCol_TableRowBgAlt] = p.faint_background.vec4();
    // Partly transparent, unlike the other uses of the accent, so that the selection tints what
    // lies behind the text.
    c[ImGuiCol_TextSelectedBg] = p.accent.vec4(0.45f);
    c[ImGuiCol_DragDropTarget] = p.accent.vec4();
    c[ImGuiCol_NavHighlight] = p.accent.vec4();
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.45f);
    // Square corners, outlines of width 1, no growth on hover.
    style.WindowRounding = style.ChildRounding = style.FrameRounding = style.PopupRounding =
        style.ScrollbarRounding = style.GrabRounding = style.TabRounding = 0;
    style.WindowBorderSize = 1;
    style.ChildBorderSize = 1;
    style.PopupBorderSize = 1;
    style.FrameBorderSize = 0;
    // The spacing every theme shares.
    style.ItemSpacing = ImVec2(8, 6);
    style.FramePadding = ImVec2(10, 4);
    style.GrabMinSize = 10;
    ImGui::GetStyle() = style;
    // The index is stored as given, not limited to 2. After `apply(7)` the screen shows Dusk and
    // `current_index` answers 7, which `palette` again takes as Dusk.
    store_index(index);
}

ImFont* semibold_heading(float size) {
    return fonts::installed() ? fonts::get(fonts::Family::semibold, size)
                              : fonts::get(fonts::Family::proportional, size);
}

void section_heading(std::string_view text) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushFont(fonts::get(fonts::Family::monospace, 11));
    ImGui::PushStyleColor(ImGuiCol_Text, current().weak_text.vec4());
    // A `string_view` need not end in a zero, so the end is passed too.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // After the text the cursor stands one item spacing below it, which `apply` sets to 6, so 3 up
    // puts the line in the middle of that gap.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Measured from the window and not from its content area, so that the padding does not shorten
    // the line.
    const float left = ImGui::GetWindowPos().x, right = left + ImGui::GetWindowWidth();
    draw->AddLine(ImVec2(left, at.y - 3), ImVec2(right, at.y - 3), current().line.u32(), 1);
    // Drawing into the draw list does not move the cursor; this makes the room below the line.
    ImGui::Dummy(ImVec2(0, 4));
}

ImFont* wordmark_font() {
    // Without the program's fonts (the phone) the monospace style stands in.
    return fonts::get(fonts::installed() ? fonts::Family::space_grotesk : fonts::Family::monospace,
                      15);
}

void wordmark() {
    ImGui::PushFont(wordmark_font());
    ImGui::PushStyleColor(ImGuiCol_Text, current().accent.vec4());
    // The spaces belong to the string, as they are what sets the letters apart.
    ImGui::TextUnformatted("O R V A N");
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

}  // namespace orvan::theme
