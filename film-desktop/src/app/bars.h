#pragma once
// The bars across the top of the window, the main menu and its Recent
// submenu, the Roll/Develop switch, the start page and the keys help: what a
// person reaches for first. Each is drawn every frame from the App and acts
// on the click in the same frame (or sets a flag the next frame reads: the
// export dialog's scope, the copy-settings dialog).

#include <imgui.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class App;
struct CopiedSettings;

namespace shell {

// The top panel's content: the mode bar on the desktop, the top bar in the
// phone layout.
void top_bars(App& app);
// The desktop bar: wordmark, Roll/Develop, Simple, ☰, the simple layout's
// tools, the in-use line and, from the right edge, the bar actions.
void mode_bar(App& app);
// The phone bar: ORVAN, Open, Export, the live camera, ☰ (wrapping).
void top_bar(App& app);
// A bar button with its menu, opened under it; Escape closes the menu.
// True while the menu is open (the caller ends it with EndPopup).
bool button_menu(App& app, const char* text, const char* popup);
// The right end of the desktop bar: Export…, the keys help, the update
// notice, Stop batch.
void top_bar_actions(App& app);
// The phone's ☰ menu.
void mode_bar_tools(App& app);
// Starts the live camera view, forgetting the open photo (its history kept).
void start_live_view(App& app);

// The "Roll" and "Develop" switch of the mode bar and the bag header.
void page_switch(App& app);
// The roll page's top bar: the wordmark, the switch, the roll's title and
// the bag export and stop buttons.
void bag_header(App& app);

// The ☰ menu of the mode bar; the Recent submenu (nothing while the list is
// empty), which opens the photo picked.
void main_menu(App& app);
void recent_menu(App& app);

// The start page in the photo area while no photo is shown: the wordmark,
// the two ways to begin, the drop hint and the newest recent photos as
// cards of `card` points; a clicked card's path goes to `clicked`.
void start_page(App& app, ImVec2 card, std::optional<std::filesystem::path>& clicked);
// The empty band above the start page: half of what the area's height
// leaves beside the page (298 points with recent photos, 150 without).
float start_page_offset(float area_height, bool has_recent);
inline const ImVec2 START_CARD{132, 88};

// The "?" menu's body: the heading and the keys table.
void keys_help();
// The keys table, 16 lines joined by line feeds, as shown.
extern const std::string_view KEYS_TEXT;

// ---- Texts of the bars and menu ----

// The in-use line's look label: the look's display name, else "No look"
// (neutral settings, default camera controls, no LUT) or "Your own look".
std::string look_label(const App& app);
// The in-use line's film label: "no film" at a film amount of 0 or less,
// else the stock in use's name cut before its first " (".
std::string film_label(const App& app);
// What the film label says of settings whose film is off (a film amount of
// 0 or less, or not a number), whatever stock goes with them.
inline constexpr std::string_view NO_FILM = "no film";
inline bool film_off(float film_amount) { return !(film_amount > 0); }
// "1 part" or "{} parts".
std::string part_count(std::size_t n);
// "{} of {}": the part count and the file name the parts came from.
std::string copy_summary(const CopiedSettings& copied);

// Which entries of the main menu can be clicked now.
struct MenuEnabled {
    bool batch_export = false;
    bool copy_settings = false;
    bool paste_settings = false;
    bool paste_from_previous = false;
    bool check_now = false;
};
MenuEnabled menu_enabled(const App& app);
// The hover text of "Paste settings".
std::string paste_hover(const App& app);
// Whether the bar's Export… can be clicked.
bool export_enabled(const App& app);

// ---- Small widgets of the bars ----

// A button drawn selected while `selected` holds; true when clicked.
bool selectable_button(const char* text, bool selected);
// A selectable button that flips `flag` when clicked.
bool toggle_button(const char* text, bool& flag);
// A button filled with the theme's accent colour, its text strong in the
// theme's extreme background colour (the confirming buttons of dialogs).
bool primary_button(const char* text, ImVec2 size = ImVec2(0, 0));
// The hover text of the last item (shown also while it is disabled).
void hover_text(std::string_view text);
// A vertical rule between groups of a bar.
void bar_separator();
// The end of both menus: a rule, the look commands, a rule, the Theme
// submenu.
void looks_and_theme(App& app);

}  // namespace shell

// The look commands of the menus, laid out inline.
void look_menu(App& app);

}  // namespace orvan
