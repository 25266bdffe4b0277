// The desktop's mode bar and the phone's top bar, the bar actions at the
// right end, the phone's ☰ menu, the Roll/Develop switch and the in-use line
// that names the photo, the look and the film on screen.

#include "app/bars.h"

#include <SDL_scancode.h>
#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.h"
#include "app/roll_page/roll_page.h"
#include "app/theme.h"
#include "app/update_notice.h"
#include "app/widgets.h"
#include "glue/names.h"
#include "history/panel.h"
#include "platform/fonts.h"
#include "platform/ui_memory.h"

namespace orvan::shell {

namespace {

// Where the bar actions' width is kept from one frame to the next.
constexpr std::string_view ACTIONS_WIDTH = "bar_actions_width";

constexpr std::string_view SPLIT_HOVER =
    "Before | after, with a divider to drag. Hold the photo (or \\) to see the whole original.";

// Draws in the given font and colour, and pops both before returning, so the rest of the bar keeps
// its own style.
void label(std::string_view text, ImFont* font, const ImVec4& colour) {
    ImGui::PushFont(font);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The end pointer is passed because a string_view need not end in a zero byte.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

ImVec4 text_colour() { return ImGui::GetStyleColorVec4(ImGuiCol_Text); }

float extent(ImFont* font, std::string_view text) {
    return widgets::text_width(font, font->FontSize, text);
}

// The in-use line in `room` points: a name too long for it is shortened in
// its middle (its extension kept), then the look's and the film's labels at
// their ends, so the bar's actions stay in the window.
void in_use_line(const App& app, float room) {
    // The caller must have checked that a photo is open, since app.photo is dereferenced here.
    const theme::Palette& p = theme::current();
    ImFont* mono = fonts::get(fonts::Family::monospace, 11);
    ImFont* text = fonts::get(fonts::Family::proportional, 12);
    const std::string full_name = file_name_text(*app.photo);
    const std::string full_look = look_label(app);
    std::string look = full_look, film = film_label(app);
    // The width no shortening can win back: the two dots and the four gaps around them.
    const float fixed = 2 * extent(mono, "·") + 4 * ImGui::GetStyle().ItemSpacing.x;
    const auto left_for = [&](float taken) { return room - fixed - taken; };
    // The name gives way first, measured against the full look and film labels. With 400 points of
    // room, 40 fixed, a look of 80 and a film of 100, it gets 180.
    const std::string name = widgets::cut_to_width(
        mono, mono->FontSize, full_name, left_for(extent(text, look) + extent(text, film)),
        widgets::Cut::middle);
    // Measured against the name as already cut, so the look stays whole whenever the name could
    // make enough room. The film below is measured against the cut look in the same way, which is
    // why the three cuts must keep this order.
    look = widgets::cut_to_width(text, text->FontSize, look,
                                 left_for(extent(mono, name) + extent(text, film)));
    film = widgets::cut_to_width(text, text->FontSize, film,
                                 left_for(extent(mono, name) + extent(text, look)));
    label(name, mono, p.weak_text.vec4());
    if (name != full_name) widgets::item_hover_text(full_name);
    ImGui::SameLine();
    label("·", mono, p.weak_text.vec4());
    ImGui::SameLine();
    label(look, text, text_colour());
    if (look != full_look) widgets::item_hover_text(full_look);
    ImGui::SameLine();
    label("·", mono, p.weak_text.vec4());
    ImGui::SameLine();
    label(film, text, text_colour());
    hover_text("The film in use: change it in the Film section");
}

// Before the next item of a row that wraps: on this line when `width` still
// fits, else on a new one.
void wrap_next(float width) {
    ImGui::SameLine();
    // SameLine has moved the cursor to where the next item would start, so this tests its right
    // end. With the cursor at 300, a width of 80 and the edge at 360, the item would end at 380
    // and moves to a new line.
    if (ImGui::GetCursorPosX() + width > ImGui::GetWindowContentRegionMax().x) ImGui::NewLine();
}

// The true argument leaves out anything after "##", as ImGui::Button does when it draws its label.
// The text is measured in the current font, so call this under the font the button will use.
float button_width(const char* text) {
    return ImGui::CalcTextSize(text, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

}  // namespace

// The menu of a button, opened under it. A menu is laid out on the frame
// after it opens: the window is asked for that frame at once.
bool button_menu(App& app, const char* text, const char* popup) {
    if (ImGui::Button(text)) {
        ImGui::OpenPopup(popup);
        if (app.services.waker) app.services.waker->wake();
    }
    // Read right after the button, while it is still ImGui's last item. The position applies only
    // as the popup appears.
    const ImVec2 under(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
    ImGui::SetNextWindowPos(under, ImGuiCond_Appearing);
    const bool open = ImGui::BeginPopup(popup);
    // Escape closes it, as it closes what else lies over the page.
    if (open && ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE, false)) ImGui::CloseCurrentPopup();
    // Still true on the frame where Escape closes the menu: BeginPopup succeeded, so the caller
    // owes its EndPopup either way.
    return open;
}

// ---- Texts ----

std::string look_label(const App& app) {
    // A named look is shown by its name whatever the settings are; only an unnamed state is
    // compared with the defaults below.
    if (!app.look_name.empty()) return names::display_name(app.look_name);
    // With a second look loaded the blended settings are judged, so the label describes the mix
    // and not look A alone.
    const EditParams effective =
        app.look_b ? EditParams::blend(app.settings, app.look_b->settings, app.mix) : app.settings;
    // The look's LUT stands in for the user's own while it is switched on; the two are not
    // combined.
    const LutRef& lut = app.look_lut && app.use_look_lut ? app.look_lut->lut : app.lut;
    const bool neutral =
        effective == EditParams::defaults() && app.camera_controls.is_default() && !lut;
    return neutral ? "No look" : "Your own look";
}

std::string film_label(const App& app) {
    if (film_off(app.settings.film_amount)) return std::string(NO_FILM);
    // The same precedence as for the LUT: the look's stock first while it is in use, then the
    // app's own. If the one chosen is empty, the built-in slide's name is shown.
    const StockRef& stock =
        app.look_stock && app.use_look_stock ? app.look_stock->stock : app.stock;
    // Static, so the built-in stock is made once and not on every frame, and the reference below
    // stays valid.
    static const std::string built_in = FilmStock::built_in_slide().name;
    const std::string& name = stock ? stock->name : built_in;
    // "Example 100 (slide)" becomes "Example 100"; a name without " (" is kept whole.
    const auto cut = name.find(" (");
    return cut == std::string::npos ? name : name.substr(0, cut);
}

bool export_enabled(const App& app) { return app.photo && !app.export_receiver && !app.batch; }

// ---- Small widgets ----

bool selectable_button(const char* text, bool selected) {
    const ImGuiStyle& s = ImGui::GetStyle();
    // An unselected button is filled with full transparency, so the bar shows through until it is
    // hovered or pressed. The three colours pushed here must match the count popped below.
    ImGui::PushStyleColor(ImGuiCol_Button,
                          selected ? s.Colors[ImGuiCol_Header] : ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, s.Colors[ImGuiCol_HeaderHovered]);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, s.Colors[ImGuiCol_HeaderActive]);
    const bool clicked = ImGui::Button(text);
    ImGui::PopStyleColor(3);
    return clicked;
}

bool toggle_button(const char* text, bool& flag) {
    if (!selectable_button(text, flag)) return false;
    // The button was drawn with the old value, so its highlight follows on the next frame.
    flag = !flag;
    return true;
}

bool primary_button(const char* text, ImVec2 size) {
    const theme::Palette& p = theme::current();
    const auto lighter = [](theme::Rgb c, int by) {
        const auto up = [by](std::uint8_t v) {
            // The sum is made in int and capped: 245 + 18 gives 263 and is stored as 255, where a
            // byte would wrap round to 7.
            return static_cast<std::uint8_t>(std::min(255, v + by));
        };
        return theme::Rgb{up(c.r), up(c.g), up(c.b)};
    };
    ImGui::PushStyleColor(ImGuiCol_Button, p.accent.vec4());
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, lighter(p.accent, 18).vec4());
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, lighter(p.accent, 36).vec4());
    ImGui::PushStyleColor(ImGuiCol_Text, p.extreme_background.vec4());
    ImGui::PushFont(theme::semibold_heading(fonts::text_sizes().button));
    const bool clicked = ImGui::Button(text, size);
    ImGui::PopFont();
    ImGui::PopStyleColor(4);
    return clicked;
}

void hover_text(std::string_view text) {
    // ImGui does not report a disabled item as hovered without this flag. The text goes through
    // "%.*s" so that a percent sign in it is not read as a format and its length is respected.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%.*s", static_cast<int>(text.size()), text.data());
}

// Ends with SameLine, so the caller draws the next item directly and it stays on the bar's line.
void bar_separator() {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
}

// ---- Bars ----

void top_bars(App& app) {
    if (app.phone)
        top_bar(app);
    else
        mode_bar(app);
}

void page_switch(App& app) {
    // Read once before either button, so a page change made by the first click cannot set off the
    // second button in the same frame.
    const bool on_roll = app.roll_state.page == Page::Roll;
    if (selectable_button("Roll", on_roll) && !on_roll) app.back_to_roll();
    hover_text("The frames of a roll: pick the keepers, give them looks");
    ImGui::SameLine();
    if (selectable_button("Develop", !on_roll) && on_roll) {
        // With a current frame the switch opens that frame; without one it only turns the page and
        // leaves the photo as it is.
        if (app.roll_state.current_frame)
            app.develop_frame(*app.roll_state.current_frame);
        else
            app.roll_state.page = Page::Develop;
    }
    hover_text("Edit one photo");
}

void bag_header(App& app) {
    ImGui::AlignTextToFramePadding();
    theme::wordmark();
    bar_separator();
    page_switch(app);
    bar_separator();
    roll_page::top_bar(app);
}

void mode_bar(App& app) {
    ImGui::AlignTextToFramePadding();
    theme::wordmark();
    bar_separator();
    page_switch(app);
    bar_separator();
    // Not a toggle_button: the opposite of the present mode is handed to looks::list_preset_files,
    // and the flag is not written here.
    if (selectable_button("Simple", app.simple)) looks::list_preset_files(app, !app.simple);
    hover_text("A list of looks and four big knobs; click again for everything");
    ImGui::SameLine();
    const bool menu = button_menu(app, "☰", "main_menu");
    // The hover text is asked for only while the menu is closed, so it does not lie over the open
    // menu.
    if (menu) {
        main_menu(app);
        ImGui::EndPopup();
    } else {
        hover_text("Photos, presets, settings, theme");
    }
    if (app.simple) {
        bar_separator();
        history::undo_redo_buttons(app);
        ImGui::SameLine();
        toggle_button("Split", app.split);
        hover_text(SPLIT_HOVER);
    }
    bar_separator();
    if (app.photo) {
        // The actions are drawn after this line, so their width has to come from the previous
        // frame. With the right edge at 1200, actions of 200, a gap of 8 and the cursor at 500,
        // the in-use line gets 492 points.
        const float actions = ui_memory::get_f32(ui_memory::id(ACTIONS_WIDTH));
        in_use_line(app, ImGui::GetWindowContentRegionMax().x - actions -
                             ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorPosX());
    }
    top_bar_actions(app);
}

void top_bar_actions(App& app) {
    // Laid out from the right edge: the group's width is the one measured
    // on the previous frame (a first frame may sit a little off).
    const std::uint64_t width_id = ui_memory::id(ACTIONS_WIDTH);
    ImGui::SameLine();
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Never moves left of the cursor: in a narrow window the actions start after what is already
    // drawn instead of covering it.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - ui_memory::get_f32(width_id)));
    // Grouped so that the buttons count as one item, whose size can be measured after EndGroup.
    ImGui::BeginGroup();
    if (app.batch) {
        // Only raises the stop flag; the button remains for as long as app.batch is held.
        if (ImGui::Button("Stop batch")) app.batch->stop->store(true);
        ImGui::SameLine();
    }
    update_notice(app);
    if (app.roll_state.page == Page::Develop) {
        ImGui::PushFont(fonts::get(fonts::Family::monospace, fonts::text_sizes().monospace));
        const bool open = button_menu(app, "?", "keys_help");
        ImGui::PopFont();
        if (open) {
            keys_help();
            ImGui::EndPopup();
        } else {
            hover_text("The keys");
        }
        ImGui::SameLine();
    }
    ImGui::BeginDisabled(!export_enabled(app));
    if (primary_button("Export…")) app.export_scope = ExportScope::this_photo;
    ImGui::EndDisabled();
    hover_text("Save the finished photo: choose the format and size");
    ImGui::EndGroup();
    // A new width is placed right on the next frame, asked for at once so
    // an idle window does not keep the first frame's guess.
    const float width = ImGui::GetItemRectSize().x;
    // The comparison must come before the new width is stored, or the two would always be equal
    // and no frame would be asked for.
    if (width != ui_memory::get_f32(width_id) && app.services.waker) app.services.waker->wake();
    ui_memory::put_f32(width_id, width);
}

void start_live_view(App& app) {
    // The camera is started before anything is given up: on failure only the status line changes
    // and the open photo stays. The caller must have checked that app.phone and its camera exist.
    if (auto started = app.phone->camera->start(); !started) {
        app.status = started.error();
        return;
    }
    // Done before the save, so the save works on the state after the put-back.
    if (app.put_back_parked()) app.hold_latch = true;
    app.save_photo_edit_if_changed();
    if (app.photo) {
        // The history is filed under the photo's path, so this must run before app.photo is reset.
        // The fresh History keeps live view's steps out of the photo's own.
        app.histories[*app.photo] = std::move(app.history);
        app.history = History{};
    }
    app.pending_open.reset();
    app.live_view = true;
    app.photo.reset();
    app.lens_status.clear();
    app.lens.reset();
    app.status = "Live: settings and presets apply as you go";
}

void top_bar(App& app) {
    ImGui::PushFont(fonts::get(fonts::Family::monospace, fonts::text_sizes().monospace));
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(theme::current().accent.vec4(), "ORVAN");
    ImGui::PopFont();
    bar_separator();
    if (ImGui::Button("Open")) app.open_dialog(OpenPurpose::photo);
    // The label measured here must match the button drawn next, or the row wraps at the wrong
    // place.
    wrap_next(button_width("Export"));
    ImGui::BeginDisabled(!app.photo || app.export_receiver.has_value());
    if (ImGui::Button("Export")) app.export_scope = ExportScope::this_photo;
    ImGui::EndDisabled();
    if (app.phone && app.phone->camera) {
        if (!app.live_view) {
            wrap_next(button_width("● Live"));
            if (ImGui::Button("● Live")) start_live_view(app);
            hover_text("See the camera through your settings");
        } else {
            wrap_next(button_width("■"));
            if (ImGui::Button("■")) {
                app.phone->camera->stop();
                app.live_view = false;
                // A snap asked for but not yet taken is dropped, so it does not carry over into
                // the next live view.
                app.snap_asked = false;
            }
            hover_text("Stop live view");
            wrap_next(button_width("Snap"));
            if (ImGui::Button("Snap")) app.snap_asked = true;
            hover_text("Keep this frame as a photo, to export");
        }
    }
    wrap_next(button_width("☰"));
    if (button_menu(app, "☰", "phone_menu")) {
        mode_bar_tools(app);
        ImGui::EndPopup();
    }
}

void mode_bar_tools(App& app) {
    // The check is here as well so that an empty list leaves no stray rule at the top of the menu.
    if (!app.recent.empty()) {
        recent_menu(app);
        ImGui::Separator();
    }
    history::undo_redo_buttons(app);
    toggle_button("Split", app.split);
    hover_text(SPLIT_HOVER);
    looks_and_theme(app);
}

void looks_and_theme(App& app) {
    // Draws its own leading rule, so callers add none before it.
    ImGui::Separator();
    look_menu(app);
    ImGui::Separator();
    if (ImGui::BeginMenu("Theme")) {
        theme_choices(app);
        ImGui::EndMenu();
    }
}

}  // namespace orvan::shell
